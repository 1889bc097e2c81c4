#pragma once
// VideoBuf: the image buffers shared by acquisition and its consumers:
// - the transfer buffer, which the background image-transfer task sends to
//   the PC, with its frame number, size, field of view and level, handed
//   over by two semaphores: the transfer lock (available while nobody uses
//   the buffer) and transfer-ready (given when a new image is in it; empty
//   at construction);
// - the processing buffer (idle-time calculations) and the reference buffer
//   (a reference image, saved to and loaded from BMP files);
// - the focus row and column buffers.
//
// Hand-over: the producer takes the transfer lock without waiting (a busy
// lock skips the frame), writes the pixels, gives the lock, stores the
// attributes and gives transfer-ready; the transfer task waits on
// transfer-ready and holds the lock while it reads.
//
// There is no Instance(): users take m_sync_videobuf_singleton, create the
// object when mInstance_ is null and give the mutex. Every operation holds
// that mutex. Returned pointers are used after it is given: the transfer
// buffer stays for the run; a raster's pixels until it is resized, set up
// again or given a new image; a focus buffer until its next set.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "messaging/Semaphore.h"
#include "messaging/TagRect.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class RasterBLOCK;
class SysStat;

class VideoBuf {
public:
    static constexpr size_t kNameSize = 128;

    static VideoBuf* mInstance_;
    static SEM_ID m_sync_videobuf_singleton;

    VideoBuf();
    ~VideoBuf();
    VideoBuf(const VideoBuf&) = delete;
    VideoBuf& operator=(const VideoBuf&) = delete;

    Semaphore& transferLock() { return m_transferLock; }
    Semaphore& transferReady() { return m_transferReady; }

    void SetProcBufFrameNumber(int32_t frame);
    int32_t GetProcBufFrameNumber();
    // Takes an owned copy of the source's pixels: the processing buffer never
    // shares pixels that their owner may free.
    void copyToProcBuf(const RasterBLOCK* source);
    // Width and height of the processing buffer, its frame number and the
    // reserved word (0); returns row 0's pixels.
    unsigned char* getProcImageInfo(int32_t& width, int32_t& height, int32_t& frame, int32_t& reserved);
    unsigned char* getProcImagePointer();

    void SetXferBufFrameNumber(int32_t frame);
    int32_t GetXferBufFrameNumber();
    // Maximum width x maximum height bytes, for the whole run.
    unsigned char* getXferImagePointer();
    void SetXferBufFov(tagRECT fov);
    tagRECT GetXferBufFov();
    void SetXferBufWidth(int32_t width);
    int32_t GetXferBufWidth();
    void SetXferBufHeight(int32_t height);
    int32_t GetXferBufHeight();
    void SetXferBufDecimationLevel(int32_t level);
    int32_t GetXferBufDecimationLevel();

    unsigned char* getRefImagePointer();
    void SetRefBufSize(int32_t width, int32_t height);
    void GetRefBufSize(int32_t& width, int32_t& height);
    // An owned copy, as copyToProcBuf.
    void copyToRefBuf(const RasterBLOCK* source);
    // The reference image as a BMP file on a sensor volume: its height, or 0
    // when the name is refused or the write failed.
    int32_t saveRefBuf(const char* name);
    // A BMP file on a sensor volume into the reference buffer; false (buffer
    // unchanged) when the name is refused or the file is no BMP.
    bool loadRefImage(const char* name);

    // Stores a copy of count bytes of data.
    void SetFocusRowBuf(const unsigned char* data, uint32_t count);
    // Stores count bytes taken from every second byte of data (0, 2, 4, ...).
    void SetFocusColumnBuf(const unsigned char* data, uint32_t count);
    // Null until first set.
    unsigned char* GetFocusRowBuf();
    unsigned char* GetFocusColBuf();
    // The bytes in them (0 until first set).
    uint32_t GetFocusRowCount();
    uint32_t GetFocusColCount();

private:
    Semaphore m_transferLock;
    Semaphore m_transferReady;
    SysStat* m_sysStat;
    CamHal* m_camHal;
    std::unique_ptr<RasterBLOCK> m_procBuf;
    int32_t m_procFrameNumber = 0;
    int32_t m_maxWidth = 0;
    int32_t m_maxHeight = 0;
    int32_t m_reserved = 0;
    std::unique_ptr<unsigned char[]> m_xferBuf;
    int32_t m_xferFrameNumber = 0;
    int32_t m_xferWidth = 0;
    int32_t m_xferHeight = 0;
    tagRECT m_xferFov;
    int32_t m_xferLevel = 0;
    std::unique_ptr<unsigned char[]> m_focusRow;
    std::unique_ptr<unsigned char[]> m_focusColumn;
    uint32_t m_focusRowCount = 0;
    uint32_t m_focusColumnCount = 0;
    std::unique_ptr<RasterBLOCK> m_refBuf;
};

}  // namespace lmsx
