#pragma once
// CamTask: the camera task. It owns every acquisition setting, the frame
// number and the acquisition cycle: a snap request takes the acquisition
// mutex and arms the camera; the capture-end interrupt leads to the frame
// step, the pyramid step and the cycle end, which gives the mutex back. The
// release of that mutex is the image-ready signal.
//   CamTask.cpp          singleton, construction, accessors and settings
//   CamTaskMessages.cpp  the task, its start and the message dispatch
//   CamTaskCycle.cpp     arm, capture end, frame and pyramid steps, cycle
//                        end, time-outs and the short circuit
//
// Locking: m_sync_camtask_singleton, then the state mutex (both recursive);
// the facade's mutex only after them, and the interrupt lock after that.
// The trigger task runs its handlers under the state mutex. The frame
// number is read lock-free by the pyramid and the active image manager.
#include <atomic>
#include <cstdint>

#include "acquisition/CamTaskLink.h"
#include "acquisition/ImageBuffer.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/TagRect.h"
#include "runtime/rootwork/BaseTask.h"
#include "storage/LMSXFileIOTypes.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/WhiteBalanceMap.h"
#include "vxworks/semLib.h"

namespace lmsx {

class BitMap_Xfer;
class CamHal;
class GlobISR;
class Stq;
class SysStat;
class SystemError;
class SystemTimer;
class TriggerTask;

// Trigger mode 3: images come from the PC through the playback channel.
constexpr TY_TRIGGER_MODE TRIGGER_BITMAP_SOURCE = static_cast<TY_TRIGGER_MODE>(3);

enum TY_SNAP_MODE : int32_t {
    SNAP_AUTOMATIC = 0,   // repeated snaps on the automatic snap timer
    SNAP_ON_REQUEST = 1,  // one snap per request (1003)
};

// Shell-settable diagnostics of the snap-to-snap statistics.
extern int32_t camtask_s2s_max;
extern int32_t camtask_debug_on;
extern int32_t camtask_reset_timing;

class CamTask : public BaseTask, public CamTaskLink, public ImageBufferCamera {
public:
    static constexpr int32_t MINIMUM_NTSC_HOLD_TIME = 30;
    using BmpXferFunction = void (BitMap_Xfer::*)(int, int);

    static CamTask* m_instance_ptr;
    static SEM_ID m_sync_camtask_singleton;

    // Created on first use under m_sync_camtask_singleton.
    static CamTask* Instance();

    CamTask();
    ~CamTask() override;

    // Never waits: a full queue drops the command (nonzero).
    int putQueue(CMF_Command_VAR* command) override;
    // Starts the trigger task, waits until it runs, then spawns "CamTask"
    // (priority 40), which gives `startup` once its loop is about to run.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Posts `snap` (1003, owned by the caller) and blocks until the image it
    // asked for is ready or its cycle failed; true when it failed. For tasks
    // other than the camera task: the snap is handed over explicitly, so the
    // wait never starts before the camera task has armed.
    bool snapAndWait(CMF_Command_VAR* snap);
    // The first half of snapAndWait: posts `snap` and blocks until the
    // camera task has armed for it (or found a snap armed), so that a
    // waitForImage after it waits for that image. True when the queue
    // refused the snap. For callers that must post the snap under a lock of
    // their own and wait for the image without it.
    bool requestSnap(CMF_Command_VAR* snap);
    // Blocks until the cycle in progress (if any) has ended: take and give
    // the acquisition mutex.
    void waitForImage();

    // ---- Settings (lock: singleton, then the state mutex) ----
    void set_trigger_divide(int32_t n);
    void get_trigger_divide(int32_t& n);
    void set_trigger_delay(int32_t ms);
    void get_trigger_delay(int32_t& ms);
    void set_trigger_width(int32_t ms);
    void get_trigger_width(int32_t& ms);
    // Periods of 10 ms or less are ignored.
    void set_soft_trigger_period(int32_t ms);
    void get_soft_trigger_period(int32_t& ms);
    void set_trigger_polarity(TY_TRIGGER_POLARITY polarity);
    void get_trigger_polarity(TY_TRIGGER_POLARITY& polarity);
    void set_external_strobe(unsigned char function);
    void get_external_strobe(unsigned char& function);
    // Bayer imagers only; values above 255 are refused with a console line.
    void SetWhiteBalanceValues(const uint32_t* rgb);
    WhiteBalanceMap* GetWhiteBalanceValues() { return &m_whiteBalance; }
    void set_gain(int32_t gain);
    void force_gain(int32_t gain);
    void get_gain(int32_t& gain) override;
    void set_exposure_time(int32_t us);
    void force_exposure_time(int32_t us);
    void get_exposure_time(int32_t& us) override;
    void get_desired_exposure_time(int32_t& us);
    void setCurrentFov(tagRECT& fov);
    void forceCurrentFov(tagRECT& fov);
    void getCurrentFov(tagRECT& fov) override;
    void getCurrentFov(uint32_t& width, uint32_t& height);
    void getMinFov(uint32_t& width, uint32_t& height);
    void getMaxFov(tagRECT& fov);
    void getMaxFov(uint32_t& width, uint32_t& height);
    void set_decimation_level(uint16_t level);
    void get_decimation_level(uint16_t& level);
    uint16_t get_desired_decimation_level() const { return m_desiredDecimationLevel; }
    void set_snap_mode(TY_SNAP_MODE mode);
    void get_snap_mode(TY_SNAP_MODE& mode);
    void set_trigger_mode(TY_TRIGGER_MODE mode);
    void get_trigger_mode(TY_TRIGGER_MODE& mode);
    void set_proc_buffer_state(bool on);
    void get_proc_buffer_state(bool& on);
    void set_image_buffer_state(bool on);
    void get_image_buffer_state(bool& on);
    void get_frame_number(uint32_t& frame) override;
    // Lock-free; any task.
    void get_frame_number_no_sem(uint32_t& frame) const { frame = m_frameNumber; }
    void get_trigger_timestamp(uint32_t& stamp) const { stamp = m_triggerTimestamp; }
    void get_trigger_error_timestamp(uint32_t& stamp);
    int32_t get_playback_record_filter() const { return m_recordFilter; }
    int32_t Get_BMP_Mode() const { return m_bmpMode; }
    int32_t GetFailHoldTime() const { return m_failHoldTime; }
    void SetFailHoldTime(int32_t ms) { m_failHoldTime = ms; }
    bool GetFailHoldActive() const { return m_failHold != 0; }
    // True after a cycle that ended by a time-out or an abort.
    bool get_acquisition_failed() const { return m_acquisitionFailed != 0; }
    SEM_ID acquisitionMutex() const { return m_acquisitionMutex; }
    SEM_ID imageBufferMutex() const { return m_imageBufferMutex; }

    void RunTimeBind_BMP_Xfer_obj(BitMap_Xfer* object, BmpXferFunction function);
    // Writes an image in as the current frame; true on a hardware error.
    bool putImage(const char* pixels, unsigned int width, unsigned int height) override;
    bool putImage(const Image<unsigned char>& image);
    // Pyramid levels on demand for the camera binding; -1: the desired level.
    void start_decimation(int level);
    void finish_decimation(int level);
    // End of an inspection: passed 0 freezes the video output for the fail-hold time.
    void HandleInspectionStatusReport(int passed);
    // The oldest platform's video freeze: the FPGA reloads the video output
    // with each image while NTSC update is on; disableNtscUpdate freezes the
    // image shown for `ms` (above MINIMUM_NTSC_HOLD_TIME) when the reload is
    // not inhibited and the output shows the current frame.
    void enableNtscUpdate();
    void disableNtscUpdate(int32_t ms);
    bool getNtscEnabledFlag() const { return m_ntscUpdate != 0; }
    void flush_snap_or_sdram_image();
    void check_and_set_system_error();
    void process_idle();
    void reset_timing_data();

    // ---- CamTaskLink (the trigger task and the timer queue) ----
    void takeStateMutex() override;
    void giveStateMutex() override;
    uint32_t get_trigger_timestamp() override { return m_triggerTimestamp; }
    void set_trigger_timestamp(uint32_t stamp) override { m_triggerTimestamp = stamp; }
    void set_trigger_error_timestamp(uint32_t stamp) override { m_triggerErrorTimestamp = stamp; }
    bool get_waiting_for_trigger() override { return m_waitingForTrigger != 0; }
    void set_waiting_for_trigger(bool waiting) override { m_waitingForTrigger = waiting ? 1 : 0; }
    void set_capturing(bool capturing) override { m_capturing = capturing ? 1 : 0; }
    bool get_fail_hold() override { return m_failHold != 0; }
    int32_t get_trigger_mode() override { return m_triggerMode; }
    int32_t get_bitmap_mode() override { return m_bmpMode; }
    int32_t get_external_strobe() override { return m_strobeFunction; }
    uint32_t get_desired_exposure_time() override { return static_cast<uint32_t>(m_exposureTime); }
    CMF_Command_VAR* strobePulseCommand() override { return &m_cmdStrobe; }

    // Diagnostics and tests: the cycle's flags.
    bool isSnapArmed() const { return m_snapArmed != 0; }
    bool isCapturing() const { return m_capturing != 0; }
    bool isDecimationOnRequest() const { return m_decimationOnRequest != 0; }
    uint32_t autoSnapInterval() const { return m_autoSnapInterval; }

private:
    // Messages (CamTaskMessages.cpp).
    void TaskMain(SEM_ID startup);
    // Handles one command; false when the task keeps (or re-posted) it.
    bool dispatch(CMF_Command_VAR* command);
    bool deferOrApply(CMF_Command_VAR* command, CMF_Command_VAR*& slot);
    void applyDeferred(CMF_Command_VAR* command);
    void post(TASK_ID receiver, CMF_Command_VAR* command);
    void postSelf(CMF_Command_VAR* command);
    void track(const char* text);

    // The cycle (CamTaskCycle.cpp).
    void snapRequest();
    void arm();
    void timeoutStart();
    void captureEnd();
    void captureDone();
    void frameStep();
    void pyramidStep();
    void cycleEnd();
    void decimationOnRequest();
    void acquisitionTimeout();
    void decimationTimeout();
    void shortCircuit();
    void shortCircuitOver();
    void updateSnapStatistics();
    // Posts 1303 with the hold time to the timer queue and sets the fail hold.
    void startFailHold(int32_t ms);
    void strobeOn();

    void armTriggerSources(TY_TRIGGER_MODE mode);
    void restartSoftTrigger();
    static int32_t frameNumberForPyramid();

    SEM_ID m_acquisitionMutex;
    std::atomic<int32_t> m_acquisitionFailed;
    SEM_ID m_imageBufferMutex;
    std::atomic<int32_t> m_failHold;
    std::atomic<int32_t> m_failHoldTime;
    SystemError* m_systemError;
    SystemTimer* m_timer;
    SysStat* m_sysStat;
    Stq* m_stq;
    CamHal* m_hal;
    GlobISR* m_isr;
    TriggerTask* m_trigger;
    BitMap_Xfer* m_bmpXfer;
    BmpXferFunction m_bmpXferFunction;
    SEM_ID m_stateMutex;
    std::atomic<uint32_t> m_triggerErrorTimestamp;
    std::atomic<uint32_t> m_triggerTimestamp;
    std::atomic<int32_t> m_capturing;
    std::atomic<int32_t> m_waitingForTrigger;
    std::atomic<int32_t> m_strobeFunction;
    CMF_Command_VAR m_cmdStrobe;  // 1164
    std::atomic<TY_TRIGGER_MODE> m_triggerMode;
    TY_SNAP_MODE m_snapMode;
    std::atomic<int32_t> m_bmpMode;
    std::atomic<int32_t> m_recordFilter;
    int32_t m_procBufferState;
    int32_t m_imageBufferState;
    int32_t m_gain;
    std::atomic<int32_t> m_exposureTime;
    tagRECT m_currentFov;
    uint16_t m_desiredDecimationLevel;
    int32_t m_imageGain;
    int32_t m_imageExposureTime;
    tagRECT m_imageFov;
    uint16_t m_imageDecimationLevel;
    int32_t m_decimatorLocked;
    CMF_Command_VAR* m_deferredGain;
    CMF_Command_VAR* m_deferredExposure;
    CMF_Command_VAR* m_deferredFov;
    CMF_Command_VAR* m_deferredWhiteBalance;
    int32_t m_run;
    int32_t m_acquisitionTimeoutArmed;
    int32_t m_decimationTimeoutArmed;
    std::atomic<int32_t> m_snapArmed;
    int32_t m_idleAllowed;
    int32_t m_imageBufferMutexHeld;
    std::atomic<int32_t> m_decimationOnRequest;
    int32_t m_abort;
    // The capture end (1214) of the armed cycle has been handled.
    int32_t m_captureEnded;
    int32_t m_decimationLevelReached;
    CMF_Command_VAR m_cmdSnap;           // 1003
    CMF_Command_VAR m_cmdArm;            // 44
    CMF_Command_VAR m_cmdCaptureDone;    // 47
    CMF_Command_VAR m_cmdImagerIdle;     // 1219
    CMF_Command_VAR m_cmdPyramid;        // 59
    CMF_Command_VAR m_cmdCycleEnd;       // 51
    CMF_Command_VAR m_cmdMissedTrigger;  // 62
    CMF_Command_VAR m_cmdFocusUpdated;   // 1006
    CMF_Command_VAR m_cmdFovChanged;     // 1354
    CMF_Command_VAR m_cmdCancelTimeout;  // 73
    CMF_Command_VAR m_cmdStopSoftTrigger;  // 1237
    CMF_Command_VAR m_cmdStopAutoSnap;     // 1226
    CMF_Command_VAR* m_acquisitionTimeout;  // 72: 1090 after 5000 ms
    CMF_Command_VAR* m_decimationTimeout;   // 72: 1135 after 500 ms
    CMF_Command_VAR* m_shortCircuitHoldOff; // 87: 88 after 200 ms
    CMF_Command_VAR* m_softTrigger;         // 1236: 1235 every period
    CMF_Command_VAR* m_autoSnap;            // 1225: the automatic snap interval
    uint32_t m_autoSnapInterval;
    std::atomic<uint32_t> m_frameNumber;
    // NTSC update on (oldest platform only), and the frame it last showed.
    std::atomic<int32_t> m_ntscUpdate;
    std::atomic<uint32_t> m_videoFrameNumber;
    int32_t m_softTriggerPeriod;
    WhiteBalanceMap m_whiteBalance;
    uint32_t m_s2sTotal;
    uint32_t m_s2sLast;
    uint32_t m_s2sLastStamp;
    uint32_t m_s2sCount;
    uint32_t m_s2sMax;
    uint32_t m_s2sMin;
    uint32_t m_s2sOverallMax;
    uint32_t m_s2sOverallMin;
    // The explicit hand-over of snapAndWait: given after each snap request
    // has armed (or found a snap armed); snapAndWait callers take turns.
    SEM_ID m_snapHandled;
    SEM_ID m_snapWaiters;
};

}  // namespace lmsx
