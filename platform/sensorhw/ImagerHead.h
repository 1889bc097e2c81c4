#pragma once
// The simulated imager head: which imager the device carries (a setting of
// the data root), and what it does on a capture command. It takes the next
// frame from its frame source (a built-in test pattern when there is none),
// fits it to the driver's field of view, scales it by exposure and gain,
// mosaics it on colour heads and writes it packed into the capture buffer;
// the device then raises "captured" and "imager idle" after exposure plus
// read-out time.
//
// Photometry: at kReferenceExposureUs and gain 0 a frame's pixels pass
// unchanged; the value scales with exposure and with (100 + gain) / 100 and
// saturates at 255. The FillFactory heads add a black level that rises with
// the DAC raw value above its reset value, and the grey one an odd-column
// offset of (DAC fine - kFillFactoryFineOptimum), so that the DAC calibration
// of the bring-up finds its values. Colour heads go through the FPGA's
// white-balance tables while the pixel path has white balance on.
//
// The frame source and the driver's view are plugged in by the firmware's
// link to this model; both are called on the device's event thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sensorhw/SensorDevice.h"

namespace sensorhw {

// One imager head: the imager types of its drivers.
struct ImagerHeadInfo {
    int32_t type;      // the imager type of the product descriptors
    const char* name;  // the data root's word for it
    int32_t width;
    int32_t height;
    bool colour;
    bool fillFactory;
    uint32_t fpgaId;  // status_1 bits 16-18
    // Kestrel heads, on the head link (CameraHead.h): the identification
    // under the boot design, the version under the operating design, and
    // whether a CCD head is the low-speed kind.
    bool kestrel = false;
    uint16_t bootId = 0;
    uint16_t version = 0;
    bool lowSpeed = false;
};

// A frame from outside: grey (one byte a pixel) or RGB (three, red first), rows top down.
struct ImagerFrame {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;
};

// What the driver holds: the field of view (inclusive) and the settings.
struct ImagerView {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 639;
    int32_t bottom = 479;
    uint32_t exposureUs = 1000;
    uint32_t gainPercent = 0;
    uint32_t dacRaw = 53;
    uint32_t dacFine = 70;
    int32_t startColor = 0;  // filter colour of the field of view's first pixel: 0/3 green, 1 blue, 2 red

    friend bool operator==(const ImagerView&, const ImagerView&) = default;
};

class ImagerHead {
public:
    static constexpr uint32_t kReferenceExposureUs = 1000;
    static constexpr uint32_t kPixelClockMHz = 24;
    static constexpr uint32_t kFakeCaptureUs = 100;
    static constexpr uint32_t kFillFactoryRawReset = 53;
    static constexpr int32_t kFillFactoryRawStep = 3;
    static constexpr uint32_t kFillFactoryFineOptimum = 70;
    // The file under the data root that names the head.
    static constexpr const char* kSettingFile = "imager-head";

    using FrameSource = std::function<std::optional<ImagerFrame>()>;
    // A source that keeps its frames and lends them: the head reads the
    // frame in place and never changes it. nullptr: no frame this time.
    using SharedFrameSource = std::function<std::shared_ptr<const ImagerFrame>()>;
    using ViewSource = std::function<ImagerView()>;

    static ImagerHead& instance();

    // The heads, and one by type or by name (nullptr when none).
    static const std::vector<ImagerHeadInfo>& heads();
    static const ImagerHeadInfo* headByType(int32_t type);
    static const ImagerHeadInfo* headByName(const std::string& name);

    // Reads "<dataRoot>/imager-head" (a head's name or imager type); the
    // 640x480 CCD when the file is missing. false, keeping the CCD, for a
    // word no head answers to.
    bool loadSetting(const std::string& dataRoot);
    // The first head of that type (the high-speed one of the Kestrel CCDs).
    void setHead(int32_t type);
    void setHead(const ImagerHeadInfo* head);
    const ImagerHeadInfo& head() const;

    // A setter waits for a capture that is running the sources, so that the
    // old source's objects may be deleted once it returns.
    void setFrameSource(FrameSource source);
    void setSharedFrameSource(SharedFrameSource source);
    void setViewSource(ViewSource source);
    // Plugs the head into the device: capture handler, imager id and the
    // board's LED bits, and on a Kestrel head the head link. Again after
    // SensorDevice::reset(). Captures deliver their images from then on.
    void install();
    // Unplugs the driver: captures deliver no image any more (the device
    // still ends them), and the sources are dropped. Waits for a capture
    // that runs the sources or delivers, so that once it returns nothing is
    // written into the buffers the captures went to, and the driver and
    // those buffers may go.
    void detach();

    // The head's work on one capture command (the device's capture handler).
    std::optional<uint32_t> capture(const CaptureRequest& request);

    // The built-in frame of a head: a grey ramp with a checkerboard, or
    // colour ramps on colour heads.
    static ImagerFrame testPattern(const ImagerHeadInfo& head);
    // The image the head delivers for a frame and a view: view width x
    // height bytes, packed; the frame sits at the pixel array's origin,
    // cropped or padded with 0.
    static std::vector<uint8_t> render(const ImagerHeadInfo& head, const ImagerFrame& frame, const ImagerView& view);
    // The pixel path's white balance on a mosaic of the given width: the
    // site at (x, y) of the field of view goes through table (x & 1) + 2 (y & 1)
    // of four 256-word tables (the low byte of each word).
    static void applyWhiteBalance(std::vector<uint8_t>& image, int32_t width, const uint32_t* tables);
    // Microseconds from the command to "captured".
    static uint32_t captureMicroseconds(const ImagerView& view);

private:
    ImagerHead() = default;

    // render() into an image whose storage is reused from call to call.
    static void renderInto(const ImagerHeadInfo& head, const ImagerFrame& frame, const ImagerView& view,
                           std::vector<uint8_t>& image);

    // A frame rendered for a head and a view, kept for the captures that
    // follow: a sensor acquires the same few frames over and over, with its
    // settings unchanged. The entry holds its frame, which never changes, so
    // the frame's address names it.
    struct Rendered {
        std::shared_ptr<const ImagerFrame> frame;
        const ImagerHeadInfo* head = nullptr;
        ImagerView view;
        std::vector<uint8_t> image;
        std::vector<uint8_t> level1;  // its 2 x 2 mean, once a capture asked for it
        uint64_t lastUse = 0;
    };
    static constexpr size_t kRenderedKept = 4;
    // The rendering of frame for head and view, from those kept when there.
    Rendered& renderedFor(const ImagerHeadInfo& head, const std::shared_ptr<const ImagerFrame>& frame,
                          const ImagerView& view);
    // Writes image (width x height) where the capture's buffers are, level 1
    // (level1, computed here when empty) too when the capture decimates.
    static void deliver(const CaptureRequest& request, const std::vector<uint8_t>& image, uint32_t width,
                        uint32_t height, std::vector<uint8_t>& level1);

    mutable std::mutex mutex_;
    // Held by a capture while it runs the frame and view sources.
    std::mutex sourcesRunning_;
    const ImagerHeadInfo* head_ = nullptr;
    SharedFrameSource frames_;
    ViewSource view_;
    // Held by a capture while it renders and delivers; guards what it keeps
    // between captures: its renderings, the image it balances and its level
    // 1, and the last head's test pattern; and whether it delivers at all.
    std::mutex rendering_;
    bool delivering_ = true;
    std::vector<Rendered> rendered_;
    uint64_t renders_ = 0;
    std::vector<uint8_t> balanced_;
    std::vector<uint8_t> balancedLevel1_;
    std::shared_ptr<const ImagerFrame> pattern_;
    const ImagerHeadInfo* patternHead_ = nullptr;
};

}  // namespace sensorhw
