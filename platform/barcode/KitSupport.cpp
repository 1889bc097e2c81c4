/*
 * Turns pixel rows into grey images, runs ZXing-cpp on them in up to two colour passes, and
 * measures a decode's time limit. viewRows wraps the caller's row table, crop cuts parts out of an
 * image without copying, and readZxing hands such an image to ZXing-cpp. A view borrows its
 * pixels, so their owner must outlive it. The light on dark pass takes its levels from a Negative
 * shared between parts, or from a fresh inverted copy. The clock pointer is shared by the whole
 * process and read again at each time check.
 */
#include "barcode/KitSupport.h"

#include <algorithm>

#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

namespace lmsx::barcode {

namespace {

std::atomic<DeadlineClock> deadlineClock{nullptr};

std::chrono::steady_clock::time_point deadlineNow()
{
    // One load serves both the test and the call, so a reset to null in between cannot lead to a
    // call through null.
    const DeadlineClock clock = deadlineClock.load();
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

void setDeadlineClock(DeadlineClock clock) { deadlineClock.store(clock); }

Deadline::Deadline(int32_t limitMs)
    : m_end(deadlineNow() + std::chrono::milliseconds(std::max(limitMs, 0))), m_limited(limitMs > 0)
{
}

// Without a limit the clock is not read at all; with one, the end instant itself already counts as
// expired.
bool Deadline::expired() const { return m_limited && deadlineNow() >= m_end; }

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
        // In place means no padding: with width 100, row 3 must start 300 bytes after row 0, else
        // all rows are copied.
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
    // Set after the resize, which allocates the buffer. Moving the image keeps this pointer good;
    // a copy would still point into the source's buffer.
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
    // Keeping the source's stride lets Negative::of work out where the part lies from its pixel
    // address.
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
        const uint8_t* from = image.pixels + static_cast<size_t>(y) * image.stride;
        uint8_t* to = out.owned.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            to[x] = static_cast<uint8_t>(255 - from[x]);
        }
    }
    return out;
}

GreyImage Negative::of(const GreyImage& part)
{
    const ptrdiff_t offset = part.pixels - m_image.pixels;
    const size_t size = static_cast<size_t>(m_image.height) * m_image.stride;
    // The sign test comes before the cast, since a negative offset would turn into a huge size_t.
    if (part.empty() || m_image.empty() || part.stride != m_image.stride || offset < 0 ||
        static_cast<size_t>(offset) >= size) {
        return inverted(part);
    }
    // With stride 100, an offset of 2530 gives column 30, row 25.
    const int x0 = static_cast<int>(offset % m_image.stride);
    const int y0 = static_cast<int>(offset / m_image.stride);
    if (x0 + part.width > m_image.width || y0 + part.height > m_image.height) {
        return inverted(part);
    }
    if (m_inverted.empty()) {
        m_inverted = inverted(m_image);
    }
    // Cut by coordinates, not by offset, because the inverted copy is packed and its stride may
    // differ. The view lasts only as long as this Negative.
    return crop(m_inverted, x0, y0, x0 + part.width - 1, y0 + part.height - 1);
}

ZXing::DecodeHints makeHints(ZXing::BarcodeFormats formats, int wanted, bool tryHarder)
{
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(tryHarder);
    hints.setTryRotate(true);
    hints.setReturnErrors(true);
    // Clamped before narrowing: 256 would otherwise wrap to 0.
    hints.setMaxNumberOfSymbols(static_cast<uint8_t>(std::clamp(wanted, 1, 255)));
    return hints;
}

ZxingRead readZxing(const GreyImage& image, const ZXing::DecodeHints& hints, int colour, int wanted,
                    const Deadline& deadline, Negative* negative)
{
    ZxingRead read;
    if (image.empty()) {
        return read;
    }
    const bool darkOnLight = colour != 2;
    // 0 or less means both colours, as 3 does.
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
        // Only the second pass is subject to the limit; the first runs even when time is already
        // up.
        if (deadline.expired()) {
            read.stoppedByTime = true;
        } else {
            take(negative != nullptr ? negative->of(image) : inverted(image));
        }
    }
    return read;
}

}  // namespace lmsx::barcode
