// The camera task object: construction, accessors and settings.
#include "acquisition/CamTask.h"

#include <algorithm>
#include <initializer_list>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/Decimator.h"
#include "acquisition/FrameNumber.h"
#include "acquisition/GlobISR.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "acquisition/TriggerTask.h"
#include "hal/CamHal.h"
#include "messaging/RwcConverter.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "storage/LMSXFileIO.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"

namespace lmsx {

// Holds the settings of a camera task and the state they act on, and passes changes to the camera
// hardware layer, the trigger task and the timer queue. Desired gain, exposure and field of view
// are kept apart from those of the current image: setters change the desired ones, most getters
// report the image's, and the force variants change both. Setters take the singleton mutex and
// then the state mutex, while most getters take just the first. Commands that arrive at a bad
// moment wait in deferred slots until process_idle queues them again. Changes that affect snap
// timing also restart the timing statistics.
int32_t camtask_s2s_max = 1000;
// Nonzero makes reset_timing_data report on the console whether it cleared the statistics.
int32_t camtask_debug_on = 0;
// Set to 0 to keep the timing statistics across setting changes.
int32_t camtask_reset_timing = 1;

CamTask* CamTask::m_instance_ptr = nullptr;
// VxWorks mutexes of this kind may be taken again by their owner. The class depends on that:
// forceCurrentFov calls setCurrentFov with both locks already held.
SEM_ID CamTask::m_sync_camtask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

namespace {

constexpr int32_t kInitialGain = 30;
constexpr int32_t kInitialExposure = 1000;
constexpr int32_t kInitialSoftTriggerPeriod = 1000;
// The comparison is strict, so 11 ms is the shortest period accepted.
constexpr int32_t kMinimumSoftTriggerPeriod = 10;
constexpr unsigned char kStrobeOn = 1;

// Both locks of a setter, in the one order.
class BothLocks {
public:
    explicit BothLocks(SEM_ID state) : m_singleton(CamTask::m_sync_camtask_singleton), m_state(state) {}

private:
    // Members are constructed in declaration order, so this order is the lock order. Swapping the
    // two lines could deadlock against other users of the pair.
    MutexHold m_singleton;
    MutexHold m_state;
};

// Builds a command that can be posted again and again. The tag must describe T, because the array
// behind the variant is untyped.
template <class T>
CMF_Command_VAR* timerRequest(uint32_t id, uint16_t tag, std::initializer_list<T> values)
{
    // The values need a heap copy, since the initializer list ends with the call while the command
    // lives on. deleteRequest frees it.
    T* data = new T[values.size()];
    std::copy(values.begin(), values.end(), data);
    CMF_Variant value;
    value.tag = tag;
    value.count = static_cast<int32_t>(values.size());
    value.value.data = data;
    return new CMF_Command_VAR(id, value);
}

// The array has to go first, while the command that points to it still exists. Null is accepted,
// so empty deferred slots need no test by the caller.
void deleteRequest(CMF_Command_VAR* request)
{
    if (request != nullptr) {
        request->getParam1().deleteArray();
        delete request;
    }
}

// The automatic snap interval of the product, in ms.
uint32_t autoSnapIntervalFor(LMSX_PLATFORM_TYPE platform, LMSX_IMAGER_TYPE imager)
{
    // Only these two platforms have imager-specific intervals; everything else gets 10 ms.
    if (platform != LMSX_R8_PLATFORM && platform != LMSX_KESTREL_PLATFORM) {
        return 10;
    }
    switch (imager) {
    case NATIONAL_CMOS_128_100_IMAGER:
        return 16;
    case Kestrel_640_480_CCD_SONY_IMAGER:
        return 75;
    case MICRON_CMOS_752_480_COLOR_IMAGER:
    case Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER:
    case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
        return 1000;
    default:
        return 10;
    }
}

}  // namespace

// While the constructor runs the pointer is still null, so frameNumberForPyramid answers 0 during
// that time.
CamTask* CamTask::Instance()
{
    MutexHold hold(m_sync_camtask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new CamTask();
    }
    return m_instance_ptr;
}

// Desired and image values start out equal, so the getters agree with the setters before the first
// image. The semaphores and the auto-snap request are created in the body, and the object is
// registered with others only at the end, when they exist.
CamTask::CamTask()
    : m_acquisitionMutex(nullptr),
      m_acquisitionFailed(0),
      m_imageBufferMutex(nullptr),
      m_failHold(0),
      m_failHoldTime(0),
      m_systemError(SystemError::Instance()),
      m_timer(nullptr),
      m_sysStat(SysStat::Instance()),
      m_stq(Stq::Instance()),
      m_hal(CamHal::Instance()),
      m_isr(GlobISR::Instance()),
      m_trigger(TriggerTask::Instance()),
      m_bmpXfer(nullptr),
      m_bmpXferFunction(nullptr),
      m_stateMutex(nullptr),
      m_triggerErrorTimestamp(0),
      m_triggerTimestamp(0),
      m_capturing(0),
      m_waitingForTrigger(0),
      m_strobeFunction(0),
      m_cmdStrobe(1164),
      m_triggerMode(TRIGGER_IMMEDIATE),
      m_snapMode(SNAP_ON_REQUEST),
      m_bmpMode(0),
      m_recordFilter(7),
      m_procBufferState(0),
      m_imageBufferState(0),
      m_gain(kInitialGain),
      m_exposureTime(kInitialExposure),
      m_desiredDecimationLevel(0),
      m_imageGain(kInitialGain),
      m_imageExposureTime(kInitialExposure),
      m_imageDecimationLevel(0),
      m_decimatorLocked(0),
      m_deferredGain(nullptr),
      m_deferredExposure(nullptr),
      m_deferredFov(nullptr),
      m_deferredWhiteBalance(nullptr),
      m_run(0),
      m_acquisitionTimeoutArmed(0),
      m_decimationTimeoutArmed(0),
      m_snapArmed(0),
      m_idleAllowed(1),
      m_imageBufferMutexHeld(0),
      m_decimationOnRequest(0),
      m_abort(0),
      m_captureEnded(0),
      m_decimationLevelReached(0),
      m_cmdSnap(1003),
      m_cmdArm(44),
      m_cmdCaptureDone(47),
      m_cmdImagerIdle(1219),
      m_cmdPyramid(59),
      m_cmdCycleEnd(51),
      m_cmdMissedTrigger(62),
      m_cmdFocusUpdated(1006),
      m_cmdFovChanged(1354),
      m_cmdCancelTimeout(73),
      m_cmdStopSoftTrigger(1237),
      m_cmdStopAutoSnap(1226),
      m_acquisitionTimeout(timerRequest<uint16_t>(72, VT_ARRAY_UI2, {1090, 5000})),
      m_decimationTimeout(timerRequest<uint16_t>(72, VT_ARRAY_UI2, {1135, 500})),
      m_shortCircuitHoldOff(timerRequest<uint16_t>(87, VT_ARRAY_UI2, {88, 200})),
      m_softTrigger(timerRequest<uint32_t>(1236, VT_ARRAY_UI4, {1235, 0})),
      m_autoSnap(nullptr),
      m_autoSnapInterval(autoSnapIntervalFor(CamHal::m_PreInitPlatformType, CamHal::m_PreInitImagerType)),
      m_frameNumber(0),
      m_ntscUpdate(0),
      m_videoFrameNumber(0),
      m_softTriggerPeriod(kInitialSoftTriggerPeriod),
      m_s2sTotal(0),
      m_s2sLast(0),
      m_s2sLastStamp(0),
      m_s2sCount(static_cast<uint32_t>(camtask_s2s_max) + 1),
      m_s2sMax(0),
      m_s2sMin(0xFFFFFFFFu),
      m_s2sOverallMax(0),
      m_s2sOverallMin(0xFFFFFFFFu),
      m_snapHandled(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY)),
      m_snapWaiters(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE))
{
    registerTask(TASK_CAMTASK);
    // The timer is shared through its static pointer: whoever comes first creates it, and this
    // class does not delete it.
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    m_timer = SystemTimer::mInstance_;
    m_stateMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    // The delete-safe option keeps a task from being deleted while it owns the mutex, which would
    // leave the mutex taken for good.
    m_acquisitionMutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    m_imageBufferMutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);
    // Built here and not in the initializer list, with the interval narrowed to 16 bits; the
    // longest one, 1000, fits.
    m_autoSnap = timerRequest<uint16_t>(1225, VT_ARRAY_UI2, {static_cast<uint16_t>(m_autoSnapInterval)});
    // Starts from the largest field of view the imager offers.
    if (m_hal != nullptr && m_hal->getImager() != nullptr) {
        m_hal->getImager()->getMaxFov(m_currentFov);
    }
    m_imageFov = m_currentFov;
    // Read once; HandleInspectionStatusReport uses it to decide on a fail hold.
    m_failHoldTime = LMSXFileIO::Instance()->GetNTSCHoldTime();
    // The pyramid and the active image manager read the frame number
    // without this task's locks, which this task holds when it calls them.
    setFrameNumberGetter(&CamTask::frameNumberForPyramid);
    Register(this);
    ImageBuffer::registerCamera(this);
}

// The task is stopped first, so it cannot run on while its registrations, requests and semaphores
// disappear. The shared timer and the other singletons are left alone.
CamTask::~CamTask()
{
    deleteTask();
    Register(nullptr);
    ImageBuffer::registerCamera(nullptr);
    setFrameNumberGetter(nullptr);
    // The slot is cleared only if it still names this object, so a successor's entry survives.
    if (TaskList::Instance()->GetTask(TASK_CAMTASK) == this) {
        TaskList::Instance()->SetTask(TASK_CAMTASK, nullptr);
    }
    // Commands still waiting in the slots belong to this object and were never handed to a queue.
    for (CMF_Command_VAR* slot : {m_deferredGain, m_deferredExposure, m_deferredFov, m_deferredWhiteBalance}) {
        deleteRequest(slot);
    }
    // These requests are posted repeatedly during the object's life and are freed only here.
    for (CMF_Command_VAR* request :
         {m_acquisitionTimeout, m_decimationTimeout, m_shortCircuitHoldOff, m_softTrigger, m_autoSnap}) {
        deleteRequest(request);
    }
    semDelete(m_stateMutex);
    semDelete(m_acquisitionMutex);
    semDelete(m_imageBufferMutex);
    semDelete(m_snapHandled);
    semDelete(m_snapWaiters);
}

// Reads the atomic counter without a lock, as its callers may already be inside one of this task's
// calls.
int32_t CamTask::frameNumberForPyramid()
{
    CamTask* self = m_instance_ptr;
    return self != nullptr ? static_cast<int32_t>(self->m_frameNumber.load()) : 0;
}

// Does not wait for space. On a nonzero result the command was not queued and still belongs to the
// caller, as process_idle shows.
int CamTask::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

// Blocks without a time limit and must be paired with giveStateMutex. Code that also needs the
// singleton mutex has to take that one first.
void CamTask::takeStateMutex() { semTake(m_stateMutex, WAIT_FOREVER); }

void CamTask::giveStateMutex() { semGive(m_stateMutex); }

// ---- Trigger settings: kept in the trigger task, set under the state mutex ----

void CamTask::set_trigger_divide(int32_t n)
{
    BothLocks hold(m_stateMutex);
    m_trigger->set_trigger_divide(n);
    // A changed divide alters the time between snaps, so older samples would distort the
    // statistics.
    reset_timing_data();
}

void CamTask::get_trigger_divide(int32_t& n)
{
    BothLocks hold(m_stateMutex);
    n = m_trigger->get_trigger_divide();
}

void CamTask::set_trigger_delay(int32_t ms)
{
    BothLocks hold(m_stateMutex);
    m_trigger->set_trigger_delay(ms);
    reset_timing_data();
}

void CamTask::get_trigger_delay(int32_t& ms)
{
    BothLocks hold(m_stateMutex);
    ms = m_trigger->get_trigger_delay();
}

void CamTask::set_trigger_width(int32_t ms)
{
    BothLocks hold(m_stateMutex);
    m_trigger->set_trigger_width(ms);
    reset_timing_data();
}

void CamTask::get_trigger_width(int32_t& ms)
{
    BothLocks hold(m_stateMutex);
    ms = m_trigger->get_trigger_width();
}

// Entry 1 carries the period in timer counts, milliseconds times COUNTS_PER_MILLISECOND, while
// entry 0 stays as constructed. The one request object is reused, so callers hold the locks while
// it is rewritten.
void CamTask::restartSoftTrigger()
{
    m_softTrigger->getParam1().value.u32s[1] =
        static_cast<uint32_t>(m_softTriggerPeriod) * SystemTimer::COUNTS_PER_MILLISECOND;
    post(TASK_STQ, m_softTrigger);
}

void CamTask::set_soft_trigger_period(int32_t ms)
{
    BothLocks hold(m_stateMutex);
    // Shorter periods are ignored and the old one stays in force.
    if (ms > kMinimumSoftTriggerPeriod) {
        m_softTriggerPeriod = ms;
        // In other modes the period is only stored; armTriggerSources uses it when soft triggering
        // begins.
        if (m_triggerMode == TRIGGER_SOFT_TRIGGERED) {
            // The running timer is stopped before the new one is requested, so the old period does
            // not continue beside the new.
            post(TASK_STQ, &m_cmdStopSoftTrigger);
            restartSoftTrigger();
        }
    }
    reset_timing_data();
}

void CamTask::get_soft_trigger_period(int32_t& ms)
{
    BothLocks hold(m_stateMutex);
    ms = m_softTriggerPeriod;
}

void CamTask::set_trigger_polarity(TY_TRIGGER_POLARITY polarity)
{
    BothLocks hold(m_stateMutex);
    m_trigger->set_trigger_polarity(polarity);
    // The hardware layer needs the polarity as well as the trigger task, but takes only its low
    // byte.
    if (m_hal != nullptr) {
        m_hal->set_external_trigger_polarity(static_cast<unsigned char>(polarity & 0xFF));
    }
    reset_timing_data();
}

void CamTask::get_trigger_polarity(TY_TRIGGER_POLARITY& polarity)
{
    BothLocks hold(m_stateMutex);
    polarity = m_trigger->get_trigger_polarity();
}

void CamTask::set_external_strobe(unsigned char function)
{
    BothLocks hold(m_stateMutex);
    m_strobeFunction = function;
    // Every value except 1 switches the output off, yet the value itself is kept for
    // get_external_strobe.
    if (function == kStrobeOn) {
        m_stq->SetStrobeOutput();
    } else {
        m_stq->ClearStrobeOutput();
    }
}

void CamTask::get_external_strobe(unsigned char& function)
{
    MutexHold hold(m_sync_camtask_singleton);
    function = static_cast<unsigned char>(m_strobeFunction.load());
}

// ---- Image settings ----

void CamTask::SetWhiteBalanceValues(const uint32_t* rgb)
{
    // Imagers without a Bayer pattern have no colour channels to balance, so the call ends quietly
    // before taking any lock.
    if (m_hal == nullptr || m_hal->getImager() == nullptr ||
        m_hal->getImager()->getNativeImagePattern() != IMAGE_PATTERN_BAYER) {
        return;
    }
    BothLocks hold(m_stateMutex);
    // Each value must fit in a byte. One bad value rejects all three, and the previous balance
    // stays loaded.
    if (rgb[0] > 255 || rgb[1] > 255 || rgb[2] > 255) {
        conPrintf("CamTask::SetWhiteBalanceValues() ERROR - Invalid values recevied (%d %d %d) \n",
                  static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
        return;
    }
    RGBPixel reference;
    reference.red = static_cast<unsigned char>(rgb[0]);
    reference.green = static_cast<unsigned char>(rgb[1]);
    reference.blue = static_cast<unsigned char>(rgb[2]);
    // The reference has to be configured first, because the table loaded next is taken from this
    // object.
    m_whiteBalance.configure(reference);
    m_hal->loadWhiteBalanceLut(m_whiteBalance);
}

// Changes the desired gain and the hardware but not m_imageGain, so get_gain goes on reporting the
// gain of the current image.
void CamTask::set_gain(int32_t gain)
{
    BothLocks hold(m_stateMutex);
    m_gain = gain;
    if (m_hal != nullptr) {
        m_hal->setGain(static_cast<unsigned int>(gain));
    }
}

// Unlike set_gain, this also changes what get_gain returns.
void CamTask::force_gain(int32_t gain)
{
    BothLocks hold(m_stateMutex);
    m_gain = gain;
    m_imageGain = gain;
    if (m_hal != nullptr) {
        m_hal->setGain(static_cast<unsigned int>(gain));
    }
}

void CamTask::get_gain(int32_t& gain)
{
    MutexHold hold(m_sync_camtask_singleton);
    gain = m_imageGain;
}

// As with the gain, only the desired value moves: get_desired_exposure_time shows it at once,
// get_exposure_time does not.
void CamTask::set_exposure_time(int32_t us)
{
    BothLocks hold(m_stateMutex);
    m_exposureTime = us;
    if (m_hal != nullptr) {
        m_hal->setExposureTime(static_cast<unsigned int>(us));
    }
    reset_timing_data();
}

// Sets the image's value too, so both exposure getters agree straight after the call.
void CamTask::force_exposure_time(int32_t us)
{
    BothLocks hold(m_stateMutex);
    m_exposureTime = us;
    m_imageExposureTime = us;
    if (m_hal != nullptr) {
        m_hal->setExposureTime(static_cast<unsigned int>(us));
    }
    reset_timing_data();
}

void CamTask::get_exposure_time(int32_t& us)
{
    MutexHold hold(m_sync_camtask_singleton);
    us = m_imageExposureTime;
}

void CamTask::get_desired_exposure_time(int32_t& us)
{
    MutexHold hold(m_sync_camtask_singleton);
    us = m_exposureTime;
}

void CamTask::setCurrentFov(tagRECT& fov)
{
    BothLocks hold(m_stateMutex);
    // A copy is kept because the hardware layer receives the caller's rectangle by reference, and
    // the warning below must show what was asked for.
    const tagRECT requested = fov;
    int result = 0;
    if (m_hal != nullptr) {
        result = m_hal->setCurrentFov(fov);
        // The imager is asked for the field of view it really set, which may differ from the
        // request; everything after this uses that answer.
        m_hal->getImager()->getCurrentFov(m_currentFov);
    } else {
        m_currentFov = fov;
    }
    LMSXFileIO* file = LMSXFileIO::Instance();
    RwcConverter converter = file->GetRwcConverter();
    // Moves the converter's origin to the new corner. This happens before the change is announced,
    // so the receiver finds the updated converter.
    converter.setImageUpperLeft(m_currentFov.left, m_currentFov.top);
    file->SetRwcConverter(converter, false);
    post(TASK_INSPMGR, &m_cmdFovChanged);
    if (result != 0) {
        conPrintf("HAL_WARNING: FOV not set to requested value.\nRequested FOV  left(%ld) top(%ld) right(%ld) "
                  "bottom(%ld).\nFOV set by HAL left(%ld) top(%ld) right(%ld) bottom(%ld).\n",
                  static_cast<long>(requested.left), static_cast<long>(requested.top),
                  static_cast<long>(requested.right), static_cast<long>(requested.bottom),
                  static_cast<long>(m_currentFov.left), static_cast<long>(m_currentFov.top),
                  static_cast<long>(m_currentFov.right), static_cast<long>(m_currentFov.bottom));
    }
    reset_timing_data();
}

void CamTask::forceCurrentFov(tagRECT& fov)
{
    // setCurrentFov takes both locks again inside; holding them here keeps other tasks from seeing
    // the new view before the image's copy matches.
    BothLocks hold(m_stateMutex);
    setCurrentFov(fov);
    m_imageFov = m_currentFov;
}

void CamTask::getCurrentFov(tagRECT& fov)
{
    MutexHold hold(m_sync_camtask_singleton);
    // Reports the view of the current image; one just set with setCurrentFov does not show here.
    fov = m_imageFov;
}

void CamTask::getCurrentFov(uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camtask_singleton);
    // Both edges are inclusive, so left 0 and right 639 make a width of 640.
    width = static_cast<uint32_t>(m_imageFov.right - m_imageFov.left + 1);
    height = static_cast<uint32_t>(m_imageFov.bottom - m_imageFov.top + 1);
}

void CamTask::getMinFov(uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camtask_singleton);
    // Cleared first, so a caller gets 0 by 0 when there is no hardware layer.
    width = 0;
    height = 0;
    if (m_hal != nullptr) {
        m_hal->getImager()->getMinFov(width, height);
    }
}

void CamTask::getMaxFov(tagRECT& fov)
{
    MutexHold hold(m_sync_camtask_singleton);
    fov = tagRECT{};
    if (m_hal != nullptr) {
        m_hal->getImager()->getMaxFov(fov);
    }
}

void CamTask::getMaxFov(uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camtask_singleton);
    width = 0;
    height = 0;
    if (m_hal != nullptr) {
        m_hal->getImager()->getMaxFov(width, height);
    }
}

void CamTask::set_decimation_level(uint16_t level)
{
    BothLocks hold(m_stateMutex);
    // Only the wanted level changes; get_decimation_level follows once finish_decimation has run
    // with a negative level.
    m_desiredDecimationLevel = level;
    reset_timing_data();
}

void CamTask::get_decimation_level(uint16_t& level)
{
    MutexHold hold(m_sync_camtask_singleton);
    level = m_imageDecimationLevel;
}

// ---- Modes ----

void CamTask::armTriggerSources(TY_TRIGGER_MODE mode)
{
    CpApex* apex = CpApex::Instance();
    switch (static_cast<int32_t>(mode)) {
    case TRIGGER_TRIGGERED:
        // Each input status is cleared before its interrupt is enabled, so an input recorded
        // earlier is not taken for a new trigger.
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER);
        apex->setInterrupt(CpApex::INT_TRIGGER, true);
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER_RELEASE);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
        break;
    case TRIGGER_SOFT_TRIGGERED:
        // The external interrupts go off before the timer starts, leaving it as the only source of
        // triggers.
        apex->setInterrupt(CpApex::INT_TRIGGER, false);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        restartSoftTrigger();
        break;
    case TRIGGER_BITMAP_SOURCE:
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER);
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER_RELEASE);
        apex->setInterrupt(CpApex::INT_TRIGGER, false);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        m_bmpMode = 1;
        __TrackEntry(0x4000, 1, "CamTask::set_triggered_mode()", "Finished Handling BITMAP_SOURCE_MODE");
        break;
    default:
        apex->setInterrupt(CpApex::INT_TRIGGER, false);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        if (m_hal != nullptr) {
            m_hal->ClearNtscOverlay();
        }
        break;
    }
}

void CamTask::set_trigger_mode(TY_TRIGGER_MODE mode)
{
    BothLocks hold(m_stateMutex);
    m_bmpMode = 0;
    if (mode != m_triggerMode) {
        // A wait begun under the old mode has no meaning under the new one.
        m_waitingForTrigger = 0;
        // The timer belongs to the mode being left and would otherwise go on triggering.
        if (m_triggerMode == TRIGGER_SOFT_TRIGGERED) {
            post(TASK_STQ, &m_cmdStopSoftTrigger);
        }
        armTriggerSources(mode);
        // An armed snap was prepared for the old sources, so it is armed again through the task's
        // own queue. A capture already under way is left to finish.
        if (m_capturing == 0 && m_snapArmed != 0) {
            postSelf(&m_cmdArm);
        }
        // Stored last but still under both locks, so a task that takes either one sees the new
        // mode with its sources armed.
        m_triggerMode = mode;
    }
    reset_timing_data();
}

void CamTask::get_trigger_mode(TY_TRIGGER_MODE& mode)
{
    MutexHold hold(m_sync_camtask_singleton);
    mode = m_triggerMode;
}

void CamTask::set_snap_mode(TY_SNAP_MODE mode)
{
    BothLocks hold(m_stateMutex);
    m_snapMode = mode;
    // With no snap armed, this request starts the automatic cycle. Otherwise process_idle posts it
    // when the current cycle is over.
    if (m_snapArmed == 0 && mode == SNAP_AUTOMATIC) {
        post(TASK_STQ, m_autoSnap);
    }
    if (mode == SNAP_ON_REQUEST) {
        // The pending timer is cancelled first, then an armed snap is withdrawn, so that neither
        // produces an image nobody requested.
        post(TASK_STQ, &m_cmdStopAutoSnap);
        if (m_snapArmed != 0) {
            flush_snap_or_sdram_image();
        }
    }
    reset_timing_data();
}

void CamTask::get_snap_mode(TY_SNAP_MODE& mode)
{
    MutexHold hold(m_sync_camtask_singleton);
    mode = m_snapMode;
}

void CamTask::set_proc_buffer_state(bool on)
{
    BothLocks hold(m_stateMutex);
    m_procBufferState = on ? 1 : 0;
    reset_timing_data();
}

void CamTask::get_proc_buffer_state(bool& on)
{
    MutexHold hold(m_sync_camtask_singleton);
    on = m_procBufferState != 0;
}

void CamTask::set_image_buffer_state(bool on)
{
    BothLocks hold(m_stateMutex);
    m_imageBufferState = on ? 1 : 0;
    reset_timing_data();
}

void CamTask::get_image_buffer_state(bool& on)
{
    MutexHold hold(m_sync_camtask_singleton);
    on = m_imageBufferState != 0;
}

void CamTask::get_frame_number(uint32_t& frame)
{
    MutexHold hold(m_sync_camtask_singleton);
    frame = m_frameNumber;
}

void CamTask::get_trigger_error_timestamp(uint32_t& stamp)
{
    BothLocks hold(m_stateMutex);
    stamp = m_triggerErrorTimestamp;
}

void CamTask::RunTimeBind_BMP_Xfer_obj(BitMap_Xfer* object, BmpXferFunction function)
{
    // Stores the pair without a lock, so bind it before bitmap transfers are in use.
    m_bmpXfer = object;
    m_bmpXferFunction = function;
}

// ---- Auxiliary operations ----

void CamTask::flush_snap_or_sdram_image()
{
    BothLocks hold(m_stateMutex);
    // Only a snap still waiting for its trigger can be withdrawn; one that is already capturing
    // keeps its state.
    if ((m_triggerMode == TRIGGER_TRIGGERED || m_triggerMode == TRIGGER_SOFT_TRIGGERED) && m_capturing == 0) {
        m_waitingForTrigger = 0;
        // An armed snap holds the acquisition mutex. Testing the flag and clearing it below means
        // a second flush does not give the mutex again.
        if (m_snapArmed != 0) {
            semGive(m_acquisitionMutex);
        }
        m_snapArmed = 0;
    }
    // The ready signals go off in every mode, even when no snap was withdrawn: lamp, output and
    // interrupt side together.
    CpApex::Instance()->setLed(false, CpApex::LED_READY);
    m_stq->ClearOutput(Stq::OUT_READY);
    m_isr->set_ready_for_trigger(false);
}

// Returns true on failure, including when there is no hardware layer. The locks end with the inner
// block, before the display pointer is toggled.
bool CamTask::putImage(const char* pixels, unsigned int width, unsigned int height)
{
    bool failed = false;
    {
        BothLocks hold(m_stateMutex);
        if (m_hal == nullptr) {
            return true;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
        if (m_hal->getImager()->getNativeImagePattern() == IMAGE_PATTERN_BAYER) {
            // Only the result 2 is treated as an error; any other value counts as written.
            if (m_hal->putBayerImageDirectly(bytes, width, height) == 2) {
                conPrintf("A HAL_ERROR occured while attempting to write the Bayer ");
                conPrintf("image to HAL in CamTask::putImage.\n");
                failed = true;
            } else {
                // The number advances only for an image that was written, and before the grey
                // image is requested, because the image manager reads it.
                ++m_frameNumber;
            }
            // Called for its effect alone; the returned image is not used.
            ActiveImageManager::getInstance()->getGrayImage();
        } else if (m_hal->putImageDirectly(bytes, width, height, false) == 2) {
            conPrintf("A HAL_ERROR occured while accessing HAL in CamTask::putImage.\n");
            failed = true;
        } else {
            ++m_frameNumber;
        }
    }
    m_hal->ToggleFpgaNtscPtr();
    return failed;
}

bool CamTask::putImage(const Image<unsigned char>& image)
{
    return putImage(reinterpret_cast<const char*>(image.pixels), static_cast<unsigned int>(image.width),
                    static_cast<unsigned int>(image.height));
}

void CamTask::start_decimation(int level)
{
    MutexHold hold(m_sync_camtask_singleton);
    // A negative level stands for the desired one.
    const int target = level < 0 ? m_desiredDecimationLevel : level;
    // Advances one level per call. With level 0 reached and 2 wanted, the first call starts level
    // 1, the second level 2, and a third does nothing.
    if (m_decimationLevelReached < target) {
        Decimator* pyramid = Decimator::getNativeInstance();
        uint32_t width = 0;
        uint32_t height = 0;
        pyramid->getDecimatedImage(static_cast<uint32_t>(m_decimationLevelReached), width, height);
        // Counts the level as reached when it is started, so a repeated call moves on and does not
        // start it twice.
        ++m_decimationLevelReached;
        pyramid->initiateDecimation(static_cast<uint32_t>(m_decimationLevelReached));
    }
}

void CamTask::finish_decimation(int level)
{
    MutexHold hold(m_sync_camtask_singleton);
    Decimator* pyramid = Decimator::getNativeInstance();
    uint32_t width = 0;
    uint32_t height = 0;
    // A negative level completes the image's own decimation and publishes its level. An explicit
    // one merely brings the pyramid that far and leaves the reported level unchanged.
    if (level < 0) {
        if (m_decimationLevelReached < m_desiredDecimationLevel) {
            pyramid->getDecimatedImage(m_desiredDecimationLevel, width, height);
            m_decimationLevelReached = m_desiredDecimationLevel;
        }
        m_imageDecimationLevel = m_desiredDecimationLevel;
    } else if (m_decimationLevelReached < level) {
        pyramid->getDecimatedImage(static_cast<uint32_t>(level), width, height);
        m_decimationLevelReached = level;
    }
}

void CamTask::HandleInspectionStatusReport(int passed)
{
    // During a hold the display is not switched, so the failed image stays visible whatever later
    // inspections report.
    if (m_failHold != 0) {
        return;
    }
    if (m_hal != nullptr) {
        m_hal->ToggleFpgaNtscPtr();
    }
    // Here 0 means failed. Hold times up to the minimum are treated as no hold at all.
    if (passed == 0 && m_failHoldTime > MINIMUM_NTSC_HOLD_TIME) {
        startFailHold(m_failHoldTime);
    }
}

void CamTask::startFailHold(int32_t ms)
{
    CMF_Variant value;
    value.tag = VT_I4;
    value.value.i32 = ms;
    auto* hold = new CMF_Command_VAR(1303, value);
    // Once queued, the command belongs to the receiver; if refused, it is freed here. Its integer
    // lies in the variant itself, so there is no array to delete.
    if (m_stq->putQueue(hold) != 0) {
        delete hold;
    }
    m_failHold = 1;
}

void CamTask::check_and_set_system_error()
{
    bool occurred = false;
    m_systemError->system_error_occurred(occurred);
    // The output is only ever raised here, not lowered when no error is found.
    if (occurred) {
        m_stq->InspFireOutput(Stq::OUT_ERROR, true);
    }
}

void CamTask::process_idle()
{
    // Gives the postponed commands back to the task's queue in a fixed order: gain, exposure,
    // field of view, white balance.
    for (CMF_Command_VAR** slot : {&m_deferredGain, &m_deferredExposure, &m_deferredFov, &m_deferredWhiteBalance}) {
        if (*slot != nullptr) {
            // The slot is emptied before queueing, so a queued command has one owner and the
            // destructor cannot delete it as well.
            CMF_Command_VAR* kept = *slot;
            *slot = nullptr;
            // A full queue drops the setting: array first, then the command, as in deleteRequest.
            if (putQueue(kept) != 0) {
                kept->getParam1().deleteArray();
                delete kept;
            }
        }
    }
    // Requests the next automatic snap, which keeps the cycle going after each image.
    if (m_snapMode == SNAP_AUTOMATIC) {
        post(TASK_STQ, m_autoSnap);
    }
}

void CamTask::reset_timing_data()
{
    if (camtask_reset_timing != 0) {
        if (camtask_debug_on != 0) {
            conPrintf("CamTask: Resetting debug timing, CamTask change affects Snap2Snap timing!\n");
        }
        m_s2sTotal = 0;
        // The same start value as in the constructor, one above the configured maximum: 1001 by
        // default.
        m_s2sCount = static_cast<uint32_t>(camtask_s2s_max) + 1;
        m_s2sMax = 0;
        // Minimums start at the largest value and maximums at 0, so the first real sample replaces
        // both.
        m_s2sMin = 0xFFFFFFFFu;
        m_s2sOverallMax = 0;
        m_s2sOverallMin = 0xFFFFFFFFu;
    } else if (camtask_debug_on != 0) {
        conPrintf("CamTask: Not resetting debug timing, to enable set camtask_reset_timing = 1\n");
    }
}

}  // namespace lmsx
