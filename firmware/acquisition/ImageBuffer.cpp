// The per-frame transfer offer and the synchronised copy.
#include "acquisition/ImageBuffer.h"

#include <atomic>
#include <new>

#include "acquisition/Decimator.h"
#include "acquisition/FileOps.h"
#include "acquisition/ImgMove.h"
#include "acquisition/LevelCopy.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "acquisition/VideoBufAccess.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx {

namespace {

std::atomic<ImageBufferCamera*> g_camera{nullptr};

}  // namespace

ImageBuffer* ImageBuffer::m_image_buffer_ptr = nullptr;
SEM_ID ImageBuffer::m_sync_image_buffer_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

ImageBuffer* ImageBuffer::Instance()
{
    MutexHold hold(m_sync_image_buffer_singleton);
    if (m_image_buffer_ptr == nullptr) {
        m_image_buffer_ptr = new ImageBuffer();
    }
    return m_image_buffer_ptr;
}

void ImageBuffer::registerCamera(ImageBufferCamera* camera) { g_camera.store(camera, std::memory_order_release); }

void ImageBuffer::ImageRecord::clearValues()
{
    gain = 0;
    exposure = 0;
    fov = tagRECT{};
    frame = 0;
}

ImageBuffer::ImageBuffer()
    : m_sysStat(SysStat::Instance()), m_videoBuf(videoBufInstance()), m_fileOps(FileOps::Instance()),
      m_camHal(CamHal::Instance()), m_systemError(SystemError::Instance()), m_imgMove(ImgMove::Instance()),
      m_collecting(std::make_unique<ImageRecord>()), m_held(std::make_unique<ImageRecord>())
{
    if (m_camHal != nullptr && m_camHal->getImager() != nullptr) {
        m_camHal->getImager()->getMaxFov(m_imageWidth, m_imageHeight);
    } else {
        m_imageWidth = m_sysStat->GetMaxPixelWidth();
        m_imageHeight = m_sysStat->GetMaxPixelHeight();
    }
    m_maxImageBytes = m_imageWidth * m_imageHeight;
}

ImageBuffer::~ImageBuffer() = default;

bool ImageBuffer::copyLevel0(ImageRecord& record)
{
    Decimator* pyramid = Decimator::getNativeInstance();
    uint32_t width = 0;
    uint32_t height = 0;
    if (pyramid == nullptr || record.pixels == nullptr ||
        !copyLevelBounded(*pyramid, 0, record.pixels.get(), m_maxImageBytes, width, height)) {
        return false;
    }
    m_imageWidth = width;
    m_imageHeight = height;
    return true;
}

void ImageBuffer::update_image_buffer(int32_t gain, int32_t exposure, tagRECT fov)
{
    MutexHold hold(m_sync_image_buffer_singleton);
    if (!m_sysStat->IsBackXferConnection()) {
        return;
    }
    // The PC's image and the collected record stay the same frame until the
    // collected one is taken over or reset.
    if (m_active && m_newImage) {
        return;
    }
    if (m_videoBuf->transferLock().TakeAvailable() != 0) {
        return;
    }
    const bool moved = m_imgMove->MoveApex2Xfer(m_decimation_level);
    m_videoBuf->transferLock().Give();
    if (!moved) {
        return;
    }
    m_videoBuf->SetXferBufFrameNumber(static_cast<int32_t>(m_frame_number));
    m_videoBuf->SetXferBufDecimationLevel(m_decimation_level);
    m_videoBuf->SetXferBufFov(fov);
    m_videoBuf->transferReady().Give();

    if (m_active && copyLevel0(*m_collecting)) {
        m_collecting->gain = gain;
        m_collecting->exposure = exposure;
        m_collecting->fov = fov;
        m_collecting->frame = m_frame_number;
        m_newImage = true;
    }
}

void ImageBuffer::freeRecords()
{
    m_collecting->pixels.reset();
    m_held->pixels.reset();
}

int32_t ImageBuffer::start_sync_image_buffer()
{
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    if (m_active) {
        m_newImage = false;
        m_heldImage = false;
        return m_status;
    }
    for (ImageRecord* record : {m_collecting.get(), m_held.get()}) {
        if (record->pixels == nullptr) {
            record->pixels.reset(new (std::nothrow) unsigned char[m_maxImageBytes]);
        }
    }
    if (m_collecting->pixels == nullptr || m_held->pixels == nullptr) {
        freeRecords();
        m_systemError->set_system_error(kErrorNoSyncBuffers);
        m_status = kNothing;
        return m_status;
    }
    m_newImage = false;
    m_heldImage = false;
    m_collecting->clearValues();
    m_held->clearValues();
    m_active = true;
    return m_status;
}

int32_t ImageBuffer::reset_sync_image_buffer()
{
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    if (!m_active) {
        m_status = kInactive;
        return m_status;
    }
    m_newImage = false;
    m_collecting->clearValues();
    return m_status;
}

int32_t ImageBuffer::update_sync_image_buffer()
{
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    if (!m_active) {
        m_status = kInactive;
    } else if (!m_newImage) {
        m_status = kNothing;
    } else {
        std::swap(m_collecting, m_held);
        m_newImage = false;
        m_heldImage = true;
    }
    return m_status;
}

int32_t ImageBuffer::update_sync_image_buffer_from_sram()
{
    ImageBufferCamera* camera = g_camera.load(std::memory_order_acquire);
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    if (!m_active) {
        m_status = kInactive;
        return m_status;
    }
    if (camera == nullptr || !copyLevel0(*m_held)) {
        m_status = kNothing;
        return m_status;
    }
    camera->get_gain(m_held->gain);
    camera->get_exposure_time(m_held->exposure);
    camera->getCurrentFov(m_held->fov);
    camera->get_frame_number(m_held->frame);
    m_heldImage = true;
    return m_status;
}

int32_t ImageBuffer::get_sync_image_buffer_stats(bool& active, bool& newImage, bool& held)
{
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    active = m_active;
    newImage = m_newImage;
    held = m_heldImage;
    return m_status;
}

int32_t ImageBuffer::stop_sync_image_buffer()
{
    MutexHold hold(m_sync_image_buffer_singleton);
    m_status = kDone;
    if (!m_active) {
        m_status = kInactive;
        return m_status;
    }
    if (m_heldImage) {
        m_status = update_hardware_image();
    }
    freeRecords();
    m_newImage = false;
    m_heldImage = false;
    m_collecting->clearValues();
    m_held->clearValues();
    m_active = false;
    return m_status;
}

int32_t ImageBuffer::update_hardware_image()
{
    const ImageRecord& held = *m_held;
    // The camera task takes over the array with the command.
    auto* values = new int32_t[6]{held.gain, held.exposure, held.fov.left, held.fov.top, held.fov.right,
                                  held.fov.bottom};
    CMF_Variant settings;
    settings.tag = VT_ARRAY_I4;
    settings.count = 6;
    settings.value.i32s = values;
    auto* command = new CMF_Command_VAR(kMessageRestoreSettings, settings);
    if (TaskList::Instance()->PostCommand(TASK_CAMTASK, command) != 0) {
        command->getParam1().deleteArray();
        delete command;
    }
    if (!m_heldImage) {
        return kNothing;
    }
    const int64_t width = int64_t{held.fov.right} - held.fov.left + 1;
    const int64_t height = int64_t{held.fov.bottom} - held.fov.top + 1;
    ImageBufferCamera* camera = g_camera.load(std::memory_order_acquire);
    // The held pixels hold at most the largest image.
    if (camera == nullptr || width <= 0 || height <= 0 || width * height > int64_t{m_maxImageBytes}) {
        return kNothing;
    }
    const bool failed = camera->putImage(reinterpret_cast<const char*>(held.pixels.get()),
                                         static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    return failed ? kNothing : kDone;
}

}  // namespace lmsx
