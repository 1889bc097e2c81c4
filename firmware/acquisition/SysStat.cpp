// The system-status record.
#include "acquisition/SysStat.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "vxworks/ioLib.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Texts from the camera file are cut to the record's fields; a path that
// leaves the sensor's volumes is not kept.
void copyPath(char (&field)[SysStat::kPathTextSize], const std::string& text, const char* what)
{
    // An empty text skips the volume check and gives an empty field, the same result as a refused
    // path, so users of the field have one "not set" case.
    if (!text.empty() && !volumeAccepts(text.c_str())) {
        conPrintf("SysStat::SysStat() - %s \"%s\" is not on a sensor volume, ignored\n", what, text.c_str());
        field[0] = '\0';
        return;
    }
    // The field is passed as an array reference, so sizeof gives its real size. snprintf cuts a
    // longer text and still ends it with a zero.
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

}  // namespace

SysStat* SysStat::mInstance_ = nullptr;
// The lock is taken again by its owner in several places: the constructor runs under Instance()
// and calls GetMaxExposeMicrosecs, and SetGUI calls other setters. This works because VxWorks
// mutex semaphores can be retaken by the task that holds them.
SEM_ID SysStat::m_sync_sysstat_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

SysStat* SysStat::Instance()
{
    MutexHold hold(m_sync_sysstat_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new SysStat();
    }
    return mInstance_;
}

// Fills the record from the camera file and, when there is hardware, from the imager. It runs
// while Instance() holds the lock, so no other task sees a half-filled record through Instance().
SysStat::SysStat() : m_fileIO(LMSXFileIO::Instance()), m_camHal(CamHal::Instance())
{
    m_videoSource = m_fileIO->GetVideoSource();
    copyPath(m_simSource, m_fileIO->GetSimSource(), "simulation source");
    m_cameraMode = m_fileIO->GetCameraMode();
    m_enabledState = m_fileIO->GetEnabledState();
    m_enabledInspection = m_fileIO->GetEnabledInspection();
    if (m_camHal != nullptr) {
        m_camHal->getImager()->getMaxFov(m_maxPixelWidth, m_maxPixelHeight);
    } else {
        // Without hardware the camera file's imager size stands in.
        m_maxPixelWidth = static_cast<uint32_t>(std::max(0, m_fileIO->GetMaxPixelWidth()));
        // Clamping at zero comes before the cast, because a negative setting would become a huge
        // unsigned size: -1 would read as 4294967295.
        m_maxPixelHeight = static_cast<uint32_t>(std::max(0, m_fileIO->GetMaxPixelHeight()));
    }
    m_referenceLightLevel = m_fileIO->GetReferenceLightLevel();
    m_gain = m_fileIO->GetMediumGainLevel();
    // The exposure starts at the longest time that the line speed allows, or at the hardware limit
    // when no such time can be worked out.
    m_exposureTime = GetMaxExposeMicrosecs();
    if (m_camHal != nullptr) {
        // Gain and exposure are sent to the imager as well, so that the hardware starts with the
        // values in the record.
        m_camHal->getImager()->setGain(static_cast<unsigned int>(m_gain));
        m_camHal->getImager()->setExposureTime(static_cast<unsigned int>(m_exposureTime));
    }
    m_cameraFileLoaded = m_fileIO->IsLoaded();
    copyPath(m_inspectionLogDir, m_fileIO->GetInspectionLogDir(), "inspection-log folder");
    m_inspectionLogMode = static_cast<int32_t>(m_fileIO->GetInspectionLogMode());
    m_inspectionLogMaxLength = m_fileIO->GetInspectionLogMaxLength();
    m_compressionType = static_cast<uint16_t>(m_fileIO->GetCompressType());
    m_compressionLevel = static_cast<uint16_t>(m_fileIO->GetCompressLevel());
    // Empty until SetDataXferIP releases the data-transfer task.
    TakeAvailable();
}

SysStat::~SysStat() = default;

void SysStat::SetTriggerType(uint16_t type)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_triggerType = type;
}

void SysStat::SetTriggerDelay(uint16_t delay)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_triggerDelay = delay;
}

void SysStat::SetTriggerTimeStamp(int32_t stamp)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_triggerTimeStamp = stamp;
}

int32_t SysStat::GetVideoSource()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_videoSource;
}

const char* SysStat::GetSimSource()
{
    // The lock covers only the reading of the pointer. The caller gets the record's own buffer,
    // which the constructor fills.
    MutexHold hold(m_sync_sysstat_singleton);
    return m_simSource;
}

int32_t SysStat::GetCameraMode()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_cameraMode;
}

// The file knows only two states, inspecting or not, so it is written just when the mode crosses
// that line. A change between two other modes stays in memory and costs no save.
void SysStat::SetCameraMode(int32_t mode)
{
    MutexHold hold(m_sync_sysstat_singleton);
    const bool wasInspecting = m_cameraMode == kCameraModeInspect;
    const bool inspecting = mode == kCameraModeInspect;
    if (wasInspecting != inspecting) {
        m_fileIO->SetCameraMode(inspecting ? kCameraModeInspect : kCameraModeStoredOther);
        m_fileIO->Save(false);
    }
    // The exact mode is kept here even when the file holds only the general "other" value.
    m_cameraMode = mode;
}

uint32_t SysStat::GetMaxPixelWidth()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_maxPixelWidth;
}

uint32_t SysStat::GetMaxPixelHeight()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_maxPixelHeight;
}

int32_t SysStat::GetMaxIterations()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_maxIterations;
}

void SysStat::SetMaxIterations(int32_t count)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_maxIterations = count;
}

uint16_t SysStat::GetCaptureTriggerMode()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_captureTriggerMode;
}

void SysStat::SetCaptureTriggerMode(uint16_t mode)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_captureTriggerMode = mode;
}

int32_t SysStat::GetReferenceLightLevel()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_referenceLightLevel;
}

int32_t SysStat::GetGain()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_gain;
}

int32_t SysStat::GetExposureTime()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_exposureTime;
}

int32_t SysStat::GetMinExposeMicrosecs()
{
    MutexHold hold(m_sync_sysstat_singleton);
    // Read from the file object at each call, so there is no copy in the record to keep up to
    // date.
    return m_fileIO->GetHWMinExposureTime();
}

// Gives the time in which the line moves by one pixel, so that motion blur stays within about a
// pixel, capped at the hardware limit. It reads only the file settings, which lets the constructor
// call it before the record is complete.
int32_t SysStat::GetMaxExposeMicrosecs()
{
    MutexHold hold(m_sync_sysstat_singleton);
    const double lineSpeed = m_fileIO->GetLineSpeed();
    const int32_t hardwareMaximum = m_fileIO->GetHWMaxExposureTime();
    const int32_t maxPixelWidth = m_fileIO->GetMaxPixelWidth();
    // A zero width would divide by zero; the hardware limit is the safe answer.
    if (lineSpeed == 0.0 || maxPixelWidth <= 0) {
        return hardwareMaximum;
    }
    // With a field width of 2 and 640 pixels this is 50800 / 640 = 79.375. A line speed of 10
    // gives 0.254 below, so t is 312.5 and the result 312, if the hardware limit allows it.
    const double pixelSize = m_fileIO->GetFOVWidth() * 25400.0 / maxPixelWidth;
    const double speed = lineSpeed * 25400.0 / 1000000.0;
    const double t = pixelSize / speed;
    // Also refuses a negative or non-finite time from odd settings.
    if (!(t >= 0.0 && t <= static_cast<double>(hardwareMaximum))) {
        return hardwareMaximum;
    }
    return static_cast<int32_t>(t);
}

int32_t SysStat::GetLastFocusValue()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_lastFocusValue;
}

void SysStat::SetLastFocusValue(int32_t value)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_lastFocusValue = value;
}

int32_t SysStat::GetLastBackIllValue()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_lastBackIllValue;
}

void SysStat::SetLastBackIllValue(int32_t value)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_lastBackIllValue = value;
}

int32_t SysStat::GetAutoExpState()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_autoExpState;
}

void SysStat::SetAutoExpState(int32_t state)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_autoExpState = state;
}

_OutputSettings SysStat::GetOutputSettings(uint16_t output)
{
    MutexHold hold(m_sync_sysstat_singleton);
    // The settings are returned by value, so the caller works on its own copy after the lock is
    // released.
    return m_fileIO->GetOutputProperty(output);
}

bool SysStat::IsGUI()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_gui;
}

// Connecting selects the focus calculation. Disconnecting undoes what a session may have left
// behind: the locked log entries, the lock flag and the current idle calculation.
void SysStat::SetGUI(bool connected)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_gui = connected;
    if (connected) {
        SetCurrentIdleCalc(kIdleCalcFocus);
    } else {
        // The entries are unlocked under the lock taken above, since UnlockInspections takes none
        // itself. A lock left behind would make AddInspToLog refuse new inspections when it
        // reached that entry.
        UnlockInspections();
        SetLockInspLogs(false);
        SetCurrentIdleCalc(0);
    }
}

bool SysStat::IsBackXfer()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_backXfer;
}

void SysStat::SetBackXfer(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_backXfer = on;
}

bool SysStat::IsBackXferConnection()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_backXferConnection;
}

void SysStat::SetBackXferConnection(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_backXferConnection = on;
}

bool SysStat::IsDataXfer()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_dataXfer;
}

void SysStat::SetDataXfer(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_dataXfer = on;
}

// Address and flag are written before Give(), so the task it releases finds both in place. A null
// address is stored as an empty text.
void SysStat::SetDataXferIP(const char* address)
{
    MutexHold hold(m_sync_sysstat_singleton);
    std::snprintf(m_dataXferIP, sizeof m_dataXferIP, "%s", address != nullptr ? address : "");
    m_dataXfer = true;
    Give();
}

const char* SysStat::GetDataXferIP()
{
    MutexHold hold(m_sync_sysstat_singleton);
    // The caller gets the live buffer and not a copy, so a later SetDataXferIP changes the text
    // behind this pointer.
    return m_dataXferIP;
}

// Sets only the flag that AddInspToLog stamps on entries as it overwrites them. Entries already
// locked stay so until they are unlocked or, through SetGUI(false), all released.
void SysStat::SetLockInspLogs(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_lockInspLogs = on;
}

const char* SysStat::GetInspectionLogDir()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_inspectionLogDir;
}

bool SysStat::IsSnapContinuous()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_snapContinuous;
}

void SysStat::SetSnapContinuous(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_snapContinuous = on;
}

// Stores an inspection in the ring and returns the one it pushed out. The result is 0 while the
// ring is filling for the first time, and -1 when the entry to be replaced is locked.
int32_t SysStat::AddInspToLog(int32_t inspection)
{
    MutexHold hold(m_sync_sysstat_singleton);
    LogEntry& entry = m_logRing[m_logCount];
    int32_t result = 0;
    if (!m_logWrapped) {
        entry.inspection = inspection;
        // Filling the last entry ends the first round. From the next call on, each entry holds an
        // older inspection that must be handed back.
        if (m_logCount == kLogRingEntries - 1) {
            m_logWrapped = true;
        }
    } else {
        if (entry.locked) {
            // Nothing is stored and the position does not move, so the next call tries the same
            // entry again until it is unlocked.
            return -1;
        }
        result = entry.inspection;
        entry.inspection = inspection;
        entry.locked = m_lockInspLogs;
    }
    // The position runs from 0 to kLogRingEntries - 1 and then starts over, which keeps the index
    // at the top of this method in range.
    m_logCount = (m_logCount + 1) % kLogRingEntries;
    return result;
}

void SysStat::UnlockLogEntry(uint32_t index)
{
    MutexHold hold(m_sync_sysstat_singleton);
    // An index outside the ring is ignored. The value is unsigned, so this one comparison covers
    // both ends.
    if (index < kLogRingEntries) {
        m_logRing[index].locked = false;
    }
}

// Takes no lock of its own, so the caller must hold the record's mutex, as SetGUI does.
void SysStat::UnlockInspections()
{
    for (LogEntry& entry : m_logRing) {
        entry.locked = false;
    }
}

// This is the position of the next entry to be written and not a total: it goes back to 0 after
// each full round.
uint32_t SysStat::GetLogCounter()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_logCount;
}

bool SysStat::IsIdleCalcIdle()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_idleCalcIdle;
}

void SysStat::SetIdleCalcIdle(bool idle)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_idleCalcIdle = idle;
}

uint16_t SysStat::GetCurrentIdleCalc()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_currentIdleCalc;
}

void SysStat::SetCurrentIdleCalc(uint16_t id)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_currentIdleCalc = id;
}

// All four edges are copied under one hold, so a setBackIllRoi from another task cannot mix old
// and new edges. The pointers must not be null.
void SysStat::getBackIllRoi(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom)
{
    MutexHold hold(m_sync_sysstat_singleton);
    *left = m_backIllRoi.left;
    *top = m_backIllRoi.top;
    *right = m_backIllRoi.right;
    *bottom = m_backIllRoi.bottom;
}

void SysStat::setBackIllRoi(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_backIllRoi = Roi{left, top, right, bottom};
}

// Reads the four edges together, for the same reason as getBackIllRoi.
void SysStat::getFocusRoi(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom)
{
    MutexHold hold(m_sync_sysstat_singleton);
    *left = m_focusRoi.left;
    *top = m_focusRoi.top;
    *right = m_focusRoi.right;
    *bottom = m_focusRoi.bottom;
}

void SysStat::setFocusRoi(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_focusRoi = Roi{left, top, right, bottom};
}

bool SysStat::GetTriggerEnOverride()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_triggerEnOverride;
}

void SysStat::SetTriggerEnOverride(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_triggerEnOverride = on;
}

bool SysStat::getRunFocus()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_runFocus;
}

void SysStat::setRunFocus(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_runFocus = on;
}

uint16_t SysStat::GetCompressionType()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_compressionType;
}

// Changes the record and the camera file together and saves at once, so each call costs a file
// write, even when the type is the same as before. The lock is held during the save, and other
// users of the record wait for it.
void SysStat::SetCompressionType(uint16_t type)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_compressionType = type;
    m_fileIO->SetCompressType(type);
    m_fileIO->Save(false);
}

uint16_t SysStat::GetCompressionLevel()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_compressionLevel;
}

// Works like SetCompressionType, including the save on each call.
void SysStat::SetCompressionLevel(uint16_t level)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_compressionLevel = level;
    m_fileIO->SetCompressLevel(level);
    m_fileIO->Save(false);
}

bool SysStat::getConnectionPPP()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_connectionPPP;
}

void SysStat::setConnectionPPP(bool on)
{
    MutexHold hold(m_sync_sysstat_singleton);
    m_connectionPPP = on;
}

// Tells whether the file was loaded when this record was built. The flag is taken once in the
// constructor and not asked for again here.
bool SysStat::IsCameraFileLoaded()
{
    MutexHold hold(m_sync_sysstat_singleton);
    return m_cameraFileLoaded;
}

}  // namespace lmsx
