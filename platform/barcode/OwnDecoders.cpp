#include "barcode/OwnDecoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace lmsx::barcode {

namespace {

// The image as read along rows (upright) or along columns (transposed).
struct Oriented {
    const GreyImage& image;
    bool transposed;

    int width() const { return transposed ? image.height : image.width; }
    int height() const { return transposed ? image.width : image.height; }
    uint8_t at(int x, int y) const { return transposed ? image.at(y, x) : image.at(x, y); }
};

struct Run {
    int start;
    int end;  // inclusive
    int centre() const { return (start + end) / 2; }
    int width() const { return end - start + 1; }
};

std::vector<Run> darkRuns(const Oriented& o, int y, int threshold)
{
    std::vector<Run> runs;
    const int w = o.width();
    int x = 0;
    while (x < w) {
        if (o.at(x, y) < threshold) {
            const int start = x;
            while (x < w && o.at(x, y) < threshold) {
                ++x;
            }
            runs.push_back({start, x - 1});
        } else {
            ++x;
        }
    }
    return runs;
}

int median(std::vector<int> values)
{
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Midpoint of the darkest and lightest level over a sample of the image; 0
// when the image has too little contrast to hold bars.
int globalThreshold(const GreyImage& image)
{
    int lo = 255;
    int hi = 0;
    const int step = std::max(1, std::min(image.width, image.height) / 64);
    for (int y = 0; y < image.height; y += step) {
        for (int x = 0; x < image.width; x += step) {
            lo = std::min<int>(lo, image.at(x, y));
            hi = std::max<int>(hi, image.at(x, y));
        }
    }
    return hi - lo < 48 ? 0 : (lo + hi + 1) / 2;
}

void setText(TL_Info& info, const std::string& text)
{
    const size_t n = std::min(text.size(), sizeof(info.data) - 1);
    std::memcpy(info.data, text.data(), n);
    info.length = static_cast<int32_t>(n);
}

void addScan(TL_Info& info, int index, bool quietZone)
{
    if (index < 0 || index >= kLinearScans) {
        return;
    }
    TL_Scan& scan = info.scans[index];
    std::memcpy(scan.data, info.data, static_cast<size_t>(info.length));
    scan.length = info.length;
    scan.checksumPassed = 1;
    scan.quietZonePassed = quietZone ? 1 : 0;
}

int16_t clip16(int v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Kit corners (y, x) from a box in the oriented frame, listed as the
// symbol's top-left, bottom-left, bottom-right and top-right there.
void setCorners(TL_Info& info, const Oriented& o, const int box[4][2])
{
    static constexpr int kKitOrder[4] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const int x = box[kKitOrder[i]][0];
        const int y = box[kKitOrder[i]][1];
        info.corners[i][0] = clip16(o.transposed ? x : y);
        info.corners[i][1] = clip16(o.transposed ? y : x);
    }
}

bool evenlySpaced(const std::vector<Run>& runs)
{
    std::vector<int> pitches;
    std::vector<int> widths;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        pitches.push_back(runs[i + 1].centre() - runs[i].centre());
    }
    for (const Run& r : runs) {
        widths.push_back(r.width());
    }
    const int pitch = median(pitches);
    const int width = median(widths);
    if (pitch < 2) {
        return false;
    }
    for (int p : pitches) {
        if (p * 10 < pitch * 6 || p * 10 > pitch * 14) {
            return false;
        }
    }
    for (int w : widths) {
        if (w > 3 * width + 2) {
            return false;
        }
    }
    return true;
}

constexpr int kPostnetWeights[5] = {7, 4, 2, 1, 0};

// Reads the tall/short pattern of the bars crossing row y; false when it is
// no POSTNET symbol.
bool readPostnetRow(const Oriented& o, int y, int threshold, TL_Info& info)
{
    std::vector<Run> runs = darkRuns(o, y, threshold);
    const size_t n = runs.size();
    std::vector<int> tops(n);
    std::vector<int> bottoms(n);
    for (size_t i = 0; i < n; ++i) {
        const int cx = runs[i].centre();
        int top = y;
        while (top > 0 && o.at(cx, top - 1) < threshold) {
            --top;
        }
        int bottom = y;
        while (bottom + 1 < o.height() && o.at(cx, bottom + 1) < threshold) {
            ++bottom;
        }
        tops[i] = top;
        bottoms[i] = bottom;
    }
    const auto [minTop, maxTop] = std::minmax_element(tops.begin(), tops.end());
    const auto [minBottom, maxBottom] = std::minmax_element(bottoms.begin(), bottoms.end());
    const int tallest = *maxBottom - *minTop + 1;
    const int topSpread = *maxTop - *minTop;
    const int bottomSpread = *maxBottom - *minBottom;
    bool upright;
    if (bottomSpread * 5 <= tallest && topSpread * 10 > tallest * 3) {
        upright = true;
    } else if (topSpread * 5 <= tallest && bottomSpread * 10 > tallest * 3) {
        upright = false;
    } else {
        return false;
    }
    std::vector<int> heights(n);
    for (size_t i = 0; i < n; ++i) {
        heights[i] = bottoms[i] - tops[i] + 1;
    }
    const auto [shortest, highest] = std::minmax_element(heights.begin(), heights.end());
    const int middle = (*shortest + *highest) / 2;
    // Read along the bars' order unless the symbol is turned over: upside
    // down when read along rows, upright when read along columns (there the
    // frame is mirrored).
    const bool reversed = upright == o.transposed;
    std::vector<bool> tall(n);
    for (size_t i = 0; i < n; ++i) {
        tall[reversed ? n - 1 - i : i] = heights[i] > middle;
    }
    if (!tall.front() || !tall.back() || (n - 2) % 5 != 0 || n < 12) {
        return false;
    }
    std::string digits;
    int sum = 0;
    for (size_t g = 1; g + 5 <= n - 1; g += 5) {
        int count = 0;
        int value = 0;
        for (int k = 0; k < 5; ++k) {
            if (tall[g + static_cast<size_t>(k)]) {
                ++count;
                value += kPostnetWeights[k];
            }
        }
        if (count != 2) {
            return false;
        }
        value = value == 11 ? 0 : value;
        if (value > 9) {
            return false;
        }
        sum += value;
        digits.push_back(static_cast<char>('0' + value));
    }
    if (sum % 10 != 0) {
        return false;
    }
    digits.pop_back();
    setText(info, digits);
    info.symbology = TL_POSTNET;
    const int first = reversed ? runs.back().end : runs.front().start;
    const int last = reversed ? runs.front().start : runs.back().end;
    const int top = upright ? *minTop : *maxBottom;
    const int bottom = upright ? *maxBottom : *minTop;
    const int box[4][2] = {{first, top}, {first, bottom}, {last, bottom}, {last, top}};
    setCorners(info, o, box);
    addScan(info, 0, true);
    return true;
}

}  // namespace

OwnRead readPostnet(const GreyImage& image, const Deadline& deadline)
{
    OwnRead read;
    if (image.empty()) {
        return read;
    }
    const int threshold = globalThreshold(image);
    if (threshold == 0) {
        return read;
    }
    for (bool transposed : {false, true}) {
        const Oriented o{image, transposed};
        size_t bestCount = 0;
        std::vector<int> bestRows;
        for (int y = 0; y < o.height(); ++y) {
            if ((y & 31) == 0 && deadline.expired()) {
                read.stoppedByTime = true;
                return read;
            }
            const std::vector<Run> runs = darkRuns(o, y, threshold);
            if (runs.size() < 12 || runs.size() > 200 || !evenlySpaced(runs)) {
                continue;
            }
            if (runs.size() > bestCount) {
                bestCount = runs.size();
                bestRows.clear();
            }
            if (runs.size() == bestCount) {
                bestRows.push_back(y);
            }
        }
        if (bestRows.empty()) {
            continue;
        }
        read.sawBars = true;
        TL_Info info;
        if (readPostnetRow(o, bestRows[bestRows.size() / 2], threshold, info)) {
            read.symbols.push_back(info);
            return read;
        }
    }
    return read;
}

namespace {

struct PharmaGroup {
    long value;
    int firstLine;
    int lastLine;
    int start;
    int end;
    int widest;
};

// The Pharmacode value on one line (0 when none): bars between spaces of
// one width, wide bars wider than a space, quiet zones of a space at least.
long pharmacodeOnLine(const Oriented& o, int y, bool lsbLast, int& start, int& end, int& widest)
{
    int lo = 255;
    int hi = 0;
    for (int x = 0; x < o.width(); ++x) {
        lo = std::min<int>(lo, o.at(x, y));
        hi = std::max<int>(hi, o.at(x, y));
    }
    if (hi - lo < 48) {
        return 0;
    }
    const std::vector<Run> runs = darkRuns(o, y, (lo + hi + 1) / 2);
    if (runs.size() < 2 || runs.size() > 16) {
        return 0;
    }
    std::vector<int> gaps;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        gaps.push_back(runs[i + 1].start - runs[i].end - 1);
    }
    const int gap = median(gaps);
    if (gap < 1) {
        return 0;
    }
    for (int g : gaps) {
        if (g * 2 < gap || g > 2 * gap) {
            return 0;
        }
    }
    if (runs.front().start < gap || o.width() - 1 - runs.back().end < gap) {
        return 0;
    }
    long value = 0;
    widest = 0;
    const size_t n = runs.size();
    for (size_t i = 0; i < n; ++i) {
        const Run& bar = runs[lsbLast ? n - 1 - i : i];
        if (bar.width() * 2 > gap * 5) {
            return 0;
        }
        widest = std::max(widest, bar.width());
        const long unit = 1L << i;
        value += bar.width() > gap ? 2 * unit : unit;
    }
    start = runs.front().start;
    end = runs.back().end;
    return value >= 3 && value <= 131070 ? value : 0;
}

}  // namespace

OwnRead readPharmacode(const GreyImage& image, int direction, const Deadline& deadline)
{
    OwnRead read;
    if (image.empty()) {
        return read;
    }
    const Oriented o{image, direction == 1 || direction == 3};
    const bool lsbLast = direction == 0 || direction == 1;
    std::vector<PharmaGroup> groups;
    std::vector<std::vector<int>> groupLines;
    for (int y = 0; y < o.height(); ++y) {
        if ((y & 15) == 0 && deadline.expired()) {
            read.stoppedByTime = true;
            break;
        }
        int start = 0;
        int end = 0;
        int widest = 0;
        const long value = pharmacodeOnLine(o, y, lsbLast, start, end, widest);
        if (value == 0) {
            continue;
        }
        read.sawBars = true;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const PharmaGroup& g) {
            return g.value == value && y - g.lastLine <= 3 && start <= g.end && end >= g.start;
        });
        if (it == groups.end()) {
            if (groups.size() >= 64) {
                continue;
            }
            groups.push_back({value, y, y, start, end, widest});
            groupLines.emplace_back();
            it = groups.end() - 1;
        }
        it->lastLine = y;
        it->start = std::min(it->start, start);
        it->end = std::max(it->end, end);
        it->widest = std::max(it->widest, widest);
        groupLines[static_cast<size_t>(it - groups.begin())].push_back(y);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const PharmaGroup& group = groups[g];
        // Pharmacode bars are much taller than wide; rows of other symbols
        // that happen to look like a few bars are not.
        if (group.lastLine - group.firstLine + 1 < 4 * group.widest) {
            continue;
        }
        TL_Info info;
        setText(info, std::to_string(group.value));
        info.symbology = TL_PHARMACODE;
        const int x0 = group.start;
        const int x1 = group.end;
        const int t = group.firstLine;
        const int b = group.lastLine;
        // The symbol's top-left in the oriented frame for each reading direction.
        const int ltr[4][2] = {{x0, t}, {x0, b}, {x1, b}, {x1, t}};
        const int rtl[4][2] = {{x1, b}, {x1, t}, {x0, t}, {x0, b}};
        const int ttb[4][2] = {{x0, b}, {x0, t}, {x1, t}, {x1, b}};
        const int btt[4][2] = {{x1, t}, {x1, b}, {x0, b}, {x0, t}};
        setCorners(info, o, direction == 0 ? ltr : direction == 2 ? rtl : direction == 1 ? ttb : btt);
        for (size_t k = 0; k < groupLines[g].size() && k < static_cast<size_t>(kLinearScans); ++k) {
            addScan(info, static_cast<int>(k), true);
        }
        read.symbols.push_back(info);
    }
    return read;
}

}  // namespace lmsx::barcode
