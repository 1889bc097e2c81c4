#pragma once
// Bead inspection: a band sampled along a bead's path (one column per
// position along the path, one row per path across it) is cleaned down to
// its dominant dark object, the bead's width is measured and smoothed at
// every position, and the path is cut into narrow, good and wide sections
// with outlines to draw.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

struct BeadInspectionParams {
    float sampleRate = 1.0f;  // samples per pixel of the band
    float minWidthAllowed = 0.0f;
    float maxWidthAllowed = 0.0f;
    uint8_t threshold = 0;  // bead pixels are at or below it
    int32_t beadColor = 0;  // 1: light bead (the tool passes an inverted band)
    int32_t thresholdType = 0;
    uint8_t absoluteThreshold = 0;
    uint8_t adaptiveLow = 0;
    uint8_t adaptiveHigh = 0;
    uint8_t rejectLevel = 0;
    bool ignoreEdgeObjects = false;  // objects touching the first or last path are not the bead
};

class BeadSection {
public:
    enum TypeID : int32_t {
        NARROW = 1,
        GOOD = 2,
        WIDE = 3,
    };
    using Outline = std::vector<FloatCartesianPoint>;

    // Length (end - start + 1) / sampleRate, centre the centre point at
    // (start + end) / 2; no outlines.
    BeadSection(int32_t start, int32_t end, TypeID sectionType, const std::vector<FloatCartesianPoint>& centerPoints,
                const BeadInspectionParams& params);
    BeadSection(const BeadSection& other) = default;
    BeadSection& operator=(const BeadSection& other) = default;
    ~BeadSection() = default;

    int32_t startSample;
    int32_t endSample;  // below startSample for a section joined across a closed path's start
    TypeID type;
    float length;
    FloatCartesianPoint center;
    std::vector<Outline> beadOutlines;
    std::vector<Outline> marginOutlines;  // the same outlines two paths further out
};

struct BeadProfile {
    std::vector<float> widths;  // empty again once inspectBead returns
    std::vector<int32_t> topPaths;
    std::vector<int32_t> bottomPaths;
    std::vector<FloatCartesianPoint> centerPoints;
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    float meanWidth = 0.0f;
    std::vector<BeadSection> sections;
};

// Results of inspectBead besides 0.
enum BeadInspectionStatus : int32_t {
    BEAD_INSPECTION_OK = 0,
    BEAD_BAND_OUTSIDE_REGION = 1,  // the band has more positions or paths than the region's grid
    // 3 and 4: the blob search's run or object limit was reached
    // (BLOB_FINDER_STREAK_LIMIT, BLOB_FINDER_BLOB_LIMIT).
};

// Runs the whole analysis on a fresh profile. The band becomes the cleaned
// bead image (0 bead, 255 elsewhere): at every position the runs of the
// active dark object with the longest extent along the path. Returns 0; a
// band too large for the region, or a blob search that reaches its limits,
// returns its status with the band as it was and the profile untouched.
// The histogram is not read.
int inspectBead(Image<unsigned char>& band, const ConnectedLineROI& roi, const PointTransform& transform,
                const BeadInspectionParams& params, Histogram<uint32_t>& histogram, BeadProfile& profile);
// Per position: first and last bead path (-1 without bead), width in
// pixels, centre point moved by the transform. topPaths and bottomPaths are
// appended to.
void scanBead(const Image<unsigned char>& band, const PathROI& roi, const PointTransform& transform,
              const BeadInspectionParams& params, BeadProfile& profile);
// Three passes of a five-position mean over the positive widths (zero
// widths stay zero); wraps around on a closed loop. Then the smallest,
// largest and mean width (all 0 for a path without positions).
void smoothBeadWidth(const BeadInspectionParams& params, BeadProfile& profile, bool closedLoop);
// Cuts the positions into narrow, good and wide sections with outlines and
// empties the widths. On a closed loop of three or more sections, a last
// section of the first one's type is joined to it.
void computeBeadProfile(const Image<unsigned char>& band, const ConnectedLineROI& roi,
                        const PointTransform& transform, const BeadInspectionParams& params, BeadProfile& profile);

// Replaces the image by its transpose (a new owned buffer).
template <class T>
void transposeImage(Image<T>& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    T* transposed = new T[static_cast<size_t>(w) * static_cast<size_t>(h)];
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            transposed[static_cast<size_t>(x) * h + y] = image.pixels[static_cast<size_t>(y) * w + x];
    image.replaceInternals(h, w, transposed, true);
}

// A stored run starts in column 0 or ends in column width - 1.
bool blobTouchesLongEdgeOfImage(const Blob& blob, int32_t width, int32_t height);
// a's top row is above b's.
bool blobBoundingBoxBeginsHigher(const Blob* a, const Blob* b);

}  // namespace lmsx
