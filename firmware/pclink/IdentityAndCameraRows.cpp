// Rows of the sensor's identity, camera mode and image transfer, exposure,
// gain and white balance, field of view, focus and the NTSC video output.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "acquisition/AutoExposure.h"
#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/SysStat.h"
#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_VariantArray.h"
#include "pclink/CameraModeAndSnap.h"
#include "pclink/CommsMgr.h"
#include "pclink/ImageTransferSettings.h"
#include "pclink/MeasurementRegions.h"
#include "pclink/SensorDescription.h"
#include "pclink/TriggerOutputSettings.h"
#include "storage/LMSXFileIO.h"

namespace lmsx {

namespace {

using namespace pclink;

constexpr int kEthernetBytes = 6;
// The kCam numbers and the two IdentityAndCameraRowsCam ones are commands posted to TASK_CAMTASK;
// kIdleAutoExposure and kIdleWhiteBalance are posted to TASK_IDLECALC. kIdleFocus and
// kNoAutoExposure are not posted but written into SysStat. Some equal the PC's message number,
// such as 1007 for gain, but others do not: message 1009 sets the exposure through command 81.
constexpr uint32_t kIdentityAndCameraRowsCamFlush = 61;
constexpr uint32_t kCamExposure = 81;
constexpr uint32_t kIdentityAndCameraRowsCamSnapMode = 77;
constexpr uint32_t kCamGain = 1007;
constexpr uint32_t kCamFov = 1208;
constexpr uint32_t kCamWhiteBalance = 1289;
constexpr uint32_t kIdleAutoExposure = 1293;
constexpr uint32_t kIdleWhiteBalance = 1284;
constexpr uint16_t kIdleFocus = 1006;
constexpr int32_t kNoAutoExposure = 2310;
constexpr int kWhiteBalanceValues = 3;
constexpr int kRectValues = 4;
constexpr int kHostNameMax = 80;

// Wraps the text without copying it. The const_cast only satisfies the field's type, and the text
// must outlive the variant. `length` is the caller's to supply; those that use strlen leave the
// terminator out of the count.
CMF_Variant textOf(const char* text, int length)
{
    CMF_Variant value;
    value.tag = VT_LPSTR;
    value.count = length;
    value.value.str = const_cast<char*>(text);
    return value;
}

void obsoleteVersion(CommsMgr& comms)
{
    const LMSXVersionObject& version = VersionManager::OBSOLETE_CAMERA_SW_VERSION_B;
    comms.reply(textOf(version.GetVersionText(), version.GetVersionTextLength()));
}

void sensorDescription(CommsMgr& comms)
{
    // Held in a local because the variant only points at the words; they must exist until the
    // reply has been made.
    SensorDescription words = describeSensor();
    CMF_Variant value;
    value.tag = VT_ARRAY_UI4;
    value.count = kSensorDescriptionWords;
    value.value.u32s = words.data();
    comms.reply(value);
}

void productIdentity(CommsMgr& comms)
{
    const char* text = ProductManager::ID;
    comms.reply(textOf(text, static_cast<int>(std::strlen(text))));
}

// A board without a stored address reports zeros rather than garbage.
void readEthernetAddress(uint8_t (&address)[kEthernetBytes])
{
    // The fill overwrites the whole array, so callers get defined bytes whatever a failed read
    // left in it.
    if (sysEnetAddrGet(0, address) != OK) {
        std::fill(std::begin(address), std::end(address), 0);
    }
}

void ethernetAddress(CommsMgr& comms)
{
    uint8_t address[kEthernetBytes] = {};
    readEthernetAddress(address);
    replyArray(comms, VT_ARRAY_UI1, address, kEthernetBytes);
}

// The name and address the sensor booted with: the boot line's target name
// and the address of its Ethernet field (before the mask).
void networkIdentity(CommsMgr& comms)
{
    // The kernel's host name and the interface's address: what the sensor is
    // now, whatever the boot line says it will be after the next start.
    char name[kHostNameMax + 1] = {};
    // snprintf cuts a longer host name to 80 characters and always terminates it, so the strlen
    // below stays inside the buffer.
    std::snprintf(name, sizeof name, "%s", netHostNameGet().c_str());
    char address[INET_ADDRSTRLEN] = {};
    ifAddrGet(kNetInterfaceName, address);
    uint8_t ethernet[kEthernetBytes] = {};
    readEthernetAddress(ethernet);

    // The three parts, in reply order, are name, address text and Ethernet bytes. Each points into
    // a local buffer above. If ifAddrGet leaves the zeroed address buffer untouched, the second
    // part is an empty text rather than garbage.
    CMF_Variant parts[3] = {textOf(name, static_cast<int>(std::strlen(name))),
                            textOf(address, static_cast<int>(std::strlen(address))), CMF_Variant{}};
    parts[2].tag = VT_ARRAY_UI1;
    parts[2].count = kEthernetBytes;
    parts[2].value.bytes = ethernet;
    CMF_VariantArray list;
    for (CMF_Variant& part : parts) {
        list.Add(new CMF_Variant(part));
    }
    CMF_Variant value;
    value.tag = VT_ARRAY_VARIANT;
    value.count = static_cast<int32_t>(std::size(parts));
    // The reply reads through this pointer, so it has to be made before the list is emptied below.
    value.value.array = &list;
    comms.reply(value);
    // The texts and bytes are this function's: free the variants only.
    list.RemoveAll(0);
}

void zoomCapability(CommsMgr& comms)
{
    const CommsMgr::ZoomCapability& zoom = comms.zoom();
    // The first element is a plain flag: only a `supported` of exactly 1 is reported as 1, and any
    // other value becomes 0. The limits are sent as they stand, even when the flag is 0.
    int16_t levels[3] = {static_cast<int16_t>(zoom.supported == 1 ? 1 : 0), static_cast<int16_t>(zoom.lowest),
                         static_cast<int16_t>(zoom.highest)};
    CMF_Variant value;
    value.tag = VT_ARRAY_I2;
    value.count = 3;
    value.value.i16s = levels;
    comms.reply(value);
}

// ---- Camera mode and image transfer ----

void cameraMode(CommsMgr& comms)
{
    // The inspection mode comes from the inspection task, the trigger and snap modes from the
    // camera task; cameraModeCode folds the three into the one number the PC knows.
    TY_INSPECT_MODE inspect = INSPECT_MODE_IDLE;
    InspMgrTask::Instance()->get_inspection_mode(inspect);
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    TY_SNAP_MODE snap = SNAP_ON_REQUEST;
    CamTask::Instance()->get_trigger_mode(trigger);
    CamTask::Instance()->get_snap_mode(snap);
    comms.reply(scalarVariant(VT_I4, static_cast<uint32_t>(cameraModeCode(inspect, trigger, snap))));
}

// Rows that work only while idle: false (status 3 answered) otherwise.
bool idleOrRefuse(CommsMgr& comms)
{
    // On false the request has already been answered, so the caller must return without replying
    // again.
    if (inspectionIsIdle()) {
        return true;
    }
    comms.setStatus(CommsMgr::kRefused);
    comms.reply();
    return false;
}

// One image on request, acquired now; returns once it is complete. The
// snap-mode command is left out when the camera is in that mode already.
void takeFreshImage(CommsMgr& comms, bool setSnapMode = true)
{
    // The order matters: the snap mode is requested before the flush, and the wait comes last. The
    // mutex is taken only to wait for the acquisition and is given back at once, so it guards
    // nothing after this function returns. WAIT_FOREVER means the dispatcher's task stands still
    // for as long as the camera task holds the mutex.
    CamTask* camera = CamTask::Instance();
    if (setSnapMode) {
        postNew(comms, TASK_CAMTASK, kIdentityAndCameraRowsCamSnapMode, scalarVariant(VT_UI2, SNAP_ON_REQUEST));
    }
    postNew(comms, TASK_CAMTASK, kIdentityAndCameraRowsCamFlush);
    semTake(camera->acquisitionMutex(), WAIT_FOREVER);
    semGive(camera->acquisitionMutex());
}

void statusOfResult(CommsMgr& comms, int32_t result)
{
    // For these results 0 means success; any other value becomes status kFailed, and the value
    // itself is not passed on to the PC.
    if (result != 0) {
        comms.setStatus(CommsMgr::kFailed);
    }
    comms.reply();
}

void nativeImage(CommsMgr& comms)
{
    if (!idleOrRefuse(comms)) {
        return;
    }
    // Comes before the decimator is asked for anything, so that the size and the pixels belong to
    // the new image.
    takeFreshImage(comms);
    Decimator* decimator = Decimator::getNativeInstance();
    uint32_t width = 0;
    uint32_t height = 0;
    decimator->getDecimatedFOV(0, width, height);
    // Widened before multiplying, so the product is not computed in 32 bits where size_t is wider.
    const size_t size = static_cast<size_t>(width) * height;
    // nothrow turns a lack of memory into a null that is answered with kFailed instead of an
    // exception. An empty image still allocates one byte.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    // Width and height are multiplied again after the copy, so a size that changed in the meantime
    // is answered with kFailed and not sent with the wrong length.
    if (!pixels || !decimator->copyDecimatedImageInto(0, pixels.get(), width, height) ||
        static_cast<size_t>(width) * height != size) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
        return;
    }
    replyArray(comms, VT_ARRAY_UI1, pixels.get(), static_cast<int32_t>(size));
}

void startSyncBuffer(CommsMgr& comms)
{
    // Nothing to do on false, since idleOrRefuse has answered. Otherwise the sync buffer is
    // started on an image taken just before.
    if (idleOrRefuse(comms)) {
        takeFreshImage(comms);
        statusOfResult(comms, ImageBuffer::Instance()->start_sync_image_buffer());
    }
}

void updateSyncBuffer(CommsMgr& comms) { statusOfResult(comms, ImageBuffer::Instance()->update_sync_image_buffer()); }

void stopSyncBuffer(CommsMgr& comms)
{
    if (!idleOrRefuse(comms)) {
        return;
    }
    // The mode is read before takeFreshImage can change it. A camera in another mode is switched
    // to SNAP_ON_REQUEST for the one image and put back afterwards; one already in that mode gets
    // no mode command at all.
    TY_SNAP_MODE before = SNAP_ON_REQUEST;
    CamTask::Instance()->get_snap_mode(before);
    takeFreshImage(comms, before != SNAP_ON_REQUEST);
    const int32_t result = ImageBuffer::Instance()->stop_sync_image_buffer();
    // Done whatever stop_sync_image_buffer returned, so a failed stop does not leave the camera in
    // SNAP_ON_REQUEST. The result was kept aside so that the reply can come last.
    if (before != SNAP_ON_REQUEST) {
        postNew(comms, TASK_CAMTASK, kIdentityAndCameraRowsCamSnapMode, scalarVariant(VT_UI2, static_cast<uint32_t>(before)));
    }
    statusOfResult(comms, result);
}

void resetSyncBuffer(CommsMgr& comms) { statusOfResult(comms, ImageBuffer::Instance()->reset_sync_image_buffer()); }

void updateSyncBufferFromSram(CommsMgr& comms)
{
    statusOfResult(comms, ImageBuffer::Instance()->update_sync_image_buffer_from_sram());
}

// ---- Exposure, gain, brightness and white balance ----

// The PC's gain units are the camera's.
uint32_t calculateGainFromGUI(uint32_t gain) { return gain; }
uint32_t calculateGainToGUI(uint32_t gain) { return gain; }

void setGain(CommsMgr& comms)
{
    // A wrong tag is dropped without an answer, in line with the row's PcReply::None. The same
    // holds for setExposure.
    if (comms.param().tag != VT_UI2) {
        return;
    }
    const uint16_t gain = comms.param().value.u16;
    postNew(comms, TASK_CAMTASK, kCamGain, scalarVariant(VT_UI4, calculateGainFromGUI(gain)));
    // The file gets the PC's own value, while the camera task gets the converted one. The two are
    // equal only as long as calculateGainFromGUI returns its argument unchanged.
    LMSXFileIO::Instance()->set_current_gain(gain);
}

void gain(CommsMgr& comms)
{
    int32_t gain = 0;
    CamTask::Instance()->get_gain(gain);
    // The reply is a VT_UI2, so only the low 16 bits of the camera's gain are kept: 0x12345 would
    // be reported as 0x2345.
    comms.reply(scalarVariant(VT_UI2, calculateGainToGUI(static_cast<uint32_t>(gain) & 0xFFFFu)));
}

void setExposure(CommsMgr& comms)
{
    if (comms.param().tag != VT_UI4) {
        return;
    }
    const uint32_t exposure = comms.param().value.u32;
    postNew(comms, TASK_CAMTASK, kCamExposure, scalarVariant(VT_UI4, exposure));
    // The camera gets the value unsigned and the file stores it signed; both hold the same 32
    // bits.
    LMSXFileIO::Instance()->set_current_exposure(static_cast<int32_t>(exposure));
}

void exposure(CommsMgr& comms)
{
    int32_t us = 0;
    CamTask::Instance()->get_exposure_time(us);
    comms.reply(scalarVariant(VT_UI4, static_cast<uint32_t>(us)));
}

// Null when the hardware layer is not up or when it has no imager, so callers need only one test.
Imager* imagerOrNull()
{
    CamHal* hal = CamHal::Instance();
    return hal != nullptr ? hal->getImager() : nullptr;
}

void setAutoExposureRegion(tagRECT region) { AutoExposure::Instance()->set_autoexp_roi(region); }

void brightnessOnWholeImage(CommsMgr& comms)
{
    Imager* imager = imagerOrNull();
    if (imager == nullptr) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    imager->getCurrentFov(width, height);
    // The region starts at (0, 0) and takes the imager's current field of view as its right and
    // bottom edges. It must be set before startBrigtness is called.
    setAutoExposureRegion(tagRECT{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
    startBrigtness(comms);
}

void brightnessOnRegion(CommsMgr& comms)
{
    // Five values are required although only four make the rectangle: v[0] is not used, and {7,
    // 10, 20, 110, 220} gives left 10, top 20, right 110, bottom 220.
    const uint32_t* v = comms.param().elementsOf<uint32_t>(VT_ARRAY_UI4, 5);
    if (v == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    setAutoExposureRegion(tagRECT{static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]),
                                  static_cast<int32_t>(v[4])});
    // Posted after the region is set, so the calculation does not start on the old one. The reply
    // confirms the request, not a finished exposure.
    postNew(comms, TASK_IDLECALC, kIdleAutoExposure);
    comms.reply();
}

void endBrightness(CommsMgr& comms)
{
    // Serves three message numbers in the table below. It makes focus the current idle calculation
    // again and clears the auto-exposure state, whichever of the calculations was running.
    SysStat* status = SysStat::Instance();
    status->SetCurrentIdleCalc(kIdleFocus);
    status->SetAutoExpState(kNoAutoExposure);
    comms.reply();
}

// The request's first `count` 32-bit values, or null after answering status 1.
const uint32_t* valuesOr(CommsMgr& comms, int32_t count)
{
    // Null means the request has been answered already; callers just skip their work. More than
    // `count` values are accepted if elementsOf accepts them, but only the first `count` may be
    // used.
    const uint32_t* v = comms.param().elementsOf<uint32_t>(VT_ARRAY_UI4, count);
    if (v == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
    }
    return v;
}

void whiteBalanceOnRegion(CommsMgr& comms)
{
    if (const uint32_t* v = valuesOr(comms, kRectValues)) {
        // The four values are the region, passed on as they came; the idle-calculation task does
        // the work, so the reply carries no result.
        postNew(comms, TASK_IDLECALC, kIdleWhiteBalance, CMF_Variant::ofU32Array(v, kRectValues));
        comms.reply();
    }
}

// Leaves the reply to its caller. `values` must hold three entries, in the red, green, blue order
// that whiteBalance reports.
void storeAndApplyWhiteBalance(CommsMgr& comms, const uint32_t* values)
{
    LMSXFileIO::Instance()->SetWhiteBalanceValues(values);
    postNew(comms, TASK_CAMTASK, kCamWhiteBalance, CMF_Variant::ofU32Array(values, kWhiteBalanceValues));
}

void setWhiteBalance(CommsMgr& comms)
{
    if (const uint32_t* v = valuesOr(comms, kWhiteBalanceValues)) {
        storeAndApplyWhiteBalance(comms, v);
        comms.reply();
    }
}

void whiteBalance(CommsMgr& comms)
{
    // Read from the camera task, so the PC sees the colour in use there and not the one stored in
    // the file.
    const RGBPixel applied = CamTask::Instance()->GetWhiteBalanceValues()->referenceColor;
    uint32_t values[kWhiteBalanceValues] = {applied.red, applied.green, applied.blue};
    replyArray(comms, VT_ARRAY_UI4, values, kWhiteBalanceValues);
}

void factoryWhiteBalance(CommsMgr& comms)
{
    uint32_t values[kWhiteBalanceValues] = {};
    LMSXFileIO::Instance()->GetWhiteBalanceFactoryDefault(values);
    // This is more than a query: the factory values replace the stored ones and are also sent to
    // the camera. The PC receives them in the reply before the camera command is posted.
    LMSXFileIO::Instance()->SetWhiteBalanceValues(values);
    replyArray(comms, VT_ARRAY_UI4, values, kWhiteBalanceValues);
    postNew(comms, TASK_CAMTASK, kCamWhiteBalance, CMF_Variant::ofU32Array(values, kWhiteBalanceValues));
}

// ---- Field of view, zoom and video overlay ----

void applyFov(CommsMgr& comms, const tagRECT& fov)
{
    // Packed as left, top, right, bottom, the order in which setFov unpacks the PC's values. The
    // function also makes the reply, so setFov and setMaxFov must not add one.
    const uint32_t values[kRectValues] = {static_cast<uint32_t>(fov.left), static_cast<uint32_t>(fov.top),
                                          static_cast<uint32_t>(fov.right), static_cast<uint32_t>(fov.bottom)};
    postNew(comms, TASK_CAMTASK, kCamFov, CMF_Variant::ofU32Array(values, kRectValues));
    LMSXFileIO::Instance()->set_current_fov(fov);
    comms.reply();
}

void setFov(CommsMgr& comms)
{
    if (const uint32_t* v = valuesOr(comms, kRectValues)) {
        applyFov(comms, tagRECT{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                                static_cast<int32_t>(v[3])});
    }
}

void setMaxFov(CommsMgr& comms)
{
    tagRECT fov;
    // The largest field is asked for at each request and then applied and stored like one the PC
    // chose.
    CamTask::Instance()->getMaxFov(fov);
    applyFov(comms, fov);
}

void replyRect(CommsMgr& comms, const tagRECT& rect)
{
    // Coordinates go out as unsigned 32-bit values, so a negative one would appear as its two's
    // complement: -1 becomes 4294967295.
    uint32_t values[kRectValues] = {static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                                    static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
    replyArray(comms, VT_ARRAY_UI4, values, kRectValues);
}

void currentFov(CommsMgr& comms)
{
    tagRECT fov;
    CamTask::Instance()->getCurrentFov(fov);
    replyRect(comms, fov);
}

void maxFov(CommsMgr& comms)
{
    tagRECT fov;
    CamTask::Instance()->getMaxFov(fov);
    replyRect(comms, fov);
}

void minFov(CommsMgr& comms)
{
    // Only a pair of sizes, unlike the four-value rectangles of currentFov and maxFov, because a
    // minimum has no position.
    uint32_t size[2] = {};
    CamTask::Instance()->getMinFov(size[0], size[1]);
    replyArray(comms, VT_ARRAY_UI4, size, 2);
}

void zoomLevel(CommsMgr& comms)
{
    // Stays 0 when there is no imager, and that 0 is both remembered in comms.zoom() and sent
    // without an error status.
    TY_NTSC_ZOOM level = 0;
    if (Imager* imager = imagerOrNull()) {
        imager->getZoomFactor(level);
    }
    comms.zoom().current = level;
    comms.reply(scalarVariant(VT_I2, static_cast<uint32_t>(level)));
}

// The status of a zoom request; 0 when the zoom changed.
int32_t applyZoom(CommsMgr& comms)
{
    if (comms.param().tag != VT_I2) {
        return CommsMgr::kWrongType;
    }
    const int32_t level = comms.param().value.i16;
    const CommsMgr::ZoomCapability& zoom = comms.zoom();
    // Tests what this sensor can do, with both limits included; a level outside them answers
    // kFailed.
    if (zoom.supported == 0 || level < zoom.lowest || level > zoom.highest) {
        return CommsMgr::kFailed;
    }
    Imager* imager = imagerOrNull();
    // A second, fixed limit on top of the sensor's own. With limits of 0 to 4, level 3 passes the
    // test above and gets kWrongType here. It comes before the null test, so a bad level is
    // reported as such even without an imager.
    if (level < 0 || level > 2) {
        return CommsMgr::kWrongType;
    }
    if (imager == nullptr) {
        return CommsMgr::kFailed;
    }
    int32_t width = 0;
    int32_t height = 0;
    // The hardware layer needs no null test of its own: the imager was obtained through it, so a
    // non-null imager means it exists.
    CamHal::Instance()->getCurrentFov(width, height);
    imager->zoomNtsc(level, width, height);
    // Stored only once every check has passed and the imager has been given the new level; a
    // refused request leaves the stored level alone.
    LMSXFileIO::Instance()->set_current_ntsc_zoom_level(level);
    return CommsMgr::kDone;
}

void setZoomLevel(CommsMgr& comms)
{
    // Only a failure is answered here; after kDone the function returns without a reply of its
    // own.
    const int32_t status = applyZoom(comms);
    if (status != CommsMgr::kDone) {
        comms.setStatus(status);
        comms.reply();
    }
}

void overlayEnabled(CommsMgr& comms)
{
    comms.reply(scalarVariant(VT_UI4, InspMgrTask::Instance()->GetNtscOverlayEnable() ? 1 : 0));
}

// Any scalar: its tag is not examined, only whether its value is zero.
void setOverlay(CommsMgr& comms)
{
    // Comparing all bytes of the value makes the test independent of which member the tag would
    // select.
    const CMF_VariantValue zero{};
    const CMF_VariantValue& value = comms.param().value;
    const bool on = std::memcmp(&value, &zero, sizeof value) != 0;
    LMSXFileIO::Instance()->SetNtscOverlayEnable(on);
    InspMgrTask::Instance()->SetNtscOverlayEnable(on);
    // Switching off comes first and clearing second, so what is already drawn is removed only once
    // the overlay is disabled. Without a hardware layer the setting still takes effect and only
    // the clearing is left out.
    if (!on) {
        if (CamHal* hal = CamHal::Instance()) {
            hal->ClearNtscOverlay();
        }
    }
    comms.reply();
}

// Each row gives a message number, its handler, how the request is answered and the tag of the
// answer. For PcReply::Variant rows the tag must be the one the handler puts in its reply, for
// example VT_UI4 for 1010; the other kinds carry 0. A handler that changes its reply type needs
// its row changed as well.
constexpr PcMessageRow kIdentityAndCameraRows[] = {
    // Identity and versions.
    {1000, obsoleteVersion, PcReply::Variant, VT_LPSTR},
    {1207, ethernetAddress, PcReply::Variant, VT_ARRAY_UI1},
    {1213, sensorDescription, PcReply::Variant, VT_ARRAY_UI4},
    {1222, zoomCapability, PcReply::Variant, VT_ARRAY_I2},
    {1228, productIdentity, PcReply::Variant, VT_LPSTR},
    {1351, networkIdentity, PcReply::Variant, VT_ARRAY_VARIANT},
    {1083, IsRamdiskRemote, PcReply::Handler, 0},
    // Camera mode and image transfer.
    {1001, cameraMode, PcReply::Variant, VT_I4},
    {1002, setCameraMode, PcReply::None, 0},
    {1003, snapImage, PcReply::Handler, 0},
    {1087, snapContinuous, PcReply::Handler, 0},
    {1088, snapStop, PcReply::Handler, 0},
    {1069, setXferDecimation, PcReply::None, 0},
    {1109, getXferDecimation, PcReply::Handler, 0},
    {1107, backXferReset, PcReply::Handler, 0},
    {1110, setCompressionType, PcReply::Handler, 0},
    {1111, getCompressionType, PcReply::Handler, 0},
    {1112, setCompressionLevel, PcReply::Handler, 0},
    {1113, getCompressionLevel, PcReply::Handler, 0},
    {1298, nativeImage, PcReply::Variant, VT_ARRAY_UI1},
    {1160, startSyncBuffer, PcReply::Status, 0},
    {1161, updateSyncBuffer, PcReply::Status, 0},
    {1162, stopSyncBuffer, PcReply::Status, 0},
    {1171, resetSyncBuffer, PcReply::Status, 0},
    {1172, updateSyncBufferFromSram, PcReply::Status, 0},
    // Exposure, gain, brightness and white balance.
    {1007, setGain, PcReply::None, 0},
    {1008, gain, PcReply::Variant, VT_UI2},
    {1057, getGainBounds, PcReply::Handler, 0},
    {1009, setExposure, PcReply::None, 0},
    {1010, exposure, PcReply::Variant, VT_UI4},
    {1058, getExpBounds, PcReply::Handler, 0},
    {1011, brightnessOnWholeImage, PcReply::Handler, 0},
    {1293, brightnessOnRegion, PcReply::Status, 0},
    {1013, getBrightnessResult, PcReply::Handler, 0},
    {1012, endBrightness, PcReply::Status, 0},
    {1285, endBrightness, PcReply::Status, 0},
    {1294, endBrightness, PcReply::Status, 0},
    {1284, whiteBalanceOnRegion, PcReply::Status, 0},
    {1289, setWhiteBalance, PcReply::Status, 0},
    {1288, whiteBalance, PcReply::Variant, VT_ARRAY_UI4},
    {1287, factoryWhiteBalance, PcReply::Variant, VT_ARRAY_UI4},
    // Field of view, focus, back-illumination and video output.
    {1208, setFov, PcReply::Status, 0},
    {1209, setMaxFov, PcReply::Status, 0},
    {1210, currentFov, PcReply::Variant, VT_ARRAY_UI4},
    {1211, maxFov, PcReply::Variant, VT_ARRAY_UI4},
    {1212, minFov, PcReply::Variant, VT_ARRAY_UI4},
    {1005, setFocusRoi, PcReply::Handler, 0},
    {1099, getFocusRoi, PcReply::Handler, 0},
    {1006, getFocusResult, PcReply::Handler, 0},
    {1043, setBackIllRoi, PcReply::Handler, 0},
    {1100, getBackIllRoi, PcReply::Handler, 0},
    {1044, getBackIllResult, PcReply::Handler, 0},
    {1223, zoomLevel, PcReply::Variant, VT_I2},
    {1224, setZoomLevel, PcReply::Handler, 0},
    {1291, overlayEnabled, PcReply::Variant, VT_UI4},
    {1292, setOverlay, PcReply::Status, 0},
};

}  // namespace

// The span points into a static table, so it stays valid for the life of the program.
std::span<const PcMessageRow> identityAndCameraRows() { return kIdentityAndCameraRows; }

}  // namespace lmsx
