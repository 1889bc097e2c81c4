// The blob tool annotation: building it from a blob search, finding the blob
// under a pixel, and its encode and decode contracts.
#include "messaging/BlobToolAnnotation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AnnotationTestSupport.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::blob_annotation_test {

using namespace annotation_test;

// The lists are taken by value and moved in; the perimeter may be left out where a test is about
// runs alone.
BlobAnnotation blobOf(std::vector<Streak> streaks, std::vector<ImagePoint> perimeter = {})
{
    BlobAnnotation blob;
    blob.streaks = std::move(streaks);
    blob.perimeter = std::move(perimeter);
    return blob;
}

// The run covers columns 3 to 7 of row 5 with both ends included, so 2 and 8 are the nearest
// misses, and row 4 misses whatever the column.
TEST(BlobAnnotation, PointTestLooksForACoveringRun)
{
    const BlobAnnotation blob = blobOf({Streak{5, 3, 7}});
    struct Case {
        int32_t x;
        int32_t y;
        bool inside;
    };
    const Case cases[] = {{3, 5, true}, {7, 5, true}, {8, 5, false}, {2, 5, false}, {3, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(blob.pointTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

// The result is the blob's index, or -1 for none. Pixel (4, 2) is covered by blobs 1 and 2 and the
// lower index wins; the blob without runs at index 0 is never hit but still counts in the
// numbering.
TEST(BlobToolAnnotation, PointTestGivesTheFirstCoveringBlob)
{
    BlobToolAnnotation annotation;
    EXPECT_EQ(annotation.pointTest(0, 0), -1) << "no blobs";
    annotation.blobs = {blobOf({}), blobOf({Streak{2, 0, 9}}), blobOf({Streak{2, 4, 4}, Streak{3, 4, 4}})};
    EXPECT_EQ(annotation.pointTest(4, 2), 1);
    EXPECT_EQ(annotation.pointTest(4, 3), 2);
    EXPECT_EQ(annotation.pointTest(4, 4), -1);
}

// An 8 x 6 image of level 50 with a 2 x 2 blob of 200 at columns 1..2, rows
// 1..2 and one pixel of 250 at (5, 3); the region is the whole image minus
// column 7.
struct BlobSearch {
    BlobSearch() : image(8, 6, static_cast<unsigned char>(50)), histogram(256)
    {
        for (int32_t y = 1; y <= 2; ++y)
            for (int32_t x = 1; x <= 2; ++x)
                image.pixels[y * image.width + x] = 200;
        image.pixels[3 * image.width + 5] = 250;
        // Takes column 7 out of the region, which leaves columns 0 to 6 in rows 0 to 5.
        region.addMask(RectangularROI(FloatCartesianPoint(7, 0), FloatCartesianPoint(7, 5)));
        histogram.buckets[50] = 43;
        histogram.buckets[200] = 4;
        // The band from 100 to 220 takes in the blob of 200 and leaves out both the background of
        // 50 and the pixel of 250, which lies above it.
        params.threshold = 100;
        params.upperThreshold = 220;
        params.brightBlobs = 1;
        params.maxBlobSize = 1000;
        params.storeStreaks = true;
        params.computeStatistics = true;
    }
    // The fixture owns the blobs that the search hands out as plain pointers. An annotation that
    // outlives it needs its own copies of the runs and perimeters.
    ~BlobSearch()
    {
        for (Blob* blob : blobs) {
            if (blob != nullptr)
                delete blob;
        }
    }

    // Kept out of the constructor because a failing ASSERT returns from its function, which a
    // constructor does not allow. The failure ends find alone and not the calling test.
    void find()
    {
        Blob* smallest = nullptr;
        Blob* largest = nullptr;
        ASSERT_EQ(findBlobs(image, region, params, blobs, smallest, largest, 0xFFFFFFFFu), 0);
    }

    // Uses the blob list as it is now: without an earlier find the annotation gets no blobs, but
    // its region and band runs are still built from the image.
    BlobToolAnnotation annotate() const { return BlobToolAnnotation(histogram, region, image, params, blobs); }

    Image<unsigned char> image;
    Histogram<uint32_t> histogram;
    RectangularROI region{FloatCartesianPoint(0, 0), FloatCartesianPoint(7, 5)};
    BlobFinderParameters params;
    std::vector<Blob*> blobs;
};

// The threshold list holds the pixels inside the band, so the pixel of 250 at (5, 3) appears in
// the above-band list instead and is not part of a blob.
TEST(BlobToolAnnotation, BuildsRegionBandThresholdAndBlobs)
{
    BlobSearch search;
    search.find();
    ASSERT_EQ(search.blobs.size(), 1u);
    const BlobToolAnnotation annotation = search.annotate();
    EXPECT_EQ(annotation.regionStreaks, rowBlock(0, 5, 0, 6));
    EXPECT_EQ(annotation.aboveBandStreaks, (std::vector<Streak>{Streak{3, 5, 5}}));
    EXPECT_EQ(annotation.thresholdStreaks, rowBlock(1, 2, 1, 2));
    ASSERT_EQ(annotation.blobs.size(), 1u);
    EXPECT_EQ(search.blobs[0]->streaks, annotation.blobs[0].streaks);
    EXPECT_EQ(search.blobs[0]->perimeterPoints, annotation.blobs[0].perimeter);
    EXPECT_FALSE(annotation.blobs[0].perimeter.empty());

    // The shorter constructor takes no image, so it can give heights and region but no threshold
    // runs.
    const BlobToolAnnotation regionOnly(search.histogram, search.region);
    EXPECT_EQ(regionOnly.heights, annotation.heights);
    EXPECT_EQ(regionOnly.regionStreaks, annotation.regionStreaks);
    EXPECT_TRUE(regionOnly.thresholdStreaks.empty());
}

// These runs depend on the image and the parameters, not on found blobs, so find is not called.
// The pixel of 250 exceeds 220; a dark band, or an upper limit of 255, gives no runs.
TEST(BlobToolAnnotation, AboveBandRunsOnlyForABrightBandBelow255)
{
    struct Case {
        int32_t brightBlobs;
        unsigned char upperThreshold;
        bool filled;
    };
    const Case cases[] = {{1, 220, true}, {1, 255, false}, {0, 220, false}};
    for (const Case& c : cases) {
        BlobSearch search;
        search.params.brightBlobs = c.brightBlobs;
        search.params.upperThreshold = c.upperThreshold;
        EXPECT_EQ(search.annotate().aboveBandStreaks.empty(), !c.filled)
            << c.brightBlobs << " " << int{c.upperThreshold};
    }
}

// A null entry becomes an empty blob rather than being left out, so an index from pointTest also
// fits the search's own list: the blob at (1, 1) has moved to index 1 in both.
TEST(BlobToolAnnotation, NullBlobKeepsTheIndicesOfTheOthers)
{
    BlobSearch search;
    search.find();
    search.blobs.insert(search.blobs.begin(), nullptr);
    const BlobToolAnnotation annotation = search.annotate();
    ASSERT_EQ(annotation.blobs.size(), 2u);
    EXPECT_TRUE(annotation.blobs[0].streaks.empty());
    EXPECT_EQ(annotation.pointTest(1, 1), 1);
}

// Adds a second, handmade blob with its own perimeter, so that the encoding has to separate the
// lists of two blobs. The search is destroyed on return, while the annotation lives on.
BlobToolAnnotation blobSample()
{
    BlobSearch search;
    search.find();
    BlobToolAnnotation annotation = search.annotate();
    annotation.blobs.push_back(blobOf({Streak{4, 4, 6}}, {{4, 4}, {6, 4}}));
    return annotation;
}

TEST(BlobToolAnnotation, CopyEncodesTheSameBytes)
{
    const BlobToolAnnotation sample = blobSample();
    const BlobToolAnnotation copy(sample);
    EXPECT_EQ(encodedBytes(copy), encodedBytes(sample));
}

// A refused decode must also drop blobs that were read completely before the cut.
TEST(BlobToolAnnotation, EncodeDecodeContract)
{
    const BlobToolAnnotation sample = blobSample();
    expectEncodeNeedsItsLength(sample);
    expectEveryTruncationRefused(sample, [](const BlobToolAnnotation& a) {
        return allZero(a.heights.data(), a.heights.size()) && a.regionStreaks.empty() &&
               a.aboveBandStreaks.empty() && a.thresholdStreaks.empty() && a.blobs.empty();
    });
    const BlobToolAnnotation decoded = decodedCopy(sample);
    EXPECT_EQ(decoded.heights, sample.heights);
    EXPECT_EQ(decoded.regionStreaks, sample.regionStreaks);
    EXPECT_EQ(decoded.aboveBandStreaks, sample.aboveBandStreaks);
    EXPECT_EQ(decoded.thresholdStreaks, sample.thresholdStreaks);
    ASSERT_EQ(decoded.blobs.size(), sample.blobs.size());
    for (size_t i = 0; i < sample.blobs.size(); ++i) {
        EXPECT_EQ(decoded.blobs[i].streaks, sample.blobs[i].streaks) << i;
        EXPECT_EQ(decoded.blobs[i].perimeter, sample.blobs[i].perimeter) << i;
    }
}

// An empty annotation ends with its four-byte blob count, which is overwritten here. The 8 bytes
// added hold the two zero counts of one empty blob, so reading fails at the second. The target
// held blobs before, and its small capacity afterwards shows that no memory was reserved on the
// strength of the count.
TEST(BlobToolAnnotation, ForgedBlobCountIsRefusedWithoutReservingForIt)
{
    Bytes bytes = encodedBytes(BlobToolAnnotation());
    uint32_t index = static_cast<uint32_t>(bytes.size()) - 4;
    encodeUnsignedLong(0xFFFFFFFFu, bytes.data(), index);
    bytes.resize(bytes.size() + 8, 0);  // room for one empty blob only
    BlobToolAnnotation annotation = blobSample();
    EXPECT_FALSE(annotation.decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(annotation.blobs.empty());
    EXPECT_LT(annotation.blobs.capacity(), 100u);
}

// The length is two four-byte counts, 6 bytes for the run and 4 for the point: 18. In a buffer of
// 20, index 3 leaves 17 bytes and is refused with index and buffer unchanged; index 2 leaves just
// enough and ends at 20.
TEST(BlobAnnotation, EncodeNeedsRoomAfterTheIndex)
{
    const BlobAnnotation blob = blobOf({Streak{1, 2, 3}}, {{2, 1}});
    const uint32_t length = blob.computeEncodedLength();
    ASSERT_EQ(length, 8u + 6 + 4);
    Bytes buffer(length + 2, 0xAA);
    uint32_t index = 3;
    EXPECT_FALSE(blob.encode(buffer.data(), length + 2, index));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(buffer, Bytes(length + 2, 0xAA));
    index = 2;
    EXPECT_TRUE(blob.encode(buffer.data(), length + 2, index));
    EXPECT_EQ(index, length + 2);
}

}  // namespace lmsx::blob_annotation_test
