#pragma once
// Line profiles along path regions: sampling a grey image along the paths,
// averaging the paths into one profile, smoothing it, and turning it into an
// edge profile of +1 (rising), -1 (falling) and 0.
#include <cstdint>
#include <memory>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/PathROI.h"

namespace lmsx {

// A resizable array of signed 32-bit values; element i belongs to sample
// position i along the path.
class PathProfile {
public:
    PathProfile() = default;
    // n zeros (none for n <= 0).
    explicit PathProfile(int32_t n);
    PathProfile(const PathProfile& other);
    // Self-assignment prints an error and changes nothing.
    PathProfile& operator=(const PathProfile& other);
    ~PathProfile() = default;

    // Replaces the values by n zeros; returns the new array (null for n <= 0).
    int32_t* resize(int32_t n);
    int32_t& operator[](int32_t i) { return values[i]; }
    const int32_t& operator[](int32_t i) const { return values[i]; }

    int32_t count = 0;
    std::unique_ptr<int32_t[]> values;
};

// Samples the image at every grid point of the region into result (one row
// of S samples per path), interpolated as interpolatePixelValue does; points
// too close to the border give 0. A result smaller than S x P is resized
// when it owns its pixels; a borrowed one is refused (false, nothing
// written). A larger result keeps its size and is written with rows of S.
bool SampleAlongPaths(const Image<unsigned char>& image, const PathROI& roi, Image<unsigned char>& result);
// One value per column: the column's sum over the rows divided by the
// number of rows.
void CreateLineProfile(const Image<unsigned char>& sampled, PathProfile& profile);
// Moving average over window samples (rounded), the window shrinking at the
// ends; a profile shorter than the window becomes its rounded mean. Window
// 0 (or below) leaves the profile as it is.
void SmoothLineProfile(PathProfile& profile, int32_t window);
// +1 where the profile rises above threshold, -1 where it falls below it,
// values equal to the threshold keeping the state; the first value that
// differs from the threshold only sets the state.
void FindEdgesFromLineProfile(const PathProfile& line, PathProfile& edges, int32_t threshold);
// Strength j = mean of the 3 width values from j + width on minus the mean
// of the 3 width values before j, for j = 3 width .. n - 4 width (0
// elsewhere); edges +1 / -1 where the strength reaches +-threshold. A width
// below 1 leaves both profiles zero.
void FindEdgesFromEdgeStrengthProfile(const PathProfile& line, PathProfile& strength, PathProfile& edges,
                                      int32_t threshold, int32_t width);
// Replaces every run of equal signs (runs bridged over gaps shorter than
// 2 halfGap) by one tag near its middle: +-1 when the middle falls on a
// sample, +-2 when it falls between two.
void DilateAndThinLocationProfile(PathProfile& profile, int32_t halfGap);

}  // namespace lmsx
