#pragma once
// Shared inner parts of the decoder kit: the time limit of one decode, the
// grey image a decode works on, and the call into ZXing-cpp with the
// kit's colour choice.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/Result.h>

namespace lmsx::barcode {

// Where every Deadline reads the time: the monotonic clock unless a test
// has put a clock of its own in its place (nullptr puts it back), so that a
// decode's time limit can be counted in the decode's own steps. Set only
// while no decode runs.
using DeadlineClock = std::chrono::steady_clock::time_point (*)();
void setDeadlineClock(DeadlineClock clock);

// The time limit of one decode, in milliseconds from construction; 0 or
// less means no limit.
class Deadline {
public:
    explicit Deadline(int32_t limitMs);
    bool expired() const;

private:
    std::chrono::steady_clock::time_point m_end;
    bool m_limited;
};

// The connection of one decoder family; decodes check it.
class Connection {
public:
    // 1 for a field of view with pixels (also when already connected), else 0.
    int connect(int width, int height);
    void disconnect() { m_connected = false; }
    bool connected() const { return m_connected; }

private:
    std::atomic<bool> m_connected{false};
};

// What one options object holds: its option record and its last decode.
template <class Options, class ImageInfo, class Info>
struct DecodeState {
    Options options;
    bool decoded = false;
    ImageInfo info;
    std::vector<Info> symbols;

    // A new decode forgets the last one.
    void begin()
    {
        decoded = true;
        info = ImageInfo{};
        symbols.clear();
    }
    const ImageInfo* imageInfo() const { return decoded ? &info : nullptr; }
    const Info* symbol(int i) const
    {
        return i < 0 || static_cast<size_t>(i) >= symbols.size() ? nullptr : &symbols[static_cast<size_t>(i)];
    }
};

// A grey image, width x height, either viewed in place or owned.
struct GreyImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> owned;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// A view of a row table: in place when the rows lie evenly spaced in one
// block, else a packed copy. Empty for a null table or a null row.
GreyImage viewRows(unsigned char** rows, int width, int height);
// The sub-rectangle [x0, x1] x [y0, y1] of an image (clipped), viewed in place.
GreyImage crop(const GreyImage& image, int x0, int y0, int x1, int y1);
// A packed image of its own, width x height, every level 0.
GreyImage packedImage(int width, int height);
// A packed copy with every level inverted.
GreyImage inverted(const GreyImage& image);

// The inverted copy of an image, made once on first use: each part of the
// image read light on dark (the strips of a search) is viewed in it
// instead of being inverted again.
class Negative {
public:
    explicit Negative(const GreyImage& image) : m_image(image) {}
    // The inverted levels of a part of the image (a crop of it, same rows);
    // anything else is inverted on its own.
    GreyImage of(const GreyImage& part);

private:
    const GreyImage& m_image;
    GreyImage m_inverted;
};

// What one ZXing read gave: the valid results and the first error seen.
struct ZxingRead {
    std::vector<ZXing::Result> results;
    ZXing::Error::Type firstError = ZXing::Error::Type::None;
    bool stoppedByTime = false;  // a colour pass was skipped for the time limit
};

// The hints of one read: these formats, at most `wanted` symbols, errors
// returned, rotations tried; tryHarder selects the slow full-image search.
ZXing::DecodeHints makeHints(ZXing::BarcodeFormats formats, int wanted, bool tryHarder);

// Reads with ZXing-cpp: dark on light first (colour 1 or 3), then light on
// dark (colour 2 or 3) while fewer than `wanted` symbols were read and time
// is left. For matrix formats only: linear ones go through the line scanner
// (LineScanner.h says why). With a negative of an image that holds this
// one, the light on dark read views it.
ZxingRead readZxing(const GreyImage& image, const ZXing::DecodeHints& hints, int colour, int wanted,
                    const Deadline& deadline, Negative* negative = nullptr);

}  // namespace lmsx::barcode
