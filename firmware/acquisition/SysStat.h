#pragma once
// SysStat: the system-status record that many tasks read and write without
// messages: PC connection and transfer switches, the camera mode, the idle
// calculations' settings and results, compression settings and the ring of
// recently logged inspections. Initial values come from the camera file; the
// camera mode and the compression settings are written through to it.
//
// The base semaphore releases the data-transfer task once the peer address
// has been set (SetDataXferIP); it starts empty.
//
// Every operation holds m_sync_sysstat_singleton (recursive) for its whole
// work, except UnlockInspections, which its caller runs under it. Users
// create the singleton inline under that mutex, or call Instance().
#include <cstddef>
#include <cstdint>

#include "messaging/Semaphore.h"
#include "storage/LMSXFileIOTypes.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class LMSXFileIO;

class SysStat : public Semaphore {
public:
    static constexpr int32_t kCameraModeInspect = 8;
    static constexpr int32_t kCameraModeStoredOther = 4;
    static constexpr int kLogRingEntries = 10;
    static constexpr size_t kPathTextSize = 80;
    static constexpr size_t kAddressTextSize = 32;
    static constexpr uint16_t kIdleCalcFocus = 1006;
    static constexpr int32_t kAutoExpNoSearch = 2310;

    static SysStat* mInstance_;
    static SEM_ID m_sync_sysstat_singleton;
    // Creates the singleton under its mutex on first use.
    static SysStat* Instance();

    SysStat();
    ~SysStat();
    SysStat(const SysStat&) = delete;
    SysStat& operator=(const SysStat&) = delete;

    void SetTriggerType(uint16_t type);
    void SetTriggerDelay(uint16_t delay);
    void SetTriggerTimeStamp(int32_t stamp);
    int32_t GetVideoSource();
    // The text stays in the record for the run; it may change after the
    // mutex is given back.
    const char* GetSimSource();
    int32_t GetCameraMode();
    // Mode 8 (inspecting) against any other mode (stored as 4) reaches the
    // camera file, which is then saved; changes among other modes do not.
    void SetCameraMode(int32_t mode);
    uint32_t GetMaxPixelWidth();
    uint32_t GetMaxPixelHeight();
    int32_t GetMaxIterations();
    void SetMaxIterations(int32_t count);
    uint16_t GetCaptureTriggerMode();
    void SetCaptureTriggerMode(uint16_t mode);
    int32_t GetReferenceLightLevel();
    int32_t GetGain();
    int32_t GetExposureTime();
    int32_t GetMinExposeMicrosecs();
    // Microseconds in which the object moves by one pixel at the camera
    // file's line speed, at most the hardware maximum; the hardware maximum
    // for a line speed of 0 or a maximum pixel width of 0 or less.
    int32_t GetMaxExposeMicrosecs();
    int32_t GetLastFocusValue();
    void SetLastFocusValue(int32_t value);
    int32_t GetLastBackIllValue();
    void SetLastBackIllValue(int32_t value);
    int32_t GetAutoExpState();
    void SetAutoExpState(int32_t state);
    _OutputSettings GetOutputSettings(uint16_t output);
    bool IsGUI();
    // Connected: the focus idle calculation; disconnected: every log entry
    // unlocked, log locking off, no idle calculation.
    void SetGUI(bool connected);
    bool IsBackXfer();
    void SetBackXfer(bool on);
    bool IsBackXferConnection();
    void SetBackXferConnection(bool on);
    bool IsDataXfer();
    void SetDataXfer(bool on);
    // Keeps at most 31 characters, turns data transfer on and releases one
    // waiting data-transfer task.
    void SetDataXferIP(const char* address);
    const char* GetDataXferIP();
    void SetLockInspLogs(bool on);
    const char* GetInspectionLogDir();
    bool IsSnapContinuous();
    void SetSnapContinuous(bool on);
    // 0 while the ring fills; afterwards the number the entry held, or -1
    // (nothing written, the cursor stays) when the entry is locked.
    int32_t AddInspToLog(int32_t inspection);
    // Indexes 0-9; others are ignored.
    void UnlockLogEntry(uint32_t index);
    // Caller holds m_sync_sysstat_singleton.
    void UnlockInspections();
    uint32_t GetLogCounter();
    bool IsIdleCalcIdle();
    void SetIdleCalcIdle(bool idle);
    uint16_t GetCurrentIdleCalc();
    void SetCurrentIdleCalc(uint16_t id);
    void getBackIllRoi(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom);
    void setBackIllRoi(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
    void getFocusRoi(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom);
    void setFocusRoi(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
    bool GetTriggerEnOverride();
    void SetTriggerEnOverride(bool on);
    bool getRunFocus();
    void setRunFocus(bool on);
    uint16_t GetCompressionType();
    void SetCompressionType(uint16_t type);
    uint16_t GetCompressionLevel();
    void SetCompressionLevel(uint16_t level);
    bool getConnectionPPP();
    void setConnectionPPP(bool on);
    bool IsCameraFileLoaded();

private:
    struct LogEntry {
        int32_t inspection = 0;
        bool locked = false;
    };
    struct Roi {
        uint16_t left = 0;
        uint16_t top = 0;
        uint16_t right = 0;
        uint16_t bottom = 0;
    };

    LMSXFileIO* m_fileIO;
    CamHal* m_camHal;
    uint16_t m_triggerType = 2101;
    int32_t m_triggerDelay = 0;
    int32_t m_videoSource = 0;
    char m_simSource[kPathTextSize] = {};
    int32_t m_cameraMode = 0;
    int32_t m_enabledState = 0;
    int32_t m_enabledInspection = 0;
    uint32_t m_maxPixelWidth = 0;
    uint32_t m_maxPixelHeight = 0;
    int32_t m_referenceLightLevel = 0;
    int32_t m_gain = 0;
    int32_t m_exposureTime = 0;
    int32_t m_lastFocusValue = 0;
    int32_t m_lastBackIllValue = 0;
    int32_t m_autoExpState = kAutoExpNoSearch;
    int32_t m_maxIterations = 0;
    uint16_t m_captureTriggerMode = 2113;
    bool m_cameraFileLoaded = false;
    bool m_gui = false;
    bool m_backXfer = false;
    bool m_runFocus = false;
    char m_inspectionLogDir[kPathTextSize] = {};
    int32_t m_inspectionLogMode = 0;
    int32_t m_inspectionLogMaxLength = 0;
    bool m_snapContinuous = false;
    LogEntry m_logRing[kLogRingEntries];
    uint32_t m_logCount = 0;
    bool m_logWrapped = false;
    bool m_lockInspLogs = false;
    bool m_idleCalcIdle = true;
    uint16_t m_currentIdleCalc = 0;
    Roi m_backIllRoi;
    Roi m_focusRoi;
    int32_t m_triggerTimeStamp = 0;
    bool m_dataXfer = false;
    bool m_backXferConnection = false;
    bool m_triggerEnOverride = false;
    char m_dataXferIP[kAddressTextSize] = {};
    uint16_t m_compressionType = 0;
    uint16_t m_compressionLevel = 0;
    bool m_connectionPPP = false;
};

}  // namespace lmsx
