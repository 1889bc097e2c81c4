/*
 * Gathers what a blob search looked at and found, encodes and decodes it, and answers which blob
 * lies under a pixel. The constructors copy the runs and boundary points out of the blobs and
 * search the image again for the threshold lists. The tool annotation encodes its own lists and a
 * blob count, then hands the buffer and a shared running index to each blob in turn, so the blobs
 * must be read back in the order they were written.
 */
#include "messaging/BlobToolAnnotation.h"

#include <algorithm>

namespace lmsx {

namespace {

constexpr uint32_t kBlobCountLength = 4;
// The smallest encoded blob: two empty lists.
constexpr uint32_t kEmptyBlobLength = 8;

}  // namespace

BlobAnnotation::BlobAnnotation() = default;

BlobAnnotation::BlobAnnotation(const Blob& blob)
    : streaks(blob.streaks.begin(), blob.streaks.end()),
      perimeter(blob.perimeterPoints.begin(), blob.perimeterPoints.end())
{
}

uint32_t BlobAnnotation::computeEncodedLength() const
{
    return computeStreakVectorLength(streaks) + computeImagePointVectorLength(perimeter);
}

bool BlobAnnotation::encode(uint8_t* buffer, uint32_t length, uint32_t& index) const
{
    // The first test guards the unsigned subtraction: with index 10 and length 8, length - index
    // would wrap to a huge number and pass.
    if (index > length || length - index < computeEncodedLength())
        return false;
    encodeStreakVector(streaks, buffer, index);
    encodeImagePointVector(perimeter, buffer, index);
    return true;
}

bool BlobAnnotation::decode(const uint8_t* buffer, uint32_t length, uint32_t& index)
{
    streaks.clear();
    perimeter.clear();
    if (!decodeStreakVector(buffer, length, index, streaks)) {
        streaks.clear();
        return false;
    }
    // The runs were already read when the boundary fails, so both lists are emptied; a blob is
    // either complete or empty.
    if (!decodeImagePointVector(buffer, length, index, perimeter)) {
        streaks.clear();
        perimeter.clear();
        return false;
    }
    return true;
}

// Both ends of a run count: one from 5 to 9 covers x = 5 and x = 9 but not 10. The scan is linear
// and needs no sorted runs.
bool BlobAnnotation::pointTest(int32_t x, int32_t y) const
{
    return std::any_of(streaks.begin(), streaks.end(),
                       [&](const Streak& s) { return s.row == y && s.first <= x && x <= s.last; });
}

BlobToolAnnotation::BlobToolAnnotation() = default;

BlobToolAnnotation::BlobToolAnnotation(const Histogram<uint32_t>& histogram, const AreaROI& roi)
{
    formatHistogram(histogram, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true);
    appendSegmentsAsStreaks(roi.getMaskedSegments(), regionStreaks);
}

BlobToolAnnotation::BlobToolAnnotation(const Histogram<uint32_t>& histogram, const AreaROI& roi,
                                       const Image<unsigned char>& image, const BlobFinderParameters& params,
                                       const std::vector<Blob*>& blobList)
    : BlobToolAnnotation(histogram, roi)
{
    // The extra search applies only to bright blobs with room above the band. An upper limit of
    // 200 searches from 200 up to 255; a limit of 255 leaves the list empty.
    if (params.brightBlobs == 1 && params.upperThreshold < 255) {
        BlobFinderParameters aboveBand;
        aboveBand.threshold = params.upperThreshold;
        aboveBand.upperThreshold = 255;
        aboveBand.brightBlobs = 1;
        findStreaks(image, roi, aboveBand, aboveBandStreaks);
    }
    findStreaks(image, roi, params, thresholdStreaks);
    blobs.reserve(blobList.size());
    for (const Blob* blob : blobList) {
        if (blob != nullptr)
            blobs.emplace_back(*blob);
        else
            blobs.emplace_back();
    }
}

// Without runs or blobs this is 1024 + 3 x 4 + 4 = 1040. One blob with 3 runs and 10 boundary
// points adds 8 + 18 + 40 = 66, giving 1106.
uint32_t BlobToolAnnotation::computeEncodedLength() const
{
    uint32_t length = ANNOTATION_HISTOGRAM_BUFFER_LENGTH + computeStreakVectorLength(regionStreaks) +
                      computeStreakVectorLength(aboveBandStreaks) + computeStreakVectorLength(thresholdStreaks) +
                      kBlobCountLength;
    for (const BlobAnnotation& blob : blobs)
        length += blob.computeEncodedLength();
    return length;
}

bool BlobToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    encodeHistogram(heights.data(), buffer, index, ANNOTATION_HISTOGRAM_BUCKET_COUNT);
    encodeStreakVector(regionStreaks, buffer, index);
    encodeStreakVector(aboveBandStreaks, buffer, index);
    encodeStreakVector(thresholdStreaks, buffer, index);
    encodeUnsignedLong(static_cast<uint32_t>(blobs.size()), buffer, index);
    for (const BlobAnnotation& blob : blobs) {
        // The total was checked before the first write, so this fails only if a blob's computed
        // length and the bytes written disagree.
        if (!blob.encode(buffer, length, index))
            return false;
    }
    return true;
}

bool BlobToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    clear();
    uint32_t index = 0;
    // The order follows encode, and each read starts where the last one ended. The count needs its
    // own check for 4 remaining bytes because decodeUnsignedLong gets no length.
    bool ok = decodeHistogram(buffer, length, index, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT) &&
              decodeStreakVector(buffer, length, index, regionStreaks) &&
              decodeStreakVector(buffer, length, index, aboveBandStreaks) &&
              decodeStreakVector(buffer, length, index, thresholdStreaks) && length - index >= kBlobCountLength;
    if (ok) {
        const uint32_t count = decodeUnsignedLong(buffer, index);
        // The count comes from outside: reserve no more blobs than the bytes left can hold.
        blobs.reserve(std::min(count, (length - index) / kEmptyBlobLength));
        // An oversized count ends the loop at the first blob that cannot be read. With 80 bytes
        // left, a count of 1000000 reserves 10 entries and fails by the eleventh, since each blob
        // takes at least 8 bytes.
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = blobs.emplace_back().decode(buffer, length, index);
    }
    // Also removes the entry added for the blob that failed.
    if (!ok)
        clear();
    return ok;
}

void BlobToolAnnotation::clear()
{
    heights.fill(0);
    regionStreaks.clear();
    aboveBandStreaks.clear();
    thresholdStreaks.clear();
    blobs.clear();
}

int32_t BlobToolAnnotation::pointTest(int32_t x, int32_t y) const
{
    // Where blobs overlap, the lowest index wins. Empty entries cover no pixel, so they are passed
    // over yet still count in the index.
    for (size_t i = 0; i < blobs.size(); ++i) {
        if (blobs[i].pointTest(x, y))
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace lmsx
