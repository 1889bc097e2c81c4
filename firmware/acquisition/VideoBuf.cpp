// The shared image buffers.
#include "acquisition/VideoBuf.h"

#include <algorithm>
#include <cstdio>

#include "acquisition/RasterBLOCK.h"
#include "vxworks/ioLib.h"
#include "acquisition/SysStat.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/Image.h"

namespace lmsx {

namespace {

// A 1 x 1 owned block over a zero pixel, grown to the size and filled with 0.
std::unique_ptr<RasterBLOCK> makeRaster(int32_t width, int32_t height)
{
    auto raster = std::make_unique<RasterBLOCK>();
    unsigned char pixel = 0;
    raster->setup(&pixel, true, RasterBLOCK::kDepth, 1, 1);
    raster->resize(width, height, false, 0);
    return raster;
}

}  // namespace

VideoBuf* VideoBuf::mInstance_ = nullptr;
SEM_ID VideoBuf::m_sync_videobuf_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

VideoBuf::VideoBuf() : m_sysStat(SysStat::Instance()), m_camHal(CamHal::Instance())
{
    // The transfer task sleeps until the first frame is offered.
    m_transferReady.TakeAvailable();
    m_maxWidth = static_cast<int32_t>(m_sysStat->GetMaxPixelWidth());
    m_maxHeight = static_cast<int32_t>(m_sysStat->GetMaxPixelHeight());
    m_procBuf = makeRaster(m_maxWidth, m_maxHeight);
    m_xferBuf.reset(new unsigned char[static_cast<size_t>(m_maxWidth) * static_cast<size_t>(m_maxHeight) + 1]());
    m_refBuf = makeRaster(m_maxWidth, m_maxHeight);
}

VideoBuf::~VideoBuf() = default;

void VideoBuf::SetProcBufFrameNumber(int32_t frame)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_procFrameNumber = frame;
}

int32_t VideoBuf::GetProcBufFrameNumber()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_procFrameNumber;
}

void VideoBuf::copyToProcBuf(const RasterBLOCK* source)
{
    MutexHold hold(m_sync_videobuf_singleton);
    if (source != nullptr && source != m_procBuf.get()) {
        m_procBuf->copyFrom(*source, true);
    }
}

unsigned char* VideoBuf::getProcImageInfo(int32_t& width, int32_t& height, int32_t& frame, int32_t& reserved)
{
    MutexHold hold(m_sync_videobuf_singleton);
    // The buffer's own size: it equals the maximum until another image is copied in.
    width = m_procBuf->getNumCols();
    height = m_procBuf->getNumRows();
    frame = m_procFrameNumber;
    reserved = m_reserved;
    return m_procBuf->getRowPtr(0);
}

unsigned char* VideoBuf::getProcImagePointer()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_procBuf->getRowPtr(0);
}

void VideoBuf::SetXferBufFrameNumber(int32_t frame)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_xferFrameNumber = frame;
}

int32_t VideoBuf::GetXferBufFrameNumber()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferFrameNumber;
}

unsigned char* VideoBuf::getXferImagePointer()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferBuf.get();
}

void VideoBuf::SetXferBufFov(tagRECT fov)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_xferFov = fov;
}

tagRECT VideoBuf::GetXferBufFov()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferFov;
}

void VideoBuf::SetXferBufWidth(int32_t width)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_xferWidth = width;
}

int32_t VideoBuf::GetXferBufWidth()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferWidth;
}

void VideoBuf::SetXferBufHeight(int32_t height)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_xferHeight = height;
}

int32_t VideoBuf::GetXferBufHeight()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferHeight;
}

void VideoBuf::SetXferBufDecimationLevel(int32_t level)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_xferLevel = level;
}

int32_t VideoBuf::GetXferBufDecimationLevel()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_xferLevel;
}

unsigned char* VideoBuf::getRefImagePointer()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_refBuf->getRowPtr(0);
}

void VideoBuf::SetRefBufSize(int32_t width, int32_t height)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_refBuf->resize(width, height, false, 0);
}

void VideoBuf::GetRefBufSize(int32_t& width, int32_t& height)
{
    MutexHold hold(m_sync_videobuf_singleton);
    width = m_refBuf->getNumCols();
    height = m_refBuf->getNumRows();
}

void VideoBuf::copyToRefBuf(const RasterBLOCK* source)
{
    MutexHold hold(m_sync_videobuf_singleton);
    if (source != nullptr && source != m_refBuf.get()) {
        m_refBuf->copyFrom(*source, true);
    }
}

int32_t VideoBuf::saveRefBuf(const char* name)
{
    MutexHold hold(m_sync_videobuf_singleton);
    if (!volumeAccepts(name) || !m_refBuf->isValid()) {
        return 0;
    }
    const Image<unsigned char> image(m_refBuf->getNumCols(), m_refBuf->getNumRows(),
                                     static_cast<const unsigned char*>(m_refBuf->getRowPtr(0)));
    return writeImageToFile(image, name, IMAGE_FILE_BMP) == 0 ? image.height : 0;
}

bool VideoBuf::loadRefImage(const char* name)
{
    MutexHold hold(m_sync_videobuf_singleton);
    char path[kNameSize];
    std::snprintf(path, sizeof path, "%s", name != nullptr ? name : "");
    if (!volumeAccepts(path)) {
        return false;
    }
    Image<unsigned char> image;
    if (readImageFromFile(image, path, IMAGE_FILE_BMP) != 0) {
        return false;
    }
    // Built aside, so that an image the raster cannot hold leaves the buffer as it was.
    auto loaded = std::make_unique<RasterBLOCK>(image.pixels, true, RasterBLOCK::kDepth, image.width, image.height);
    if (!loaded->isValid()) {
        return false;
    }
    m_refBuf = std::move(loaded);
    return true;
}

void VideoBuf::SetFocusRowBuf(const unsigned char* data, uint32_t count)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_focusRow.reset(new unsigned char[count]);
    m_focusRowCount = count;
    std::copy(data, data + count, m_focusRow.get());
}

void VideoBuf::SetFocusColumnBuf(const unsigned char* data, uint32_t count)
{
    MutexHold hold(m_sync_videobuf_singleton);
    m_focusColumn.reset(new unsigned char[count]);
    m_focusColumnCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        m_focusColumn[i] = data[2 * static_cast<size_t>(i)];
    }
}

unsigned char* VideoBuf::GetFocusRowBuf()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_focusRow.get();
}

unsigned char* VideoBuf::GetFocusColBuf()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_focusColumn.get();
}

uint32_t VideoBuf::GetFocusRowCount()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_focusRowCount;
}

uint32_t VideoBuf::GetFocusColCount()
{
    MutexHold hold(m_sync_videobuf_singleton);
    return m_focusColumnCount;
}

}  // namespace lmsx
