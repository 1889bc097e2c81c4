// The acquisition cycle: snap, arm, capture end, frame and pyramid steps,
// cycle end; the time-outs and the output short circuit.
#include "acquisition/ActiveImageManager.h"
#include "acquisition/AutoExposure.h"
#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "acquisition/Focus.h"
#include "acquisition/GlobISR.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/Stq.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// Carries one camera image from request to release as a chain of short steps on the camera task. A
// snap request arms the trigger source, the end of capture posts the frame and pyramid steps, and
// the cycle end gives the acquisition semaphore on which a requester waits. m_snapArmed is set
// from arming to cycle end, and m_abort makes that end count as failed. Both time-outs post the
// same cycle end, so a stuck capture or decimation still releases the waiting task. The decimator
// lock and the image buffer mutex can stay held from one message to the next, with a flag
// recording each.
constexpr int32_t kCamErrorTakeImage = 3;
constexpr int32_t kErrorAcquisitionTimeout = 4;
constexpr int32_t kErrorDecimationTimeout = 5;
constexpr int32_t kErrorShortCircuit = 9;
constexpr int32_t kStrobeBeforeCapture = 3;
constexpr int32_t kStrobeAfterCapture = 2;

// Each source is cleared before it is enabled, so an event latched earlier is not taken for the
// end of the coming capture.
void armCaptureSources(CpApex* apex)
{
    apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    apex->setInterrupt(CpApex::INT_IMAGE_CAPTURED, true);
    apex->clearInterrupt(CpApex::INT_IMAGER_IDLE);
    apex->setInterrupt(CpApex::INT_IMAGER_IDLE, true);
}

}  // namespace

// Returns true on failure: either the request could not be queued, or the cycle that ended was an
// aborted one.
bool CamTask::snapAndWait(CMF_Command_VAR* snap)
{
    if (requestSnap(snap)) {
        return true;
    }
    waitForImage();
    return m_acquisitionFailed != 0;
}

// m_snapWaiters admits one requester at a time, so a give of m_snapHandled cannot wake the wrong
// one. When this returns false the camera task has handled the request, and waitForImage() may
// follow. It must not be called on the camera task, whose own message loop makes the give.
bool CamTask::requestSnap(CMF_Command_VAR* snap)
{
    MutexHold turn(m_snapWaiters);
    // Snaps that the task starts by itself also give m_snapHandled with nobody waiting. Such a
    // leftover is drained here, or the wait below would end before this request was handled.
    semTake(m_snapHandled, NO_WAIT);
    if (putQueue(snap) != 0) {
        return true;
    }
    semTake(m_snapHandled, WAIT_FOREVER);
    return false;
}

// Taking the semaphore blocks until cycleEnd() gives it. It is given straight back, so further
// waiters pass too, and a call with no cycle running returns at once.
void CamTask::waitForImage()
{
    semTake(m_acquisitionMutex, WAIT_FOREVER);
    semGive(m_acquisitionMutex);
}

void CamTask::snapRequest()
{
    // A cycle is already under way, so the requester is let go and waits for the image of that
    // cycle instead of starting a second one.
    if (m_snapArmed != 0) {
        semGive(m_snapHandled);
        return;
    }
    if (m_decimationOnRequest != 0) {
        // The snap waits in the queue until the written image's pyramid is done.
        postSelf(&m_cmdSnap);
        return;
    }
    // The semaphore is taken before m_snapHandled is given; in the other order the requester could
    // run through waitForImage() before the cycle had begun. NO_WAIT keeps the message loop from
    // blocking.
    semTake(m_acquisitionMutex, NO_WAIT);
    arm();
    semGive(m_snapHandled);
}

void CamTask::strobeOn()
{
    m_stq->SetStrobeOutput();
    post(TASK_STQ, &m_cmdStrobe);
}

// Starts a cycle in one of three ways. Bitmap playback asks for a transfer, immediate mode takes
// the image now and starts its time-out, and the other modes only get ready for a trigger. In
// those the time-out is left to timeoutStart(), since the wait for a trigger has no limit here.
void CamTask::arm()
{
    m_snapArmed = 1;
    m_abort = 0;
    m_captureEnded = 0;
    CpApex* apex = CpApex::Instance();
    switch (static_cast<int32_t>(m_triggerMode.load())) {
    case TRIGGER_BITMAP_SOURCE:
        track("SNAP_IMAGE_RETRY Handling Play Mode");
        if (m_bmpXfer != nullptr && m_bmpXferFunction != nullptr) {
            (m_bmpXfer->*m_bmpXferFunction)(0, 0);
        }
        return;
    case TRIGGER_IMMEDIATE: {
        if (m_strobeFunction == kStrobeBeforeCapture) {
            strobeOn();
        }
        apex->setLed(false, CpApex::LED_READY);
        m_stq->ClearOutput(Stq::OUT_READY);
        m_isr->set_ready_for_trigger(false);
        armCaptureSources(apex);
        // A failed start does not leave the cycle. After the error and a pause of one tick over a
        // second, the code goes on to arm the time-out, and that ends the cycle as failed.
        if (m_hal == nullptr || m_hal->takeImage(m_failHold != 0) != 0) {
            m_systemError->set_system_error(kCamErrorTakeImage);
            taskDelay(sysClkRateGet() + 1);
        }
        // From here deferOrApply() parks changes of gain, exposure, field of view and white
        // balance until the imager is idle again.
        m_capturing = 1;
        m_idleAllowed = 0;
        m_triggerTimestamp = m_timer->getTimeStamp();
        if (m_strobeFunction == kStrobeAfterCapture) {
            strobeOn();
        }
        if (m_hal != nullptr) {
            m_hal->sample_inputs();
        }
        post(TASK_STQ, m_acquisitionTimeout);
        m_acquisitionTimeoutArmed = 1;
        return;
    }
    default: {
        {
            // The waiting flag and the interrupt sources change under the state mutex, so a
            // trigger decision sees both or neither.
            MutexHold hold(m_stateMutex);
            m_waitingForTrigger = 1;
            armCaptureSources(apex);
        }
        // Readiness is shown last, so a trigger sent in answer to it already finds the task
        // waiting.
        apex->setLed(true, CpApex::LED_READY);
        m_stq->InspFireOutput(Stq::OUT_READY, true);
        m_isr->set_ready_for_trigger(true);
        return;
    }
    }
}

void CamTask::timeoutStart()
{
    // A notice that comes after the capture end has nothing left to time:
    // nothing would cancel the time-out, and it would fail a later cycle.
    const bool pending = m_capturing != 0 && m_captureEnded == 0;
    if (pending) {
        post(TASK_STQ, m_acquisitionTimeout);
    }
    check_and_set_system_error();
    if (pending) {
        m_acquisitionTimeoutArmed = 1;
    }
}

// m_captureEnded tells a late timeoutStart() that nothing is left to time. The remaining work is
// posted and not called, so messages already queued are handled first.
void CamTask::captureEnd()
{
    m_captureEnded = 1;
    if (m_hal != nullptr) {
        // The image reaches memory without passing through the processor's cache, so old cache
        // lines must go before the pixels are read.
        m_hal->invalidateDataCache();
    }
    if (m_acquisitionTimeoutArmed != 0) {
        post(TASK_STQ, &m_cmdCancelTimeout);
        // Clearing the flag also disarms a time-out message that is already in the queue:
        // acquisitionTimeout() returns when it finds the flag zero.
        m_acquisitionTimeoutArmed = 0;
    }
    postSelf(&m_cmdCaptureDone);
}

void CamTask::captureDone()
{
    m_capturing = 0;
    m_decimationLevelReached = 0;
    frameStep();
    pyramidStep();
}

void CamTask::frameStep()
{
    const uint32_t frame = ++m_frameNumber;
    // The video frame number follows only while video updates run. disableNtscUpdate() compares
    // the two numbers and holds the output only if they match.
    if (m_ntscUpdate != 0) {
        m_videoFrameNumber = frame;
    }
    ActiveImageManager::getInstance()->getGrayImage();
    if (m_procBufferState != 0) {
        AutoExposure* exposure = AutoExposure::Instance();
        // Zero means the buffer was obtained. If it is busy, auto exposure misses this frame and
        // the camera task does not wait.
        if (exposure->TakeAvailable() == 0) {
            exposure->move_2_autoexp_buffer(static_cast<int32_t>(frame));
            exposure->Give();
        } else {
            conPrintf("CamTask - sem_autoexp_buffer_available NOT available.\n");
        }
    }
    if (Focus::Instance()->update_focus_buffer(static_cast<int32_t>(frame)) != 0) {
        post(TASK_IDLECALC, &m_cmdFocusUpdated);
    }
}

// Runs again on each engine-done message and picks up where it left off. For level 2 in hardware,
// the first call starts level 1 and returns, the second starts level 2 and returns, and the third
// finds 2 < 2 false and publishes the image.
void CamTask::pyramidStep()
{
    if (m_imageBufferState == 0 && m_decimationOnRequest == 0) {
        cycleEnd();
        return;
    }
    // The lock stays held between calls. The flag prevents a second take, which would need a
    // second unlock.
    if (m_decimatorLocked == 0) {
        Decimator::getNativeInstance()->lockDecimator();
        m_decimatorLocked = 1;
    }
    if (m_imageBufferMutexHeld == 0 && semTake(m_imageBufferMutex, NO_WAIT) == OK) {
        m_imageBufferMutexHeld = 1;
    }
    m_imageDecimationLevel = m_desiredDecimationLevel;
    CpApex* apex = CpApex::Instance();
    while (m_decimationLevelReached < m_imageDecimationLevel) {
        if (m_hal != nullptr && m_hal->isHwDecimationAvailable()) {
            apex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
            apex->setInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, true);
            ++m_decimationLevelReached;
            bool started = false;
            m_hal->decimateHw(m_decimationLevelReached, false, started);
            // Nothing was started, so no interrupt will come. The level counts as reached and the
            // loop goes on to the next.
            if (!started) {
                apex->setInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, false);
                continue;
            }
            // One time-out covers all hardware levels of the image; it is not restarted for each.
            if (m_decimationTimeoutArmed == 0) {
                post(TASK_STQ, m_decimationTimeout);
                m_decimationTimeoutArmed = 1;
            }
            // The engine-done interrupt (1217) brings the next level.
            return;
        }
        uint32_t width = 0;
        uint32_t height = 0;
        // The software path builds every missing level up to the target in this one call, so the
        // loop ends after it.
        Decimator::getNativeInstance()->getDecimatedImage(m_imageDecimationLevel, width, height);
        m_decimationLevelReached = m_imageDecimationLevel;
    }
    if (m_decimatorLocked != 0) {
        Decimator::unlockDecimator();
        m_decimatorLocked = 0;
    }
    if (m_decimationTimeoutArmed != 0) {
        post(TASK_STQ, &m_cmdCancelTimeout);
        m_decimationTimeoutArmed = 0;
    }
    ImageBuffer* buffer = ImageBuffer::Instance();
    buffer->m_frame_number = m_frameNumber;
    buffer->m_decimation_level = m_imageDecimationLevel;
    buffer->update_image_buffer(m_gain, m_exposureTime, m_currentFov);
    if (m_imageBufferMutexHeld != 0) {
        m_imageBufferMutexHeld = 0;
        semGive(m_imageBufferMutex);
    }
    // This pyramid belonged to a written image and not to a snap, so there is no cycle to end and
    // no waiter to release.
    if (m_decimationOnRequest != 0) {
        m_decimationOnRequest = 0;
        return;
    }
    cycleEnd();
}

// Collects camtask_s2s_max intervals, then folds them into the overall figures and starts again.
// With a limit of 10, ten calls add an interval and the eleventh reports. A count above the limit,
// as after lowering it, restarts the window.
void CamTask::updateSnapStatistics()
{
    const uint32_t now = m_timer->getTimeStamp();
    const auto max = static_cast<uint32_t>(camtask_s2s_max);
    if (m_s2sCount > max) {
        m_s2sLastStamp = now;
        m_s2sTotal = 0;
        m_s2sCount = 0;
        m_s2sMax = 0;
        m_s2sMin = 0xFFFFFFFFu;
    } else if (m_s2sCount < max) {
        // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 counts.
        const uint32_t interval = (now - m_s2sLastStamp) / SystemTimer::COUNTS_PER_MICROSECOND;
        m_s2sLast = interval;
        m_s2sLastStamp = now;
        m_s2sTotal += interval;
        m_s2sMax = interval > m_s2sMax ? interval : m_s2sMax;
        m_s2sMin = interval < m_s2sMin ? interval : m_s2sMin;
        ++m_s2sCount;
    } else {
        m_s2sOverallMax = m_s2sMax > m_s2sOverallMax ? m_s2sMax : m_s2sOverallMax;
        m_s2sOverallMin = m_s2sMin < m_s2sOverallMin ? m_s2sMin : m_s2sOverallMin;
        if (camtask_debug_on != 0 && m_s2sCount != 0 && m_s2sTotal != 0) {
            // The total is in microseconds: 500000 over 10 snaps is 50 ms each, printed as 20 Hz.
            conPrintf("Snap2Snap (us): %lu snaps  Min/Max = %lu/%lu  Ave = %lu = %0.2f Hz\n",
                      static_cast<unsigned long>(m_s2sCount), static_cast<unsigned long>(m_s2sMin),
                      static_cast<unsigned long>(m_s2sMax), static_cast<unsigned long>(m_s2sTotal / m_s2sCount),
                      1000 / ((m_s2sTotal / 1000.0) / m_s2sCount));
            conPrintf("    Total (us): Min/Max = %lu/%lu    (camtask_debug_on, camtask_s2s_max)\n",
                      static_cast<unsigned long>(m_s2sOverallMin), static_cast<unsigned long>(m_s2sOverallMax));
        }
        m_s2sTotal = 0;
        m_s2sCount = 0;
        m_s2sMax = 0;
        m_s2sMin = 0xFFFFFFFFu;
        m_s2sLastStamp = now;
    }
}

// Failed and good cycles both end here. The result and the image's settings are stored before the
// semaphore is given, so a released waiter reads the values of its own image.
void CamTask::cycleEnd()
{
    updateSnapStatistics();
    if (m_abort != 0) {
        m_acquisitionFailed = 1;
        {
            MutexHold hold(m_stateMutex);
            m_waitingForTrigger = 0;
        }
        m_imageGain = 0;
        m_imageExposureTime = 0;
        postSelf(&m_cmdImagerIdle);
    } else {
        m_acquisitionFailed = 0;
        if (m_triggerMode == TRIGGER_TRIGGERED || m_triggerMode == TRIGGER_SOFT_TRIGGERED) {
            // Nothing is done under the mutex; taking it only waits until a trigger decision
            // running in another task has finished.
            takeStateMutex();
            giveStateMutex();
        }
        m_imageGain = m_gain;
        m_imageExposureTime = m_exposureTime;
        m_imageFov = m_currentFov;
    }
    m_snapArmed = 0;
    // The imager went idle before the cycle ended, so the idle work that message 1219 put off is
    // done now.
    if (m_idleAllowed != 0) {
        process_idle();
    }
    // The image is ready.
    semGive(m_acquisitionMutex);
    if (m_triggerMode == TRIGGER_BITMAP_SOURCE) {
        track("PLAYBACK Mode...Sending Imager Idle Command");
        // Playback enables no imager interrupt in arm(), so the idle message has to be posted
        // here.
        postSelf(&m_cmdImagerIdle);
        m_triggerTimestamp = m_timer->getTimeStamp();
    }
    if (m_failHold == 0 && m_hal != nullptr) {
        m_hal->ToggleFpgaNtscPtr();
    }
}

// Accepted only outside automatic mode with no snap armed; a second request while one is pending
// is dropped. While the flag is set, snaps and snap mode changes wait in the queue.
void CamTask::decimationOnRequest()
{
    if (m_snapMode != SNAP_AUTOMATIC && m_snapArmed == 0 && m_decimationOnRequest == 0) {
        m_decimationOnRequest = 1;
        postSelf(&m_cmdPyramid);
    }
}

void CamTask::acquisitionTimeout()
{
    if (m_acquisitionTimeoutArmed == 0) {
        return;
    }
    {
        MutexHold hold(m_stateMutex);
        m_acquisitionTimeoutArmed = 0;
        m_capturing = 0;
        // The idle interrupt is switched off below, so idle is declared here. Otherwise setting
        // changes would stay parked.
        m_idleAllowed = 1;
        m_systemError->set_system_error(kErrorAcquisitionTimeout);
        if (m_hal != nullptr) {
            m_hal->getImager()->reinitImager();
        }
        CpApex* apex = CpApex::Instance();
        apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
        apex->setInterrupt(CpApex::INT_IMAGE_CAPTURED, false);
        apex->clearInterrupt(CpApex::INT_IMAGER_IDLE);
        apex->setInterrupt(CpApex::INT_IMAGER_IDLE, false);
        apex->clearInterrupt(CpApex::INT_ERROR_18);
        m_abort = 1;
    }
    // The cycle ends as failed, so the waiting consumer is released.
    postSelf(&m_cmdCycleEnd);
}

void CamTask::decimationTimeout()
{
    if (m_decimationTimeoutArmed == 0) {
        return;
    }
    // The pyramid step that would have unlocked will not come, and a VxWorks mutex can be given
    // back only by the task that took it, which is this one.
    if (m_decimatorLocked != 0) {
        Decimator::unlockDecimator();
        m_decimatorLocked = 0;
        conPrintf("Timeout unlock\n");
    }
    bool endCycle = false;
    {
        MutexHold hold(m_stateMutex);
        m_capturing = 0;
        m_idleAllowed = 1;
        CpApex::Instance()->setInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, false);
        m_decimationTimeoutArmed = 0;
        m_systemError->set_system_error(kErrorDecimationTimeout);
        // A written-in image's decimation just ends; a snap's cycle ends as
        // failed. Either way nothing stays pending, so later snaps and mode
        // changes are not re-posted for ever.
        if (m_decimationOnRequest == 0) {
            m_abort = 1;
            endCycle = true;
        }
        m_decimationOnRequest = 0;
    }
    if (m_imageBufferMutexHeld != 0) {
        m_imageBufferMutexHeld = 0;
        semGive(m_imageBufferMutex);
    }
    if (endCycle) {
        postSelf(&m_cmdCycleEnd);
    }
}

// Stops driving the external strobe and starts the hold-off, after which shortCircuitOver() tries
// the output again.
void CamTask::shortCircuit()
{
    MutexHold hold(m_stateMutex);
    if (m_hal != nullptr && m_hal->getGpio() != nullptr) {
        m_hal->getGpio()->disableExternalStrobe();
    }
    m_systemError->set_system_error(kErrorShortCircuit);
    post(TASK_STQ, m_shortCircuitHoldOff);
}

void CamTask::shortCircuitOver()
{
    MutexHold hold(m_stateMutex);
    CpApex* apex = CpApex::Instance();
    // The latched status goes first, so the old short does not raise the interrupt again. The
    // interrupt is on before the strobe is driven, so a short that persists is reported anew.
    apex->clearDigInStat(CpApex::DIG_IN_SHORT_CIRCUIT);
    apex->setInterrupt(CpApex::INT_SHORT_CIRCUIT, true);
    if (m_hal != nullptr && m_hal->getGpio() != nullptr) {
        m_hal->getGpio()->enableExternalStrobe();
    }
}

}  // namespace lmsx
