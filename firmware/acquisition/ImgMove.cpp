// Moves of the current image into the video buffers, and the focus runs.
#include "acquisition/ImgMove.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "acquisition/Decimator.h"
#include "acquisition/FileOps.h"
#include "acquisition/LevelCopy.h"
#include "acquisition/RasterBLOCK.h"
#include "acquisition/SegSpanREGION.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "acquisition/VideoBufAccess.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A raster that borrows width x height pixels, for the buffers' owned copies.
RasterBLOCK borrowedRaster(const unsigned char* pixels, uint32_t width, uint32_t height)
{
    // The constructor takes a writable pointer, hence the cast. The raster must not outlive the
    // lock that keeps its pixels in place, so both callers build it, copy from it and drop it
    // before they release that lock.
    return RasterBLOCK(const_cast<unsigned char*>(pixels), false, RasterBLOCK::kDepth, static_cast<int32_t>(width),
                       static_cast<int32_t>(height));
}

// The start, direction-free segment geometry of one segment of a region.
void segmentRun(const SegSpanREGION& region, int32_t index, double& x, double& y, uint32_t& length)
{
    double rightX = 0.0;
    double rightY = 0.0;
    // Only the left end is kept; the right end is fetched because the call fills both. The cast
    // drops the fraction, so an extent of 12.7 gives 12 pixels, and testing for a positive extent
    // first matters because converting a negative double to an unsigned type is undefined.
    const double extent = region.getSegments(index, 1, 1.0, 0.0, 0.0, 0.0, &x, &rightX, &y, &rightY);
    length = extent > 0.0 ? static_cast<uint32_t>(extent) : 0;
}

}  // namespace

ImgMove* ImgMove::mInstance_ = nullptr;
// In VxWorks the inversion-safe option is valid only together with the priority queue, so the two
// flags must stay together.
SEM_ID ImgMove::m_sync_image_move_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

ImgMove* ImgMove::Instance()
{
    // The lock comes before the null test, so two tasks arriving together cannot both create the
    // object.
    MutexHold hold(m_sync_image_move_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new ImgMove();
    }
    return mInstance_;
}

ImgMove::ImgMove()
    : m_sysStat(SysStat::Instance()), m_videoBuf(videoBufInstance()), m_fileOps(FileOps::Instance()),
      m_camHal(CamHal::Instance())
{
}

bool ImgMove::MoveApex2Xfer(uint16_t level)
{
    // Lock order in this class: its own mutex first, then the decimator's or the file operations'
    // lock. Code that takes them the other way round could deadlock with these moves.
    MutexHold hold(m_sync_image_move_singleton);
    unsigned char* destination = m_videoBuf->getXferImagePointer();
    const uint32_t maxWidth = m_sysStat->GetMaxPixelWidth();
    const uint32_t maxHeight = m_sysStat->GetMaxPixelHeight();
    uint32_t width = 0;
    uint32_t height = 0;
    // Levels above 0 come from the pyramid in simulation too; only level 0 reads the simulation
    // image directly.
    if (m_sysStat->GetVideoSource() == kVideoSourceCamera || level > 0) {
        Decimator* pyramid = Decimator::getNativeInstance();
        if (pyramid == nullptr ||
            !copyLevelBounded(*pyramid, level, destination, size_t{maxWidth} * maxHeight, width, height)) {
            // Returning before the two size setters keeps the previous transfer size together with
            // the previous pixels.
            return false;
        }
    } else {
        // The simulation image at its own size, cropped to the buffer's: it
        // may be smaller than the largest field of view.
        MutexHold image(FileOps::m_sync_fileops_singleton);
        int32_t imageWidth = 0;
        int32_t imageHeight = 0;
        const unsigned char* pixels = simulationImage(imageWidth, imageHeight);
        if (pixels == nullptr) {
            return false;
        }
        // The casts cannot wrap, because simulationImage gives null unless both sizes are
        // positive.
        width = std::min(static_cast<uint32_t>(imageWidth), maxWidth);
        height = std::min(static_cast<uint32_t>(imageHeight), maxHeight);
        for (uint32_t row = 0; row < height; ++row) {
            // Rows are read at the image's own width but packed at the cropped one. With an
            // 800-pixel image and a 640-pixel limit, row 1 is read from offset 800 and written at
            // offset 640, matching the width stored below.
            std::memcpy(destination + size_t{row} * width, pixels + size_t{row} * static_cast<uint32_t>(imageWidth),
                        width);
        }
    }
    m_videoBuf->SetXferBufWidth(static_cast<int32_t>(width));
    m_videoBuf->SetXferBufHeight(static_cast<int32_t>(height));
    return true;
}

bool ImgMove::MoveApex2Proc()
{
    MutexHold hold(m_sync_image_move_singleton);
    if (m_sysStat->GetVideoSource() == kVideoSourceCamera) {
        Decimator* pyramid = Decimator::getNativeInstance();
        if (pyramid == nullptr) {
            return false;
        }
        // The pixel pointer leads into the pyramid itself, so the lock spans both the request for
        // the level and the copy. A missing level still falls through to the unlock.
        Decimator::lockDecimator();
        uint32_t width = 0;
        uint32_t height = 0;
        const unsigned char* pixels = pyramid->getDecimatedImage(0, width, height);
        if (pixels != nullptr) {
            RasterBLOCK level0 = borrowedRaster(pixels, width, height);
            m_videoBuf->copyToProcBuf(&level0);
        }
        Decimator::unlockDecimator();
        return pixels != nullptr;
    }
    // The member pointer picks the target buffer, so this move and MoveApex2Ref share one locked
    // copy routine.
    return copySimulation(&VideoBuf::copyToProcBuf);
}

const unsigned char* ImgMove::simulationImage(int32_t& width, int32_t& height)
{
    const unsigned char* pixels = m_fileOps->getCurrentImageInfo();
    m_fileOps->getCurrentImageSize(width, height);
    // Width and height are written even when null is returned, so callers must test the pointer,
    // not the sizes.
    return width > 0 && height > 0 ? pixels : nullptr;
}

bool ImgMove::copySimulation(void (VideoBuf::*copy)(const RasterBLOCK*))
{
    // Held from fetching the pointer to the end of the copy, as simulationImage requires of its
    // caller.
    MutexHold image(FileOps::m_sync_fileops_singleton);
    int32_t width = 0;
    int32_t height = 0;
    const unsigned char* pixels = simulationImage(width, height);
    if (pixels == nullptr) {
        return false;
    }
    RasterBLOCK simulation = borrowedRaster(pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    (m_videoBuf->*copy)(&simulation);
    return true;
}

bool ImgMove::MoveApex2Ref()
{
    MutexHold hold(m_sync_image_move_singleton);
    if (m_sysStat->GetVideoSource() == kVideoSourceCamera) {
        Decimator* pyramid = Decimator::getNativeInstance();
        if (pyramid == nullptr || m_camHal == nullptr || m_camHal->getImager() == nullptr) {
            return false;
        }
        uint32_t fovWidth = 0;
        uint32_t fovHeight = 0;
        m_camHal->getImager()->getCurrentFov(fovWidth, fovHeight);
        // The buffer is sized before its pointer is fetched below, and the same field of view
        // serves as the copy's capacity. A level 0 larger than that is refused, by which time the
        // reference size has already been set.
        m_videoBuf->SetRefBufSize(static_cast<int32_t>(fovWidth), static_cast<int32_t>(fovHeight));
        uint32_t width = 0;
        uint32_t height = 0;
        return copyLevelBounded(*pyramid, 0, m_videoBuf->getRefImagePointer(), size_t{fovWidth} * fovHeight, width,
                                height);
    }
    return copySimulation(&VideoBuf::copyToRefBuf);
}

bool ImgMove::SetUpFocusSegments(SegSpanREGION* rows, SegSpanREGION* line)
{
    MutexHold hold(m_sync_image_move_singleton);
    if (rows == nullptr || line == nullptr) {
        return false;
    }
    const int32_t n = rows->getNumSegs();
    // The start-y list holds kMaxRuns runs; the last run is the row line.
    if (n < 1 || static_cast<uint32_t>(n) > kMaxRuns || line->getNumSegs() < 1) {
        conPrintf("ImgMove::SetUpFocusSegments() - %d segments refused\n", static_cast<int>(n));
        return false;
    }
    // With n = 5, segments 0 to 3 of the first region fill runs 0 to 3, and run 4 is left for the
    // row line; the region's own fifth segment is not used.
    for (int32_t i = 0; i < n - 1; ++i) {
        segmentRun(*rows, i, m_startX[static_cast<size_t>(i)], m_startY[static_cast<size_t>(i)],
                   m_length[static_cast<size_t>(i)]);
    }
    const auto last = static_cast<size_t>(n - 1);
    segmentRun(*line, 0, m_startX[last], m_startY[last], m_length[last]);
    // The counts change only after every check has passed, so a refused call leaves the earlier
    // runs usable.
    m_numRuns = static_cast<uint32_t>(n);
    m_numColumnSamples = m_numRuns - 1;
    m_rowLength = m_length[last];
    // Whole words covering both what the engine writes (every run) and what
    // is read back (two bytes per column sample and the row line).
    uint64_t extracted = 0;
    // Summed in 64 bits so that long runs cannot wrap the total.
    for (uint32_t i = 0; i < m_numRuns; ++i) {
        extracted += m_length[i];
    }
    const uint64_t readBack = 2 * uint64_t{m_numColumnSamples} + m_rowLength;
    // Rounds up to 4-byte words. Four column runs of 3 pixels and a row line of 100 give 112 bytes
    // extracted against 2 x 4 + 100 = 108 read back, so 28 words. With column runs of 1 pixel it
    // is 104 against 108, and the read-back size decides: 27 words.
    m_resultWords = static_cast<uint32_t>((std::max(extracted, readBack) + 3) / 4);
    return true;
}

bool ImgMove::MoveFocus2Proc()
{
    MutexHold hold(m_sync_image_move_singleton);
    // The word count can be 0 with a run set up: a single segment whose row line is empty. No
    // buffer is requested then.
    if (!m_sysStat->getRunFocus() || m_numRuns == 0 || m_resultWords == 0 || m_camHal == nullptr) {
        return false;
    }
    // The VxWorks DMA allocator returns memory that is kept coherent with the cache, so the
    // processor does not read stale bytes after the engine has written. It must be released with
    // cacheDmaFree.
    auto* result = static_cast<uint32_t*>(cacheDmaMalloc(size_t{m_resultWords} * 4));
    if (result == nullptr) {
        conPrintf("ImgMove::MoveFocus2Proc() - out of memory\n");
        return false;
    }
    // The read-back size can exceed what the engine writes; clearing first makes such bytes zero
    // instead of leftover memory.
    std::memset(result, 0, size_t{m_resultWords} * 4);
    uint32_t words = 0;
    const bool extracted = m_camHal->getRotatedImage(m_startX.data(), m_startY.data(), m_length.data(), 1.0, 0.0,
                                                     static_cast<int>(m_numRuns), result, m_resultWords, words, 0,
                                                     false) == 0;
    if (extracted) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(result);
        // Two bytes per column sample come first and the row line follows: with 4 samples the row
        // line starts at byte 8.
        m_videoBuf->SetFocusColumnBuf(bytes, m_numColumnSamples);
        m_videoBuf->SetFocusRowBuf(bytes + 2 * size_t{m_numColumnSamples}, m_rowLength);
    }
    // Reached whether or not the engine accepted the runs, so the buffer is released on both
    // paths.
    cacheDmaFree(result);
    return extracted;
}

}  // namespace lmsx
