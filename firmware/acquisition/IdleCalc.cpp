// The idle calculation task.
#include "acquisition/IdleCalc.h"

#include <algorithm>
#include <cstdlib>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/AutoExposure.h"
#include "acquisition/CamTask.h"
#include "acquisition/Focus.h"
#include "acquisition/Focusing_Alg_Params.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/ImgMove.h"
#include "acquisition/LightLevel_Alg_Params.h"
#include "acquisition/PlanarTILE.h"
#include "acquisition/RasterBLOCK.h"
#include "acquisition/RasterFRAME.h"
#include "acquisition/SegSpanREGION.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBufAccess.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Runs a task that takes one command at a time and measures camera images: focus, back
// illumination, a brightness search and a white-balance search. TaskMain puts the command in
// m_command, processOneMessage dispatches it, and its result decides whether the command is
// deleted. The searches hold the task until they end, so later commands wait in the queue; they
// change camera settings through commands to the camera task, snap, evaluate and put settings
// back. SysStat carries the mode and progress that other tasks see. The algorithms and the pixmap
// are statics shared by the methods, and the pixmap must be set over the current image before a
// measurement.
constexpr int32_t kIdleErrorShortReceive = 14;
constexpr int32_t kIdleErrorInvalidMessage = 15;
constexpr uint32_t kWhiteBalanceGain = 20;
constexpr int32_t kWhiteBalanceTries = 30;
constexpr int32_t kGreenTarget = 128;
constexpr int32_t kGreenTolerance = 2;
constexpr int32_t kGreenBracketTolerance = 32;
constexpr int32_t kMaxFocusIndex = 100;
// The second argument of the crosshair tiles' set-up, which has no effect.
constexpr int32_t kCrosshairTileRows = 480;

// The processing image as the back-illumination measure reads it, and the
// measure's state; only this task uses them.
RasterBLOCK& permanentPixmap()
{
    static RasterBLOCK pixmap;
    return pixmap;
}

RasterFRAME& lightLevelFrame()
{
    static RasterFRAME frame;
    return frame;
}

LightLevel_Alg_Params& lightLevelParams()
{
    static LightLevel_Alg_Params params;
    return params;
}

// The focusing algorithm of the focus result, and the two crosshair tiles.
struct FocusStatics {
    Focusing_Alg_Params params;
    PlanarTILE vertical;
    PlanarTILE horizontal;
};

FocusStatics& focusStatics()
{
    static FocusStatics statics;
    return statics;
}

// The crosshair regions are clipped to a 640 x 480 image, whatever the imager.
const PlanarTILE& crosshairBound()
{
    static const PlanarTILE bound(320.0, 240.0, 639.0, 479.0, 0.0);
    return bound;
}

// One crosshair: its tile on the rectangle and its region's segments.
void buildCrosshair(PlanarTILE& tile, const tagRECT& rect, SegSpanREGION& region)
{
    // The order counts: the region is built from the tile, and the segments from the region. The
    // tile list is closed by a null pointer.
    tile.setup(rect, kCrosshairTileRows);
    PlanarTILE* const tiles[] = {&tile, nullptr};
    region.setup(tiles);
    region.createSegments(true, crosshairBound());
}

// A plain cast would turn an extent of -1 into 4294967295 and defeat the std::min limits in
// getFocusResult.
uint32_t lengthOf(int32_t extent) { return extent > 0 ? static_cast<uint32_t>(extent) : 0; }

// Sets the pixmap up over the processing image; the full image rectangle.
tagRECT viewProcessingImage()
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame = 0;
    int32_t reserved = 0;
    // Asked anew at each call, because the processing image can change its place and size. The
    // rectangle is inclusive: 640 x 480 gives (0, 0)-(639, 479).
    unsigned char* pixels = videoBufInstance()->getProcImageInfo(width, height, frame, reserved);
    permanentPixmap().setup(pixels, false, 8, width, height);
    return tagRECT{0, 0, width - 1, height - 1};
}

// The clip of the white-balance search, in a type wide enough for
// right = left + 1 at the 32-bit limit. True when anything was clipped.
bool clipToFov(tagRECT& rect, int64_t width, int64_t height)
{
    int64_t left = rect.left;
    int64_t top = rect.top;
    int64_t right = rect.right;
    int64_t bottom = rect.bottom;
    bool clipped = false;
    const auto clip = [&clipped](int64_t& value, bool condition, int64_t replacement) {
        if (condition) {
            value = replacement;
            clipped = true;
        }
    };
    clip(left, left < 0, 0);
    clip(top, top < 0, 0);
    // A reversed side is repaired before the limit to the field of view, so left 639 and right 0
    // in a width of 640 give 640, then 639. A left edge beyond the field is not moved: left 700
    // ends with right 639, an empty width that runWhiteBalance has to catch.
    clip(right, right < left, left + 1);
    clip(right, right >= width, width - 1);
    clip(bottom, bottom < top, top + 1);
    clip(bottom, bottom >= height, height - 1);
    // Every value now lies between -1 and its 32-bit original.
    rect = tagRECT{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                   static_cast<int32_t>(bottom)};
    return clipped;
}

// Whether the rectangle lies wholly in the current field of view, so that the
// search's clip would leave it as it is.
bool insideFov(CamHal* hal, tagRECT rect)
{
    // Without an imager there is no field of view to compare with, so the rectangle counts as
    // outside.
    if (hal == nullptr || hal->getImager() == nullptr) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getImager()->getCurrentFov(width, height);
    // The rectangle came by value, so this trial clip leaves the caller's copy alone. In a field
    // 640 wide, right 639 passes and right 640 is refused.
    return !clipToFov(rect, width, height);
}

// Four unsigned 16-bit values of a message as a rectangle.
bool rectangleOf(CMF_Command_VAR* command, tagRECT& rect)
{
    // The rectangle is written only on success. Its values lie between 0 and 65535, but right may
    // still be less than left, which the callers must allow for.
    const uint16_t* v = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 4);
    if (v == nullptr) {
        return false;
    }
    rect = tagRECT{v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

IdleCalc::IdleCalc()
    : m_systemError(SystemError::Instance()),
      m_uptime(SystemUptime::Instance()),
      m_sysStat(SysStat::Instance()),
      m_hal(CamHal::Instance()),
      m_focus(Focus::Instance()),
      m_autoExposure(AutoExposure::Instance()),
      m_camTask(CamTask::Instance()),
      m_imgMove(ImgMove::Instance()),
      m_focusRegion{206, 152, 269, 227},
      m_verticalRegion(std::make_unique<SegSpanREGION>()),
      m_horizontalRegion(std::make_unique<SegSpanREGION>()),
      m_command(nullptr),
      m_snap(1003)
{
    registerTask(TASK_IDLECALC);
    // The pixmap has to cover the image before the light-level frame is set up on it.
    const tagRECT full = viewProcessingImage();
    LMSXFileIO* file = LMSXFileIO::Instance();
    LightLevel_Alg_Params& light = lightLevelParams();
    light.setupRasterRegion(tagRECT{10, 10, 20, 20});
    light.setupLightLevelParams(file->GetMinLightLevel(), file->GetMaxLightLevel());
    light.setupGainRangeParams(file->GetMinimumGain(), file->GetMaximumGain(), file->GetReferenceGain(),
                               file->GetGainChangeStep());
    light.setupAlgState(0, 99, 100);
    lightLevelFrame().setup(&permanentPixmap(), &full);
    Focusing_Alg_Params& focusing = focusStatics().params;
    focusing.setupRasterRegion(full);
    focusing.setupFocusIndexParams(file->GetMinFocusIndex());
    focusing.setupAlgState(0, 0, 0, 0);
    m_sysStat->setFocusRoi(static_cast<uint16_t>(m_focusRegion.left), static_cast<uint16_t>(m_focusRegion.top),
                           static_cast<uint16_t>(m_focusRegion.right),
                           static_cast<uint16_t>(m_focusRegion.bottom));
    m_focus->set_focus_roi(m_focusRegion);
    // Focus runs only if ImgMove accepted the crosshair segments; setFocusRoi keeps the same rule.
    m_sysStat->setRunFocus(setUpCrosshairs());
    m_sysStat->SetAutoExpState(AutoExposure::AE_NO_SEARCH);
}

IdleCalc::~IdleCalc()
{
    // The task goes first, since it uses the members that are destroyed after this body. The list
    // entry is cleared only if it still names this object, so another task registered under the id
    // is left in place.
    deleteTask();
    if (TaskList::Instance()->GetTask(TASK_IDLECALC) == this) {
        TaskList::Instance()->SetTask(TASK_IDLECALC, nullptr);
    }
}

int IdleCalc::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool IdleCalc::Initialize(SEM_ID startup) { return spawnTask(TASK_IDLECALC, &IdleCalc::MainWrapper, startup); }

int IdleCalc::MainWrapper(intptr_t self, intptr_t startup)
{
    // Both arguments travel through the spawn call as integers and are cast back here to the
    // object and the semaphore.
    reinterpret_cast<IdleCalc*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void IdleCalc::TaskMain(SEM_ID startup)
{
    postHeartbeat(TASK_IDLECALC);
    // Given only once the task is running, so whoever waits on the semaphore knows that it has
    // started.
    semGive(startup);
    for (;;) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        if (received == Received::Incomplete) {
            m_systemError->set_system_error(kIdleErrorShortReceive);
            continue;
        }
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        // Handlers such as setBackIllRoi read their message from here, so they work only during
        // processOneMessage.
        m_command = command;
        // True means the command was allocated for this task, which frees its array first and then
        // the command. False leaves it untouched for its sender. A new message type must return
        // the value that fits how its sender allocates it: a wrong true deletes a command still in
        // use, a wrong false leaks it.
        if (processOneMessage()) {
            command->getParam1().deleteArray();
            delete command;
        }
        m_command = nullptr;
    }
}

bool IdleCalc::processOneMessage()
{
    CMF_Command_VAR* command = m_command;
    switch (command->messageType) {
    // Accepted without any action, so that they do not end as an invalid message in the default
    // case.
    case 1000:
    case 1013:
        return false;
    case 1005: {
        // A message without four 16-bit values leaves the region as it was. Unlike setFocusRoi,
        // this path hands the region to Focus and does not touch the crosshairs or the stored
        // width and height.
        tagRECT rect;
        if (rectangleOf(command, rect)) {
            m_focusRegion = rect;
            m_focus->set_focus_roi(rect);
        }
        return false;
    }
    case 1006:
        m_focus->run_focus();
        return false;
    case 1011:
        startBrigtness(IMAGE_PATTERN_GREY);
        return true;
    case 1293:
        startBrigtness(IMAGE_PATTERN_BAYER);
        return true;
    case 1043:
        setBackIllRoi();
        return false;
    case 1044:
        backIllumination();
        return false;
    case 1070:
        postHeartbeat(TASK_IDLECALC);
        return true;
    case 1174:
        m_uptime->set_cumulative_uptime();
        return false;
    case 1175:
        m_systemError->save_to_flash();
        return false;
    case 1284: {
        const CMF_Variant& value = command->getParam1();
        if (value.tag == VT_ARRAY_UI4 && value.count >= 4 && value.value.u32s != nullptr) {
            // The count is checked first, as four elements are read. A value of 2147483648 or more
            // turns negative in the cast, and insideFov then refuses the rectangle.
            tagRECT rect{static_cast<int32_t>(value.value.u32s[0]), static_cast<int32_t>(value.value.u32s[1]),
                         static_cast<int32_t>(value.value.u32s[2]), static_cast<int32_t>(value.value.u32s[3])};
            if (insideFov(m_hal, rect)) {
                startAutoWhiteBalance(rect);
            } else {
                // Ended as a failed run, so that a PC polling for the end
                // does not read what an earlier run left.
                conPrintf("IdleCalc START_AUTO_WHITE_BALANCE ERROR - rectangle outside the image\n");
                endSearch();
                m_sysStat->SetAutoExpState(AutoExposure::AE_NO_RESULT);
            }
        } else {
            conPrintf("IdleCalc START_AUTO_WHITE_BALANCE ERROR - Incorrect parameters passed in message \n");
        }
        return true;
    }
    default:
        m_systemError->set_system_error(kIdleErrorInvalidMessage);
        return false;
    }
}

void IdleCalc::sendCommand(CMF_Command_VAR* command)
{
    // Takes over the command: if the camera task's queue refuses it, it is freed here together
    // with its array. Callers must not touch it after this call, and they are not told of a
    // refusal.
    if (m_camTask->putQueue(command) != 0) {
        command->getParam1().deleteArray();
        delete command;
    }
}

void IdleCalc::sendValue(uint32_t id, uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    // The tag decides which union member the receiver reads, so the value must be written to the
    // matching one. VT_UI2 keeps the low 16 bits; any other tag is sent as 32 bits.
    if (tag == VT_UI2) {
        variant.value.u16 = static_cast<uint16_t>(value);
    } else {
        variant.value.u32 = value;
    }
    sendCommand(new CMF_Command_VAR(id, variant));
}

void IdleCalc::sendExpMessage(int exposure) { sendValue(81, VT_UI4, static_cast<uint32_t>(exposure)); }

// True means the snap failed, and both searches end on it. The one member command is used for
// every snap, so two snaps must not overlap.
bool IdleCalc::snap() { return m_camTask->snapAndWait(&m_snap); }

// Leaving kCalcBrightness is what stops the loop in startBrigtness. With a GUI the mode falls back
// to focus, otherwise to none.
void IdleCalc::endSearch() { m_sysStat->SetCurrentIdleCalc(m_sysStat->IsGUI() ? kCalcFocus : kCalcNone); }

void IdleCalc::startBrigtness(ImagePattern pattern)
{
    // The search begins at the lowest gain and the longest exposure.
    sendValue(1007, VT_UI4, m_autoExposure->get_min_gain());
    sendValue(81, VT_UI4, m_autoExposure->get_max_exposure());
    TY_SNAP_MODE snapMode = SNAP_ON_REQUEST;
    bool procBuffer = false;
    // Read before commands 77 and 84 change them, so that both can be put back at the end.
    m_camTask->get_snap_mode(snapMode);
    m_camTask->get_proc_buffer_state(procBuffer);
    sendValue(77, VT_UI2, SNAP_ON_REQUEST);
    sendValue(84, VT_UI2, 1);
    sendCommand(new CMF_Command_VAR(61));
    m_camTask->waitForImage();
    // Must be set before the loop, which runs only while this mode lasts.
    m_sysStat->SetCurrentIdleCalc(kCalcBrightness);
    m_sysStat->SetAutoExpState(AutoExposure::AE_STARTED);
    uint32_t width = 0;
    uint32_t height = 0;
    if (m_hal != nullptr) {
        m_hal->getImager()->getCurrentFov(width, height);
    }
    // Inclusive corners: a field of 640 x 480 gives (0, 0)-(639, 479).
    tagRECT region{0, 0, static_cast<int32_t>(width) - 1, static_cast<int32_t>(height) - 1};
    m_autoExposure->set_autoexp_roi(region);
    m_autoExposure->start_autoexp(pattern);
    // One snap and one evaluation per pass. The loop ends when endSearch changes the mode, or when
    // another task does so through SysStat.
    while (m_sysStat->GetCurrentIdleCalc() == kCalcBrightness) {
        m_sysStat->SetIdleCalcIdle(false);
        if (snap()) {
            endSearch();
            m_sysStat->SetAutoExpState(AutoExposure::AE_NO_RESULT);
        } else {
            getBrightnessResult();
        }
        m_sysStat->SetIdleCalcIdle(true);
    }
    // Only a finished search stores its gain and exposure; after a failure the file keeps the
    // earlier values.
    if (m_sysStat->GetAutoExpState() == AutoExposure::AE_DONE) {
        char gain = 0;
        unsigned int exposure = 0;
        m_autoExposure->get_gain_and_exp(gain, exposure);
        LMSXFileIO* file = LMSXFileIO::Instance();
        file->set_current_gain(static_cast<unsigned char>(gain));
        file->set_current_exposure(static_cast<int32_t>(exposure));
    }
    m_autoExposure->stop_autoexp();
    // Only the snap mode and the buffer state return to their old values. Gain and exposure stay
    // as the search last sent them, unlike in startAutoWhiteBalance.
    sendValue(77, VT_UI2, static_cast<uint32_t>(snapMode));
    sendValue(84, VT_UI2, procBuffer ? 1 : 0);
    CameraFileIO::m_system_init_complete_flag2 = 1;
}

void IdleCalc::getBrightnessResult()
{
    const int32_t state = m_autoExposure->run_autoexp();
    char gain = 0;
    unsigned int exposure = 0;
    m_autoExposure->get_gain_and_exp(gain, exposure);
    // These four states are final. In any other state the values for the next image are sent, and
    // the loop in startBrigtness goes on.
    if (state == AutoExposure::AE_NO_RESULT || state == AutoExposure::AE_TOO_DARK_AT_LIMIT ||
        state == AutoExposure::AE_TOO_BRIGHT_AT_LIMIT || state == AutoExposure::AE_DONE) {
        endSearch();
    } else {
        // The cast keeps a gain above 127 positive where char is signed: 200 would otherwise
        // arrive as 4294967240.
        sendValue(1007, VT_UI4, static_cast<unsigned char>(gain));
        sendValue(81, VT_UI4, exposure);
    }
    // Stored in both cases, since startBrigtness reads it after its loop to decide whether to save
    // the values.
    m_sysStat->SetAutoExpState(state);
}

void IdleCalc::startAutoWhiteBalance(tagRECT& rect)
{
    int32_t gain = 0;
    int32_t exposure = 0;
    TY_SNAP_MODE snapMode = SNAP_ON_REQUEST;
    bool procBuffer = false;
    // All four settings are saved here, because the search uses its own gain and sweeps the
    // exposure. They are put back whatever the result; the lasting outcome is the three colour
    // means.
    m_camTask->get_gain(gain);
    m_camTask->get_exposure_time(exposure);
    m_camTask->get_snap_mode(snapMode);
    m_camTask->get_proc_buffer_state(procBuffer);
    sendValue(1007, VT_UI4, kWhiteBalanceGain);
    sendValue(77, VT_UI2, SNAP_ON_REQUEST);
    sendValue(84, VT_UI2, 1);
    sendCommand(new CMF_Command_VAR(61));
    m_camTask->waitForImage();
    m_sysStat->SetCurrentIdleCalc(kCalcBrightness);
    m_sysStat->SetAutoExpState(AutoExposure::AE_STARTED);
    m_autoExposure->start_autoexp(IMAGE_PATTERN_BAYER);
    runWhiteBalance(rect);
    m_autoExposure->stop_autoexp();
    sendValue(1007, VT_UI4, static_cast<uint32_t>(gain));
    sendValue(81, VT_UI4, static_cast<uint32_t>(exposure));
    sendValue(77, VT_UI2, static_cast<uint32_t>(snapMode));
    sendValue(84, VT_UI2, procBuffer ? 1 : 0);
    CameraFileIO::m_system_init_complete_flag2 = 1;
}

bool IdleCalc::runWhiteBalance(tagRECT& rect)
{
    if (m_hal == nullptr) {
        return false;
    }
    // The correction is off while measuring, or the means would contain an earlier balance. Both
    // exits below turn it on again.
    m_hal->disableWhiteBalance();
    Imager* imager = m_hal->getImager();
    // A region with an odd left or top starts on another colour of the 2 x 2 Bayer pattern.
    // Without this offset the red, green and blue means would be taken from the wrong pixels.
    const BayerStartColor start = computeBayerColorOffset(imager->getBayerStartColorForCurrentFOV(), rect.left,
                                                          rect.top);
    uint32_t width = 0;
    uint32_t height = 0;
    imager->getCurrentFov(width, height);
    bool failed = clipToFov(rect, width, height);
    // Both edges belong to the region, so left 10 and right 19 give 10. The 64-bit type keeps the
    // difference from overflowing.
    const int64_t regionWidth = int64_t{rect.right} - rect.left + 1;
    const int64_t regionHeight = int64_t{rect.bottom} - rect.top + 1;
    if (regionWidth <= 0 || regionHeight <= 0) {
        // Nothing of the image to measure: no search.
        conPrintf("Auto White Balance Failed\n");
        endSearch();
        m_sysStat->SetAutoExpState(AutoExposure::AE_NO_RESULT);
        m_hal->enableWhiteBalance();
        return false;
    }
    BayerImage region(start, static_cast<int32_t>(regionWidth), static_cast<int32_t>(regionHeight));

    int32_t low = 50;
    int32_t high = 1000000;
    // The middle of the bracket: (50 + 1000000) / 2 = 500025. About 20 halvings close a range of
    // 999950, so the 30 tries leave some to spare.
    int32_t exposure = 500025;
    int32_t tries = 0;
    bool tooBright = false;
    bool tooDark = false;
    bool converged = false;
    RGBPixel means;
    while (tries < kWhiteBalanceTries && !converged) {
        // If another task changes the mode, the remaining tries run out without a snap and the
        // search ends as not converged.
        if (m_sysStat->GetCurrentIdleCalc() != kCalcBrightness) {
            ++tries;
            continue;
        }
        m_sysStat->SetIdleCalcIdle(false);
        sendExpMessage(exposure);
        if (snap()) {
            conPrintf("Snap error during auto white balancing\n");
            endSearch();
            m_sysStat->SetAutoExpState(AutoExposure::AE_NO_RESULT);
            failed = true;
            break;
        }
        // Fetched again for each try, since every snap can bring another active image.
        const BayerImage& active = ActiveImageManager::getInstance()->getBayerImage();
        for (int32_t y = 0; y < region.height; ++y) {
            const int32_t sourceY = rect.top + y;
            for (int32_t x = 0; x < region.width; ++x) {
                const int32_t sourceX = rect.left + x;
                // The clip has already ruled out negative coordinates, so only the upper limits
                // are tested. A pixel beyond the active image, or of an image without pixels,
                // counts as 0 and lowers the means.
                const bool inside = sourceX < active.width && sourceY < active.height && active.pixels != nullptr;
                region.pixels[static_cast<size_t>(y) * region.width + x] =
                    inside ? active.pixels[static_cast<size_t>(sourceY) * active.width + sourceX] : 0;
            }
        }
        computeMeanValues(region, means);
        // Only green steers the exposure: a mean from 126 to 130 ends the search. Red and blue are
        // simply measured at that exposure.
        const int32_t d = std::abs(static_cast<int32_t>(means.green) - kGreenTarget);
        if (d <= kGreenTolerance) {
            converged = true;
        } else {
            // Too bright moves the upper bound, too dark the lower; a bound
            // that does not move has closed the bracket.
            const bool bright = means.green > kGreenTarget;
            // A reference, so the assignment below moves the real bound. If 500025 is too bright,
            // high becomes 500025 and the next exposure is (500025 + 50) >> 1 = 250037.
            int32_t& bound = bright ? high : low;
            // With low 100 and high 101 the middle is 100 again; if that is still too dark, low
            // cannot move and no better exposure is left. A green mean from 96 to 160 is then good
            // enough. Anything further off uses up the tries, which ends the loop as a failure.
            if (bound == exposure) {
                if (d <= kGreenBracketTolerance) {
                    converged = true;
                } else {
                    tries = kWhiteBalanceTries;
                }
            }
            bound = exposure;
            exposure = (high + low) >> 1;
            (bright ? tooBright : tooDark) = true;
        }
        m_sysStat->SetIdleCalcIdle(true);
        ++tries;
    }
    // A snap error has set its own state and `failed` already, so it does not pass through here.
    if (!converged && !failed) {
        conPrintf("Error performing Auto White Balance - Unable to converge !!!\n");
        failed = true;
        endSearch();
        m_sysStat->SetAutoExpState(tooDark && tooBright ? AutoExposure::AE_NO_RESULT
                                   : tooDark             ? AutoExposure::AE_TOO_BRIGHT_AT_LIMIT
                                                         : AutoExposure::AE_TOO_DARK_AT_LIMIT);
    }
    if (!failed) {
        const uint32_t values[3] = {means.red, means.green, means.blue};
        LMSXFileIO::Instance()->SetWhiteBalanceValues(values);
        // The array gets its own allocation because it travels with the command: sendCommand frees
        // it if the queue refuses, and otherwise it goes to the camera task.
        auto* data = new uint32_t[3]{values[0], values[1], values[2]};
        CMF_Variant variant;
        variant.tag = VT_ARRAY_UI4;
        variant.count = 3;
        variant.value.u32s = data;
        sendCommand(new CMF_Command_VAR(1289, variant));
        endSearch();
        m_sysStat->SetAutoExpState(AutoExposure::AE_DONE);
    } else {
        conPrintf("Auto White Balance Failed\n");
    }
    // Switched on only after the new values are stored and sent.
    m_hal->enableWhiteBalance();
    return !failed;
}

void IdleCalc::setBackIllRoi()
{
    tagRECT rect;
    // A message without four 16-bit values leaves the earlier region in force.
    if (!rectangleOf(m_command, rect)) {
        return;
    }
    // The algorithm and its frame must get the same rectangle, so change them together.
    lightLevelParams().setupRasterRegion(rect);
    lightLevelFrame().setup(&permanentPixmap(), &rect);
}

void IdleCalc::backIllumination()
{
    m_sysStat->SetIdleCalcIdle(false);
    {
        // The processing image stays put while its class mutex is held.
        MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
        getBackIllResult();
    }
    m_sysStat->SetIdleCalcIdle(true);
}

void IdleCalc::getBackIllResult()
{
    // Called for its effect on the pixmap, which has to point at the present image; the full
    // rectangle it returns is not needed, as the frame has its own region. The caller must hold
    // the video buffer mutex throughout.
    viewProcessingImage();
    LightLevel_Alg_Params& light = lightLevelParams();
    light.doLightLevelAlg(lightLevelFrame());
    m_sysStat->SetLastBackIllValue(static_cast<int32_t>(light.getLastAverage()));
}

bool IdleCalc::setUpCrosshairs()
{
    const tagRECT& r = m_focusRegion;
    // The first region, (206, 152)-(269, 227), has its middle at 475 / 2 = 237 and 379 / 2 = 189,
    // and measures 64 x 76. The vertical bar then covers columns 237 and 238 from row 152 to 227,
    // the horizontal one row 189 from column 206 to 269.
    const int32_t middleX = (r.left + r.right) / 2;
    const int32_t middleY = (r.top + r.bottom) / 2;
    m_focusHeight = r.bottom - r.top + 1;
    m_focusWidth = r.right - r.left + 1;
    buildCrosshair(focusStatics().vertical, tagRECT{middleX, r.top, middleX + 1, r.bottom}, *m_verticalRegion);
    buildCrosshair(focusStatics().horizontal, tagRECT{r.left, middleY, r.right, middleY}, *m_horizontalRegion);
    // ImgMove gets plain pointers while this object goes on owning both regions, so ImgMove must
    // not delete them.
    return m_imgMove->SetUpFocusSegments(m_verticalRegion.get(), m_horizontalRegion.get());
}

void IdleCalc::setFocusRoi(CMF_Command_VAR* message)
{
    // Switched off first, so that every early return below leaves focus off. Only accepted
    // crosshairs turn it on again.
    m_sysStat->setRunFocus(false);
    tagRECT rect;
    if (message == nullptr || !rectangleOf(message, rect)) {
        conPrintf("IdleCalc::setFocusRoi() - no focus region in the message\n");
        return;
    }
    // Four zeros are the request to switch focus off, not a faulty region, so they are handled
    // before the validity check.
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
        conPrintf("setting run focus to false\n");
        return;
    }
    if (!IS_RECT_VALID(rect)) {
        conPrintf("IdleCalc::setFocusRoi() - focus region (%d, %d)-(%d, %d) refused\n", static_cast<int>(rect.left),
                  static_cast<int>(rect.top), static_cast<int>(rect.right), static_cast<int>(rect.bottom));
        return;
    }
    m_sysStat->setFocusRoi(static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.top),
                           static_cast<uint16_t>(rect.right), static_cast<uint16_t>(rect.bottom));
    // Must be stored before setUpCrosshairs, which takes the region from this member.
    m_focusRegion = rect;
    m_sysStat->setRunFocus(setUpCrosshairs());
}

void IdleCalc::getFocusResult()
{
    int32_t index = 0;
    int32_t frame = 0;
    {
        VideoBuf* buffers = videoBufInstance();
        // Held until the frame number is read, so that the index and the frame number come from
        // the same buffers.
        MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
        const unsigned char* row = buffers->GetFocusRowBuf();
        const unsigned char* column = buffers->GetFocusColBuf();
        // With no extracted lines the last focus value, its frame and the LED frequency stay as
        // they were.
        if (row == nullptr || column == nullptr) {
            return;
        }
        // The buffers hold what the last extraction found: a focus region set
        // since may be larger.
        const uint32_t rowLength = std::min(lengthOf(m_focusWidth), buffers->GetFocusRowCount());
        // A region 76 high with only 50 extracted pixels is evaluated over 50; reading 76 would
        // run past the extracted data.
        const uint32_t columnLength = std::min(lengthOf(m_focusHeight), buffers->GetFocusColCount());
        Focusing_Alg_Params& focusing = focusStatics().params;
        focusing.doFocusingAlg(row, rowLength, column, columnLength);
        index = focusing.getFocusIndex();
        frame = buffers->GetProcBufFrameNumber();
    }
    if (index > kMaxFocusIndex) {
        index = 0;
    }
    // The results are published after the mutex is released, so the buffers are not blocked while
    // SysStat and the imager are called.
    m_lastFocusFrame = frame;
    m_sysStat->SetLastFocusValue(index);
    if (m_hal != nullptr && m_hal->getImager() != nullptr) {
        m_hal->getImager()->setFocusLedFrequency(static_cast<unsigned int>(index));
    }
}

}  // namespace lmsx
