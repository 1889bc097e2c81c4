#include "barcode/KitSupport.h"

#include <algorithm>

#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

namespace lmsx::barcode {

Deadline::Deadline(int32_t limitMs)
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0))),
      m_limited(limitMs > 0)
{
}

bool Deadline::expired() const
{
    return m_limited && std::chrono::steady_clock::now() >= m_end;
}

int Connection::connect(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    m_connected = true;
    return 1;
}

GreyImage viewRows(unsigned char** rows, int width, int height)
{
    GreyImage image;
    if (rows == nullptr || width <= 0 || height <= 0) {
        return image;
    }
    bool even = true;
    for (int y = 0; y < height; ++y) {
        if (rows[y] == nullptr) {
            return image;
        }
        if (rows[y] != rows[0] + static_cast<ptrdiff_t>(y) * width) {
            even = false;
        }
    }
    image.width = width;
    image.height = height;
    image.stride = width;
    if (even) {
        image.pixels = rows[0];
        return image;
    }
    image.owned.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::copy(rows[y], rows[y] + width, image.owned.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    image.pixels = image.owned.data();
    return image;
}

GreyImage crop(const GreyImage& image, int x0, int y0, int x1, int y1)
{
    GreyImage view;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width - 1);
    y1 = std::min(y1, image.height - 1);
    if (image.empty() || x1 < x0 || y1 < y0) {
        return view;
    }
    view.pixels = image.pixels + static_cast<size_t>(y0) * image.stride + x0;
    view.width = x1 - x0 + 1;
    view.height = y1 - y0 + 1;
    view.stride = image.stride;
    return view;
}

GreyImage packedImage(int width, int height)
{
    GreyImage out;
    out.width = width;
    out.height = height;
    out.stride = width;
    out.owned.resize(static_cast<size_t>(width) * height);
    out.pixels = out.owned.data();
    return out;
}

GreyImage inverted(const GreyImage& image)
{
    GreyImage out = packedImage(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            out.owned[static_cast<size_t>(y) * image.width + x] = static_cast<uint8_t>(255 - image.at(x, y));
        }
    }
    return out;
}

ZXing::DecodeHints makeHints(ZXing::BarcodeFormats formats, int wanted, bool tryHarder)
{
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(tryHarder);
    hints.setTryRotate(true);
    hints.setReturnErrors(true);
    hints.setMaxNumberOfSymbols(static_cast<uint8_t>(std::clamp(wanted, 1, 255)));
    return hints;
}

ZxingRead readZxing(const GreyImage& image, const ZXing::DecodeHints& hints, int colour, int wanted,
                    const Deadline& deadline)
{
    ZxingRead read;
    if (image.empty()) {
        return read;
    }
    const bool darkOnLight = colour != 2;
    const bool lightOnDark = colour == 2 || colour == 3 || colour <= 0;
    auto take = [&](const GreyImage& pass) {
        const ZXing::ImageView view(pass.pixels, pass.width, pass.height, ZXing::ImageFormat::Lum, pass.stride);
        for (ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            if (result.isValid()) {
                read.results.push_back(std::move(result));
            } else if (result.error() && read.firstError == ZXing::Error::Type::None) {
                read.firstError = result.error().type();
            }
        }
    };
    if (darkOnLight) {
        take(image);
    }
    if (lightOnDark && static_cast<int>(read.results.size()) < std::max(wanted, 1)) {
        if (deadline.expired()) {
            read.stoppedByTime = true;
        } else {
            take(inverted(image));
        }
    }
    return read;
}

}  // namespace lmsx::barcode
