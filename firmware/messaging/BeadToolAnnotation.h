#pragma once
// What the bead tool shows the PC program: the display histogram of the
// sampled band and six run lists: the band without its masks, the runs
// brighter than the reject level, the runs the threshold takes for bead
// outside every section's margin outline, and the pixels inside the bead
// outlines of the good, narrow and wide sections. Encoded as the 256 heights
// (1024 bytes) and the six run lists in that order: 1048 + 6 x (all runs).
#include <array>
#include <cstdint>
#include <vector>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/BeadAnalysis.h"
#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

class BeadToolAnnotation {
public:
    // Every height 0, every list empty.
    BeadToolAnnotation();
    // The histogram's heights (last grey level drawn four buckets wide); every
    // list empty. The path is not read.
    BeadToolAnnotation(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path);
    // The full build: heights, and the six lists over the band that the path's
    // first and last sample paths enclose, moved by the transform, minus the
    // masks (moved likewise). The image is the grey image the tool inspected;
    // the params decide bead colour, threshold and reject level; the profile's
    // sections give the outlines. Null masks are skipped.
    BeadToolAnnotation(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path,
                       const std::vector<AreaROI*>& masks, const PointTransform& transform,
                       const BeadInspectionParams& params, const Image<unsigned char>& image,
                       const BeadProfile& profile);

    // clear(), then the full build into this annotation (the tool refills the
    // annotation it built once on every later run).
    void BeadToolAnnotationReinitialize(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path,
                                        const std::vector<AreaROI*>& masks, const PointTransform& transform,
                                        const BeadInspectionParams& params, const Image<unsigned char>& image,
                                        const BeadProfile& profile);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Reads an encoded form from buffer[0]; a short buffer leaves the
    // annotation cleared and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    // Heights 0, every list empty.
    void clear();

    // For a workstation only: the grey image in colour with every list painted
    // over it (region white, reject yellow, threshold grey, good green, narrow
    // red, wide blue, later lists on top), and 100 rows below it with the
    // heights as white bars. out must own its pixels or already have that size.
    void renderDebugImage(const Image<unsigned char>& gray, Image<RGBPixel>& out) const;

    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> heights{};
    std::vector<Streak> regionStreaks;
    std::vector<Streak> rejectStreaks;
    std::vector<Streak> thresholdStreaks;
    std::vector<Streak> goodStreaks;
    std::vector<Streak> narrowStreaks;
    std::vector<Streak> wideStreaks;

private:
    void build(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path, const std::vector<AreaROI*>& masks,
               const PointTransform& transform, const BeadInspectionParams& params,
               const Image<unsigned char>& image, const BeadProfile& profile);
};

}  // namespace lmsx
