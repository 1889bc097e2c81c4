#pragma once
// Test symbols made by zint (its module dump) and painted into grey images
// at a chosen module size, place and angle, printed or as dot-peened marks,
// for the decoder kit's and the barcode tool's tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lmsx::zint_symbols {

// The modules of a symbol: rows of dark (true) and light modules.
struct Modules {
    std::vector<std::vector<bool>> rows;
    int width = 0;
};

namespace detail {

// The modules of one dumped line (hexadecimal digits, four modules each).
inline std::vector<bool> dumpRow(const char* line)
{
    std::vector<bool> row;
    for (const char* c = line; *c != 0; ++c) {
        int v = -1;
        if (*c >= '0' && *c <= '9') {
            v = *c - '0';
        } else if (*c >= 'A' && *c <= 'F') {
            v = *c - 'A' + 10;
        }
        if (v >= 0) {
            for (int bit = 3; bit >= 0; --bit) {
                row.push_back(((v >> bit) & 1) != 0);
            }
        }
    }
    return row;
}

// The dumped rows zint prints for a command; empty when it fails.
inline std::vector<std::vector<bool>> dumpRows(const std::string& command)
{
    std::vector<std::vector<bool>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return rows;
    }
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::vector<bool> row = dumpRow(line);
        if (!row.empty()) {
            rows.push_back(row);
        }
    }
    if (pclose(pipe) != 0) {
        rows.clear();
    }
    return rows;
}

// Drops trailing light columns: the symbol's width is its last dark one.
inline Modules trimmed(std::vector<std::vector<bool>> rows)
{
    Modules m;
    m.rows = std::move(rows);
    for (const auto& row : m.rows) {
        for (int x = static_cast<int>(row.size()) - 1; x >= 0; --x) {
            if (row[static_cast<size_t>(x)]) {
                m.width = std::max(m.width, x + 1);
                break;
            }
        }
    }
    return m;
}

}  // namespace detail

// zint -b <type> --dump with the data and any extra options; empty when
// zint fails. Trailing light columns are dropped.
inline Modules make(const std::string& type, const std::string& data, const std::string& extra = "")
{
    return detail::trimmed(
        detail::dumpRows("zint -b " + type + " --dump " + extra + " -d '" + data + "' 2>/dev/null"));
}

// One zint run for many symbols of one type (data of digits and dashes),
// each dumped as rowsEach rows; empty when zint fails or dumps another
// number of rows.
inline std::vector<Modules> makeBatch(const std::string& type, const std::vector<std::string>& data, size_t rowsEach)
{
    std::string lines;
    for (const std::string& d : data) {
        lines += d + "\\n";
    }
    const std::vector<std::vector<bool>> rows =
        detail::dumpRows("printf '" + lines + "' | zint -b " + type + " --dump --batch -i - 2>/dev/null");
    std::vector<Modules> symbols;
    if (rows.size() != data.size() * rowsEach) {
        return symbols;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        symbols.push_back(detail::trimmed({rows.begin() + static_cast<ptrdiff_t>(i * rowsEach),
                                           rows.begin() + static_cast<ptrdiff_t>((i + 1) * rowsEach)}));
    }
    return symbols;
}

// A white grey image with its row table.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 255) {}
    int width;
    int height;
    std::vector<uint8_t> pixels;

    std::vector<unsigned char*> rows()
    {
        std::vector<unsigned char*> table;
        for (int y = 0; y < height; ++y) {
            table.push_back(pixels.data() + static_cast<size_t>(y) * width);
        }
        return table;
    }
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Calls paintAt(x, y, u, v) for each canvas pixel that falls inside a w x h
// rectangle centred at (cx, cy) and turned clockwise by angle degrees, with
// (u, v) the pixel's place in the rectangle's own frame.
template <class PaintAt>
void forEachPixelIn(Canvas& canvas, double w, double h, double cx, double cy, double angle, PaintAt paintAt)
{
    const double a = angle * 3.14159265358979 / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The turned symbol's bounding box.
    const double reachX = (w * std::abs(c) + h * std::abs(s)) / 2 + 2;
    const double reachY = (w * std::abs(s) + h * std::abs(c)) / 2 + 2;
    for (int y = std::max(0, static_cast<int>(cy - reachY)); y < std::min(canvas.height, static_cast<int>(cy + reachY));
         ++y) {
        for (int x = std::max(0, static_cast<int>(cx - reachX));
             x < std::min(canvas.width, static_cast<int>(cx + reachX)); ++x) {
            // Back into the symbol's own frame.
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double u = dx * c + dy * s + w / 2;
            const double v = -dx * s + dy * c + h / 2;
            if (u >= 0 && v >= 0 && u < w && v < h) {
                paintAt(x, y, u, v);
            }
        }
    }
}

// Paints the symbol with modules moduleWidth pixels wide and each dumped row
// rowHeight pixels high, its centre at (cx, cy), turned clockwise by angle
// degrees (nearest neighbour).
inline void paint(Canvas& canvas, const Modules& m, double moduleWidth, double rowHeight, double cx, double cy,
                  double angle = 0.0, uint8_t dark = 0)
{
    const double w = m.width * moduleWidth;
    const double h = static_cast<double>(m.rows.size()) * rowHeight;
    forEachPixelIn(canvas, w, h, cx, cy, angle, [&](int x, int y, double u, double v) {
        const auto& row = m.rows[static_cast<size_t>(v / rowHeight)];
        const auto col = static_cast<size_t>(u / moduleWidth);
        if (col < row.size() && row[col]) {
            canvas.at(x, y) = dark;
        }
    });
}

// Paints the symbol as a dot-peened mark: each dark module a round dot of
// dotDiameter pixels in the middle of its pitch x pitch cell, the symbol's
// centre at (cx, cy), turned clockwise by angle degrees.
inline void paintDots(Canvas& canvas, const Modules& m, double pitch, double dotDiameter, double cx, double cy,
                      double angle = 0.0, uint8_t dark = 0)
{
    const double w = m.width * pitch;
    const double h = static_cast<double>(m.rows.size()) * pitch;
    forEachPixelIn(canvas, w, h, cx, cy, angle, [&](int x, int y, double u, double v) {
        const auto row = static_cast<size_t>(v / pitch);
        const auto col = static_cast<size_t>(u / pitch);
        const double du = u - (static_cast<double>(col) + 0.5) * pitch;
        const double dv = v - (static_cast<double>(row) + 0.5) * pitch;
        if (col < m.rows[row].size() && m.rows[row][col] && std::hypot(du, dv) < dotDiameter / 2) {
            canvas.at(x, y) = dark;
        }
    });
}

}  // namespace lmsx::zint_symbols
