#pragma once
// Blob finding over a region of an image: the masked segments of an area
// region are cut into runs of selected pixels, which a BlobFinder joins into
// blobs. Runs in the parts of a segment outside the image are not read.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/Image.h"

namespace lmsx {

class AreaROI;

// How a scan selects pixels and finishes its blobs (read only).
struct BlobFinderParameters {
    unsigned char threshold = 0;
    unsigned char upperThreshold = 255;  // 255: no upper end of the bright band
    int32_t brightBlobs = 0;             // 1: grey > threshold (up to upperThreshold); else grey <= threshold
    uint32_t minBlobSize = 0;
    uint32_t maxBlobSize = 0;
    bool keepEdgeBlobs = false;  // keep blobs touching the region's boundary
    bool computeStatistics = false;
    bool fillHolesEnabled = false;
    uint32_t maxHoleSize = 0;
    bool storeStreaks = false;
};

// Finds the blobs of the region's selected pixels and appends them to
// `blobs` (the caller owns and deletes them); smallest and largest are set to
// null first, then to the first blob of the smallest and largest area.
// freeMemory bounds the work: one run per 224 bytes and one blob per 1120
// bytes (the blob tool passes the largest free block of system memory,
// others 0xFFFFFFFF). Returns BLOB_FINDER_OK, BLOB_FINDER_NO_SEGMENTS, or a
// limit code of the finder, in which case nothing is appended.
int32_t findBlobs(const Image<unsigned char>& image, const AreaROI& region,
                  const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                  Blob*& smallest, Blob*& largest, const BlobFinder::Filters& filters,
                  BlobFinder::FilteringResults& results, uint32_t freeMemory);
// The same with every filter off.
int32_t findBlobs(const Image<unsigned char>& image, const AreaROI& region,
                  const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                  Blob*& smallest, Blob*& largest, uint32_t freeMemory);
// As the short findBlobs, selecting the pixels that are true (the thresholds
// and brightBlobs are not read).
int32_t findBinaryBlobs(const Image<bool>& image, const AreaROI& region,
                        const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                        Blob*& smallest, Blob*& largest, uint32_t freeMemory);

// Appends the selected runs of the region's masked segments (flag 0); with
// brightBlobs the band threshold < grey <= upperThreshold always applies.
// Returns BLOB_FINDER_NO_SEGMENTS for a region without masked segments.
int32_t findStreaks(const Image<unsigned char>& image, const AreaROI& region,
                    const BlobFinderParameters& parameters, std::vector<Streak>& streaks);

// out = the parts of a's runs that no run of b covers (both ordered by row,
// then column, runs of a row disjoint). Whole runs keep their flag, cut
// pieces get 0. out may be one of the inputs.
void computeStreakDifference(const std::vector<Streak>& a, const std::vector<Streak>& b,
                             std::vector<Streak>& out);

}  // namespace lmsx
