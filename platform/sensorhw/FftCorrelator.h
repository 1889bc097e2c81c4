#pragma once
// A template's spectrum for correlation by double-precision FFTs of one
// size, with that size's FFTW plans: a search that loads the same template
// again transforms only the image. The buffers the transforms run in are a
// workspace's, which serves every size a thread keeps.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <fftw3.h>

#include "sensorhw/FftWorkspace.h"

namespace sensorhw::engine {

class FftCorrelator {
public:
    // A template's identity, given as pieces one after another, so that the
    // caller need not copy them into one buffer to compare them.
    using Key = std::span<const std::span<const uint8_t>>;

    // Plans height x width transforms (under the process-wide planner lock)
    // on buffers of work's alignment; work holds at least that size
    // whenever this correlator runs.
    FftCorrelator(size_t height, size_t width, FftWorkspace& work);
    ~FftCorrelator();
    FftCorrelator(const FftCorrelator&) = delete;
    FftCorrelator& operator=(const FftCorrelator&) = delete;

    // The bytes a correlator of height x width transforms holds, the
    // template's identity aside.
    static size_t bytesFor(size_t height, size_t width);
    // Whether it runs height x width transforms.
    bool sized(size_t height, size_t width) const { return height == height_ && width == width_; }
    // The bytes it holds: the template's spectrum and identity.
    size_t bytes() const;
    // Whether the spectrum is that of the template with this identity.
    bool holds(Key key) const;
    // Takes the spectrum of work.values() (height x width values, row after
    // row) as the template's; key is its identity. The bytes it allocated
    // to hold the identity.
    size_t takeTemplate(Key key, FftWorkspace& work);
    // work.values()[y * width + x] becomes the sum over the template's
    // t[r][c] * image[(y + r) % height][(x + c) % width], unrounded, the
    // image given as work.values().
    void correlate(FftWorkspace& work);

private:
    size_t height_;
    size_t width_;
    fftw_complex* template_;  // the template's spectrum, conjugated and scaled by 1 / (height * width)
    fftw_plan forward_;
    fftw_plan inverse_;
    bool hasTemplate_ = false;
    std::vector<uint8_t> key_;
};

}  // namespace sensorhw::engine
