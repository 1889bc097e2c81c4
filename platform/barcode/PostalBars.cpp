#include "barcode/PostalBars.h"

#include <cmath>
#include <utility>

namespace lmsx::barcode {

namespace {

// A run of postal bars needs this much room (in pitches, edge to edge)
// before its first and after its last bar.
constexpr float kQuietPitches = 1.5f;
// Two end levels are clear when no end lies further than this share of
// their gap from its level.
constexpr float kLevelSpread = 0.3f;
constexpr float kMinLevelGap = 1.5f;
// The longest a bar is followed across the lines, in pitches.
constexpr float kMaxPitches = 12.0f;
// Profiles average three lines: the band along a postal symbol may be thin.
constexpr int kLineRadius = 1;

// Runs of bars (first index, count) at one pitch, of one width and depth,
// with room on either side, whose count fits.
std::vector<std::pair<size_t, size_t>> evenRuns(const ScanLine& line, bool (*countFits)(size_t))
{
    std::vector<std::pair<size_t, size_t>> runs;
    const std::vector<Bar>& bars = line.bars;
    const size_t n = bars.size();
    size_t k = 0;
    while (k + 1 < n) {
        float pitchSum = bars[k + 1].centre() - bars[k].centre();
        float widthSum = bars[k].width() + bars[k + 1].width();
        float depthSum = bars[k].depth() + bars[k + 1].depth();
        size_t j = k + 1;
        while (j + 1 < n) {
            const float count = static_cast<float>(j - k + 1);
            const float pitch = pitchSum / (count - 1);
            const Bar& next = bars[j + 1];
            if (std::abs(next.centre() - bars[j].centre() - pitch) > 0.25f * pitch + 0.5f ||
                next.width() > 2 * widthSum / count + 1 || next.width() * 2 < widthSum / count - 1 ||
                next.depth() < 0.4f * depthSum / count) {
                break;
            }
            pitchSum += next.centre() - bars[j].centre();
            widthSum += next.width();
            depthSum += next.depth();
            ++j;
        }
        const float pitch = pitchSum / static_cast<float>(j - k);
        if (countFits(j - k + 1) && quietAround(line, k, j, kQuietPitches * pitch)) {
            runs.emplace_back(k, j - k + 1);
        }
        k = j;
    }
    return runs;
}

// The ends v (larger is outer) of bars at positions x along the line.
EndLevels endLevels(const std::vector<float>& x, const std::vector<float>& v)
{
    EndLevels e;
    const size_t n = v.size();
    e.outer.assign(n, false);
    if (n < 2) {
        return e;
    }
    // One line through all ends, then two lines of one slope.
    auto fit = [&](const std::vector<bool>& label, float& slope, float (&base)[2]) {
        float mx[2] = {0, 0};
        float mv[2] = {0, 0};
        int count[2] = {0, 0};
        for (size_t i = 0; i < n; ++i) {
            const int g = label[i] ? 1 : 0;
            mx[g] += x[i];
            mv[g] += v[i];
            ++count[g];
        }
        float sxy = 0;
        float sxx = 0;
        for (int g = 0; g < 2; ++g) {
            if (count[g] > 0) {
                mx[g] /= static_cast<float>(count[g]);
                mv[g] /= static_cast<float>(count[g]);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const int g = label[i] ? 1 : 0;
            sxy += (x[i] - mx[g]) * (v[i] - mv[g]);
            sxx += (x[i] - mx[g]) * (x[i] - mx[g]);
        }
        slope = sxx > 0 ? sxy / sxx : 0.0f;
        for (int g = 0; g < 2; ++g) {
            base[g] = mv[g] - slope * mx[g];
        }
        return count[0] > 0 && count[1] > 0;
    };
    float slope = 0;
    float base[2] = {0, 0};
    std::vector<bool> label(n, false);
    fit(label, slope, base);
    for (size_t i = 0; i < n; ++i) {
        e.alignedSpread = std::max(e.alignedSpread, std::abs(v[i] - base[0] - slope * x[i]));
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    if (*hi - *lo < kMinLevelGap) {
        return e;
    }
    for (size_t i = 0; i < n; ++i) {
        label[i] = v[i] > (*lo + *hi) / 2;
    }
    for (int round = 0; round < 8; ++round) {
        if (!fit(label, slope, base)) {
            return e;
        }
        std::vector<bool> next(n);
        for (size_t i = 0; i < n; ++i) {
            next[i] = std::abs(v[i] - base[1] - slope * x[i]) < std::abs(v[i] - base[0] - slope * x[i]);
        }
        if (next == label) {
            break;
        }
        label = next;
    }
    float spread = 0;
    for (size_t i = 0; i < n; ++i) {
        spread = std::max(spread, std::abs(v[i] - base[label[i] ? 1 : 0] - slope * x[i]));
    }
    const float gap = base[1] - base[0];
    if (gap >= kMinLevelGap && spread <= kLevelSpread * gap) {
        e.two = true;
        e.gap = gap;
        e.outer = label;
    }
    return e;
}

PostalRow measure(const BarView& view, const ScanLine& line, int y, size_t first, size_t count)
{
    PostalRow row{view, {}, {}, {}};
    const float pitch =
        (line.bars[first + count - 1].centre() - line.bars[first].centre()) / static_cast<float>(count - 1);
    // Postal bars are some three pitches long; more is something else.
    const int maxLength = static_cast<int>(kMaxPitches * pitch) + 4;
    std::vector<float> along;
    std::vector<float> tops;
    std::vector<float> bottoms;
    for (size_t i = first; i < first + count; ++i) {
        const Bar& bar = line.bars[i];
        const int x = std::clamp(static_cast<int>(std::lround(bar.centre())), 0, view.width() - 1);
        const int hw = std::max(0, static_cast<int>((bar.width() - 1.5f) / 2));
        const float level = bar.halfLevel();
        const PostalBar measured{bar.left, bar.right, followAcross(view, x, y, -1, hw, level, true, maxLength),
                                 followAcross(view, x, y, 1, hw, level, true, maxLength)};
        row.bars.push_back(measured);
        along.push_back(bar.centre());
        tops.push_back(static_cast<float>(-measured.top));
        bottoms.push_back(static_cast<float>(measured.bottom));
    }
    row.tops = endLevels(along, tops);
    row.bottoms = endLevels(along, bottoms);
    return row;
}

}  // namespace

OwnRead readPostal(const GreyImage& image, int colour, const Deadline& deadline, int32_t symbology,
                   bool (*countFits)(size_t), PostalDecode decode, int minLines)
{
    OwnRead read;
    if (image.empty()) {
        return read;
    }
    for (bool inverted : inversionsFor(colour)) {
        ReadTally tally;
        ScanLine line;
        for (bool transposed : {false, true}) {
            const BarView view{image, transposed, inverted};
            for (int y = kLineRadius, n = 0; y < view.height() - kLineRadius && !read.stoppedByTime;
                 y += 2 * kLineRadius + 1, ++n) {
                if (n % 16 == 0 && deadline.expired()) {
                    read.stoppedByTime = true;
                    break;
                }
                scanLine(view, y, kLineRadius, line);
                for (const auto& [first, count] : evenRuns(line, countFits)) {
                    read.sawBars = true;
                    const PostalRow row = measure(view, line, y, first, count);
                    std::string text;
                    LineBox box{};
                    if (decode(row, text, box)) {
                        tally.add(text, view, box);
                    }
                }
            }
        }
        read.symbols = tally.symbols(symbology, minLines);
        if (!read.symbols.empty() || read.stoppedByTime) {
            break;
        }
    }
    return read;
}

LineBox postalBox(const PostalRow& row, bool up, bool forward)
{
    int top = row.bars.front().top;
    int bottom = row.bars.front().bottom;
    for (const PostalBar& bar : row.bars) {
        top = std::min(top, bar.top);
        bottom = std::max(bottom, bar.bottom);
    }
    const int start = static_cast<int>(std::floor(row.bars.front().left));
    const int end = static_cast<int>(std::ceil(row.bars.back().right));
    return LineBox{forward ? start : end, forward ? end : start, up ? top : bottom, up ? bottom : top};
}

}  // namespace lmsx::barcode
