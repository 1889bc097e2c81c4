#pragma once
// Hand-made BMP buffers for the reader tests: headers with any field values,
// so that malformed files can be built as easily as good ones.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace lmsx::bmptest {

using Bytes = std::vector<unsigned char>;

struct BmpSpec {
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t infoSize = 40;                  // 40, or 12 for the core header
    uint32_t colorsUsed = 0;
    std::vector<unsigned char> palette;      // entries of 4 bytes (3 for the core header), as stored
    Bytes data;                              // the pixel data as stored
    std::optional<uint32_t> offBits;         // default: right after the palette
    unsigned char magic[2] = {'B', 'M'};
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;

    BmpSpec& withColorsUsed(uint32_t n)
    {
        colorsUsed = n;
        return *this;
    }
    BmpSpec& withCompression(uint32_t c)
    {
        compression = c;
        return *this;
    }
    BmpSpec& withCoreHeader()
    {
        infoSize = 12;
        return *this;
    }
};

inline BmpSpec bmp(int32_t width, int32_t height, uint16_t bits, std::vector<unsigned char> palette, Bytes data)
{
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.palette = std::move(palette);
    spec.data = std::move(data);
    return spec;
}

inline void putLE(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline Bytes buildBmp(const BmpSpec& s)
{
    const uint32_t headers = 14 + s.infoSize;
    const uint32_t offBits = s.offBits.value_or(headers + static_cast<uint32_t>(s.palette.size()));
    Bytes out;
    out.push_back(s.magic[0]);
    out.push_back(s.magic[1]);
    putLE(out, offBits + static_cast<uint32_t>(s.data.size()), 4);
    putLE(out, s.reserved1, 2);
    putLE(out, s.reserved2, 2);
    putLE(out, offBits, 4);
    putLE(out, s.infoSize, 4);
    if (s.infoSize == 12) {
        putLE(out, static_cast<uint32_t>(s.width), 2);
        putLE(out, static_cast<uint32_t>(s.height), 2);
        putLE(out, 1, 2);
        putLE(out, s.bits, 2);
    } else {
        putLE(out, static_cast<uint32_t>(s.width), 4);
        putLE(out, static_cast<uint32_t>(s.height), 4);
        putLE(out, 1, 2);
        putLE(out, s.bits, 2);
        putLE(out, s.compression, 4);
        putLE(out, static_cast<uint32_t>(s.data.size()), 4);
        putLE(out, 0, 4);
        putLE(out, 0, 4);
        putLE(out, s.colorsUsed, 4);
        putLE(out, 0, 4);
        out.resize(14 + s.infoSize, 0);  // longer info headers: zeros
    }
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    out.resize(offBits > out.size() ? offBits : out.size(), 0);
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

// A grey palette of n entries of 4 (or 3) bytes: entry i is (i * step) in each channel.
inline std::vector<unsigned char> greyPalette(int n, int step, int entryBytes = 4)
{
    std::vector<unsigned char> palette;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            palette.push_back(static_cast<unsigned char>(i * step));
        if (entryBytes == 4)
            palette.push_back(0);
    }
    return palette;
}

}  // namespace lmsx::bmptest
