// Camera start-up: the stored camera settings handed to the running camera
// task as ordinary messages, the video zoom and white balance applied to the
// hardware, and the stored camera mode restored; and the factory white
// balance of the hardware configuration file.
#include "boot/startline/CameraStartup.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "acquisition/CamTask.h"
#include "boot/modloader/INIFile.h"
#include "boot/product/ProductManager.h"
#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "hal/CamHal.h"
#include "inspection/InspectMode.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace startline;

namespace {

constexpr const char* kFactorySection = "FactoryDefaults";
constexpr const char* kWhiteBalanceKey = "WhiteBalanceValues";
constexpr int kChannels = 3;
constexpr uint32_t kMaxChannelValue = 255;
constexpr TY_NTSC_ZOOM_LEVEL kLowestZoom = -2;
constexpr TY_NTSC_ZOOM_LEVEL kHighestZoom = 2;
constexpr TY_NTSC_ZOOM_LEVEL kSmallImagerZoom = 2;
// The PC message dispatcher's request that starts or stops the inspection.
constexpr uint32_t kCameraModeRequest = 1002;
// The inspection manager's mode request (the inspection mode, 16 bits).
constexpr uint32_t kInspectRequest = 1126;
constexpr uint32_t kIdleCalibration = 1011;

constexpr tagRECT kFull640x480{0, 0, 639, 479};
constexpr tagRECT kFull752x480{0, 0, 751, 479};

// The factory white balance, once read from the hardware configuration file.
uint32_t g_factoryWhiteBalance[kChannels] = {};
bool g_factoryWhiteBalanceValid = false;

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One comma-separated piece as a channel value: leading digits, text
// without digits counting 0. False for an empty piece or a value outside
// 0..255.
bool channelValue(const char* piece, size_t length, uint32_t& value)
{
    if (length == 0) {
        return false;
    }
    char text[kMaxWhiteBalanceText + 1];
    std::memcpy(text, piece, length);
    text[length] = '\0';
    errno = 0;
    const long parsed = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || parsed < 0 || parsed > static_cast<long>(kMaxChannelValue)) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool parseWhiteBalance(const char* text, uint32_t (&values)[kChannels])
{
    const char* piece = text;
    for (uint32_t& value : values) {
        if (piece == nullptr) {
            return false;
        }
        const char* comma = std::strchr(piece, ',');
        const size_t length = comma != nullptr ? static_cast<size_t>(comma - piece) : std::strlen(piece);
        if (!channelValue(piece, length, value)) {
            return false;
        }
        piece = comma != nullptr ? comma + 1 : nullptr;
    }
    return true;
}

CMF_Variant scalar(uint16_t tag, uint32_t value)
{
    return CMF_Variant::ofScalar(tag, value);
}

// Posts a new command; the receiver owns it once queued. One it refuses is
// dropped here with its array.
void send(BaseTask* receiver, CMF_Command_VAR* command)
{
    if (receiver != nullptr && receiver->putQueue(command) == 0) {
        return;
    }
    conPrintf("Console initialize_camera() ERROR - message %u not queued\n",
              static_cast<unsigned>(command->messageType));
    command->getParam1().deleteArray();
    delete command;
}

void sendToCamera(uint32_t id, uint16_t tag, uint32_t value)
{
    send(cam_task_ptr, new CMF_Command_VAR(id, scalar(tag, value)));
}

void sendFov(const tagRECT& fov)
{
    const uint32_t corners[4] = {static_cast<uint32_t>(fov.left), static_cast<uint32_t>(fov.top),
                                 static_cast<uint32_t>(fov.right), static_cast<uint32_t>(fov.bottom)};
    send(cam_task_ptr, new CMF_Command_VAR(1208, CMF_Variant::ofU32Array(corners, 4)));
}

// Step 5: the stored zoom, or the product's default one, which is then stored.
void applyNtscZoom()
{
    TY_NTSC_ZOOM_LEVEL level = NTSC_ZOOM_LEVEL_NONE;
    config_file_ptr->get_current_ntsc_zoom_level(level);
    const bool stored = level >= kLowestZoom && level <= kHighestZoom;
    if (!stored) {
        const ProductManager& descriptor = ProductManager::GetConfiguration();
        level = descriptor.GetPlatformType() == LMSX_R8_PLATFORM &&
                        descriptor.GetActualImagerType() == NATIONAL_CMOS_128_100_IMAGER
                    ? kSmallImagerZoom
                    : 0;
    }
    if (camhal_ptr != nullptr) {
        int32_t width = 0;
        int32_t height = 0;
        camhal_ptr->getCurrentFov(width, height);
        camhal_ptr->getImager()->zoomNtsc(level, width, height);
    }
    if (!stored) {
        config_file_ptr->set_current_ntsc_zoom_level(level);
        __TrackEntry(TRACK_PERSISTENCE, TRACK_WARNING, "initialize_camera()", "Defaulting NTSC Zoom (Level=%i)",
                     static_cast<int>(level));
    }
}

// Step 14: colour imagers balance their channels with the stored values.
void applyWhiteBalance()
{
    if (camhal_ptr == nullptr) {
        return;
    }
    if (camhal_ptr->getNativeImagePattern() != IMAGE_PATTERN_BAYER) {
        camhal_ptr->disableWhiteBalance();
        return;
    }
    uint32_t values[kChannels] = {};
    config_file_ptr->GetWhiteBalanceValues(values);
    if (cam_task_ptr != nullptr) {
        cam_task_ptr->SetWhiteBalanceValues(values);
    }
    camhal_ptr->enableWhiteBalance();
}

// Step 15: an inspecting sensor resumes inspecting as a PC request would
// start it; an idle, free-running one calibrates its brightness first.
void restoreCameraMode(TY_TRIGGER_MODE triggerMode)
{
    const int32_t mode = config_file_ptr->GetCameraMode();
    // The PC message dispatcher registers itself under its task id.
    BaseTask* dispatcher = TaskList::Instance()->GetTask(TASK_COMMSMGR);
    BaseTask* manager = TaskList::Instance()->GetTask(TASK_INSPMGR);
    if (mode == FILEIO_CAMERA_INSPECT && !config_file_ptr->GetSetupModeSelected() && dispatcher != nullptr) {
        send(dispatcher, new CMF_Command_VAR(kCameraModeRequest, scalar(VT_I4, FILEIO_CAMERA_INSPECT)));
        CameraFileIO::m_system_init_complete_flag2 = 1;
    } else if (mode == FILEIO_CAMERA_INSPECT && !config_file_ptr->GetSetupModeSelected() && manager != nullptr) {
        // No PC link yet: the inspection manager gets the start request the
        // dispatcher's mode change would send it.
        send(manager, new CMF_Command_VAR(kInspectRequest, scalar(VT_UI2, INSPECT_MODE_INSPECT)));
        CameraFileIO::m_system_init_complete_flag2 = 1;
    } else if (mode == FILEIO_CAMERA_IDLE && triggerMode == TRIGGER_IMMEDIATE && idlecalc_task_ptr != nullptr) {
        // The idle task sets the completion flag after its first calibration.
        send(idlecalc_task_ptr, new CMF_Command_VAR(kIdleCalibration));
    } else {
        CameraFileIO::m_system_init_complete_flag2 = 1;
    }
}

}  // namespace

namespace startline {

void GetFactoryDefaults(INIFile& iniFile)
{
    const INIEntry* entry = iniFile.GetEntry(kFactorySection, kWhiteBalanceKey);
    if (entry == nullptr) {
        return;
    }
    const char* text = entry->GetValue();
    if (std::strlen(text) > static_cast<size_t>(kMaxWhiteBalanceText)) {
        conPrintf("Error processing factorydefaults section of hwconfig.key - invalid line length \n");
        return;
    }
    uint32_t values[kChannels] = {};
    g_factoryWhiteBalanceValid = parseWhiteBalance(text, values);
    if (!g_factoryWhiteBalanceValid) {
        conPrintf("Error processing factorydefaults section of hwconfig.key - invalid value(s): %s \n", text);
        return;
    }
    std::memcpy(g_factoryWhiteBalance, values, sizeof values);
}

void StoreFactoryDefaults()
{
    if (config_file_ptr == nullptr) {
        conPrintf("Console StoreFactoryDefaults() ERROR - NULL lmsx.cam ptr \n");
        return;
    }
    if (g_factoryWhiteBalanceValid) {
        config_file_ptr->SetWhiteBalanceFactoryDefault(g_factoryWhiteBalance);
    }
}

void keep_max_fov_on_kestrel(tagRECT& fov)
{
    const LMSX_IMAGER_TYPE previous = config_file_ptr->get_previous_imager();
    const LMSX_IMAGER_TYPE now = CamHal::m_PreInitImagerType;
    const bool wasSony = previous == Kestrel_640_480_CCD_SONY_IMAGER || previous == LMSX_INVALID_IMAGER;
    if (wasSony && now == Kestrel_MICRON_CMOS_752_480_IMAGER && sameRect(fov, kFull640x480)) {
        fov = kFull752x480;
    } else if (previous == Kestrel_MICRON_CMOS_752_480_IMAGER && now == Kestrel_640_480_CCD_SONY_IMAGER &&
               sameRect(fov, kFull752x480)) {
        fov = kFull640x480;
    }
}

}  // namespace startline

void initialize_camera()
{
    int32_t gain = 0;
    int32_t exposure = 0;
    config_file_ptr->get_current_gain(gain);
    config_file_ptr->get_current_exposure(exposure);
    sendToCamera(1007, VT_UI4, static_cast<uint32_t>(gain));
    sendToCamera(81, VT_UI4, static_cast<uint32_t>(exposure));

    tagRECT fov{};
    config_file_ptr->get_current_fov(fov);
    keep_max_fov_on_kestrel(fov);
    if (config_file_ptr->get_previous_imager() != CamHal::m_PreInitImagerType) {
        config_file_ptr->set_previous_imager(CamHal::m_PreInitImagerType);
        config_file_ptr->Save(true);
    }
    applyNtscZoom();
    sendFov(fov);

    int32_t triggerWidth = 0;
    int32_t triggerDelay = 0;
    TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
    int32_t divide = 0;
    int32_t softPeriod = 0;
    TY_TRIGGER_MODE triggerMode = TRIGGER_IMMEDIATE;
    EXTERNAL_STROBE_FUNCTION strobe = STROBE_DISABLED;
    config_file_ptr->get_trigger_width(triggerWidth);
    config_file_ptr->get_trigger_delay(triggerDelay);
    config_file_ptr->get_trigger_polarity(polarity);
    config_file_ptr->get_trigger_divide(divide);
    config_file_ptr->get_soft_trigger_period(softPeriod);
    config_file_ptr->get_trigger_mode(triggerMode);
    config_file_ptr->get_external_strobe_function(strobe);
    sendToCamera(89, VT_I4, static_cast<uint32_t>(triggerWidth));
    sendToCamera(79, VT_UI4, static_cast<uint32_t>(triggerDelay));
    sendToCamera(80, VT_UI4, static_cast<uint32_t>(polarity));
    sendToCamera(78, VT_UI4, static_cast<uint32_t>(divide));
    sendToCamera(1238, VT_I4, static_cast<uint32_t>(softPeriod));
    // An inspecting sensor does not run free: it waits for triggers.
    const bool inspecting = config_file_ptr->GetCameraMode() == FILEIO_CAMERA_INSPECT;
    const TY_TRIGGER_MODE sentTriggerMode =
        triggerMode == TRIGGER_IMMEDIATE && inspecting ? TRIGGER_TRIGGERED : triggerMode;
    sendToCamera(76, VT_UI2, static_cast<uint32_t>(sentTriggerMode));
    sendToCamera(1142, VT_UI1, static_cast<uint32_t>(strobe) & 0xFFu);

    applyWhiteBalance();
    restoreCameraMode(triggerMode);
}

}  // namespace lmsx
