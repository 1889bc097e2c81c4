#pragma once
// ImageBuffer: offers each acquired frame to the PC's background transfer
// and keeps the synchronised copy the PC works on: a collecting record (the
// frame last offered) and a held record (the frame the PC shows), each with
// level-0 pixels, gain, exposure, field of view and frame number. Stopping
// the copy puts a held image back into the camera as the current frame.
//
// m_sync_image_buffer_singleton guards creation and every operation. The
// camera task calls update_image_buffer after each frame; the PC link runs
// the synchronised-copy operations. Status results: kDone, kNothing
// (nothing to do, or failed), kInactive (the copy is not running).
#include <cstdint>
#include <memory>

#include "messaging/TagRect.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class FileOps;
class ImgMove;
class SysStat;
class SystemError;
class VideoBuf;

// What the image buffer reads of the camera task and how it puts an image
// back. The camera task registers itself (ImageBuffer::registerCamera) when
// it is built and unregisters (nullptr) before it goes; without one, filling
// from the current frame and putting an image back answer kNothing.
class ImageBufferCamera {
public:
    virtual ~ImageBufferCamera() = default;
    // The settings and frame number of the current image.
    virtual void get_gain(int32_t& gain) = 0;
    virtual void get_exposure_time(int32_t& exposure) = 0;
    virtual void getCurrentFov(tagRECT& fov) = 0;
    virtual void get_frame_number(uint32_t& frame) = 0;
    // Writes width x height grey (or Bayer) pixels in as the current frame;
    // true on a hardware error.
    virtual bool putImage(const char* pixels, unsigned int width, unsigned int height) = 0;
};

class ImageBuffer {
public:
    enum Status : int32_t {
        kDone = 0,
        kNothing = 1,
        kInactive = 2,
    };
    // To the camera task: gain, exposure and field of view of a held image.
    static constexpr uint32_t kMessageRestoreSettings = 1117;
    static constexpr int32_t kErrorNoSyncBuffers = 16;

    static ImageBuffer* m_image_buffer_ptr;
    static SEM_ID m_sync_image_buffer_singleton;

    // Created on first use under the class mutex.
    static ImageBuffer* Instance();
    // Any task; see ImageBufferCamera.
    static void registerCamera(ImageBufferCamera* camera);

    ImageBuffer();
    virtual ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Written by the camera task before each update_image_buffer.
    uint32_t m_frame_number = 1;
    uint16_t m_decimation_level = 0;

    // Camera task, after each frame; never waits for the transfer. With the
    // background-transfer connection open and the transfer lock free, moves
    // the frame at m_decimation_level into the transfer buffer and gives
    // transfer-ready; while the copy runs, also collects level 0 unless a
    // collected frame is still waiting to be taken over (then the frame is
    // neither transferred nor collected).
    void update_image_buffer(int32_t gain, int32_t exposure, tagRECT fov);
    // Allocates both records (largest image each); kNothing and system error
    // 16 when memory is short. While running: only forgets both flags.
    int32_t start_sync_image_buffer();
    // Forgets a collected frame not yet taken over.
    int32_t reset_sync_image_buffer();
    // The collected frame becomes the held image; kNothing without one.
    int32_t update_sync_image_buffer();
    // The current frame and the camera task's settings become the held image.
    int32_t update_sync_image_buffer_from_sram();
    // Always kDone.
    int32_t get_sync_image_buffer_stats(bool& active, bool& newImage, bool& held);
    // Puts a held image back (its result is the status: kNothing when the
    // camera refused it), then frees both records.
    int32_t stop_sync_image_buffer();

private:
    struct ImageRecord {
        int32_t gain = 0;
        int32_t exposure = 0;
        tagRECT fov{};
        uint32_t frame = 0;
        std::unique_ptr<unsigned char[]> pixels;

        void clearValues();
    };

    // Copies level 0 of the native pyramid into a record; false (record
    // pixels unchanged) when no level 0 can be had or it does not fit.
    bool copyLevel0(ImageRecord& record);
    void freeRecords();
    int32_t update_hardware_image();

    SysStat* m_sysStat;
    VideoBuf* m_videoBuf;
    FileOps* m_fileOps;
    CamHal* m_camHal;
    SystemError* m_systemError;
    ImgMove* m_imgMove;
    std::unique_ptr<ImageRecord> m_collecting;
    std::unique_ptr<ImageRecord> m_held;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    uint32_t m_maxImageBytes = 0;
    int32_t m_status = kDone;
    bool m_newImage = false;
    bool m_heldImage = false;
    bool m_active = false;
};

}  // namespace lmsx
