/*
 * Turns the grey values along a region's paths into signed edge marks. Samples are stored one row
 * per path, the rows are averaged into one profile, and that can be smoothed in place. Marks come
 * either from threshold crossings or from the difference of two moving means, and
 * DilateAndThinLocationProfile then collapses neighbouring marks of one sign into a single tag.
 * The functions that build a profile resize their output first, which also zeroes it.
 */
#include "vision/ImageProcessing/PathProfile.h"

#include <algorithm>
#include <vector>

#include "vision/ImageProcessing/ImageResampling.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Halves round up for sums of zero or more: 7 over 2 gives (7 + 1) / 2 = 4. size must not be 0.
int32_t roundedMean(int64_t sum, int64_t size)
{
    return static_cast<int32_t>((sum + size / 2) / size);
}

// The tag of a run [s, e): its middle sample and 1 or 2 for a middle on or
// between samples. A run that reaches the end of the profile is tagged one
// half sample earlier than one that ends before it.
void tagRun(int32_t s, int32_t e, bool reachesEnd, int32_t& position, int32_t& magnitude)
{
    // Samples 3 to 5 arrive as s = 3, e = 6. In mid-profile that gives 9, so position 4, magnitude
    // 2; at the profile's end it gives 8, so position 4, magnitude 1. The position stays within s
    // .. e - 1 and is a valid index.
    const int32_t twiceMiddle = reachesEnd ? s + e - 1 : s + e;
    position = twiceMiddle / 2;
    magnitude = twiceMiddle % 2 + 1;
}

// Calls tag(s, e, reachesEnd) for every run of `sign` values in values[0..n),
// runs bridged over gaps of fewer than 2 halfGap samples.
template <class Tag>
void forEachRun(const std::vector<int32_t>& values, int32_t n, int32_t sign, int32_t halfGap, Tag tag)
{
    // The next value of the sign may lie this many samples on: with halfGap 2 a run whose last
    // sample is 10 takes in 14 but not 15. With halfGap 0 even direct neighbours stay separate
    // runs.
    const int32_t reach = 2 * halfGap;
    int32_t i = 0;
    while (i < n) {
        if (values[static_cast<size_t>(i)] * sign <= 0) {
            ++i;
            continue;
        }
        const int32_t s = i;
        int32_t last = i;
        for (;;) {
            int32_t next = -1;
            for (int32_t k = last + 1; k <= last + reach && k < n; ++k) {
                if (values[static_cast<size_t>(k)] == sign) {
                    next = k;
                    break;
                }
            }
            if (next < 0)
                break;
            last = next;
        }
        const int32_t e = last + 1;
        tag(s, e, e >= n);
        if (e >= n)
            return;
        i = e;
    }
}

}  // namespace

PathProfile::PathProfile(int32_t n)
{
    resize(n);
}

PathProfile::PathProfile(const PathProfile& other)
{
    resize(other.count);
    std::copy(other.values.get(), other.values.get() + count, values.get());
}

PathProfile& PathProfile::operator=(const PathProfile& other)
{
    if (this == &other) {
        conPrintf("PathProfile::operator=() ERROR - Self assignment \n");
        return *this;
    }
    if (count != other.count)
        resize(other.count);
    std::copy(other.values.get(), other.values.get() + count, values.get());
    return *this;
}

int32_t* PathProfile::resize(int32_t n)
{
    values.reset();
    count = n > 0 ? n : 0;
    if (count > 0)
        values = std::make_unique<int32_t[]>(static_cast<size_t>(count));
    return values.get();
}

bool SampleAlongPaths(const Image<unsigned char>& image, const PathROI& roi, Image<unsigned char>& result)
{
    const int32_t samples = roi.getWidth();
    const int32_t paths = roi.getHeight();
    if (result.width < samples || result.height < paths) {
        if (!result.ownsPixels) {
            conPrintf("Pixelbed::SampleAlongPaths -- Result Image is not resizable\n");
            return false;
        }
        result.resize(samples, paths);
        if (result.width != samples || result.height != paths)
            return false;
    }
    // Without a grid the call still succeeds, but no pixel is written.
    if (!roi.hasGrid())
        return true;
    for (int32_t i = 0; i < paths; ++i) {
        for (int32_t j = 0; j < samples; ++j) {
            unsigned char value = 0;
            if (interpolatePixelValue(image, roi.GetPoint(i, j), value) != 0)
                value = 0;
            // Rows lie samples apart whatever result.width is: with 100 samples, sample 5 of path
            // 2 goes to index 205.
            result.pixels[static_cast<size_t>(j) + static_cast<size_t>(i) * samples] = value;
        }
    }
    return true;
}

void CreateLineProfile(const Image<unsigned char>& sampled, PathProfile& profile)
{
    if (profile.resize(sampled.width) == nullptr) {
        conPrintf("CreateLineProfile() ERROR - NULL Line Profile object \n");
        return;
    }
    if (sampled.height <= 0)
        return;
    for (int32_t y = 0; y < sampled.height; ++y) {
        const unsigned char* row = sampled.pixels + static_cast<size_t>(y) * sampled.width;
        for (int32_t x = 0; x < sampled.width; ++x)
            profile[x] += row[x];
    }
    for (int32_t x = 0; x < sampled.width; ++x)
        profile[x] /= sampled.height;
}

void SmoothLineProfile(PathProfile& profile, int32_t window)
{
    const int32_t n = profile.count;
    if (window <= 0 || n == 0)
        return;
    const int32_t h = (window - 1) / 2;
    if (n < window) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum += profile[i];
        const int32_t mean = roundedMean(sum, n);
        for (int32_t i = 0; i < n; ++i)
            profile[i] = mean;
        return;
    }
    // The sliding sum still subtracts original values behind the current sample, so the means
    // can't be written into profile itself.
    PathProfile smoothed(n);
    // One running sum: windows grow at the start, slide, and shrink at the end.
    int64_t sum = 0;
    for (int32_t i = 0; i < h; ++i)
        sum += profile[i];
    for (int32_t j = 0; j <= h; ++j) {
        sum += profile[h + j];
        smoothed[j] = roundedMean(sum, h + j + 1);
    }
    for (int32_t k = h + 1; k <= n - h - 1; ++k) {
        sum += profile[k + h] - profile[k - h - 1];
        smoothed[k] = roundedMean(sum, window);
    }
    // Nothing new comes in here; with n = 10 and h = 2, k = 8 averages the four values 6 to 9.
    for (int32_t k = n - h; k < n; ++k) {
        sum -= profile[k - h - 1];
        smoothed[k] = roundedMean(sum, n - k + h);
    }
    profile = smoothed;
}

void FindEdgesFromLineProfile(const PathProfile& line, PathProfile& edges, int32_t threshold)
{
    const int32_t n = line.count;
    // line and edges must be different objects, because this clears edges before line is read.
    edges.resize(n);
    int32_t i = 0;
    while (i < n && line[i] == threshold)
        ++i;
    if (i >= n)
        return;
    bool above = line[i] > threshold;
    // With threshold 10 the values 10 8 10 12 10 9 set the state at index 1, then give +1 at index
    // 3 and -1 at index 5, so signs alternate.
    for (++i; i < n; ++i) {
        if (!above && line[i] > threshold) {
            edges[i] = 1;
            above = true;
        } else if (above && line[i] < threshold) {
            edges[i] = -1;
            above = false;
        }
    }
}

void FindEdgesFromEdgeStrengthProfile(const PathProfile& line, PathProfile& strength, PathProfile& edges,
                                      int32_t threshold, int32_t width)
{
    const int32_t n = line.count;
    strength.resize(n);
    edges.resize(n);
    if (width < 1)
        return;
    const int64_t span = 3 * int64_t{width};
    // prefix[k] = sum of values 0 .. k - 1, so M(k) = prefix[k + span] - prefix[k].
    std::vector<int64_t> prefix(static_cast<size_t>(n) + 1, 0);
    for (int32_t k = 0; k < n; ++k)
        prefix[static_cast<size_t>(k) + 1] = prefix[static_cast<size_t>(k)] + line[k];
    auto movingSum = [&](int64_t k) { return prefix[static_cast<size_t>(k + span)] - prefix[static_cast<size_t>(k)]; };
    // The width values from j on belong to neither mean. Width 2 with 20 values runs j from 6 to
    // 12, and j = 6 sets 8 .. 13 against 0 .. 5. The upper limit keeps j + width + span within
    // prefix; fewer than 7 width values give no j at all.
    for (int64_t j = span; j <= n - 4 * int64_t{width}; ++j) {
        const int64_t s = (movingSum(j + width) - movingSum(j - span)) / span;
        const int32_t index = static_cast<int32_t>(j);
        strength[index] = static_cast<int32_t>(s);
        edges[index] = s >= threshold ? 1 : (s <= -int64_t{threshold} ? -1 : 0);
    }
}

void DilateAndThinLocationProfile(PathProfile& profile, int32_t halfGap)
{
    const int32_t n = profile.count;
    std::vector<int32_t> work(profile.values.get(), profile.values.get() + n);
    work.resize(static_cast<size_t>(n) + 5, 0);
    PathProfile out(n);
    forEachRun(work, n, 1, halfGap, [&](int32_t s, int32_t e, bool reachesEnd) {
        int32_t position = 0;
        int32_t magnitude = 0;
        tagRun(s, e, reachesEnd, position, magnitude);
        out[position] = magnitude;
    });
    forEachRun(work, n, -1, halfGap, [&](int32_t s, int32_t e, bool reachesEnd) {
        int32_t position = 0;
        int32_t magnitude = 0;
        tagRun(s, e, reachesEnd, position, magnitude);
        // A rising run can bridge a falling sample and get the same position; the two then cancel.
        // With halfGap 1, +1 -1 +1 at samples 3 to 5 in mid-profile puts both tags at 4, which
        // becomes 0. The rising pass has to run first for this.
        out[position] = out[position] > 0 ? 0 : -magnitude;
    });
    profile = out;
}

}  // namespace lmsx
