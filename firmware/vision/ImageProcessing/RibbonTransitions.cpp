/*
 * Resamples a ribbon into a grey image and finds intensity edges in it, one line at a time.
 * computeSampledImage fills the grid from the ribbon's fixed-point locations; findTransitions then
 * copies each column or row into a buffer, findLocalTransitions turns its gradient runs into
 * transitions, and finishLine measures, maps and filters them before appending. Pixel value 0
 * means "outside the source" throughout: resampling writes at least 1 inside, and the gradient and
 * smoothing steps skip zeros. The search asks the ribbon for its counts again, so span and rates
 * must not change between resampling and searching.
 */
#include "vision/ImageProcessing/RibbonTransitions.h"

#include <algorithm>
#include <cstdlib>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx {

namespace {

// Returned when the target cannot be redimensioned, and also by the searches when the sampled
// image does not hold the ribbon's grid.
constexpr int32_t kCannotTakeSize = 5;

// The class of a gradient: +1 rising, -1 falling, 0 below the threshold.
int gradientClass(int32_t g, int32_t threshold)
{
    if (g >= threshold)
        return 1;
    // Negated in 64 bits because INT32_MIN has no 32-bit negative. At threshold 20, a gradient of
    // 20 is rising, -20 falling and -19 neither; at threshold 0 a flat sample counts as rising,
    // since that test comes first.
    if (g <= -int64_t{threshold})
        return -1;
    return 0;
}

// Gradient runs along one column or row; acrossIndex is the column (or the
// row) the line lies on, alongY whether the positions run in y.
void findLocalTransitions(const unsigned char* v, int32_t n, float acrossIndex, float threshold,
                          float rate, bool alongY, std::vector<Transition>& transitions)
{
    if (n <= 0)
        return;
    // The first and last entries stay 0, as the central difference needs both neighbours. With a
    // threshold of at least 1 the last sample therefore closes any run; only lower thresholds can
    // leave one open at the end.
    std::vector<int32_t> g(static_cast<size_t>(n), 0);
    for (int32_t k = 1; k < n - 1; ++k) {
        const int32_t before = v[k - 1];
        const int32_t after = v[k + 1];
        // A 0 sample lies outside the image and has no neighbour to compare with.
        g[static_cast<size_t>(k)] = (before == 0 || after == 0) ? 0 : after - before;
    }
    const int32_t t = roi::toInt32(threshold);
    const int32_t lookAhead = roi::toInt32(2.0f * rate);
    auto classAt = [&](int32_t k) { return gradientClass(g[static_cast<size_t>(k)], t); };

    // h is the class of the current run and s its first index; h == 0 means no run is open.
    int h = classAt(0);
    int32_t s = 0;
    for (int32_t k = 1; k < n; ++k) {
        const int cls = classAt(k);
        if (cls == h)
            continue;
        if (h == 0) {
            h = cls;
            s = k;
            continue;
        }
        int32_t bridge = -1;
        // Looks for the run's class to return before it is closed. At rate 1.5 lookAhead is 3, so
        // a break at k = 10 is bridged if the class is back at 11 or 12, a gap of at most two
        // samples. The sum is 64-bit because lookAhead may be saturated.
        for (int32_t m = k + 1; m < n && int64_t{m} <= int64_t{k} + lookAhead - 1; ++m) {
            if (classAt(m) == h) {
                bridge = m;
                break;
            }
        }
        if (bridge >= 0) {
            // s is kept, so the gradients inside the gap still count in the centroid; the loop
            // goes on after the bridging sample.
            k = bridge;
            continue;
        }
        int64_t weighted = 0;
        int64_t total = 0;
        int32_t strength = 0;
        // The run is s to k - 1. Magnitudes 10, 30, 20 from s = 4 give 310 / 60 = 5.17, so
        // position 5.67 and strength 30.
        for (int32_t m = s; m < k; ++m) {
            const int32_t magnitude = std::abs(g[static_cast<size_t>(m)]);
            weighted += int64_t{m} * magnitude;
            total += magnitude;
            strength = std::max(strength, magnitude);
        }
        // A threshold of 0 admits runs without any gradient: take their middle.
        const float centroid = total == 0 ? static_cast<float>(s + k - 1) / 2.0f
                                          : static_cast<float>(weighted) / static_cast<float>(total);
        // Sample k covers k to k + 1, so the half moves the position to the sample's centre. This
        // matches lineLength as the end of the line in finishLine.
        const float position = centroid + 0.5f;
        Transition found;
        found.location = alongY ? FloatCartesianPoint(acrossIndex, position)
                                : FloatCartesianPoint(position, acrossIndex);
        found.falling = h == -1 ? 1 : 0;
        found.strength = strength;
        transitions.push_back(found);
        // A run of opposite sign can start right at k, with no flat sample between; if cls is 0, s
        // is set again when the next run opens.
        h = cls;
        s = k;
    }
}

// Lengths, image locations and the minimum-length filter over the
// transitions of one column or row, appended to the result.
void finishLine(const Ribbon& ribbon, std::vector<Transition>& local, bool alongY, int32_t lineLength,
                float rate, const TransitionSearchParameters& parameters,
                std::vector<Transition>& result)
{
    auto positionOf = [&](const Transition& tr) { return alongY ? tr.location.y : tr.location.x; };
    for (size_t k = 0; k < local.size(); ++k) {
        Transition& tr = local[k];
        // Lengths are taken before any filtering, so they reach to the next transition of either
        // polarity. Positions 5.5 and 9.0 on a line of 20 give 3.5 and 11.0; at rate 2 the first
        // is 1.75 pixels.
        const float next =
            k + 1 < local.size() ? positionOf(local[k + 1]) : static_cast<float>(lineLength);
        tr.length = next - positionOf(tr);
        tr.pixelLength = tr.length / rate;
        tr.imageLocation = ribbon.getImageCoordinate(tr.location);
    }

    std::vector<Transition> kept;
    for (size_t k = 0; k < local.size();) {
        const Transition& tr = local[k];
        if (tr.pixelLength < parameters.minimumLength) {
            // A short stretch is noise: it and the transition that ends it
            // go, and the stretch counts to the transition before.
            if (!kept.empty()) {
                // With a minimum of 3 and pixel lengths 10, 1, 8, 12, the second and third go and
                // the first grows to 19. If nothing has been kept yet, the dropped lengths are not
                // added anywhere.
                Transition& before = kept.back();
                before.length += tr.length;
                if (k + 1 < local.size())
                    before.length += local[k + 1].length;
                before.pixelLength = before.length / rate;
            }
            k += 2;
            continue;
        }
        // Tested only after the length check, so short stretches are paired off using both
        // polarities.
        const bool wanted = parameters.polarity == TransitionPolarity::BOTH ||
                            static_cast<int32_t>(parameters.polarity) == tr.falling;
        if (wanted)
            kept.push_back(tr);
        ++k;
    }
    result.insert(result.end(), kept.begin(), kept.end());
}

// Whether the sampled image holds the ribbon's grid.
bool holdsGrid(const Image<unsigned char>& sampled, int32_t columns, int32_t rows)
{
    return columns >= 0 && rows >= 0 && sampled.width >= columns && sampled.height >= rows &&
           (sampled.pixels != nullptr || int64_t{columns} * rows == 0);
}

// Scans every column (across the span, span rate) or every row (along the
// spine, spine rate) of the sampled image.
int32_t findTransitions(const Ribbon& ribbon, const Image<unsigned char>& sampled,
                        const TransitionSearchParameters& parameters, bool inColumns,
                        std::vector<Transition>& transitions)
{
    const int32_t columns = ribbon.getSpineSampleCount();
    const int32_t rows = ribbon.getSpanSampleCount();
    if (!holdsGrid(sampled, columns, rows))
        return kCannotTakeSize;
    const float rate = inColumns ? ribbon.getSpanSampleRate() : ribbon.getSpineSampleRate();
    const int32_t lines = inColumns ? columns : rows;
    const int32_t length = inColumns ? rows : columns;
    // The image may be wider than the grid, so rows are stepped by its own width, not by columns.
    const size_t stride = static_cast<size_t>(sampled.width);
    std::vector<unsigned char> line(static_cast<size_t>(length));
    std::vector<Transition> local;
    for (int32_t n = 0; n < lines; ++n) {
        for (int32_t k = 0; k < length; ++k) {
            line[static_cast<size_t>(k)] =
                inColumns ? sampled.pixels[static_cast<size_t>(k) * stride + n]
                          : sampled.pixels[static_cast<size_t>(n) * stride + k];
        }
        // Emptied for each line, so that no length or merge reaches across two lines.
        local.clear();
        findLocalTransitions(line.data(), length, static_cast<float>(n), parameters.threshold,
                             rate, inColumns, local);
        finishLine(ribbon, local, inColumns, length, rate, parameters, transitions);
    }
    return 0;
}

}  // namespace

int32_t computeSampledImage(const Ribbon& ribbon, const Image<unsigned char>& source,
                            Image<unsigned char>& sampled)
{
    const int32_t columns = ribbon.getSpineSampleCount();
    const int32_t rows = ribbon.getSpanSampleCount();
    if (!sampled.redimension(columns, rows))
        return kCannotTakeSize;
    const int64_t maxQx = 4 * int64_t{source.width} - 1;
    const int64_t maxQy = 4 * int64_t{source.height} - 1;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            int32_t x = 0;
            int32_t y = 0;
            ribbon.getFixedSampleLocation(j, i, x, y);
            // Half a pixel back, in quarter pixels, rounded down.
            const int64_t qx = (int64_t{x} - 0x8000) >> 14;
            const int64_t qy = (int64_t{y} - 0x8000) >> 14;
            unsigned char value = 0;
            // A location of 2.5 gives quarter 8, so quarters 8 to 11 all lie in pixel 2; 3.0 gives
            // 10, half in pixel 2 and half in pixel 3. All 16 quarters must lie inside the source,
            // otherwise the sample stays 0.
            if (qx >= 0 && qy >= 0 && qx + 3 <= maxQx && qy + 3 <= maxQy) {
                uint32_t sum = 0;
                for (int64_t py = qy; py <= qy + 3; ++py) {
                    const unsigned char* row =
                        source.pixels + static_cast<size_t>(py / 4) * static_cast<size_t>(source.width);
                    for (int64_t px = qx; px <= qx + 3; ++px)
                        sum += row[px / 4];
                }
                // Sixteen values of at most 255 sum to 4080, so the shift yields their truncated
                // mean and always fits a byte.
                value = static_cast<unsigned char>(sum >> 4);
                // 0 is reserved for samples outside the image.
                if (value == 0)
                    value = 1;
            }
            sampled.pixels[static_cast<size_t>(i) * static_cast<size_t>(columns) + j] = value;
        }
    }
    return 0;
}

int32_t findTransitionsInColumns(const Ribbon& ribbon, const Image<unsigned char>& sampled,
                                 const TransitionSearchParameters& parameters,
                                 std::vector<Transition>& transitions)
{
    return findTransitions(ribbon, sampled, parameters, true, transitions);
}

int32_t findTransitionsInRows(const Ribbon& ribbon, const Image<unsigned char>& sampled,
                              const TransitionSearchParameters& parameters,
                              std::vector<Transition>& transitions)
{
    return findTransitions(ribbon, sampled, parameters, false, transitions);
}

// Runs without finishLine: lengths and imageLocation keep their defaults, and neither polarity nor
// minimum length is applied.
void findLocalTransitionsInColumn(const unsigned char* pixels, int32_t length, float column,
                                  float threshold, float rate,
                                  std::vector<Transition>& transitions)
{
    findLocalTransitions(pixels, length, column, threshold, rate, true, transitions);
}

void findLocalTransitionsInRow(const unsigned char* pixels, int32_t length, float row,
                               float threshold, float rate,
                               std::vector<Transition>& transitions)
{
    findLocalTransitions(pixels, length, row, threshold, rate, false, transitions);
}

void smoothPixelArray(unsigned char* pixels, unsigned char* work, int32_t length, int32_t window)
{
    if (length <= 0)
        return;
    // Means are read from this copy, as pixels is overwritten on the way. work must hold length
    // values and not overlap pixels.
    std::copy(pixels, pixels + length, work);
    // Windows 4 and 5 both reach 2 positions each way; window 1 or less reaches none and leaves
    // the values as they are.
    const int32_t reach = std::max(window / 2, 0);
    for (int32_t i = 0; i < length; ++i) {
        uint32_t sum = 0;
        uint32_t count = 0;
        for (int32_t k = std::max(i - reach, 0); k <= std::min(i + reach, length - 1); ++k) {
            if (work[k] != 0) {
                sum += work[k];
                ++count;
            }
        }
        // For 0, 10, 20 and window 3 the result is 10, 15, 15: a zero beside nonzero values is
        // filled in. The mean of nonzero values is at least 1, so no inside sample turns into 0.
        pixels[i] = count == 0 ? 0 : static_cast<unsigned char>(sum / count);
    }
}

}  // namespace lmsx
