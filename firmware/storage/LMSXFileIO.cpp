// The camera-file singleton: lifecycle, load and save, accessors.
#include "storage/LMSXFileIO.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "board/AtomicFile.h"
#include "storage/CameraFileLocks.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

// Null until the first Instance() call creates the object. Instance() and DeleteInstance() both
// touch this pointer under CameraFileWriteLock.
LMSXFileIO* LMSXFileIO::m_Instance_ = nullptr;
// These two sizes are read by the constructor, so they take effect when the object is created. An
// object that already exists keeps the sizes it copied.
int32_t LMSXFileIO::m_DefaultMaxPixelWidth = 640;
int32_t LMSXFileIO::m_DefaultMaxPixelHeight = 480;
bool LMSXFileIO::m_saveInspNames = false;
uint32_t LMSXFileIO::m_numInspNamesToSave = 12;

namespace {

// The boot host's remote device, as the simulation source's default.
constexpr const char* kBootHostDevice = "host:";

constexpr uint32_t kDefaultAddress = 0xC0A80001;  // 192.168.0.1
constexpr uint32_t kDefaultMask = 0xFFFFFF00;     // 255.255.255.0
constexpr uint32_t kFirstUserPort = 20000;
constexpr uint32_t kFirstSystemPort = 30000;

// Searches at most size bytes, so it can be used on a fixed-size array that may hold no NUL.
// set_rcc_config runs it before any check that scans to the NUL.
bool terminatedWithin(const char* text, size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}

// Formats into a fixed buffer first, so a message longer than 511 characters is cut, not overrun.
// With kind "ERROR " and method "FileIO" the line reads "LMSXFileIO::FileIO ERROR - text"; an
// empty kind gives "LMSXFileIO::FileIO - text". The caller owns args and ends it with va_end.
void logLine(const char* kind, const char* method, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    conPrintf("LMSXFileIO::%s %s- %s\n", method, kind, text);
}

}  // namespace

// Runs change once with the write lock held until it returns, so a change of several fields is
// seen by lock-taking readers as a whole. Nothing is saved: the new value lives in memory until
// some later Save.
template <typename Change>
void LMSXFileIO::changeLocked(Change change)
{
    CameraFileWriteLock lock;
    change();
}

// Makes the change under the write lock and then saves the whole file. The result reports the save
// only: on false the new value is already in memory and stays there, so a later successful save
// can still store it. Before system initialisation is complete, Save(false) returns 1 without
// writing, and the result is true.
template <typename Change>
bool LMSXFileIO::changeAndSave(Change change)
{
    CameraFileWriteLock lock;
    change();
    // Must come after change(), which needs readers kept out, and before Save, so the slow file
    // write does not run with the read side still held. The lock object itself lives on until the
    // return.
    lock.releaseRead();
    return Save(false) != 0;
}

// The test and the creation happen under one lock, so two tasks calling at the same time cannot
// create two objects. The new object holds constructor defaults only; reading the stored file
// takes a separate Load().
LMSXFileIO* LMSXFileIO::Instance()
{
    CameraFileWriteLock lock;
    if (m_Instance_ == nullptr) {
        m_Instance_ = new LMSXFileIO();
    }
    return m_Instance_;
}

// Pointers handed out by Instance() earlier are dangling after this, so the tasks using them must
// be finished first. Resetting the pointer lets the next Instance() build a fresh object with
// defaults; with no object the call does nothing.
void LMSXFileIO::DeleteInstance()
{
    CameraFileWriteLock lock;
    delete m_Instance_;
    m_Instance_ = nullptr;
}

// Call before the first Instance(): the constructor derives both the maximum sizes and the initial
// field of view from these values.
void LMSXFileIO::SetDefaultMaxPixels(int32_t width, int32_t height)
{
    m_DefaultMaxPixelWidth = width;
    m_DefaultMaxPixelHeight = height;
}

void LMSXFileIO::SetSaveInspNames(bool save) { m_saveInspNames = save; }

void LMSXFileIO::SetNumInspNamesToSave(uint32_t count)
{
    // Limits the count to the number of slots the constructor creates, so a larger request is
    // reduced, not refused.
    m_numInspNamesToSave = count > NUM_INSPECTION_NAMES ? NUM_INSPECTION_NAMES : count;
}

// Sets the values that hold until Load() replaces them, or for good when the file cannot be
// opened. The field of view uses inclusive edges: with 640 by 480 it is built from 0, 0, 639, 479.
// Each inspection name starts as a single space, which GetNumberofInspections() treats as an
// unused slot.
LMSXFileIO::LMSXFileIO()
    : m_simSource(kBootHostDevice),
      m_currentFov(InitConstRECT(0, 0, m_DefaultMaxPixelWidth - 1, m_DefaultMaxPixelHeight - 1)),
      m_maxPixelWidth(m_DefaultMaxPixelWidth),
      m_maxPixelHeight(m_DefaultMaxPixelHeight),
      m_inspectionNames(NUM_INSPECTION_NAMES, std::string(" "))
{
    for (auto& port : m_serPorts) {
        port = {FILEIO_PSEUDO_SERVER, 115200, 8, FILEIO_PARITY_NONE, 1.0f, FILEIO_FLOW_NONE};
    }
    // Indexes below FILEIO_SIP1 become servers on ports counted from 20000, the rest clients
    // counted from 30000. Index 0 thus gets 20000 and index FILEIO_SIP1 gets 30000, because the
    // second range subtracts its own first index.
    for (int i = 0; i < FILEIO_NUM_IP_PORTS; ++i) {
        const bool user = i < FILEIO_SIP1;
        m_ipPorts[i] = {user ? FILEIO_SERVER : FILEIO_CLIENT, FILEIO_TCP_IP, kDefaultAddress,
                        kDefaultMask,
                        user ? kFirstUserPort + i : kFirstSystemPort + (i - FILEIO_SIP1)};
    }
    for (auto& output : m_outputs) {
        output = {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_LATCHED, 0};
    }
    // The exceptions for the ready and strobe outputs have to follow the loop, which would
    // otherwise overwrite them with the common settings.
    m_outputs[OUTPUT_INDEX_READY].contact = OUTPUT_NORMALLYCLOSED;
    m_outputs[OUTPUT_INDEX_STROBE].contact = OUTPUT_NORMALLYCLOSED;
    m_outputs[OUTPUT_INDEX_STROBE].duration = 1;
    // Every entry carries its own index as pin number. get_io_configuration and
    // set_io_configuration index the table by pinId and rely on this match.
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        m_ioPins[pin] = {pin, IO_NPN, IO_INPUT};
    }
    // Clearing the whole record first leaves each text field an empty, terminated string,
    // including startText, which is not filled in below.
    m_rcc = {};
    m_rcc.id = FILEIO_RCC0;
    m_rcc.enabled = 0;
    m_rcc.port = IP9;
    std::strcpy(m_rcc.protocolName, "Custom ASCII");
    m_rcc.protocolType = FILEIO_RCC_ASCII;
    // The doubled backslashes store the eight visible characters \x0D\x0A, not the two control
    // bytes. Real control bytes would be refused by textFitsLine when the same record is passed to
    // set_rcc_config.
    std::strcpy(m_rcc.endText, "\\x0D\\x0A");
    std::strcpy(m_rcc.commandDelimiter, " ");
    std::strcpy(m_rcc.responseDelimiter, ",");
}

LMSXFileIO::~LMSXFileIO() = default;

// Returns 0 when the file cannot be opened, and otherwise the result of FileIOLoad. A failed open
// is not fatal: the object goes on with its current values, plus the factory white balance where
// none was read.
int LMSXFileIO::Load()
{
    CameraFileReadLock lock;
    // Set before the file is opened, so IsLoaded() says that a load was attempted, not that the
    // file could be read.
    m_loaded = 1;
    FILE* stream = ioFopen(FILE_PATH, "r");
    if (stream == nullptr) {
        ApplyFactoryDefaults();
        LogError("FileIO", "Unable to open \"%s\" for reading.  Using default values.", FILE_PATH);
        return 0;
    }
    const int result = FileIOLoad(stream);
    std::fclose(stream);
    return result;
}

// Returns 1 on success and 0 when the file could not be opened or committed. Without force,
// nothing is written until both initialisation flags are set, and the skipped save also returns 1,
// so a caller cannot tell it from a real one. This keeps setters called during startup from
// rewriting the file; force writes regardless.
int LMSXFileIO::Save(bool force)
{
    if (!force && !(m_system_init_complete_flag1 != 0 && m_system_init_complete_flag2 != 0)) {
        return 1;
    }
    // Held from opening the temporary to the commit, so saves from different tasks run one after
    // another.
    CameraFileLock lock(m_sync_fileio_wf);
    AtomicFile file(FILE_PATH, "w");
    if (!file.isOpen()) {
        LogError("FileIO", "Unable to open \"%s\" for writing.", FILE_PATH);
        return 0;
    }
    FileIOSave(file.stream());
    // Only a successful commit puts the new contents at FILE_PATH, so every write to the stream
    // has to come before it.
    if (!file.commit()) {
        // The old file stays whole; the next save tries again.
        LogError("FileIO", "Unable to write \"%s\"; the previous file is kept.", FILE_PATH);
        return 0;
    }
    return 1;
}

bool LMSXFileIO::IsLoaded() const
{
    CameraFileReadLock lock;
    return m_loaded != 0;
}

// Copies the factory white balance only while m_whiteBalanceRead is 0, so values already read are
// not overwritten.
void LMSXFileIO::ApplyFactoryDefaults()
{
    if (m_whiteBalanceRead == 0) {
        std::memcpy(m_whiteBalance, m_factoryWhiteBalance, sizeof(m_whiteBalance));
    }
}

// clear() alone would keep the vector's storage, so shrink_to_fit() asks for it to be given back.
// Afterwards there are no slots: GetInspectionName() returns an empty string, the count is 0 and
// SetInspectionName() returns false.
void LMSXFileIO::deleteInspNames()
{
    m_inspectionNames.clear();
    m_inspectionNames.shrink_to_fit();
}

void LMSXFileIO::LogError(const char* method, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine("ERROR ", method, format, args);
    va_end(args);
}

void LMSXFileIO::LogMessage(const char* method, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine("", method, format, args);
    va_end(args);
}

// Tells whether text can be stored as one line of the camera file. Null is refused, and so are
// control characters, since a line break would split the entry in two. The length test is made on
// the line quotedLine builds, so prefix and quoting count too, and a line of exactly LINE_SIZE
// characters is already too long. An empty text passes if its prefix fits.
bool LMSXFileIO::textFitsLine(const char* text, const char* linePrefix)
{
    if (text == nullptr) {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the
        // cast lets them through as ordinary characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return quotedLine(linePrefix, text, false).size() < LINE_SIZE;
}

// --- Getters ---

namespace {

// Takes the field by reference so that it is read only after the lock is held; a by-value
// parameter would be copied before that. The returned copy is made before the lock's destructor
// runs, so strings and whole records come out consistent.
template <typename T>
T readLocked(const T& field)
{
    CameraFileReadLock lock;
    return field;
}

}  // namespace

int32_t LMSXFileIO::GetCmdPort() const { return readLocked(m_commandPort); }
int32_t LMSXFileIO::GetImagePort() const { return readLocked(m_imagePort); }
int32_t LMSXFileIO::GetCameraMode() const { return readLocked(m_cameraMode); }
int32_t LMSXFileIO::GetEnabledState() const { return readLocked(m_enabledState); }
int32_t LMSXFileIO::GetEnabledInspection() const { return readLocked(m_enabledInspection); }
int32_t LMSXFileIO::get_hardware_selected_inspection() const
{
    return readLocked(m_hwSelectedInspection);
}
int32_t LMSXFileIO::GetVideoSource() const { return readLocked(m_videoSource); }
TY_FILEIO_INSP_LOG_MODE LMSXFileIO::GetInspectionLogMode() const
{
    return readLocked(m_inspectionLogMode);
}
TY_FILEIO_INSP_LOG_STRATEGY LMSXFileIO::GetInspectionLogStrategy() const
{
    return readLocked(m_inspectionLogStrategy);
}
bool LMSXFileIO::GetInspectionLogImageEnabled() const
{
    return readLocked(m_inspectionLogImage) != 0;
}
bool LMSXFileIO::GetInspectionLogExtDataEnabled() const
{
    return readLocked(m_inspectionLogExtData) != 0;
}
int32_t LMSXFileIO::GetInspectionLogMaxLength() const
{
    return readLocked(m_inspectionLogMaxLength);
}
bool LMSXFileIO::IsRemoteFileSystem() const { return readLocked(m_isRemoteFileSystem) != 0; }
double LMSXFileIO::GetFOVWidth() const { return readLocked(m_fovWidth); }
double LMSXFileIO::GetFOVHeight() const { return readLocked(m_fovHeight); }
double LMSXFileIO::GetLineSpeed() const { return readLocked(m_lineSpeed); }
int32_t LMSXFileIO::GetMaxPixelWidth() const { return readLocked(m_maxPixelWidth); }
int32_t LMSXFileIO::GetMaxPixelHeight() const { return readLocked(m_maxPixelHeight); }
int32_t LMSXFileIO::GetHWMinExposureTime() const { return readLocked(m_hwMinExposureTime); }
int32_t LMSXFileIO::GetHWMaxExposureTime() const { return readLocked(m_hwMaxExposureTime); }
int32_t LMSXFileIO::GetHWMinGainPercentage() const { return readLocked(m_hwMinGainPercentage); }
int32_t LMSXFileIO::GetHWMaxGainPercentage() const { return readLocked(m_hwMaxGainPercentage); }
int32_t LMSXFileIO::GetMsgLogLevel() const { return readLocked(m_msgLogLevel); }
int32_t LMSXFileIO::GetMsgLogLocation() const { return readLocked(m_msgLogLocation); }
int32_t LMSXFileIO::GetNTSCHoldTime() const { return readLocked(m_ntscHoldTime); }
int32_t LMSXFileIO::GetCompressType() const { return readLocked(m_compressType); }
int32_t LMSXFileIO::GetCompressLevel() const { return readLocked(m_compressLevel); }
int32_t LMSXFileIO::GetMinNumBrightPixelsPercentage() const
{
    return readLocked(m_minNumBrightPixelsPercentage);
}
int32_t LMSXFileIO::GetMaxNumBrightPixelsPercentage() const
{
    return readLocked(m_maxNumBrightPixelsPercentage);
}
int32_t LMSXFileIO::GetBrightPixelsThresh() const { return readLocked(m_brightPixelsThresh); }
int32_t LMSXFileIO::GetDarkPixelsThresh() const { return readLocked(m_darkPixelsThresh); }
int32_t LMSXFileIO::GetMediumGainLevel() const { return readLocked(m_mediumGainLevel); }
int32_t LMSXFileIO::GetMinFocusIndex() const { return readLocked(m_minFocusIndex); }
int32_t LMSXFileIO::GetMinLightLevel() const { return readLocked(m_minLightLevel); }
int32_t LMSXFileIO::GetMaxLightLevel() const { return readLocked(m_maxLightLevel); }
int32_t LMSXFileIO::GetMinimumGain() const { return readLocked(m_minimumGain); }
int32_t LMSXFileIO::GetMaximumGain() const { return readLocked(m_maximumGain); }
int32_t LMSXFileIO::GetReferenceGain() const { return readLocked(m_referenceGain); }
int32_t LMSXFileIO::GetGainChangeStep() const { return readLocked(m_gainChangeStep); }
int32_t LMSXFileIO::GetReferenceLightLevel() const { return readLocked(m_referenceLightLevel); }
bool LMSXFileIO::GetEIPStringByteOrderLowHigh() const
{
    return readLocked(m_eipStringByteOrderLowHigh) != 0;
}
IO_PHYSICAL_TYPE LMSXFileIO::get_trigger_port_physical_type() const
{
    return readLocked(m_triggerPhysicalType);
}
IO_PHYSICAL_TYPE LMSXFileIO::get_product_port_physical_type() const
{
    return readLocked(m_productPhysicalType);
}
LMSX_IMAGER_TYPE LMSXFileIO::get_previous_imager() const { return readLocked(m_previousImager); }
// Returns a copy made under the lock, so the caller may keep it while another task sets a new
// source.
std::string LMSXFileIO::GetSimSource() const { return readLocked(m_simSource); }
std::string LMSXFileIO::GetInspectionLogDir() const { return readLocked(m_inspectionLogDir); }

// In this and the following getters the lock covers only the read of the member; the caller's
// variable is assigned after it is released.
void LMSXFileIO::get_current_gain(int32_t& gain) const { gain = readLocked(m_currentGain); }
void LMSXFileIO::get_current_exposure(int32_t& exposure) const
{
    exposure = readLocked(m_currentExposure);
}
void LMSXFileIO::get_dac_fine(int32_t& dacFine) const { dacFine = readLocked(m_dacFine); }
void LMSXFileIO::get_current_fov(tagRECT& fov) const { fov = readLocked(m_currentFov); }
void LMSXFileIO::get_current_ntsc_zoom_level(TY_NTSC_ZOOM_LEVEL& level) const
{
    level = readLocked(m_ntscZoomLevel);
}
void LMSXFileIO::get_camera_head_speed(int32_t& high) const
{
    high = readLocked(m_cameraHeadSpeedHigh);
}
void LMSXFileIO::GetPlcProtocol(int32_t& protocol) const { protocol = readLocked(m_plcProtocol); }
void LMSXFileIO::GetPlc32BitFormat(int32_t& format) const { format = readLocked(m_plc32BitFormat); }
void LMSXFileIO::get_external_strobe_function(EXTERNAL_STROBE_FUNCTION& function) const
{
    function = readLocked(m_externalStrobe);
}
void LMSXFileIO::get_trigger_mode(TY_TRIGGER_MODE& mode) const { mode = readLocked(m_triggerMode); }
void LMSXFileIO::get_soft_trigger_period(int32_t& period) const
{
    period = readLocked(m_softTriggerPeriod);
}
void LMSXFileIO::get_trigger_width(int32_t& width) const { width = readLocked(m_triggerWidth); }
void LMSXFileIO::get_trigger_delay(int32_t& delay) const { delay = readLocked(m_triggerDelay); }
void LMSXFileIO::get_trigger_polarity(TY_TRIGGER_POLARITY& polarity) const
{
    polarity = readLocked(m_triggerPolarity);
}
void LMSXFileIO::get_trigger_divide(int32_t& divide) const { divide = readLocked(m_triggerDivide); }

bool LMSXFileIO::GetSetupModeSelected() const
{
    CameraFileWriteLock lock;
    return m_setupModeSelected != 0;
}

bool LMSXFileIO::GetMultiPulseEnable() const
{
    CameraFileWriteLock lock;
    return m_multiPulseEnable != 0;
}

void LMSXFileIO::GetWhiteBalanceFactoryDefault(uint32_t values[3]) const
{
    CameraFileWriteLock lock;
    // The size comes from the member because values, declared as an array parameter, is really a
    // pointer. The caller must provide room for three elements.
    std::memcpy(values, m_factoryWhiteBalance, sizeof(m_factoryWhiteBalance));
}

bool LMSXFileIO::GetWhiteBalanceValues(uint32_t values[3])
{
    return changeAndSave([&] { std::memcpy(values, m_whiteBalance, sizeof(m_whiteBalance)); });
}

// --- Setters that change memory only ---

void LMSXFileIO::SetCameraMode(int32_t mode)
{
    changeLocked([&] { m_cameraMode = mode; });
}
void LMSXFileIO::SetEnabledState(int32_t state)
{
    changeLocked([&] { m_enabledState = state; });
}
void LMSXFileIO::SetEnabledInspection(int32_t inspection)
{
    changeLocked([&] { m_enabledInspection = inspection; });
}
void LMSXFileIO::set_hardware_selected_inspection(int32_t inspection)
{
    changeLocked([&] { m_hwSelectedInspection = inspection; });
}
void LMSXFileIO::SetSetupModeSelected(bool selected)
{
    changeLocked([&] { m_setupModeSelected = selected ? 1 : 0; });
}
void LMSXFileIO::SetVideoSource(int32_t source)
{
    changeLocked([&] { m_videoSource = source; });
}

bool LMSXFileIO::SetSimSource(const char* source)
{
    // Checked before the lock is taken; a refused text, null included, leaves the current source
    // unchanged. The prefix is passed because it uses up part of the same line.
    if (!textFitsLine(source, SIM_SOURCE_PREFIX)) {
        return false;
    }
    changeLocked([&] { m_simSource = source; });
    return true;
}

bool LMSXFileIO::SetInspectionLogDir(const char* folder)
{
    // Same rule as for the simulation source, but measured with the folder's own prefix, so the
    // longest accepted text can differ.
    if (!textFitsLine(folder, LOG_DIR_PREFIX)) {
        return false;
    }
    changeLocked([&] { m_inspectionLogDir = folder; });
    return true;
}

void LMSXFileIO::SetInspectionLogMode(TY_FILEIO_INSP_LOG_MODE mode)
{
    changeLocked([&] { m_inspectionLogMode = mode; });
}
void LMSXFileIO::SetInspectionLogStrategy(TY_FILEIO_INSP_LOG_STRATEGY strategy)
{
    changeLocked([&] { m_inspectionLogStrategy = strategy; });
}
void LMSXFileIO::SetInspectionLogImageEnabled(bool enabled)
{
    changeLocked([&] { m_inspectionLogImage = enabled ? 1 : 0; });
}
void LMSXFileIO::SetInspectionLogExtDataEnabled(bool enabled)
{
    changeLocked([&] { m_inspectionLogExtData = enabled ? 1 : 0; });
}
void LMSXFileIO::SetInspectionLogMaxLength(int32_t length)
{
    changeLocked([&] { m_inspectionLogMaxLength = length; });
}
void LMSXFileIO::SetMultiPulseEnable(bool enabled)
{
    changeLocked([&] { m_multiPulseEnable = enabled ? 1 : 0; });
}
void LMSXFileIO::SetFOVWidth(double width)
{
    changeLocked([&] { m_fovWidth = width; });
}
void LMSXFileIO::SetFOVHeight(double height)
{
    changeLocked([&] { m_fovHeight = height; });
}
void LMSXFileIO::SetLineSpeed(double speed)
{
    changeLocked([&] { m_lineSpeed = speed; });
}
void LMSXFileIO::SetNTSCHoldTime(int32_t milliseconds)
{
    changeLocked([&] { m_ntscHoldTime = milliseconds; });
}
void LMSXFileIO::SetCompressType(int32_t type)
{
    changeLocked([&] { m_compressType = type; });
}
void LMSXFileIO::SetCompressLevel(int32_t level)
{
    changeLocked([&] { m_compressLevel = level; });
}
void LMSXFileIO::SetWhiteBalanceFactoryDefault(const uint32_t values[3])
{
    changeLocked(
        [&] { std::memcpy(m_factoryWhiteBalance, values, sizeof(m_factoryWhiteBalance)); });
}

// --- Setters that save ---

bool LMSXFileIO::set_current_gain(int32_t gain)
{
    return changeAndSave([&] { m_currentGain = gain; });
}
bool LMSXFileIO::set_current_exposure(int32_t exposure)
{
    return changeAndSave([&] { m_currentExposure = exposure; });
}
bool LMSXFileIO::set_dac_fine(int32_t dacFine)
{
    return changeAndSave([&] { m_dacFine = dacFine; });
}
bool LMSXFileIO::set_current_fov(const tagRECT& fov)
{
    return changeAndSave([&] { m_currentFov = fov; });
}
bool LMSXFileIO::set_current_ntsc_zoom_level(TY_NTSC_ZOOM_LEVEL level)
{
    return changeAndSave([&] { m_ntscZoomLevel = level; });
}
bool LMSXFileIO::set_camera_head_speed(int32_t high)
{
    return changeAndSave([&] { m_cameraHeadSpeedHigh = high; });
}
bool LMSXFileIO::SetPlcProtocol(int32_t protocol)
{
    return changeAndSave([&] { m_plcProtocol = protocol; });
}
bool LMSXFileIO::SetPlc32BitFormat(int32_t format)
{
    return changeAndSave([&] { m_plc32BitFormat = format; });
}
bool LMSXFileIO::SetEIPStringByteOrderLowHigh(bool lowHigh)
{
    return changeAndSave([&] { m_eipStringByteOrderLowHigh = lowHigh ? 1 : 0; });
}
bool LMSXFileIO::set_external_strobe_function(EXTERNAL_STROBE_FUNCTION function)
{
    return changeAndSave([&] { m_externalStrobe = function; });
}
bool LMSXFileIO::set_trigger_port_physical_type(IO_PHYSICAL_TYPE type)
{
    return changeAndSave([&] { m_triggerPhysicalType = type; });
}
bool LMSXFileIO::set_product_port_physical_type(IO_PHYSICAL_TYPE type)
{
    return changeAndSave([&] { m_productPhysicalType = type; });
}
bool LMSXFileIO::SetWhiteBalanceValues(const uint32_t values[3])
{
    return changeAndSave([&] { std::memcpy(m_whiteBalance, values, sizeof(m_whiteBalance)); });
}
bool LMSXFileIO::set_trigger_mode(TY_TRIGGER_MODE mode)
{
    return changeAndSave([&] { m_triggerMode = mode; });
}
bool LMSXFileIO::set_soft_trigger_period(int32_t period)
{
    return changeAndSave([&] { m_softTriggerPeriod = period; });
}
bool LMSXFileIO::set_trigger_width(int32_t width)
{
    return changeAndSave([&] { m_triggerWidth = width; });
}
bool LMSXFileIO::set_trigger_delay(int32_t delay)
{
    return changeAndSave([&] { m_triggerDelay = delay; });
}
bool LMSXFileIO::set_trigger_polarity(TY_TRIGGER_POLARITY polarity)
{
    return changeAndSave([&] { m_triggerPolarity = polarity; });
}
bool LMSXFileIO::set_trigger_divide(int32_t divide)
{
    return changeAndSave([&] { m_triggerDivide = divide; });
}
bool LMSXFileIO::set_previous_imager(LMSX_IMAGER_TYPE imager)
{
    return changeAndSave([&] { m_previousImager = imager; });
}

// --- Lock-free accessors ---
// These read or write one 32-bit word without the locks, as callers that
// must not block rely on; the word is accessed atomically.

bool LMSXFileIO::GetNtscOverlayEnable() const
{
    // The cast is needed because std::atomic_ref is made here on a non-const int32_t while this
    // method is const. Only a load is done through it.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_ntscOverlayEnable)).load() != 0;
}

void LMSXFileIO::SetNtscOverlayEnable(bool enabled)
{
    std::atomic_ref<int32_t>(m_ntscOverlayEnable).store(enabled ? 1 : 0);
}

// A pin outside 0..NUM_IO_PINS-1 yields the value 0 with no error, so a caller that must tell the
// two apart has to check the pin itself.
IO_TYPE LMSXFileIO::GetIOType(int pin) const
{
    if (pin < 0 || pin >= NUM_IO_PINS) {
        return static_cast<IO_TYPE>(0);
    }
    return std::atomic_ref<IO_TYPE>(const_cast<IO_TYPE&>(m_ioPins[pin].ioType)).load();
}

// --- Records ---

bool LMSXFileIO::get_ser_comm_port_config(TY_FILEIO_SER_PORT_ID id,
                                          TY_FILEIO_SER_PORT_CONFIG& config) const
{
    // The id is checked before it indexes the array; on false, config is left as the caller passed
    // it.
    if (id < 0 || id >= FILEIO_NUM_SER_PORTS) {
        return false;
    }
    config = readLocked(m_serPorts[id]);
    return true;
}

bool LMSXFileIO::get_ip_comm_port_config(TY_FILEIO_IP_PORT_ID id,
                                         TY_FILEIO_IP_PORT_CONFIG& config) const
{
    if (id < 0 || id >= FILEIO_NUM_IP_PORTS) {
        return false;
    }
    config = readLocked(m_ipPorts[id]);
    return true;
}

bool LMSXFileIO::get_rcc_config(TY_FILEIO_RCC_ID id, TY_FILEIO_RCC_CONFIG& config) const
{
    if (id != FILEIO_RCC0) {
        return false;
    }
    config = readLocked(m_rcc);
    return true;
}

bool LMSXFileIO::set_ser_comm_port_config(TY_FILEIO_SER_PORT_ID id,
                                          const TY_FILEIO_SER_PORT_CONFIG* config)
{
    // A refused call changes nothing and saves nothing. False can also mean that the record was
    // accepted in memory but the save failed.
    if (config == nullptr || id < 0 || id >= FILEIO_NUM_SER_PORTS) {
        return false;
    }
    return changeAndSave([&] { m_serPorts[id] = *config; });
}

bool LMSXFileIO::set_ip_comm_port_config(TY_FILEIO_IP_PORT_ID id,
                                         const TY_FILEIO_IP_PORT_CONFIG* config)
{
    if (config == nullptr || id < 0 || id >= FILEIO_NUM_IP_PORTS) {
        return false;
    }
    return changeAndSave([&] { m_ipPorts[id] = *config; });
}

bool LMSXFileIO::set_rcc_config(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config)
{
    if (config == nullptr || id != FILEIO_RCC0) {
        return false;
    }
    // Checks and stores its own copy, so what is stored is exactly what was checked, even if the
    // caller's record changes meanwhile.
    TY_FILEIO_RCC_CONFIG copy = *config;
    for (char* text : {copy.protocolName, copy.startText, copy.endText, copy.commandDelimiter,
                       copy.responseDelimiter}) {
        // The order matters: textFitsLine scans to the NUL, so a field without one within
        // RCC_TEXT_SIZE has to be turned away first. The prefix is empty because this tests each
        // text alone; the complete line is measured below.
        if (!terminatedWithin(text, RCC_TEXT_SIZE) || !textFitsLine(text, "")) {
            return false;
        }
    }
    // Texts that each fit can still add up to too long a line, as all of them share one with the
    // other settings.
    if (rccLine(copy).size() >= LINE_SIZE) {
        return false;
    }
    return changeAndSave([&] { m_rcc = copy; });
}

_OutputSettings LMSXFileIO::GetOutputProperty(uint16_t index) const
{
    if (index >= OUTPUT_INDEX_COUNT) {
        // An index out of range is answered with the trigger output's settings, so the caller
        // always gets a filled record. SetOutputProperty ignores such an index instead.
        index = OUTPUT_INDEX_TRIGGER;
    }
    return readLocked(m_outputs[index]);
}

void LMSXFileIO::SetOutputProperty(uint16_t index, _OutputSettings settings)
{
    if (index >= OUTPUT_INDEX_COUNT) {
        return;
    }
    // Changes memory only, unlike the port and pin setters, so the caller has to see to a save.
    changeLocked([&] { m_outputs[index] = settings; });
}

// Joins all slots in order with '~' between them. Unused slots are kept as their single space, so
// positions survive: slots "A", " " and "B" give "A~ ~B". With no slots the result is empty.
std::string LMSXFileIO::GetInspectionNames() const
{
    CameraFileReadLock lock;
    std::string names;
    for (size_t slot = 0; slot < m_inspectionNames.size(); ++slot) {
        if (slot > 0) {
            names += '~';
        }
        names += m_inspectionNames[slot];
    }
    return names;
}

int LMSXFileIO::GetNumberofInspections() const
{
    CameraFileReadLock lock;
    int count = 0;
    for (const auto& name : m_inspectionNames) {
        // An empty string and the constructor's single space both mean an unused slot.
        if (!name.empty() && name != " ") {
            ++count;
        }
    }
    return count;
}

// The slot is used directly as a vector index, so the first name is at 0. An index out of range
// gives an empty string, the same as a slot holding one.
std::string LMSXFileIO::GetInspectionName(int slot) const
{
    CameraFileReadLock lock;
    if (slot < 0 || static_cast<size_t>(slot) >= m_inspectionNames.size()) {
        return std::string();
    }
    return m_inspectionNames[slot];
}

// Slots count from 1 here: slot 1 is stored at index 0 and slot 12 at index 11. False means a slot
// out of range, a name that does not fit its line, or a slot the vector no longer has.
bool LMSXFileIO::SetInspectionName(int slot, const char* name)
{
    if (slot < 1 || slot > NUM_INSPECTION_NAMES || !textFitsLine(name, INSPECTION_NAME_PREFIX)) {
        return false;
    }
    bool stored = false;
    changeLocked([&] {
        // Tested under the lock and against the real size, because the vector may be shorter than
        // NUM_INSPECTION_NAMES, as after deleteInspNames(). changeLocked returns nothing, so the
        // outcome is carried out in stored.
        if (static_cast<size_t>(slot) <= m_inspectionNames.size()) {
            m_inspectionNames[slot - 1] = name;
            stored = true;
        }
    });
    return stored;
}

// pinId is the input and selects the entry; the other two fields are filled in, or left alone on
// false.
bool LMSXFileIO::get_io_configuration(IO_CONFIG_STRUCT& config) const
{
    if (config.pinId < 0 || config.pinId >= NUM_IO_PINS) {
        return false;
    }
    // One locked copy of the whole entry keeps both fields from the same state; two separate reads
    // could straddle a change.
    const IO_CONFIG_STRUCT stored = readLocked(m_ioPins[config.pinId]);
    config.physicalType = stored.physicalType;
    config.ioType = stored.ioType;
    return true;
}

void LMSXFileIO::get_all_io_configuration(IO_CONFIG_STRUCT configs[NUM_IO_PINS]) const
{
    CameraFileReadLock lock;
    // Copies the whole table at once, so configs must have room for NUM_IO_PINS entries.
    std::memcpy(configs, m_ioPins, sizeof(m_ioPins));
}

bool LMSXFileIO::set_io_configuration(IO_CONFIG_STRUCT config)
{
    if (config.pinId < 0 || config.pinId >= NUM_IO_PINS) {
        return false;
    }
    return changeAndSave([&] {
        IO_CONFIG_STRUCT& pin = m_ioPins[config.pinId];
        pin.physicalType = config.physicalType;
        // Stored atomically although the write lock is held, because GetIOType reads this word
        // without any lock. The entry's pinId is not written, so it stays equal to its index.
        std::atomic_ref<IO_TYPE>(pin.ioType).store(config.ioType);
    });
}

RwcConverter LMSXFileIO::GetRwcConverter() const { return readLocked(m_rwcConverter); }

// With save false the change stays in memory and the result is always true; with save true it is
// the result of the save.
bool LMSXFileIO::SetRwcConverter(const RwcConverter& converter, bool save)
{
    if (save) {
        return changeAndSave([&] { m_rwcConverter = converter; });
    }
    changeLocked([&] { m_rwcConverter = converter; });
    return true;
}

}  // namespace lmsx
