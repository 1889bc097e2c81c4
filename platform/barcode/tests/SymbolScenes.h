#pragma once
// Symbols as a camera sees them on a label: printed on paper with a quiet
// zone, the label on a surround of any grey, turned, blurred and noisy,
// light on dark when the ink is lighter than the paper, and with other dark
// marks beside it on the same lines. For the tests of the kit's own readers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "barcode/tests/ZintSymbols.h"

namespace lmsx::zint_symbols {

struct Scene {
    double module = 2.0;     // pixels per module
    double rowHeight = 8.0;  // pixels per dumped row
    double angle = 0.0;      // clockwise, degrees
    double quiet = 10.0;     // paper around the symbol, modules
    int ink = 0;
    int paper = 255;
    int surround = 255;
    double blur = 0.0;   // Gaussian sigma, pixels
    double noise = 0.0;  // sigma, grey levels
    int margin = 24;     // surround around the label, pixels
    int marks = -1;      // level of dark marks beside the label on the symbol's lines (-1: none)
    int faded = 200;     // level of the faded modules render() is given
};

namespace detail {

// Paints a filled w x h rectangle centred at (cx, cy), turned like the symbol.
inline void paintRect(Canvas& canvas, double w, double h, double cx, double cy, double angle, int level)
{
    Modules rect;
    rect.rows.assign(1, std::vector<bool>(static_cast<size_t>(std::ceil(w)), true));
    rect.width = static_cast<int>(std::ceil(w));
    paint(canvas, rect, w / rect.width, h, cx, cy, angle, static_cast<uint8_t>(level));
}

inline void blur(Canvas& canvas, double sigma)
{
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * r + 1));
    float sum = 0;
    for (int k = -r; k <= r; ++k) {
        kernel[static_cast<size_t>(k + r)] = static_cast<float>(std::exp(-k * k / (2 * sigma * sigma)));
        sum += kernel[static_cast<size_t>(k + r)];
    }
    for (float& k : kernel) {
        k /= sum;
    }
    // Rows, then columns, each line padded with its end samples.
    for (int pass = 0; pass < 2; ++pass) {
        const int lines = pass == 0 ? canvas.height : canvas.width;
        const int length = pass == 0 ? canvas.width : canvas.height;
        const size_t step = pass == 0 ? 1 : static_cast<size_t>(canvas.width);
        std::vector<float> padded(static_cast<size_t>(length + 2 * r));
        for (int l = 0; l < lines; ++l) {
            uint8_t* line = canvas.pixels.data() + (pass == 0 ? static_cast<size_t>(l) * canvas.width : l);
            for (int i = -r; i < length + r; ++i) {
                padded[static_cast<size_t>(i + r)] = line[static_cast<size_t>(std::clamp(i, 0, length - 1)) * step];
            }
            const float* k = kernel.data();
            for (int i = 0; i < length; ++i) {
                const float* in = padded.data() + i;
                float v = 0;
                for (int t = 0; t <= 2 * r; ++t) {
                    v += k[t] * in[t];
                }
                line[static_cast<size_t>(i) * step] = static_cast<uint8_t>(v + 0.5f);
            }
        }
    }
}

inline void addNoise(Canvas& canvas, double sigma, uint32_t seed)
{
    for (uint8_t& px : canvas.pixels) {
        // The sum of four uniform values, scaled to unit deviation.
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            sum += (seed >> 8) / 16777216.0;
        }
        px = static_cast<uint8_t>(std::clamp<long>(std::lround(px + sigma * (sum - 2.0) * std::sqrt(3.0)), 0, 255));
    }
}

}  // namespace detail

// The scene's image, just large enough for the turned label and its margin;
// the modules of `faded` (of m's size) are painted at the faded level.
inline Canvas render(const Modules& m, const Scene& s, uint32_t seed = 1, const Modules* faded = nullptr)
{
    const double w = m.width * s.module;
    const double h = static_cast<double>(m.rows.size()) * s.rowHeight;
    const double labelW = w + 2 * s.quiet * s.module;
    const double labelH = h + 2 * s.quiet * s.module;
    const double a = s.angle * 3.14159265358979 / 180.0;
    const double c = std::abs(std::cos(a));
    const double n = std::abs(std::sin(a));
    // Room for the marks beside the label along the symbol's lines.
    const double reach = labelW + (s.marks >= 0 ? 2 * (s.margin + 16) : 0);
    Canvas canvas(static_cast<int>(reach * c + labelH * n) + 2 * s.margin,
                  static_cast<int>(reach * n + labelH * c) + 2 * s.margin);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), static_cast<uint8_t>(s.surround));
    const double cx = canvas.width / 2.0;
    const double cy = canvas.height / 2.0;
    detail::paintRect(canvas, labelW, labelH, cx, cy, s.angle, s.paper);
    if (s.marks >= 0) {
        // A dark mark as high as the label on either side of it.
        const double offset = labelW / 2 + s.margin / 2.0 + 8;
        for (double side : {-1.0, 1.0}) {
            detail::paintRect(canvas, 16, labelH, cx + side * offset * std::cos(a), cy + side * offset * std::sin(a),
                              s.angle, s.marks);
        }
    }
    paint(canvas, m, s.module, s.rowHeight, cx, cy, s.angle, static_cast<uint8_t>(s.ink));
    if (faded != nullptr) {
        paint(canvas, *faded, s.module, s.rowHeight, cx, cy, s.angle, static_cast<uint8_t>(s.faded));
    }
    if (s.blur > 0) {
        detail::blur(canvas, s.blur);
    }
    if (s.noise > 0) {
        detail::addNoise(canvas, s.noise, seed);
    }
    return canvas;
}

}  // namespace lmsx::zint_symbols
