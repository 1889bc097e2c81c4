#pragma once
// The image framing the barcode harnesses share: the first byte gives the
// width (1 to 256), the rest are whole rows; a partial last row is dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/tests/ZintSymbols.h"

namespace fuzz {

struct BarcodeImageInput {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // a copy: decoders take writable rows
    std::vector<unsigned char*> rows;
};

// False when the input holds no whole row.
inline bool readBarcodeImage(const uint8_t* data, size_t size, BarcodeImageInput& image)
{
    if (size < 2) {
        return false;
    }
    image.width = data[0] + 1;
    image.height = static_cast<int>((size - 1) / static_cast<size_t>(image.width));
    if (image.height == 0) {
        return false;
    }
    image.pixels.assign(data + 1, data + 1 + static_cast<size_t>(image.width) * image.height);
    image.rows.clear();
    for (int y = 0; y < image.height; ++y) {
        image.rows.push_back(image.pixels.data() + static_cast<size_t>(y) * image.width);
    }
    return true;
}

// A seed in that framing.
inline std::string barcodeImageBytes(const lmsx::zint_symbols::Canvas& canvas)
{
    std::string bytes(1, static_cast<char>(canvas.width - 1));
    bytes.append(canvas.pixels.begin(), canvas.pixels.end());
    return bytes;
}

}  // namespace fuzz
