#pragma once
// The buffers a correlation by FFTs works in: the transform's values and
// spectrum, the window's integral images and the pixel sums of one row of
// positions. One workspace serves every transform size that fits it, so
// that searches of several sizes on one thread touch the same pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fftw3.h>

namespace sensorhw::engine {

class FftWorkspace {
public:
    FftWorkspace() = default;
    ~FftWorkspace();
    FftWorkspace(const FftWorkspace&) = delete;
    FftWorkspace& operator=(const FftWorkspace&) = delete;

    // The coefficients of a height x width real transform's spectrum.
    static size_t coefficients(size_t height, size_t width) { return height * (width / 2 + 1); }
    // The bytes of a workspace just large enough for height x width
    // transforms.
    static size_t bytesFor(size_t height, size_t width);
    // The bytes reserve(height, width) would allocate: those of every
    // buffer it has to enlarge, at their new size.
    size_t growthFor(size_t height, size_t width) const;
    // The bytes it holds once reserve(height, width) has run.
    size_t bytesAfter(size_t height, size_t width) const;
    // Enlarges the buffers that are too small for height x width
    // transforms, giving back their old pages first; the others stay. The
    // bytes it allocated.
    size_t reserve(size_t height, size_t width);
    // The bytes it holds.
    size_t bytes() const;
    // Gives back every buffer.
    void release();

    // height x width values, row after row, in FFTW's alignment.
    double* values() { return values_; }
    // height x (width / 2 + 1) coefficients, in FFTW's alignment.
    fftw_complex* spectrum() { return spectrum_; }
    // Prefix sums of the window's pixels and of their squares.
    std::vector<uint64_t>& pixelSums() { return pixelSums_; }
    std::vector<uint64_t>& squareSums() { return squareSums_; }
    // A row of positions' pixel sums and sums of squares.
    std::vector<uint64_t>& rowPixelSums() { return rowPixelSums_; }
    std::vector<uint64_t>& rowSquareSums() { return rowSquareSums_; }

private:
    double* values_ = nullptr;
    size_t valueCount_ = 0;
    fftw_complex* spectrum_ = nullptr;
    size_t spectrumCount_ = 0;
    std::vector<uint64_t> pixelSums_, squareSums_;
    std::vector<uint64_t> rowPixelSums_, rowSquareSums_;
};

}  // namespace sensorhw::engine
