#pragma once
// What the blob tool shows the PC program: the region's display histogram,
// which pixels were searched, which lay above the threshold band, which
// passed the threshold, and the runs and boundary of every blob found.
#include <array>
#include <cstdint>
#include <vector>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

// One blob: its runs, then its boundary pixels; 8 + 6s + 4p bytes encoded.
class BlobAnnotation {
public:
    BlobAnnotation();
    // Copies the blob's runs and boundary pixels.
    explicit BlobAnnotation(const Blob& blob);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form at index and advances it; false, writing
    // nothing, when fewer than computeEncodedLength() bytes remain after index.
    bool encode(uint8_t* buffer, uint32_t length, uint32_t& index) const;
    // Reads an encoded form at index; a short buffer leaves both lists empty
    // and gives false.
    bool decode(const uint8_t* buffer, uint32_t length, uint32_t& index);
    // Whether a run covers pixel (x, y).
    bool pointTest(int32_t x, int32_t y) const;

    std::vector<Streak> streaks;
    std::vector<ImagePoint> perimeter;
};

// Encoded as the 256 heights (1024 bytes), the region, above-band and
// threshold lists as run lists, the blob count and every blob in order:
// 1040 + 6 x (runs of the three lists) + the blobs' lengths.
class BlobToolAnnotation {
public:
    // Every height 0, no runs, no blobs.
    BlobToolAnnotation();
    // The histogram's heights (last grey level drawn four buckets wide) and
    // the region's masked runs.
    BlobToolAnnotation(const Histogram<uint32_t>& histogram, const AreaROI& roi);
    // As above, plus the runs brighter than a bright band's upper limit, the
    // runs passing the parameters' threshold, and one entry per blob in order
    // (a null blob gives an empty entry, so that entries keep the blobs' indices).
    BlobToolAnnotation(const Histogram<uint32_t>& histogram, const AreaROI& roi, const Image<unsigned char>& image,
                       const BlobFinderParameters& params, const std::vector<Blob*>& blobList);

    uint32_t computeEncodedLength() const;
    // Writes the encoded form from buffer[0]; false, writing nothing, when
    // length is below computeEncodedLength().
    bool encode(uint8_t* buffer, uint32_t length) const;
    // Reads an encoded form from buffer[0]; a short buffer leaves the
    // annotation cleared and gives false.
    bool decode(const uint8_t* buffer, uint32_t length);
    // Heights 0, no runs, no blobs.
    void clear();
    // The index of the first blob covering pixel (x, y); -1 when none does.
    int32_t pointTest(int32_t x, int32_t y) const;

    std::array<uint32_t, ANNOTATION_HISTOGRAM_BUCKET_COUNT> heights{};
    std::vector<Streak> regionStreaks;
    std::vector<Streak> aboveBandStreaks;
    std::vector<Streak> thresholdStreaks;
    std::vector<BlobAnnotation> blobs;
};

}  // namespace lmsx
