#include "barcode/OwnDecoders.h"

#include <cmath>
#include <optional>
#include <string>

#include "barcode/PostalBars.h"

namespace lmsx::barcode {

namespace {

// ---------------------------------------------------------------- POSTNET

constexpr int kPostnetWeights[5] = {7, 4, 2, 1, 0};
// A POSTNET side is aligned when its ends keep within this share of the
// other side's gap between tall and short.
constexpr float kAlignedShare = 0.3f;

bool postnetCount(size_t n)
{
    return n >= 12 && n <= 200 && (n - 2) % 5 == 0;
}

bool decodePostnet(const PostalRow& row, std::string& text, LineBox& box)
{
    // Upright, the short bars stand on the line of the tall ones' bottoms.
    const bool upright = row.tops.two && row.bottoms.alignedSpread <= kAlignedShare * row.tops.gap;
    const bool upsideDown = row.bottoms.two && row.tops.alignedSpread <= kAlignedShare * row.bottoms.gap;
    if (upright == upsideDown) {
        return false;
    }
    const std::vector<bool>& tallEnds = upright ? row.tops.outer : row.bottoms.outer;
    // Along columns the view is mirrored: there an upright symbol reads
    // against the line.
    const bool forward = upright != row.view.transposed;
    const size_t n = tallEnds.size();
    std::vector<bool> tall(n);
    for (size_t k = 0; k < n; ++k) {
        tall[k] = tallEnds[forward ? k : n - 1 - k];
    }
    if (!tall.front() || !tall.back()) {
        return false;
    }
    std::string digits;
    int sum = 0;
    for (size_t g = 1; g + 5 <= n - 1; g += 5) {
        int count = 0;
        int value = 0;
        for (size_t k = 0; k < 5; ++k) {
            if (tall[g + k]) {
                ++count;
                value += kPostnetWeights[k];
            }
        }
        value = value == 11 ? 0 : value;
        if (count != 2 || value > 9) {
            return false;
        }
        sum += value;
        digits.push_back(static_cast<char>('0' + value));
    }
    if (sum % 10 != 0) {
        return false;
    }
    digits.pop_back();
    text = digits;
    box = postalBox(row, upright, forward);
    return true;
}

// -------------------------------------------------------------- Pharmacode

constexpr size_t kPharmaMaxBars = 16;
// Spaces in one symbol keep within this factor of their mean. The quiet
// zone on either side is at least this many mean spaces and widest bars:
// wider than any bar, so that the spaces of a symbol read with the wrong
// colour, which lie between its bars, never pass for a symbol.
constexpr float kPharmaSpaceFactor = 2.0f;
constexpr float kPharmaQuietSpaces = 3.5f;
constexpr float kPharmaQuietBars = 2.0f;
// Bars of one width differ by no more than this factor (and a sample); the
// two widths by at least the next one.
constexpr float kPharmaClassSpread = 1.35f;
constexpr float kPharmaClassRatio = 1.5f;
// With all bars of one width, width over pitch is 1/3 narrow and 3/5 wide;
// blur draws both towards 1/2, so the band between these stays unread.
constexpr float kPharmaNarrowDuty = 0.47f;
constexpr float kPharmaWideDuty = 0.53f;
// Centre distances may miss the module grid by this share of a module (plus
// a sample for the painted grid).
constexpr float kPharmaPitchTolerance = 0.3f;
// The least modulation (the palest space over its bars, against the paper
// over the darkest bar) of a symbol of one bar width, and of one of both.
// Blur that leaves less can have merged bars of a symbol into a smaller one
// of a wider module, or made its narrow bars faint beside wide ones.
constexpr float kPharmaOneWidthModulation = 0.6f;
constexpr float kPharmaModulation = 0.3f;

// Whether bars of these widths (ascending) can be of one width: within a
// factor and a sample, which a camera's grid adds to any bar.
bool oneWidth(float narrowest, float widest)
{
    return widest <= kPharmaClassSpread * narrowest + 1.0f;
}

// Whether each bar of a run is wide, from the bars' widths and centres;
// nothing when they do not form a clear Pharmacode.
std::optional<std::vector<bool>> pharmaWidths(const std::vector<float>& widths, const std::vector<float>& centres)
{
    const size_t n = widths.size();
    std::vector<float> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> wide(n);
    const float pitch = (centres.back() - centres.front()) / static_cast<float>(n - 1);
    if (oneWidth(sorted.front(), sorted.back())) {
        float sum = 0;
        for (float w : widths) {
            sum += w;
        }
        const float duty = sum / static_cast<float>(n) / pitch;
        if (duty > kPharmaNarrowDuty && duty < kPharmaWideDuty) {
            return std::nullopt;
        }
        wide.assign(n, duty >= kPharmaWideDuty);
    } else {
        // Narrow and wide split where the two groups lie furthest apart
        // for their sizes (Otsu's split of the sorted widths).
        size_t split = 0;
        float best = -1;
        float below = 0;
        float total = 0;
        for (float w : sorted) {
            total += w;
        }
        for (size_t k = 1; k < n; ++k) {
            below += sorted[k - 1];
            const auto n0 = static_cast<float>(k);
            const auto n1 = static_cast<float>(n - k);
            const float d = (total - below) / n1 - below / n0;
            if (n0 * n1 * d * d > best) {
                best = n0 * n1 * d * d;
                split = k;
            }
        }
        const float narrowMean = [&] {
            float sum = 0;
            for (size_t k = 0; k < split; ++k) {
                sum += sorted[k];
            }
            return sum / static_cast<float>(split);
        }();
        const float wideMean = (total - narrowMean * static_cast<float>(split)) / static_cast<float>(n - split);
        if (!oneWidth(sorted.front(), sorted[split - 1]) || !oneWidth(sorted[split], sorted.back()) ||
            wideMean < kPharmaClassRatio * narrowMean) {
            return std::nullopt;
        }
        for (size_t i = 0; i < n; ++i) {
            wide[i] = widths[i] >= sorted[split];
        }
    }
    // The centres must sit on the module grid these widths imply: a space
    // of 2 and half of each neighbour (1 narrow, 3 wide).
    float distances = 0;
    float modules = 0;
    std::vector<float> expected(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        expected[i] = 2.0f + ((wide[i] ? 3.0f : 1.0f) + (wide[i + 1] ? 3.0f : 1.0f)) / 2;
        distances += centres[i + 1] - centres[i];
        modules += expected[i];
    }
    const float module = distances / modules;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (std::abs(centres[i + 1] - centres[i] - module * expected[i]) > kPharmaPitchTolerance * module + 1.0f) {
            return std::nullopt;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const float w = widths[i] / module;
        if (wide[i] ? w < 1.9f || w > 3.8f : w < 0.4f || w > 1.9f) {
            return std::nullopt;
        }
    }
    return wide;
}

// The modulation of a run of bars: its palest space over the bars beside
// it, against the paper (the lightest level in its quiet zones, `reach`
// either side) over its darkest bar.
float modulation(const ScanLine& line, size_t first, size_t last, float reach)
{
    const std::vector<Bar>& bars = line.bars;
    const auto from = static_cast<size_t>(std::max(0.0f, bars[first].left - reach));
    const auto to = static_cast<size_t>(std::min(static_cast<float>(line.profile.size() - 1), bars[last].right + reach));
    const float paper = *std::max_element(line.profile.begin() + static_cast<ptrdiff_t>(from),
                                          line.profile.begin() + static_cast<ptrdiff_t>(to) + 1);
    float darkest = bars[first].floor;
    float edge = paper;
    for (size_t i = first; i < last; ++i) {
        darkest = std::min(darkest, bars[i + 1].floor);
        edge = std::min(edge, bars[i].rightPeak - std::max(bars[i].floor, bars[i + 1].floor));
    }
    return paper > darkest ? edge / (paper - darkest) : 0.0f;
}

// Whether the spaces at either end of a run on line y reach across the
// lines at least as far as the bars there, both ways: a symbol's bars end
// in its quiet zone. Read with the wrong colour, a symbol's spaces and the
// paper beyond it pass for bars, but they run on into the paper above and
// below the symbol, while its real bars, read as spaces, end.
bool spacesOutlastBars(const BarView& view, const ScanLine& line, size_t first, size_t last, int y, float space)
{
    const std::vector<Bar>& bars = line.bars;
    float level = 0;
    for (size_t i = first; i <= last; ++i) {
        level += bars[i].halfLevel() / static_cast<float>(last - first + 1);
    }
    auto reach = [&](float from, float to, int dir, bool dark) {
        const int x = static_cast<int>(std::lround((from + to) / 2));
        const int hw = std::max(0, static_cast<int>((to - from - 1.5f) / 2));
        return std::abs(followAcross(view, x, y, dir, hw, level, dark, view.height()) - y);
    };
    for (int dir : {-1, 1}) {
        const int barReach = std::max(reach(bars[first].left, bars[first].right, dir, true),
                                      reach(bars[last].left, bars[last].right, dir, true));
        const int spaceReach = std::min(reach(bars[first].right, bars[first + 1].left, dir, false),
                                        reach(bars[last - 1].right, bars[last].left, dir, false));
        if (static_cast<float>(spaceReach) + space / 2 + 2 < static_cast<float>(barReach)) {
            return false;
        }
    }
    return true;
}

// Reads the Pharmacodes on one scan line into the tally; whether the line
// held a run of bars between quiet zones.
bool pharmacodesOnLine(const BarView& view, const ScanLine& line, int y, int direction, ReadTally& tally)
{
    bool sawRun = false;
    const std::vector<Bar>& bars = line.bars;
    const size_t n = bars.size();
    auto space = [&](size_t i) { return bars[i + 1].left - bars[i].right; };
    size_t k = 0;
    while (k + 1 < n) {
        // A run of bars between spaces of one width.
        float mean = space(k);
        size_t j = k + 1;
        while (j + 1 < n && space(j) * kPharmaSpaceFactor >= mean && space(j) <= kPharmaSpaceFactor * mean) {
            mean = (mean * static_cast<float>(j - k) + space(j)) / static_cast<float>(j - k + 1);
            ++j;
        }
        const size_t first = k;
        const size_t count = j - k + 1;
        // The bar that ends a run may begin the next: the run's first space
        // may have been a quiet zone.
        k = j;
        // The bars of one symbol are about as deep as each other (blur
        // leaves narrow ones paler), and nothing near as deep lies in its
        // quiet zones.
        float deepest = 0;
        float depth = 0;
        float widest = 0;
        for (size_t i = first; i <= j; ++i) {
            deepest = std::max(deepest, bars[i].depth());
            depth += bars[i].depth() / static_cast<float>(count);
            widest = std::max(widest, bars[i].width());
        }
        // Bars stand well out of the line's noise.
        const bool even = depth >= 2 * line.swing && std::all_of(bars.begin() + static_cast<ptrdiff_t>(first),
                                      bars.begin() + static_cast<ptrdiff_t>(j + 1),
                                      [&](const Bar& b) { return b.depth() * 3 >= deepest; });
        const float quiet = std::max(kPharmaQuietSpaces * mean, kPharmaQuietBars * widest);
        if (count > kPharmaMaxBars || mean <= 0 || !even || !quietAround(line, first, j, quiet)) {
            continue;
        }
        sawRun = true;
        std::vector<float> widths;
        std::vector<float> centres;
        for (size_t i = first; i <= j; ++i) {
            widths.push_back(bars[i].width());
            centres.push_back(bars[i].centre());
        }
        const std::optional<std::vector<bool>> wide = pharmaWidths(widths, centres);
        if (!wide) {
            continue;
        }
        const bool oneWidth = std::all_of(wide->begin(), wide->end(), [&](bool w) { return w == wide->front(); });
        if (modulation(line, first, j, quiet) < (oneWidth ? kPharmaOneWidthModulation : kPharmaModulation)) {
            continue;
        }
        // The least significant bar is the last one read.
        const bool forward = direction == 0 || direction == 1;
        long value = 0;
        for (size_t i = 0; i < count; ++i) {
            const long unit = 1L << i;
            value += (*wide)[forward ? count - 1 - i : i] ? 2 * unit : unit;
        }
        if (value < 3 || value > 131070 || !spacesOutlastBars(view, line, first, j, y, mean)) {
            continue;
        }
        const int start = static_cast<int>(std::floor(bars[first].left));
        const int end = static_cast<int>(std::ceil(bars[j].right));
        // The symbol's top lies towards smaller view y when read left to
        // right or bottom to top.
        const bool up = direction == 0 || direction == 3;
        const LineBox box{forward ? start : end, forward ? end : start, up ? y - 1 : y + 1, up ? y + 1 : y - 1};
        // Pharmacode bars are much taller than wide; rows of other symbols
        // that happen to look like a few bars are not.
        tally.add(std::to_string(value), view, box, static_cast<int>(4 * widest));
    }
    return sawRun;
}

}  // namespace

OwnRead readPostnet(const GreyImage& image, int colour, const Deadline& deadline)
{
    return readPostal(image, colour, deadline, TL_POSTNET, postnetCount, decodePostnet, 2);
}

OwnRead readPharmacode(const GreyImage& image, int direction, int colour, const Deadline& deadline)
{
    OwnRead read;
    if (image.empty()) {
        return read;
    }
    for (bool inverted : inversionsFor(colour)) {
        ReadTally tally;
        const BarView view{image, direction == 1 || direction == 3, inverted};
        ScanLine line;
        // Lines a step apart share no noise, so reads of noise seldom agree.
        for (int y = kFirstLine, n = 0; y < view.height() - 1; y += kLineStep, ++n) {
            if (n % 16 == 0 && deadline.expired()) {
                read.stoppedByTime = true;
                break;
            }
            scanLine(view, y, line);
            read.sawBars = pharmacodesOnLine(view, line, y, direction, tally) || read.sawBars;
        }
        read.symbols = tally.symbols(TL_PHARMACODE, 2);
        if (!read.symbols.empty() || read.stoppedByTime) {
            break;
        }
    }
    return read;
}

}  // namespace lmsx::barcode
