#pragma once
// A template's spectrum for correlation by double-precision FFTs of one size,
// with that size's FFTW plans and buffers: a search that loads the same
// template again transforms only the image.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include <fftw3.h>

namespace sensorhw::engine {

class FftCorrelator {
public:
    // A template's identity, given as pieces one after another, so that the
    // caller need not copy them into one buffer to compare them.
    using Key = std::initializer_list<std::span<const uint8_t>>;

    FftCorrelator() = default;
    ~FftCorrelator();
    FftCorrelator(const FftCorrelator&) = delete;
    FftCorrelator& operator=(const FftCorrelator&) = delete;

    // The bytes of the buffers for height x width transforms.
    static size_t bytesFor(size_t height, size_t width);
    // Ready for height x width transforms. A new size plans afresh (under
    // the process-wide planner lock) and forgets the template.
    void resize(size_t height, size_t width);
    // Whether it is ready for height x width transforms.
    bool sized(size_t height, size_t width) const
    {
        return real_ != nullptr && height == height_ && width == width_;
    }
    // The bytes it holds: its buffers and the template's identity.
    size_t bytes() const;
    // Gives back the plans and buffers and forgets the template.
    void release();
    // height x width values, row after row: the template before
    // takeTemplate, the image before correlate, the correlation after it.
    double* values() { return real_; }
    // Whether the spectrum is that of the template with this identity.
    bool holds(Key key) const;
    // Takes the spectrum of values() as the template's; key is its identity.
    void takeTemplate(Key key);
    // values()[y * width + x] becomes the sum over the template's t[r][c] *
    // image[(y + r) % height][(x + c) % width], unrounded.
    void correlate();

private:
    // Forgets the template and gives back its identity's bytes.
    void forgetTemplate();

    size_t height_ = 0;
    size_t width_ = 0;
    double* real_ = nullptr;
    fftw_complex* spectrum_ = nullptr;  // the transform of values()
    fftw_complex* template_ = nullptr;  // the template's, conjugated and scaled by 1 / (height * width)
    fftw_plan forward_ = nullptr;
    fftw_plan inverse_ = nullptr;
    bool hasTemplate_ = false;
    std::vector<uint8_t> key_;
};

}  // namespace sensorhw::engine
