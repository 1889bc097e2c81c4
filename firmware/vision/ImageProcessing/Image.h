#pragma once
// The image container of the firmware: a row-major array of pixels (pixel
// (x, y) is element y * width + x, no row padding) that either owns its
// buffer or borrows one (frame buffers are wrapped without a copy).
//
// Target images: a function that writes into a caller's image uses it as it
// is when it already has the required size, resizes it when it owns its
// pixels, and otherwise prints its own warning and writes nothing
// (prepareTargetImage below decides this).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lmsx {

namespace detail {
// w * h when both are non-negative and the product fits 32 bits, else -1.
int64_t imagePixelCount(int64_t w, int64_t h);
void warnResizeBorrowed();
void warnRedimensionTooBig();
void warnInvalidDimensions(int64_t w, int64_t h);
}  // namespace detail

template <class T>
class Image {
public:
    // 1 x 1, owned, the single pixel zero.
    Image() : ownsPixels(true), width(1), height(1), capacity(1), pixels(new T[1]()) {}

    // w x h, owned; scalar pixels are left uninitialised, RGBPixel and
    // BGRPixel pixels are (0, 0, 0). Invalid dimensions give an empty image.
    Image(int32_t w, int32_t h) { allocateOwned(w, h); }

    // w x h, owned, every pixel the fill value.
    Image(int32_t w, int32_t h, const T& fill)
    {
        allocateOwned(w, h);
        setAllPixels(fill);
    }
    template <class V>
        requires(std::is_arithmetic_v<V> && std::is_convertible_v<V, T>)
    Image(int32_t w, int32_t h, V fill) : Image(w, h, static_cast<T>(fill))
    {
    }

    // w x h, owned, the w * h pixels copied from source.
    Image(int32_t w, int32_t h, const T* source)
    {
        allocateOwned(w, h);
        setAllPixels(source);
    }

    // copy true: an owned copy of the buffer. copy false: the image borrows
    // the buffer (capacity 0) and never frees, resizes or reallocates it.
    Image(int32_t w, int32_t h, T* buffer, bool copy)
    {
        if (copy) {
            allocateOwned(w, h);
            setAllPixels(static_cast<const T*>(buffer));
        } else {
            const bool valid = detail::imagePixelCount(w, h) >= 0;
            if (!valid)
                detail::warnInvalidDimensions(w, h);
            ownsPixels = false;
            width = valid ? w : 0;
            height = valid ? h : 0;
            capacity = 0;
            pixels = buffer;
        }
    }

    // Deep copy: always owns its pixels, capacity = width * height.
    Image(const Image& other)
    {
        allocateOwned(other.width, other.height);
        setAllPixels(static_cast<const T*>(other.pixels));
    }

    // Images are copied only by construction, setAllPixels and replaceInternals.
    Image& operator=(const Image&) = delete;

    virtual ~Image()
    {
        if (ownsPixels && pixels != nullptr)
            delete[] pixels;
    }

    // Owned images only (a borrowed one prints a warning and stays as it is).
    // Same size: nothing happens. A size that fits the capacity keeps the
    // buffer and its bytes as they are; a larger one gets a new buffer.
    void resize(int32_t w, int32_t h)
    {
        if (!ownsPixels) {
            detail::warnResizeBorrowed();
            return;
        }
        if (w == width && h == height)
            return;
        const int64_t count = detail::imagePixelCount(w, h);
        if (count < 0) {
            detail::warnInvalidDimensions(w, h);
            return;
        }
        if (count > static_cast<int64_t>(capacity)) {
            if (pixels != nullptr)
                delete[] pixels;
            pixels = nullptr;
            capacity = 0;
            allocateOwned(w, h);
            return;
        }
        width = w;
        height = h;
    }

    // Changes only width and height, keeping the buffer, when w * h fits the
    // capacity (owned or not); otherwise warns and returns false.
    bool redimension(int32_t w, int32_t h)
    {
        const int64_t count = detail::imagePixelCount(w, h);
        if (count < 0 || count > static_cast<int64_t>(capacity)) {
            detail::warnRedimensionTooBig();
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // Frees the current buffer when owned, then adopts buffer as w x h with
    // capacity w * h; own says whether the image frees it later. Adopting the
    // buffer the image already holds does not free it.
    void replaceInternals(int32_t w, int32_t h, T* buffer, bool own)
    {
        if (ownsPixels && pixels != nullptr && pixels != buffer)
            delete[] pixels;
        const int64_t count = detail::imagePixelCount(w, h);
        if (count < 0)
            detail::warnInvalidDimensions(w, h);
        width = count < 0 ? 0 : w;
        height = count < 0 ? 0 : h;
        capacity = static_cast<uint32_t>(count < 0 ? 0 : count);
        pixels = buffer;
        ownsPixels = own;
    }

    void setAllPixels(const T& value)
    {
        if (pixels != nullptr)
            std::fill(pixels, pixels + pixelCount(), value);
    }
    template <class V>
        requires(std::is_arithmetic_v<V> && std::is_convertible_v<V, T>)
    void setAllPixels(V value)
    {
        setAllPixels(static_cast<T>(value));
    }

    // Copies width * height pixels from source.
    void setAllPixels(const T* source)
    {
        if (pixels != nullptr && source != nullptr)
            std::copy(source, source + pixelCount(), pixels);
    }

    // Replaces the image by the inclusive rectangle (x0, y0)-(x1, y1) of
    // itself; parts of the rectangle outside the image become 0. An empty
    // rectangle (x1 < x0 or y1 < y0) leaves an empty owned image.
    void window(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        if (x0 == 0 && y0 == 0 && x1 == width - 1 && y1 == height - 1)
            return;
        if (x1 < x0 || y1 < y0) {
            replaceInternals(0, 0, nullptr, true);
            return;
        }
        const int64_t w = int64_t{x1} - x0 + 1;
        const int64_t h = int64_t{y1} - y0 + 1;
        if (w > INT32_MAX || h > INT32_MAX || detail::imagePixelCount(w, h) < 0) {
            detail::warnInvalidDimensions(w, h);
            return;
        }
        T* buffer = new T[static_cast<size_t>(w * h)];
        T* out = buffer;
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                *out++ = inside ? pixels[static_cast<size_t>(y) * width + x] : T{};
            }
        }
        replaceInternals(static_cast<int32_t>(w), static_cast<int32_t>(h), buffer, true);
    }

    bool ownsPixels;
    int32_t width;
    int32_t height;
    uint32_t capacity;
    T* pixels;

private:
    size_t pixelCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }

    void allocateOwned(int32_t w, int32_t h)
    {
        int64_t count = detail::imagePixelCount(w, h);
        if (count < 0) {
            detail::warnInvalidDimensions(w, h);
            w = 0;
            h = 0;
            count = 0;
        }
        ownsPixels = true;
        width = w;
        height = h;
        capacity = static_cast<uint32_t>(count);
        // RGBPixel and BGRPixel construct as (0, 0, 0); scalars stay uninitialised.
        pixels = new T[static_cast<size_t>(count)];
    }
};

// Readies a caller's target image for a result of w x h: true when the image
// already has that size or owns its pixels and was resized; false (image
// untouched) when it borrows its pixels and has another size, in which case
// the caller prints its warning and writes nothing.
template <class T>
bool prepareTargetImage(Image<T>& target, int32_t w, int32_t h)
{
    if (target.width == w && target.height == h)
        return true;
    if (!target.ownsPixels)
        return false;
    target.resize(w, h);
    return target.width == w && target.height == h;
}

}  // namespace lmsx
