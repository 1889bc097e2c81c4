#pragma once
// A template's spectrum for correlation by double-precision FFTs of one size,
// with that size's FFTW plans and buffers: a search that loads the same
// template again transforms only the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fftw3.h>

namespace sensorhw::engine {

class FftCorrelator {
public:
    FftCorrelator() = default;
    ~FftCorrelator();
    FftCorrelator(const FftCorrelator&) = delete;
    FftCorrelator& operator=(const FftCorrelator&) = delete;

    // Ready for height x width transforms. A new size plans afresh (under
    // the process-wide planner lock) and forgets the template.
    void resize(size_t height, size_t width);
    // height x width values, row after row: the template before
    // takeTemplate, the image before correlate, the correlation after it.
    double* values() { return real_; }
    // Whether the spectrum is that of the template with this identity.
    bool holds(const std::vector<uint8_t>& key) const { return hasTemplate_ && key == key_; }
    // Takes the spectrum of values() as the template's; key is its identity.
    void takeTemplate(std::vector<uint8_t> key);
    // The sum of the template's values squared.
    double templateSquares() const { return templateSquares_; }
    // values()[y * width + x] becomes the sum over the template's t[r][c] *
    // image[(y + r) % height][(x + c) % width], unrounded.
    void correlate();

private:
    void release();

    size_t height_ = 0;
    size_t width_ = 0;
    double* real_ = nullptr;
    fftw_complex* spectrum_ = nullptr;  // the transform of values()
    fftw_complex* template_ = nullptr;  // the template's, conjugated and scaled by 1 / (height * width)
    fftw_plan forward_ = nullptr;
    fftw_plan inverse_ = nullptr;
    bool hasTemplate_ = false;
    double templateSquares_ = 0;
    std::vector<uint8_t> key_;
};

}  // namespace sensorhw::engine
