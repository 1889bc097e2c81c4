#pragma once
// ImgMove: copies the current image into the video buffers (transfer,
// processing, reference) and samples the focus lines into the focus row and
// column buffers. The source is the native pyramid while the system status
// names the camera (video source kVideoSourceCamera), else the simulation
// image of the file operations.
//
// Focus runs: SetUpFocusSegments turns two segment-span regions into pixel
// runs for the rotated-extraction engine: one short run per segment of the
// first region but its last (each run's first pixel is a column sample) and
// then the first segment of the second region (the row line).
//
// m_sync_image_move_singleton guards creation and every operation.
#include <array>
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class FileOps;
class SegSpanREGION;
class SysStat;
class RasterBLOCK;
class VideoBuf;

class ImgMove {
public:
    static constexpr int32_t kVideoSourceCamera = 1004;
    static constexpr uint32_t kMaxRuns = 480;
    static constexpr uint32_t kStartXSlots = 640;

    static ImgMove* mInstance_;
    static SEM_ID m_sync_image_move_singleton;

    // Created on first use under the class mutex.
    static ImgMove* Instance();

    ImgMove();
    ImgMove(const ImgMove&) = delete;
    ImgMove& operator=(const ImgMove&) = delete;

    // Fills the transfer buffer with pyramid level `level` (camera, or any
    // level above 0) or the simulation image (level 0), and stores its width
    // and height as the transfer size. A simulation image is copied at its
    // own size, cropped to the transfer buffer's. False (buffer and size
    // unchanged) when the pyramid has no such level or there is no image.
    bool MoveApex2Xfer(uint16_t level);
    // The full-resolution image into the processing buffer, as an owned copy.
    bool MoveApex2Proc();
    // The full-resolution image into the reference buffer, sized to it.
    bool MoveApex2Ref();
    // Computes the focus runs. False, and the runs left as they were, when
    // the first region has no segments or more than kMaxRuns, or the second
    // region has none.
    bool SetUpFocusSegments(SegSpanREGION* rows, SegSpanREGION* line);
    // While focus runs (SysStat::getRunFocus): extracts the runs at level 0
    // and stores the column samples and the row line in the video buffers.
    // False when focus is not running, no runs are set up or the engine
    // refused the runs.
    bool MoveFocus2Proc();

    uint32_t getNumRuns() const { return m_numRuns; }
    uint32_t getNumColumnSamples() const { return m_numColumnSamples; }
    uint32_t getRowLength() const { return m_rowLength; }
    uint32_t getResultWords() const { return m_resultWords; }

private:
    // The simulation image and its size, or null when there is none; the
    // caller holds the file operations' lock.
    const unsigned char* simulationImage(int32_t& width, int32_t& height);
    // Copies the simulation image into a video buffer with `copy`; false
    // when there is none.
    bool copySimulation(void (VideoBuf::*copy)(const RasterBLOCK*));

    SysStat* m_sysStat;
    VideoBuf* m_videoBuf;
    FileOps* m_fileOps;
    CamHal* m_camHal;
    std::array<double, kStartXSlots> m_startX{};
    std::array<double, kMaxRuns> m_startY{};
    std::array<uint32_t, kStartXSlots> m_length{};
    uint32_t m_numRuns = 0;
    uint32_t m_resultWords = 0;
    uint32_t m_numColumnSamples = 0;
    uint32_t m_rowLength = 0;
};

}  // namespace lmsx
