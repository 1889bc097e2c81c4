// Ink levels: band layout over the read rectangle and the four threshold methods.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/ocr/VessaOcr.h"

namespace lmsx {

namespace {

// Turns the pixel values of a read rectangle into the levels that separate ink from background.
// Vessa_FindAdaptLevels splits the rectangle into vertical bands, asks methodLevel for a level per
// measured window, and stores the result in bandEnd_, bandLevel_ and bandsInUse_. columnBounds
// later reads that shared table to give the ink range of one column, so the layout has to run
// before any banded lookup. Dark ink lies at or below a level and light ink at or above it, which
// is why much of the code has two mirrored branches. Many scans check for a stop between columns
// and then return a fallback such as 128.
constexpr int kGroups = 20;

// Both edges belong to the rectangle, so columns 10 to 19 are 10 wide.
int thresholdWidthOf(const _srect& r) { return r.right - r.left + 1; }
int thresholdHeightOf(const _srect& r) { return r.bottom - r.top + 1; }

// The initialiser order of _srect is left, right, bottom, top; swapping the last two would turn
// the rectangle upside down and leave the row loops empty.
_srect columns(const _srect& r, int left, int right) { return _srect{left, right, r.bottom, r.top}; }

bool negative(const _srect& r) { return r.left < 0 || r.right < 0 || r.top < 0 || r.bottom < 0; }

}  // namespace

// The caller's range is the default, and a band replaces just one end of it: the upper end for
// dark ink, the lower end for light ink. While single_ is set the caller's levels stand, which
// lets training reuse levels already chosen for one character.
void VessaOcr::columnBounds(int x, int lo, int hi, int* inkLo, int* inkHi) const
{
    *inkLo = lo;
    *inkHi = hi;
    if (settings_->adaptMode == 0 || single_ || bandsInUse_ < 1) {
        return;
    }
    int k = 0;
    // Stops at the first band whose end reaches x. The bound on k makes the last band serve
    // columns beyond the final end as well.
    while (x > bandEnd_[k] && k < bandsInUse_ - 1) {
        ++k;
    }
    if (settings_->darkInk != 0) {
        *inkHi = bandLevel_[k];
    } else {
        *inkLo = bandLevel_[k];
    }
}

// Counts every pixel, not a sample. A stop leaves the histogram partly filled, so the caller has
// to check for an abort before using it.
void VessaOcr::fullHistogram(const void* image, _srect rect, int32_t* hist)
{
    std::fill(hist, hist + 256, 0);
    for (int x = rect.left; x <= rect.right; ++x) {
        for (int y = rect.top; y <= rect.bottom; ++y) {
            ++hist[lImageVal(image, x, y)];
        }
        if (tickColumn()) {
            return;
        }
    }
}

// Returns -1 for a rectangle with a negative edge, which keeps that case apart from a true count
// of 0. The row loop needs top at or above bottom; an inverted rectangle counts 0.
int32_t VessaOcr::Vessa_PCount(const void* image, _srect rect, int lo, int hi)
{
    if (negative(rect)) {
        return -1;
    }
    int32_t count = 0;
    for (int x = rect.left; x <= rect.right; ++x) {
        for (int y = rect.top; y <= rect.bottom; ++y) {
            const int v = lImageVal(image, x, y);
            count += (v >= lo && v <= hi) ? 1 : 0;
        }
        if (tickColumn()) {
            return 128;
        }
    }
    return count;
}

int32_t VessaOcr::Vessa_PixelCount(const void* image, _srect rect, int lo, int hi)
{
    // Unlike Vessa_PCount, this accepts top and bottom in either order, because each column is
    // handed over with the two sorted. A stop gives 0 here rather than 128.
    if (negative(rect)) {
        return -1;
    }
    int32_t count = 0;
    for (int x = rect.left; x <= rect.right; ++x) {
        count += columnInk(image, x, std::min(rect.top, rect.bottom), std::max(rect.top, rect.bottom), lo, hi);
        if (tickColumn()) {
            return 0;
        }
    }
    return count;
}

// Sorts every second pixel of every second row that falls in lo to hi into 20 equal groups between
// the smallest and largest value found. The first pass finds that span and the second fills the
// groups. Values from 40 to 240 give a step of 10 and lower edges 40, 50 and so on up to 230.
// Returns the number of samples, or -1 on a stop or when there is nothing to group.
int VessaOcr::Ocrpgroup(const void* image, _srect rect, double* edges, int32_t* counts, int lo, int hi)
{
    int smallest = 9999;
    int largest = -1;
    int samples = 0;
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            const int v = lImageVal(image, x, y);
            if (v >= lo && v <= hi) {
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
                ++samples;
            }
        }
        if (stopRequested()) {
            return -1;
        }
    }
    // The starting value 9999 survives when no sample was in range. Samples that are all 0 end
    // here too. Only the first entry of each array is written, so callers must not read the rest
    // after -1.
    if (smallest > 256 || largest < 1) {
        edges[0] = 0.0;
        counts[0] = 0;
        return -1;
    }
    const double step = (largest - smallest) / static_cast<double>(kGroups);
    for (int k = 0; k < kGroups; ++k) {
        edges[k] = smallest + k * step;
        counts[k] = 0;
    }
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            const int v = lImageVal(image, x, y);
            if (v < lo || v > hi) {
                continue;
            }
            int k = 0;
            // The bound on k puts the largest value into the last group, since no edge plus step
            // exceeds it. In a flat area the step is 0 and every sample lands in that last group.
            while (k < kGroups - 1 && !(edges[k] + step > v)) {
                ++k;
            }
            ++counts[k];
        }
    }
    return samples;
}

// Walks the groups until half the samples are covered, then interpolates inside the group that
// crosses the half. With 100 samples, 45 before the group at edge 100, 10 in it and a step of 10,
// the result is 100 + 5/10 * 10 = 105. No samples or a stop gives -1.
double VessaOcr::Ocrmedian(const void* image, _srect rect, int lo, int hi)
{
    double edges[kGroups];
    int32_t counts[kGroups];
    const int samples = Ocrpgroup(image, rect, edges, counts, lo, hi);
    if (samples <= 0) {
        return -1.0;
    }
    const double step = edges[1] - edges[0];
    const int half = samples / 2;
    int before = 0;
    for (int i = 0; i < kGroups; ++i) {
        if (before + counts[i] >= half) {
            // The test for an empty group also prevents a division by zero below: a single sample
            // makes half 0, so the first group qualifies even when it holds nothing.
            if (before + counts[i] == half || counts[i] == 0) {
                return edges[i];
            }
            const double upper = i + 1 < kGroups ? edges[i + 1] : edges[kGroups - 1] + step;
            return edges[i] + (static_cast<double>(half - before) / counts[i]) * (upper - edges[i]);
        }
        before += counts[i];
    }
    return edges[kGroups - 1];
}

// Averages the sampled pixels in range. An empty range gives 0 and a stop gives -1, and Ocrstddev
// relies on both being below 1.
double VessaOcr::Ocrxbar(const void* image, _srect rect, int lo, int hi)
{
    double sum = 0.0;
    int n = 0;
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            const int v = lImageVal(image, x, y);
            if (v >= lo && v <= hi) {
                sum += v;
                ++n;
            }
        }
        if (stopRequested()) {
            return -1.0;
        }
    }
    return n == 0 ? 0.0 : sum / n;
}

// The spread is the mean absolute distance from the mean, with no squares or root. Values 90, 100
// and 140 have mean 110 and give (20 + 10 + 30) / 3 = 20.
double VessaOcr::Ocrstddev(const void* image, _srect rect, int lo, int hi)
{
    const double mean = Ocrxbar(image, rect, lo, hi);
    if (mean < 1.0) {
        return 0.0;
    }
    double sum = 0.0;
    int n = 0;
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            const int v = lImageVal(image, x, y);
            if (v >= lo && v <= hi) {
                sum += std::fabs(v - mean);
                ++n;
            }
        }
        if (stopRequested()) {
            return 0.0;
        }
    }
    return n == 0 ? 0.0 : sum / n;
}

// Looks for a level at which ink covers 0.1 to 0.244 of the area, trying group edges first and, if
// the limit check is off, single levels afterwards. The groups come from sampled pixels, while the
// fractions come from all pixels.
double VessaOcr::Calc_Threshold(const void* image, _srect rect)
{
    double edges[kGroups];
    int32_t counts[kGroups];
    if (Ocrpgroup(image, rect, edges, counts, VessaOcrSettings::VALUE_LOW, VessaOcrSettings::VALUE_HIGH) < 0) {
        return 128.0;
    }
    // The candidate levels are counted from one histogram of the whole rect:
    // the same counts as a full pass per level, at a fraction of the cost.
    int32_t hist[256];
    fullHistogram(image, rect, hist);
    if (abort_) {
        markUnread();
        return 128.0;
    }
    // below[v] holds the number of pixels darker than v, hence the 257 entries. Dark ink up to a
    // level is below[level + 1], and light ink from a level upwards is the total minus
    // below[level].
    int32_t below[257];
    below[0] = 0;
    for (int v = 0; v < 256; ++v) {
        below[v + 1] = below[v] + hist[v];
    }
    const bool dark = settings_->darkInk != 0;
    const double area = static_cast<double>(thresholdWidthOf(rect)) * thresholdHeightOf(rect);
    auto fraction = [&](int level) {
        level = std::min(std::max(level, 0), 255);
        const int32_t ink = dark ? below[level + 1] : below[256] - below[level];
        return ink / area;
    };
    // This range overlaps tooLittle between 0.1 and 0.121, so accepted has to be tested first
    // wherever both are used.
    auto accepted = [](double f) { return f >= 0.1 && f <= 0.244; };
    auto tooLittle = [](double f) { return f < 0.121; };
    auto tooMuch = [](double f) { return f > 0.244; };
    // The direction that adds ink: up for dark ink, down for light ink. It lets refine serve both.
    const int more = dark ? 1 : -1;
    // Steps one level at a time until the fraction is accepted. If it jumps across the range, the
    // level with more ink wins: for dark ink with 0.08 at 90 and 0.30 at 91, climbing returns 91,
    // and descending to 90 returns 90 + 1 = 91. Leaving 0 to 255 returns the nearest end.
    auto refine = [&](int level, double f) -> double {
        int flag = tooLittle(f) ? 0 : 1;
        for (int guard = 0; guard < 512; ++guard) {
            level += tooLittle(f) ? more : -more;
            if (level < 0 || level > 255) {
                return std::min(std::max(level, 0), 255);
            }
            f = fraction(level);
            if (accepted(f)) return level;
            if (flag == 0 && tooMuch(f)) return level;
            if (flag == 1 && tooLittle(f)) return level + more;
            flag = tooLittle(f) ? 0 : 1;
        }
        return level;
    };
    const int lcOff = settings_->limitCheckOff;

    if (dark) {
        // Dark ink starts at group edge 8 and moves one edge per failed try, down for too much ink
        // and up for too little. With the limit check on, the fourth failure ends the search, and
        // the edge just moved to is returned without being measured.
        int m = 8;
        const int limit = lcOff == 1 ? 7 : 3;
        int tries = 0;
        for (;;) {
            const double f = fraction(static_cast<int>(edges[m]));
            if (accepted(f)) {
                return edges[m];
            }
            ++tries;
            if (tooMuch(f)) {
                m = std::max(m - 1, 0);
            } else if (tooLittle(f)) {
                m = std::min(m + 1, kGroups - 1);
            }
            if (tries > limit) {
                if (lcOff == 0) {
                    return edges[m];
                }
                return refine(static_cast<int>(edges[m]), f);
            }
        }
    }

    // For light ink the starting edge depends on how the four brightest groups compare with the
    // four darkest. Counts of 30 and 200 give 0.15, which selects edge 10. With no dark samples
    // the ratio is taken as 1, so the search starts at edge 12.
    const double top = counts[16] + counts[17] + counts[18] + counts[19];
    const double bottom = counts[0] + counts[1] + counts[2] + counts[3];
    const double r = bottom > 0.0 ? top / bottom : 1.0;
    int t = 7;
    if (r > 0.28) t = 12;
    else if (r > 0.16) t = 11;
    else if (r > 0.09) t = 10;
    else if (r > 0.065) t = 9;
    else if (r > 0.015) t = 8;
    else if (r < 0.003) t = 5;
    else if (r < 0.008) t = 6;
    double f = fraction(static_cast<int>(edges[t]));
    if (accepted(f)) {
        return edges[t];
    }
    if (lcOff != 0) {
        return refine(static_cast<int>(edges[t]), f);
    }
    for (int tries = 0;; ++tries) {
        // Raising the level removes light ink, so too much ink moves up. Up to four further edges
        // are measured; after that, or outside edges 2 to 17, the edge reached is returned as it
        // is.
        t += tooMuch(f) ? 1 : -1;
        if (t < 2 || t > 17 || tries >= 4) {
            return edges[std::min(std::max(t, 0), kGroups - 1)];
        }
        f = fraction(static_cast<int>(edges[t]));
        if (accepted(f)) {
            return edges[t];
        }
    }
}

// Computes both ink levels from one sampled histogram and packs them, dark in the high byte and
// light in the low byte. The value 0x8080, given on a stop or for fewer than 10 samples, therefore
// means 128 for either ink.
int VessaOcr::Calc_Threshold2(const void* image, _srect rect)
{
    int32_t hist[256] = {};
    int n = 0;
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            // Values below 10 are counted as 10, so the first ten histogram entries stay empty.
            ++hist[std::max(lImageVal(image, x, y), 10)];
            ++n;
        }
        if (stopRequested()) {
            return 0x8080;
        }
    }
    if (n < 10) {
        return 0x8080;
    }
    // Trims about 1/32 of the samples at each end so that a few extreme pixels do not set the
    // span. For 640 samples, T ends one level below the point where the brightest 20 are covered,
    // and B one above the point for the darkest 20.
    int k = std::max(n / 32, 1);
    int T = 0;
    for (int level = 255; level >= 0; --level) {
        k -= hist[level];
        if (k <= 0) {
            T = level - 1;
            break;
        }
    }
    k = std::max(n / 32, 1);
    int B = T;
    for (int level = 0; level < T; ++level) {
        k -= hist[level];
        if (k <= 0) {
            B = level + 1;
            break;
        }
    }
    // Places a window on each side of the middle of the span. With T = 200 and B = 41, r is 160, a
    // is 140 and b is 101; the normal margins then give 125 to 152 for light ink and 89 to 111 for
    // dark ink.
    const int r = std::abs(T - B + 1);
    const int a = T - r / 2 + r / 8;
    const int b = B + r / 2 - r / 8;
    const bool wide = settings_->limitCheckOff != 0;
    auto clamp = [](int v) { return std::min(std::max(v, 0), 255); };
    const int lightBottom = clamp(a - (wide ? 18 : 15));
    const int lightTop = clamp(a + (wide ? 15 : 12));
    const int darkBottom = clamp(b - (wide ? 17 : 12));
    const int darkTop = clamp(b + (wide ? 15 : 10));
    const int m = n / 8 + n / 16;

    int sum = 0;
    int last = 0;
    // Climbs until 3/16 of the samples are covered or the top of the dark window is near; the
    // later maximum with darkBottom holds the level inside the window. The light scan mirrors this
    // from 255 down.
    for (int level = 0; level <= 255; ++level) {
        sum += hist[level];
        last = level;
        if (sum >= m || level + 1 >= darkTop) break;
    }
    const int darkLevel = std::max(last, darkBottom);
    sum = 0;
    last = 255;
    for (int level = 255; level >= 0; --level) {
        sum += hist[level];
        last = level;
        if (sum >= m || level - 1 <= lightBottom) break;
    }
    const int lightLevel = clamp(std::min(last - 1, lightTop));

    if (settings_->bimodal != 0) {
        // All but 1/64 of the samples must be covered, so of 640 samples at most 10 lie beyond the
        // stored limit: darker than bimodalLo_ for dark ink, or brighter than bimodalHi_ for light
        // ink.
        const int target = n - n / 64;
        sum = 0;
        if (settings_->darkInk != 0) {
            for (int level = 255; level >= 0; --level) {
                sum += hist[level];
                if (sum >= target) {
                    bimodalLo_ = level;
                    break;
                }
            }
        } else {
            for (int level = 0; level <= 255; ++level) {
                sum += hist[level];
                if (sum >= target) {
                    bimodalHi_ = level;
                    break;
                }
            }
        }
    }
    return (darkLevel << 8) | lightLevel;
}

int VessaOcr::Calc_Threshold3(const void* image, _srect rect)
{
    int32_t hist[256] = {};
    int total = 0;
    for (int x = rect.left; x <= rect.right; x += 2) {
        for (int y = rect.top; y <= rect.bottom; y += 2) {
            ++hist[std::max(lImageVal(image, x, y), 10)];
            ++total;
        }
        if (stopRequested()) {
            return 128;
        }
    }
    int L0 = 0;
    int L1 = 255;
    // A value needs at least two samples to count as an end of the span, so a single stray pixel
    // cannot stretch it.
    for (int v = 0; v < 256; ++v) {
        if (hist[v] >= 2) {
            L0 = v;
            break;
        }
    }
    for (int v = 255; v >= 0; --v) {
        if (hist[v] >= 2) {
            L1 = v;
            break;
        }
    }
    // The level is where 3/16 of the samples are covered, but the walk goes only a little past the
    // middle. For a span of 40 to 200, dark ink stops at 120 + 10 = 130 and returns 131 if the
    // share was not reached; light ink stops at 110 and returns 109.
    const int e = total / 16 + total / 8;
    int sum = 0;
    if (settings_->darkInk != 0) {
        const int g = (L0 + L1) / 2 + (L1 - L0) / 16;
        for (int v = L0; v <= g && v < 256; ++v) {
            sum += hist[v];
            if (sum >= e) return v;
        }
        return g + 1;
    }
    const int g = (L0 + L1) / 2 - (L1 - L0) / 16;
    if (L1 < g) {
        return L1;
    }
    for (int v = L1; v >= g && v >= 0; --v) {
        sum += hist[v];
        if (sum >= e) return v;
    }
    return g - 1;
}

// Takes the level at which charDensity percent of all pixels count as ink: 1000 pixels at a
// density of 20 need 200. Every pixel is read here, without the sampling of the other two
// histogram methods.
int VessaOcr::Calc_Threshold4(const void* image, _srect rect)
{
    int32_t hist[256] = {};
    int count = 0;
    int largest = 0;
    int smallest = 255;
    for (int x = rect.left; x <= rect.right; ++x) {
        for (int y = rect.top; y <= rect.bottom; ++y) {
            const int raw = lImageVal(image, x, y);
            const int v = std::max(raw, 10);
            ++hist[raw];
            ++count;
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
        if (stopRequested()) {
            return 128;
        }
    }
    const bool dark = settings_->darkInk != 0;
    // A nearly flat area gets the extreme level on the ink side, so that almost nothing in it
    // counts as ink. An empty rectangle also ends here, because largest stays 0 and smallest 255.
    if (largest - smallest < VessaOcrSettings::MIN_CONTRAST) {
        return dark ? 0 : 255;
    }
    const int32_t target = static_cast<int32_t>(static_cast<float>(count) * settings_->charDensity / 100.0f);
    int32_t sum = 0;
    if (dark) {
        // The levels below 10 are summed in advance, so their pixels count towards the target
        // although the answer is never below 10.
        for (int v = 0; v < 10; ++v) sum += hist[v];
        for (int level = 10; level <= 255; ++level) {
            sum += hist[level];
            if (sum >= target) return level;
        }
        return 255;
    }
    sum = hist[255];
    for (int level = 254; level >= 0; --level) {
        sum += hist[level];
        if (sum >= target) return level;
    }
    return 0;
}

int VessaOcr::methodLevel(const void* image, _srect rect)
{
    const bool dark = settings_->darkInk != 0;
    switch (settings_->thresholdMethod) {
    case 1: {
        const int packed = Calc_Threshold2(image, rect);
        return dark ? (packed >> 8) & 0xFF : packed & 0xFF;
    }
    case 2: return Calc_Threshold3(image, rect);
    case 3: return Calc_Threshold4(image, rect);
    default: return static_cast<int>(Calc_Threshold(image, rect));
    }
}

// Returns the band width in use, the full width for a single level or after a stop, or -1 when the
// bands would be too small to measure. The bands setting must not be 0, and the band arrays need
// room for one entry more than it.
int VessaOcr::Vessa_FindAdaptLevels(const void* image, _srect rect)
{
    const int w = thresholdWidthOf(rect);
    const int h = std::abs(rect.bottom - rect.top) + 1;
    // The threshold methods loop from top to bottom, so an inverted rectangle is turned upright
    // before they see it.
    _srect upright = rect;
    upright.top = std::min(rect.top, rect.bottom);
    upright.bottom = std::max(rect.top, rect.bottom);
    auto level = [&](int left, int right, int32_t* into) {
        *into = methodLevel(image, columns(upright, left, right));
        return stopRequested();
    };
    // Off (0) lays out as one level for the whole rectangle does.
    if (settings_->adaptMode <= 1) {
        bandsInUse_ = 1;
        bandEnd_[0] = rect.right;
        level(rect.left, rect.right, &bandLevel_[0]);
        return w;
    }
    const int n = settings_->bands;
    const int bw = w / n;
    if (bw < 1 || h * bw < 10) {
        return -1;
    }
    if (bw == 1) {
        bandsInUse_ = 1;
        bandEnd_[0] = rect.right;
        level(rect.left, rect.right, &bandLevel_[0]);
        return 1;
    }
    int winLeft = rect.left;
    int winRight = std::min(rect.left + bw, rect.right);
    auto advance = [&] {
        winLeft += bw;
        winRight = std::min(winRight + bw, rect.right);
    };
    // Mode 3 measures each band by itself. The other banded mode measures only the first and last
    // windows and spreads the difference evenly: 100 and 140 over 4 bands give steps of 10 and
    // levels 100, 110, 120, 130.
    if (settings_->adaptMode == 3) {
        for (int k = 0; k < n; ++k) {
            bandEnd_[k] = winRight;
            if (level(winLeft, winRight, &bandLevel_[k])) return w;
            advance();
        }
    } else {
        int32_t t0 = 0;
        int32_t tl = 0;
        if (level(winLeft, winRight, &t0) || level(rect.right - bw, rect.right, &tl)) return w;
        const int s = (tl - t0) / n;
        bandEnd_[0] = winRight;
        bandLevel_[0] = t0;
        for (int k = 1; k < n; ++k) {
            bandEnd_[k] = winRight;
            bandLevel_[k] = bandLevel_[k - 1] + s;
            advance();
        }
    }
    // The division drops leftover columns, so an extra entry reaches the right edge. In mode 3,
    // columns 0 to 102 with 4 bands have ends 25, 50, 75 and 100, then 102.
    bandEnd_[n] = rect.right;
    bandLevel_[n] = bandLevel_[n - 1];
    bandsInUse_ = n + 1;
    if (winLeft > winRight || winRight - winLeft + 1 < bw) {
        winLeft = std::max(winRight - bw, rect.left);
        if (level(winLeft, winRight, &bandLevel_[n - 1])) return w;
    } else if (level(winLeft, winRight, &bandLevel_[n])) {
        return w;
    }
    return bw;
}

}  // namespace lmsx
