#include "barcode/OwnDecoders.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// Profiles average seven lines: Pharmacode bars are tall, and their widths
// judged on less noise.
constexpr int kPharmaLineRadius = 3;
// Spaces in one symbol keep within this factor of their mean. The quiet
// zone on either side is at least this many mean spaces and widest bars:
// wider than any bar, so that the spaces of a symbol read with the wrong
// colour, which lie between its bars, never pass for a symbol.
constexpr float kPharmaSpaceFactor = 2.0f;
// The bars of one symbol are no more than this factor deeper than each other.
constexpr float kPharmaDepthFactor = 3.0f;
constexpr float kPharmaQuietSpaces = 3.5f;
constexpr float kPharmaQuietBars = 2.0f;
// Bars of one width differ by no more than this factor (and a sample); the
// two widths by at least the next one.
constexpr float kPharmaClassSpread = 1.35f;
constexpr float kPharmaClassRatio = 1.5f;
// With all bars of one width, width over pitch is 1/3 narrow and 3/5 wide;
// blur draws both towards 1/2, so the band between these stays unread.
constexpr float kPharmaNarrowDuty = 0.45f;
constexpr float kPharmaWideDuty = 0.55f;
// Centre distances may miss the module grid by this share of a module (plus
// a sample for the painted grid).
constexpr float kPharmaPitchTolerance = 0.3f;
// The widths, in modules of that grid, that narrow and wide bars may take
// (1 and 3 printed; blur widens narrow ones).
constexpr float kPharmaNarrowModules[2] = {0.4f, 1.9f};
constexpr float kPharmaWideModules[2] = {1.9f, 3.8f};
// Reads of one symbol reach across the lines at least this many times its
// bars' pitch: Pharmacode bars are tall, while bars of other symbols that
// stand alone for a few lines (a POSTNET's tall bars above its short ones)
// are not.
constexpr float kPharmaBarsTaller = 2.5f;
// The lines each way along the bars on which their quiet zones are checked.
constexpr int kPharmaQuietLines = 4;
// The least modulation (the palest space over its bars, against the paper
// over the darkest bar) of a symbol of one bar width, and of one of both.
// Blur that leaves less can have merged bars of a symbol into a smaller one
// of a wider module, or made its narrow bars faint beside wide ones.
constexpr float kPharmaOneWidthModulation = 0.75f;
constexpr float kPharmaModulation = 0.6f;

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
        if (wide[i] ? w < kPharmaWideModules[0] || w > kPharmaWideModules[1]
                    : w < kPharmaNarrowModules[0] || w > kPharmaNarrowModules[1]) {
            return std::nullopt;
        }
    }
    return wide;
}

// The modulation of a run of bars (first to last): how far its spaces rise
// above its bars, against how far the paper (its quiet zones, `quiet`
// either side) lies above them; means throughout, so that noise does not
// move it.
float modulation(const ScanLine& line, size_t first, size_t last, float quiet)
{
    const std::vector<Bar>& bars = line.bars;
    float floors = 0;
    float spaces = 0;
    for (size_t i = first; i <= last; ++i) {
        floors += bars[i].floor / static_cast<float>(last - first + 1);
        if (i < last) {
            spaces += bars[i].rightPeak / static_cast<float>(last - first);
        }
    }
    float paper = 0;
    int samples = 0;
    for (const auto& [from, to] : {std::pair(bars[first].left - quiet, bars[first].left - quiet / 3),
                                   std::pair(bars[last].right + quiet / 3, bars[last].right + quiet)}) {
        const int x0 = std::max(0, static_cast<int>(std::ceil(from)));
        const int x1 = std::min(static_cast<int>(line.profile.size()) - 1, static_cast<int>(std::floor(to)));
        for (int x = x0; x <= x1; ++x) {
            paper += line.profile[static_cast<size_t>(x)];
            ++samples;
        }
    }
    paper = samples > 0 ? paper / static_cast<float>(samples) : spaces;
    return paper > floors ? (spaces - floors) / (paper - floors) : 0.0f;
}

// Whether the light around a run of bars on line y (between quiet zones
// `quiet` wide, spaces `space` wide on average) lasts across the lines as
// long as its bars: a Pharmacode's bars end in paper, and its quiet zones
// are paper all along them. Groups of bars of other symbols, alone on a few
// lines, have bars in their quiet zones on the others. Read with the wrong
// colour, a symbol's spaces and the paper beyond it pass for bars, but they
// run on into the paper above and below it, while its real bars, read as
// spaces, end.
bool lightOutlastsBars(const BarView& view, const ScanLine& line, size_t first, size_t last, int y, float space,
                       float quiet)
{
    const std::vector<Bar>& bars = line.bars;
    float level = 0;
    for (size_t i = first; i <= last; ++i) {
        level += bars[i].halfLevel() / static_cast<float>(last - first + 1);
    }
    // How far the stretch [from, to] of line y keeps dark (light) in direction dir.
    auto reach = [&](float from, float to, int dir, bool dark) {
        const int x = static_cast<int>(std::lround((from + to) / 2));
        const int hw = std::max(0, static_cast<int>((to - from - 1.5f) / 2));
        return std::abs(followAcross(view, x, y, dir, hw, level, dark, view.height()) - y);
    };
    // Whether line l keeps light over [from, to] but for a few noisy samples.
    auto light = [&](int l, float from, float to) {
        const int x0 = std::max(0, static_cast<int>(std::ceil(from)));
        const int x1 = std::min(view.width() - 1, static_cast<int>(std::floor(to)));
        int dark = 0;
        for (int x = x0; x <= x1; ++x) {
            dark += static_cast<float>(view.at(x, l)) < level ? 1 : 0;
        }
        return dark * 10 <= x1 - x0 + 1;
    };
    const float left = bars[first].left;
    const float right = bars[last].right;
    for (int dir : {-1, 1}) {
        const int barReach = std::max(reach(left, bars[first].right, dir, true), reach(bars[last].left, right, dir, true));
        const int spaceReach = std::min(reach(bars[first].right, bars[first + 1].left, dir, false),
                                        reach(bars[last - 1].right, bars[last].left, dir, false));
        if (static_cast<float>(spaceReach) + space / 2 + 2 < static_cast<float>(barReach)) {
            return false;
        }
        // The quiet zones on lines along the bars (short of their blurred
        // ends, and of the blurred edges of the outer bars).
        for (int k = 1; k <= kPharmaQuietLines; ++k) {
            const int l = std::clamp(y + dir * (barReach - 2) * k / kPharmaQuietLines, 0, view.height() - 1);
            if (!light(l, left - quiet, left - quiet / 3) || !light(l, right + quiet / 3, right + quiet)) {
                return false;
            }
        }
    }
    return true;
}

// The value of a run of bars (first to last) on line y between quiet
// zones of `quiet`, with spaces of `space` on average; 0 when they are no
// clear Pharmacode.
long pharmacodeValue(const BarView& view, const ScanLine& line, size_t first, size_t last, int y, int direction,
                     float space, float quiet)
{
    const std::vector<Bar>& bars = line.bars;
    std::vector<float> widths;
    std::vector<float> centres;
    for (size_t i = first; i <= last; ++i) {
        widths.push_back(bars[i].width());
        centres.push_back(bars[i].centre());
    }
    const std::optional<std::vector<bool>> wide = pharmaWidths(widths, centres);
    if (!wide) {
        return 0;
    }
    const bool oneWidth = std::all_of(wide->begin(), wide->end(), [&](bool w) { return w == wide->front(); });
    if (modulation(line, first, last, quiet) < (oneWidth ? kPharmaOneWidthModulation : kPharmaModulation) ||
        !lightOutlastsBars(view, line, first, last, y, space, quiet)) {
        return 0;
    }
    // The least significant bar is the last one read.
    const bool forward = direction == 0 || direction == 1;
    const size_t count = last - first + 1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const long unit = 1L << i;
        value += (*wide)[forward ? count - 1 - i : i] ? 2 * unit : unit;
    }
    return value >= 3 && value <= 131070 ? value : 0;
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
        // A run of bars between spaces of one width, about as deep as each
        // other (blur leaves narrow ones paler): noise beside a symbol is
        // no part of it.
        float mean = space(k);
        float deepest = std::max(bars[k].depth(), bars[k + 1].depth());
        float shallowest = std::min(bars[k].depth(), bars[k + 1].depth());
        size_t j = k + 1;
        while (j + 1 < n && space(j) * kPharmaSpaceFactor >= mean && space(j) <= kPharmaSpaceFactor * mean &&
               bars[j + 1].depth() * kPharmaDepthFactor >= deepest &&
               bars[j + 1].depth() <= kPharmaDepthFactor * shallowest) {
            mean = (mean * static_cast<float>(j - k) + space(j)) / static_cast<float>(j - k + 1);
            deepest = std::max(deepest, bars[j + 1].depth());
            shallowest = std::min(shallowest, bars[j + 1].depth());
            ++j;
        }
        const size_t first = k;
        const size_t last = j;
        // The bar that ends a run may begin the next: the run's first space
        // may have been a quiet zone.
        k = j;
        float depth = 0;
        float widest = 0;
        for (size_t i = first; i <= last; ++i) {
            depth += bars[i].depth() / static_cast<float>(last - first + 1);
            widest = std::max(widest, bars[i].width());
        }
        // The bars stand well out of the line's noise.
        const float quiet = std::max(kPharmaQuietSpaces * mean, kPharmaQuietBars * widest);
        if (last - first + 1 > kPharmaMaxBars || mean <= 0 || deepest > kPharmaDepthFactor * shallowest ||
            depth < 2 * line.swing || !quietAround(line, first, last, quiet)) {
            continue;
        }
        sawRun = true;
        const long value = pharmacodeValue(view, line, first, last, y, direction, mean, quiet);
        if (value == 0) {
            continue;
        }
        const int start = static_cast<int>(std::floor(bars[first].left));
        const int end = static_cast<int>(std::ceil(bars[last].right));
        // Read left to right or top to bottom, the symbol runs along the
        // line; its top lies towards smaller view y when read left to right
        // or bottom to top.
        const bool forward = direction == 0 || direction == 1;
        const bool up = direction == 0 || direction == 3;
        const int top = y - kPharmaLineRadius;
        const int bottom = y + kPharmaLineRadius;
        const LineBox box{forward ? start : end, forward ? end : start, up ? top : bottom, up ? bottom : top};
        const float pitch = (bars[last].centre() - bars[first].centre()) / static_cast<float>(last - first);
        tally.add(std::to_string(value), view, box, static_cast<int>(kPharmaBarsTaller * pitch));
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
        for (int y = kPharmaLineRadius, n = 0; y < view.height() - kPharmaLineRadius;
             y += 2 * kPharmaLineRadius + 1, ++n) {
            if (n % 16 == 0 && deadline.expired()) {
                read.stoppedByTime = true;
                break;
            }
            scanLine(view, y, kPharmaLineRadius, line);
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
