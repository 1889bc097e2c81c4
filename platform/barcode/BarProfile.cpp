#include "barcode/BarProfile.h"

#include <cmath>

namespace lmsx::barcode {

namespace {

// The least swing between a peak and a valley that makes a bar edge, and the
// swing in units of the profile's noise (standard deviation) when that is
// larger: noise alone seldom swings that far.
constexpr float kMinSwing = 10.0f;
constexpr float kNoiseSwings = 4.5f;

using Extremum = ScanLine::Extremum;

void profileAt(const BarView& view, int y, int r, std::vector<float>& p)
{
    const int y0 = std::max(y - r, 0);
    const int y1 = std::min(y + r, view.height() - 1);
    p.assign(static_cast<size_t>(view.width()), 0.0f);
    for (int line = y0; line <= y1; ++line) {
        for (int x = 0; x < view.width(); ++x) {
            p[static_cast<size_t>(x)] += static_cast<float>(view.at(x, line));
        }
    }
    for (float& v : p) {
        v /= static_cast<float>(y1 - y0 + 1);
    }
}

// The noise of the profile at line y, from the two outer lines it averages:
// bars run across the line, so these differ by noise (the median of
// |a - b| is 0.954 sigma for Gaussian noise), and the mean of n lines has
// 1/sqrt(n) of it. Samples at either end of the scale are left out: there
// the noise is clipped.
float profileNoise(const BarView& view, int y, int r, std::vector<int>& d)
{
    const int y0 = std::max(y - r, 0);
    const int y1 = std::min(y + r, view.height() - 1);
    d.clear();
    for (int x = 0; x < view.width() && y0 != y1; ++x) {
        const int a = view.at(x, y0);
        const int b = view.at(x, y1);
        if (a > 0 && a < 255 && b > 0 && b < 255) {
            d.push_back(std::abs(a - b));
        }
    }
    if (d.empty()) {
        return 0.0f;
    }
    const auto mid = d.begin() + static_cast<ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    const float sigma = static_cast<float>(*mid) / 0.954f / std::sqrt(2.0f);
    return sigma / std::sqrt(static_cast<float>(y1 - y0 + 1));
}

// Alternating peaks and valleys, each differing from the next by at least
// swing; the line's end closes the last one.
void extremaOf(const std::vector<float>& p, float swing, std::vector<Extremum>& out)
{
    out.clear();
    int hi = 0;
    int lo = 0;
    int mode = 0;  // 1 while rising towards a peak, -1 while falling, 0 at the start
    for (int i = 1; i < static_cast<int>(p.size()); ++i) {
        const float v = p[static_cast<size_t>(i)];
        if (mode >= 0 && v > p[static_cast<size_t>(hi)]) {
            hi = i;
        }
        if (mode <= 0 && v < p[static_cast<size_t>(lo)]) {
            lo = i;
        }
        if (mode >= 0 && v < p[static_cast<size_t>(hi)] - swing) {
            out.push_back({hi, true});
            mode = -1;
            lo = i;
        } else if (mode <= 0 && v > p[static_cast<size_t>(lo)] + swing) {
            out.push_back({lo, false});
            mode = 1;
            hi = i;
        }
    }
    if (mode != 0) {
        out.push_back(mode > 0 ? Extremum{hi, true} : Extremum{lo, false});
    }
}

// Drops the valleys (peaks) that are less than a quarter as deep (high) as
// both their neighbours of the same kind, and within twice the swing,
// keeping the lower (higher) of the two extrema they separated: noise in a
// space (a bar) of a symbol whose bars stand out clearly. A faint bar that
// stands out of the noise stays.
void withoutDents(const std::vector<Extremum>& e, const std::vector<float>& p, float swing, std::vector<Extremum>& out)
{
    auto level = [&](size_t k) { return p[static_cast<size_t>(e[k].at)]; };
    // How far extremum k stands out of its two neighbours.
    auto amplitude = [&](size_t k) {
        return e[k].peak ? level(k) - std::max(level(k - 1), level(k + 1))
                         : std::min(level(k - 1), level(k + 1)) - level(k);
    };
    const size_t n = e.size();
    out.clear();
    for (size_t k = 0; k < n; ++k) {
        if (k >= 3 && k + 3 < n && amplitude(k) < 2 * swing &&
            4 * amplitude(k) < std::min(amplitude(k - 2), amplitude(k + 2))) {
            continue;
        }
        if (!out.empty() && out.back().peak == e[k].peak) {
            const bool further = e[k].peak ? level(k) > p[static_cast<size_t>(out.back().at)]
                                           : level(k) < p[static_cast<size_t>(out.back().at)];
            if (further) {
                out.back() = e[k];
            }
            continue;
        }
        out.push_back(e[k]);
    }
}

// Where the profile, walking from the valley floor at `from` towards the
// peak at `to`, rises through level (interpolated between samples).
float crossing(const std::vector<float>& p, int from, int to, float level)
{
    const int step = to > from ? 1 : -1;
    int i = from;
    while (i != to && p[static_cast<size_t>(i + step)] < level) {
        i += step;
    }
    if (i == to) {
        return static_cast<float>(to);
    }
    const float a = p[static_cast<size_t>(i)];
    const float b = p[static_cast<size_t>(i + step)];
    const float f = b > a ? (level - a) / (b - a) : 0.5f;
    return static_cast<float>(i) + static_cast<float>(step) * f;
}

// Whether the profile over [from, to] (clipped to the line) keeps lighter
// than level but for a few noisy samples.
bool staysLight(const ScanLine& line, float from, float to, float level)
{
    const int first = std::max(0, static_cast<int>(std::ceil(from)));
    const int last = std::min(static_cast<int>(line.profile.size()) - 1, static_cast<int>(std::floor(to)));
    int dark = 0;
    for (int i = first; i <= last; ++i) {
        dark += line.profile[static_cast<size_t>(i)] < level ? 1 : 0;
    }
    return dark * 10 <= last - first + 1;
}

}  // namespace

void scanLine(const BarView& view, int y, int r, ScanLine& line)
{
    profileAt(view, y, r, line.profile);
    const std::vector<float>& p = line.profile;
    line.swing = std::max(kMinSwing, kNoiseSwings * profileNoise(view, y, r, line.differences));
    extremaOf(p, line.swing, line.extrema);
    withoutDents(line.extrema, p, line.swing, line.kept);
    const std::vector<Extremum>& extrema = line.kept;
    // Where the profile rises from a valley through level towards a peak.
    auto risesOut = [&](const Extremum& valley, const Extremum& peak, float level) {
        return crossing(p, valley.at, peak.at, level);
    };
    auto halfway = [&](const Extremum& a, const Extremum& b) {
        return (p[static_cast<size_t>(a.at)] + p[static_cast<size_t>(b.at)]) / 2;
    };
    // A line that starts or ends dark opens where it first (last) rises out
    // of that dark.
    const size_t n = extrema.size();
    line.openFrom = n > 1 && !extrema.front().peak
                        ? risesOut(extrema[0], extrema[1], halfway(extrema[0], extrema[1]))
                        : 0.0f;
    line.openTo = n > 1 && !extrema.back().peak
                      ? risesOut(extrema[n - 1], extrema[n - 2], halfway(extrema[n - 1], extrema[n - 2]))
                      : static_cast<float>(p.size() - 1);
    line.bars.clear();
    for (size_t k = 1; k + 1 < n; ++k) {
        if (extrema[k].peak) {
            continue;
        }
        Bar bar;
        bar.floor = p[static_cast<size_t>(extrema[k].at)];
        bar.leftPeak = p[static_cast<size_t>(extrema[k - 1].at)];
        bar.rightPeak = p[static_cast<size_t>(extrema[k + 1].at)];
        bar.left = risesOut(extrema[k], extrema[k - 1], bar.halfLevel());
        bar.right = risesOut(extrema[k], extrema[k + 1], bar.halfLevel());
        line.bars.push_back(bar);
    }
}

bool quietAround(const ScanLine& line, size_t first, size_t last, float room)
{
    const std::vector<Bar>& bars = line.bars;
    float depth = 0;
    float spaces = 0;
    for (size_t i = first; i <= last; ++i) {
        depth += bars[i].depth() / static_cast<float>(last - first + 1);
        if (i < last) {
            spaces += bars[i].rightPeak / static_cast<float>(last - first);
        }
    }
    // The nearest bar before and after that is no noise.
    float before = line.openFrom;
    for (size_t i = first; i-- > 0;) {
        if (bars[i].depth() * 8 >= depth) {
            before = bars[i].right;
            break;
        }
    }
    float after = line.openTo;
    for (size_t i = last + 1; i < bars.size(); ++i) {
        if (bars[i].depth() * 8 >= depth) {
            after = bars[i].left;
            break;
        }
    }
    const float left = bars[first].left;
    const float right = bars[last].right;
    const float light = spaces - depth / 4;
    // Next to the outer bars their blurred edges fall off.
    const float edge = room / 3;
    return left - before >= room && after - right >= room && staysLight(line, left - room, left - edge, light) &&
           staysLight(line, right + edge, right + room, light);
}

int followAcross(const BarView& view, int x, int y, int dir, int hw, float level, bool dark, int maxLength)
{
    const int x0 = x;
    int end = y;
    int misses = 0;
    for (int step = 1; step <= maxLength; ++step) {
        const int line = y + dir * step;
        if (line < 0 || line >= view.height()) {
            break;
        }
        // The darkest (lightest) core of the three nearest the last.
        float best = dark ? 1e9f : -1e9f;
        int bestX = x;
        for (int dx : {0, -1, 1}) {
            const int cx = x + dx;
            if (std::abs(cx - x0) > 1 + step / 6 || cx - hw < 0 || cx + hw >= view.width()) {
                continue;
            }
            int sum = 0;
            for (int k = -hw; k <= hw; ++k) {
                sum += view.at(cx + k, line);
            }
            const float mean = static_cast<float>(sum) / static_cast<float>(2 * hw + 1);
            if (dark ? mean < best : mean > best) {
                best = mean;
                bestX = cx;
            }
        }
        if (dark ? best < level : best > level) {
            end = line;
            x = bestX;
            misses = 0;
        } else if (++misses > 1) {
            break;
        }
    }
    return end;
}

std::vector<bool> inversionsFor(int colour)
{
    if (colour == 1) {
        return {false};
    }
    if (colour == 2) {
        return {true};
    }
    return {false, true};
}

}  // namespace lmsx::barcode
