#include "barcode/CrossedEdges.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lmsx::barcode {
namespace {

constexpr int kDirections = 8;  // edge directions over half a turn, 22.5 degrees each
// Weaker gradients (squared, over two pixels) are flat ground or faint noise.
constexpr int kWeakestGradient = 16 * 16;
// A cell needs this much gradient energy: about 32 pixels beside edges of
// 40 grey levels.
constexpr int64_t kLeastCellEnergy = 32LL * 40 * 40;

// The direction of a gradient, 0 .. 7 over half a turn.
int directionOf(int gx, int gy)
{
    if (gy < 0 || (gy == 0 && gx < 0)) {
        gx = -gx;
        gy = -gy;
    }
    // tan 22.5 = 0.4142 and tan 67.5 = 2.4142, as ratios of integers.
    const int ax = std::abs(gx);
    if (gx >= 0) {
        return 100 * gy < 41 * ax ? 0 : gy < ax ? 1 : 100 * gy < 241 * ax ? 2 : 3;
    }
    return 100 * gy > 241 * ax ? 4 : gy > ax ? 5 : 100 * gy > 41 * ax ? 6 : 7;
}

// Edges cross in a cell when, beside its leading direction (with its two
// neighbours), the direction a quarter turn away holds a good share.
bool crossed(const std::array<int64_t, kDirections>& energy)
{
    int64_t total = 0;
    for (int64_t e : energy) {
        total += e;
    }
    if (total < kLeastCellEnergy) {
        return false;
    }
    auto around = [&](int d) {
        return energy[static_cast<size_t>((d + kDirections - 1) % kDirections)] +
               energy[static_cast<size_t>(d % kDirections)] + energy[static_cast<size_t>((d + 1) % kDirections)];
    };
    int lead = 0;
    for (int d = 1; d < kDirections; ++d) {
        if (around(d) > around(lead)) {
            lead = d;
        }
    }
    return 4 * around(lead + kDirections / 2) >= around(lead);
}

}  // namespace

CrossedEdges::CrossedEdges(const GreyImage& image)
{
    if (image.empty()) {
        return;
    }
    m_columns = (image.width + kCell - 1) / kCell;
    m_rows = (image.height + kCell - 1) / kCell;
    std::vector<std::array<int64_t, kDirections>> energy(static_cast<size_t>(m_columns) * m_rows);
    for (int y = 1; y + 1 < image.height; ++y) {
        for (int x = 1; x + 1 < image.width; ++x) {
            const int gx = image.at(x + 1, y) - image.at(x - 1, y);
            const int gy = image.at(x, y + 1) - image.at(x, y - 1);
            const int strength = gx * gx + gy * gy;
            if (strength >= kWeakestGradient) {
                energy[static_cast<size_t>(y / kCell) * m_columns + x / kCell]
                      [static_cast<size_t>(directionOf(gx, gy))] += strength;
            }
        }
    }
    m_marked.assign(energy.size(), 0);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            if (!crossed(energy[static_cast<size_t>(r) * m_columns + c])) {
                continue;
            }
            for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, m_rows - 1); ++nr) {
                for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, m_columns - 1); ++nc) {
                    m_marked[static_cast<size_t>(nr) * m_columns + nc] = 1;
                }
            }
        }
    }
}

bool CrossedEdges::inRows(int from, int to) const
{
    const int first = std::max(from, 0) / kCell;
    const int last = std::min(to / kCell, m_rows - 1);
    for (int r = first; r <= last; ++r) {
        const auto row = m_marked.begin() + static_cast<std::ptrdiff_t>(r) * m_columns;
        if (std::find(row, row + m_columns, 1) != row + m_columns) {
            return true;
        }
    }
    return false;
}

bool CrossedEdges::inColumns(int from, int to) const
{
    const int first = std::max(from, 0) / kCell;
    const int last = std::min(to / kCell, m_columns - 1);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = first; c <= last; ++c) {
            if (m_marked[static_cast<size_t>(r) * m_columns + c] != 0) {
                return true;
            }
        }
    }
    return false;
}

void CrossedEdges::clearAround(const ZXing::QuadrilateralI& symbol)
{
    // Cells within two cells of the symbol's outline go too: their marks
    // came from its rim.
    constexpr double kMargin = 2.0 * kCell;
    auto nearOutline = [&](ZXing::PointI p) {
        for (size_t i = 0; i < 4; ++i) {
            const ZXing::PointI a = symbol[i];
            const ZXing::PointI b = symbol[(i + 1) % 4];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double along = dx * dx + dy * dy;
            const double t = along > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / along, 0.0, 1.0) : 0.0;
            if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) <= kMargin) {
                return true;
            }
        }
        return false;
    };
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const ZXing::PointI centre{c * kCell + kCell / 2, r * kCell + kCell / 2};
            if (ZXing::IsInside(centre, symbol) || nearOutline(centre)) {
                m_marked[static_cast<size_t>(r) * m_columns + c] = 0;
            }
        }
    }
}

int CrossedEdges::markedCells() const
{
    return static_cast<int>(std::count(m_marked.begin(), m_marked.end(), 1));
}

}  // namespace lmsx::barcode
