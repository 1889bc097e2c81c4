/*
 * Sizes, allocates and frees the buffers that one correlation works in. Each buffer grows on its
 * own and never shrinks until release() frees them all. bytesFor(), growthFor(), bytesAfter() and
 * reserve() repeat the same list of six buffers, so a buffer added to one must be added to the
 * others and to bytes() and release(), or the cache's accounting goes wrong.
 */
#include "sensorhw/FftWorkspace.h"

#include <algorithm>

namespace sensorhw::engine {

namespace {

size_t valueCount(size_t height, size_t width) { return height * width; }
// One row and one column more than the values: 4 x 8 values need 5 * 9 = 45 sums.
size_t sumCount(size_t height, size_t width) { return (height + 1) * (width + 1); }

// The bytes a vector of n words takes once enlarged to n, or 0 when it
// already holds them.
size_t wordGrowth(const std::vector<uint64_t>& words, size_t n)
{
    return words.capacity() >= n ? 0 : n * sizeof(uint64_t);
}

size_t reserveWords(std::vector<uint64_t>& words, size_t n)
{
    if (words.capacity() >= n) {
        return 0;
    }
    // Swapping first frees the old words, where reserve() alone would hold both buffers while
    // copying. The contents are lost, and the vector is left with size 0, so users must resize it.
    std::vector<uint64_t>().swap(words);
    words.reserve(n);
    return words.capacity() * sizeof(uint64_t);
}

// Makes an FFTW buffer of `capacity` elements hold n, the bytes allocated.
template <class T>
size_t reserveAligned(T*& buffer, size_t& capacity, size_t n, T* (*allocate)(size_t))
{
    if (capacity >= n) {
        return 0;
    }
    fftw_free(buffer);
    buffer = allocate(n);
    capacity = n;
    return n * sizeof(T);
}

}  // namespace

FftWorkspace::~FftWorkspace() { release(); }

size_t FftWorkspace::bytesFor(size_t height, size_t width)
{
    // For 4 x 8: 32 doubles (256 bytes), 20 coefficients (320), two tables of 45 sums (720) and
    // two rows of 8 words (128), 1424 bytes in all.
    return valueCount(height, width) * sizeof(double) + coefficients(height, width) * sizeof(fftw_complex) +
           2 * sumCount(height, width) * sizeof(uint64_t) + 2 * width * sizeof(uint64_t);
}

size_t FftWorkspace::growthFor(size_t height, size_t width) const
{
    const size_t values = valueCount(height, width);
    const size_t spectrum = coefficients(height, width);
    // An enlarged buffer counts in full, as it is replaced. Going from 4 x 8 to 16 x 2 keeps the
    // 32 values and the row sums, but replaces the spectrum (32 coefficients, 512 bytes) and both
    // sum tables (51 words each, 816 bytes): 1328 bytes.
    return (valueCount_ >= values ? 0 : values * sizeof(double)) +
           (spectrumCount_ >= spectrum ? 0 : spectrum * sizeof(fftw_complex)) +
           wordGrowth(pixelSums_, sumCount(height, width)) + wordGrowth(squareSums_, sumCount(height, width)) +
           wordGrowth(rowPixelSums_, width) + wordGrowth(rowSquareSums_, width);
}

size_t FftWorkspace::bytesAfter(size_t height, size_t width) const
{
    const size_t sums = sumCount(height, width);
    // The maximum is taken buffer by buffer, since a new shape can need more of one and less of
    // another; the same step from 4 x 8 to 16 x 2 ends at 1712 bytes.
    return std::max(valueCount_, valueCount(height, width)) * sizeof(double) +
           std::max(spectrumCount_, coefficients(height, width)) * sizeof(fftw_complex) +
           (std::max(pixelSums_.capacity(), sums) + std::max(squareSums_.capacity(), sums) +
            std::max(rowPixelSums_.capacity(), width) + std::max(rowSquareSums_.capacity(), width)) *
               sizeof(uint64_t);
}

size_t FftWorkspace::reserve(size_t height, size_t width)
{
    return reserveAligned(values_, valueCount_, valueCount(height, width), fftw_alloc_real) +
           reserveAligned(spectrum_, spectrumCount_, coefficients(height, width), fftw_alloc_complex) +
           reserveWords(pixelSums_, sumCount(height, width)) +
           reserveWords(squareSums_, sumCount(height, width)) + reserveWords(rowPixelSums_, width) +
           reserveWords(rowSquareSums_, width);
}

size_t FftWorkspace::bytes() const
{
    return valueCount_ * sizeof(double) + spectrumCount_ * sizeof(fftw_complex) +
           (pixelSums_.capacity() + squareSums_.capacity() + rowPixelSums_.capacity() + rowSquareSums_.capacity()) *
               sizeof(uint64_t);
}

void FftWorkspace::release()
{
    fftw_free(values_);
    fftw_free(spectrum_);
    values_ = nullptr;
    spectrum_ = nullptr;
    // The counts must return to 0 with the pointers, or the next reserve() would take the freed
    // buffers for large enough.
    valueCount_ = spectrumCount_ = 0;
    // clear() would keep the capacity, which bytes() counts.
    std::vector<uint64_t>().swap(pixelSums_);
    std::vector<uint64_t>().swap(squareSums_);
    std::vector<uint64_t>().swap(rowPixelSums_);
    std::vector<uint64_t>().swap(rowSquareSums_);
}

}  // namespace sensorhw::engine
