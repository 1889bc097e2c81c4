// The facade's blob assist: the engine cuts an area region's scan-line
// segments into runs of the selected grey band (streaks), and the blob
// finder of the vision core joins them into blobs in processor memory.
#include <algorithm>
#include <vector>

#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "hal/HardwareDeadline.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr TY_IMAGE_PROCESSING kBlobStreaks = 13;
constexpr int kStreakPolls = 10000000;
constexpr uint32_t kStreakTimeoutMs = 1000;
constexpr size_t kSegmentsPerBatch = 510;
// The caller's byte budget per streak and per blob, and the masked area per
// streak reserved up front (as the software search).
constexpr uint32_t kBytesPerStreak = 224;
constexpr uint32_t kBytesPerBlob = 1120;
constexpr uint32_t kAreaPerReservedStreak = 25;

// A masked segment clipped to the image: row, first and last column.
struct EngineSegment {
    int32_t row;
    int32_t first;
    int32_t last;
};

// The segment word: the first pixel's offset in the level-0 image, the
// length from bit 21 up.
uint32_t segmentWord(const EngineSegment& s, uint32_t width)
{
    const uint32_t offset = static_cast<uint32_t>(s.row) * width + static_cast<uint32_t>(s.first);
    return offset | static_cast<uint32_t>(s.last - s.first + 1) << 21;
}

// The engine's thresholds: first in bits 8-15, second in bits 0-7, bit 16
// for the band between them.
uint32_t thresholdWord(uint32_t first, uint32_t second, bool band)
{
    return ((first << 8) & 0xFFFF) | (second & 0xFF) | (band ? 0x10000u : 0u);
}

// Walks the region's masked boundary pixels (row, then column order) in
// step with the streaks, which come in the same order.
class BoundaryWalk {
public:
    explicit BoundaryWalk(const std::vector<ImagePoint>& points) : myPoints(points) {}

    bool touches(const Streak& s)
    {
        if (myPoints.empty()) {
            return false;
        }
        const size_t last = myPoints.size() - 1;
        while (myNext < last && myPoints[myNext].y < s.row) {
            ++myNext;
        }
        while (myNext < last && myPoints[myNext].y == s.row && myPoints[myNext].x < s.first) {
            ++myNext;
        }
        const ImagePoint& p = myPoints[myNext];
        return p.y == s.row && p.x >= s.first && p.x <= s.last;
    }

private:
    const std::vector<ImagePoint>& myPoints;
    size_t myNext = 0;
};

}  // namespace

int CamHal::findBlobsHW(const AreaROI& region, const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                        Blob*& largest, Blob*& smallest, uint32_t memory, const BlobFinder::Filters& filters,
                        BlobFinder::FilteringResults& results)
{
    MutexHold hold(m_sync_camhal);
    largest = nullptr;
    smallest = nullptr;
    results.reset();
    const std::vector<ROISegment>& masked = region.getMaskedSegments();
    if (masked.empty()) {
        return BLOB_FINDER_NO_SEGMENTS;
    }
    // The engine's words hold unsigned offsets into level 0: segments are
    // clipped to it, as the software search clips them.
    const auto width = static_cast<int32_t>(m_level[0]->width);
    const auto height = static_cast<int32_t>(m_level[0]->height);
    std::vector<EngineSegment> segments;
    segments.reserve(masked.size());
    for (const ROISegment& s : masked) {
        const int32_t first = std::max(s.fromColumn, 0);
        const int32_t last = std::min(s.toColumn, width - 1);
        if (s.row >= 0 && s.row < height && first <= last) {
            segments.push_back({s.row, first, last});
        }
    }

    BlobFinder finder(memory / kBytesPerStreak, memory / kBytesPerBlob,
                      region.getMaskedArea() / kAreaPerReservedStreak);
    std::vector<ImagePoint> boundaryPixels;
    if (!parameters.keepEdgeBlobs) {
        region.getMaskedBoundaryPixelsInto(boundaryPixels);
    }
    BoundaryWalk boundary(boundaryPixels);

    m_cpApex->ldImageProcessingSourceB(m_level[0]->address);
    m_cpApex->ldImageProcessingRotationDx(
        thresholdWord(parameters.threshold, parameters.upperThreshold, parameters.brightBlobs == 1));
    int32_t error = BLOB_FINDER_OK;
    for (size_t next = 0; next < segments.size() && error == BLOB_FINDER_OK;) {
        const size_t count = std::min(kSegmentsPerBatch, segments.size() - next);
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
        m_cpApex->ldImageProcessingControl(kBlobStreaks, true, true, false);
        for (size_t i = 0; i < count; ++i) {
            m_cpApex->image_processing_in_fifo.Write(segmentWord(segments[next + i], static_cast<uint32_t>(width)));
        }
        m_cpApex->image_processing_in_fifo.Write(0);

        HardwareDeadline deadline = HardwareDeadline::milliseconds(kStreakTimeoutMs);
        int budget = kStreakPolls;
        bool done = false;
        size_t segment = 0;
        // The budget and the time limit run only while nothing happens.
        for (bool idle = false; !done && !idle;) {
            if (m_cpApex->checkStatusBit(kOutputReady)) {
                budget = kStreakPolls;
                deadline = HardwareDeadline::milliseconds(kStreakTimeoutMs);
                const uint32_t word = m_cpApex->image_processing_result.Read();
                const size_t index = word >> 22;
                const int32_t from = static_cast<int32_t>((word >> 11) & 0x7FF);
                const int32_t to = static_cast<int32_t>(word & 0x7FF);
                // Streaks come segment by segment, inside their segment; a
                // word naming an earlier segment, none of this batch or
                // columns past its segment is no streak of it.
                if (error != BLOB_FINDER_OK || index >= count || index < segment) {
                    continue;
                }
                segment = index;
                const EngineSegment& s = segments[next + index];
                if (from > to || to > s.last - s.first) {
                    continue;
                }
                Streak streak{s.row, s.first + from, s.first + to, 0};
                streak.onBoundary = boundary.touches(streak) ? 1 : 0;
                error = finder.addNewStreak(streak);
            } else if (m_cpApex->getInterruptReg(CpApex::INT_IMAGE_PROCESSING_DONE)) {
                // The engine finished; output words that came with it are read first.
                done = !m_cpApex->checkStatusBit(kOutputReady);
            } else {
                idle = --budget <= 0 || deadline.expired();
            }
        }
        if (!done) {
            // A batch whose streaks did not all arrive would give wrong blobs.
            conPrintf("findBlobsHW() hung up.\n");
            return 2;
        }
        next += count;
    }
    if (error != BLOB_FINDER_OK) {
        return error;
    }
    return finder.finalize(blobs, smallest, largest, parameters.minBlobSize, parameters.maxBlobSize,
                           parameters.computeStatistics, parameters.storeStreaks, parameters.keepEdgeBlobs,
                           parameters.fillHolesEnabled, parameters.maxHoleSize, filters, results);
}

int CamHal::getHorizontalImageHw(const uint32_t* words, int count, int level, int first, int second, bool flag)
{
    MutexHold hold(m_sync_camhal);
    if (level < 0 || level > kTopLevel || count < 0 || (count > 0 && words == nullptr)) {
        return 2;
    }
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    m_cpApex->ldImageProcessingSourceB(m_level[level]->address);
    m_cpApex->ldImageProcessingRotationDx(thresholdWord(static_cast<uint32_t>(first), static_cast<uint32_t>(second), flag));
    m_cpApex->ldImageProcessingControl(kBlobStreaks, false, true, false);
    for (int i = 0; i < count; ++i) {
        m_cpApex->image_processing_in_fifo.Write(words[i]);
    }
    HardwareDeadline deadline = HardwareDeadline::milliseconds(kStreakTimeoutMs);
    int budget = kStreakPolls;
    for (int index = 0;;) {
        if (m_cpApex->checkStatusBit(kOutputReady)) {
            const uint32_t word = m_cpApex->image_processing_result.Read();
            const uint32_t input = index < count ? words[index] : 0;
            conPrintf("%3d, 0x%08X, 0x%08X\n", index, input, word);
            ++index;
            budget = kStreakPolls;
            deadline = HardwareDeadline::milliseconds(kStreakTimeoutMs);
        } else if (m_cpApex->getInterruptReg(CpApex::INT_IMAGE_PROCESSING_DONE)) {
            return 0;
        } else if (--budget <= 0 || deadline.expired()) {
            conPrintf("CamHal::getHorizontalImageHw() - INT_IMAGE_PROCESSING_COMPLETE hung up.\n");
            m_cpApex->printStatus();
            return 2;
        }
    }
}

}  // namespace lmsx
