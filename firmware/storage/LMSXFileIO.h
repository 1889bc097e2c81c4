#pragma once
// The one in-memory owner of the camera file "/Tffs0/lmsx.cam": every setting
// kept across power cycles, with the file's reader and writer.
//
// Locking: getters take the read lock around the copy; setters take the write
// lock, then the read lock, store, give the read lock, save when they are
// saving setters, and give the write lock. Getters hand out copies only.
// Saving setters return false when the file could not be written (the
// settings stay changed in memory; the next save tries again).
//
// Texts that go into the file between double quotes (sensor name, simulation
// source, inspection-log folder, inspection names, the channel's texts) are
// written with their quotes doubled, which the reader undoes. Setters refuse
// texts holding a control character (a line break would end the setting's
// line) and texts too long for their line, since the reader sees a long line
// as several and would take its tail for settings of their own.
#include <cstdio>
#include <string>
#include <vector>

#include "messaging/RwcConverter.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIOTypes.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

class LMSXFileIO : public CameraFileIO {
public:
    static constexpr const char* FILE_PATH = "/Tffs0/lmsx.cam";
    static constexpr int NUM_INSPECTION_NAMES = 1000;
    static constexpr size_t NAME_SIZE = 256;  // a name holds at most 255 characters
    // Section functions' direction flag.
    static constexpr int FILEIO_WRITE = 0;
    static constexpr int FILEIO_READ = 1;

    // The singleton, created with defaults (not loaded) on first use, under
    // the write lock and then the read lock.
    static LMSXFileIO* Instance();
    // Destroys the singleton. Nothing in the system calls it.
    static void DeleteInstance();
    // Default maximum image size, set from the product's default imager before
    // the object is created.
    static void SetDefaultMaxPixels(int32_t width, int32_t height);
    // Whether Save writes the InspectionNames section, and how many names.
    static void SetSaveInspNames(bool save);
    // Counts above NUM_INSPECTION_NAMES keep NUM_INSPECTION_NAMES.
    static void SetNumInspNamesToSave(uint32_t count);

    static LMSXFileIO* m_Instance_;
    static int32_t m_DefaultMaxPixelWidth;
    static int32_t m_DefaultMaxPixelHeight;
    static bool m_saveInspNames;
    static uint32_t m_numInspNamesToSave;

    // Every setting at its default.
    LMSXFileIO();
    ~LMSXFileIO() override;
    LMSXFileIO(const LMSXFileIO&) = delete;
    LMSXFileIO& operator=(const LMSXFileIO&) = delete;

    // Reads the camera file into the object under the read lock. 1 when it was
    // read, 0 when it cannot be opened (defaults and the factory white balance
    // stay) or the read was aborted.
    int Load() override;
    using CameraFileIO::Save;  // the base version, which writes nothing
    // Writes the whole object to the camera file through a temporary file and
    // a rename, so an interrupted save leaves the old file whole. Without
    // force, nothing is written (and 1 returned) until both start-up flags
    // are set. 1 when written or skipped, 0 when the file could not be
    // written.
    int Save(bool force);
    // True from the first Load on, whatever its outcome.
    bool IsLoaded() const;
    // Copies the factory white balance over the current one unless the file
    // held a valid WhiteBalance line. No lock of its own.
    void ApplyFactoryDefaults();
    // Releases the inspection names; name accessors then see no slots.
    // Nothing in the system calls it.
    void deleteInspNames();

    // Reporting hooks of the reader and writer: a console line that names the
    // method.
    void LogError(const char* method, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void LogMessage(const char* method, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // --- Getters (read lock) ---
    int32_t GetCmdPort() const;
    int32_t GetImagePort() const;
    int32_t GetCameraMode() const;
    int32_t GetEnabledState() const;
    int32_t GetEnabledInspection() const;
    int32_t get_hardware_selected_inspection() const;
    int32_t GetVideoSource() const;
    TY_FILEIO_INSP_LOG_MODE GetInspectionLogMode() const;
    TY_FILEIO_INSP_LOG_STRATEGY GetInspectionLogStrategy() const;
    bool GetInspectionLogImageEnabled() const;
    bool GetInspectionLogExtDataEnabled() const;
    int32_t GetInspectionLogMaxLength() const;
    bool IsRemoteFileSystem() const;
    double GetFOVWidth() const;
    double GetFOVHeight() const;
    double GetLineSpeed() const;
    int32_t GetMaxPixelWidth() const;
    int32_t GetMaxPixelHeight() const;
    int32_t GetHWMinExposureTime() const;
    int32_t GetHWMaxExposureTime() const;
    int32_t GetHWMinGainPercentage() const;
    int32_t GetHWMaxGainPercentage() const;
    int32_t GetMsgLogLevel() const;
    int32_t GetMsgLogLocation() const;
    int32_t GetNTSCHoldTime() const;
    int32_t GetCompressType() const;
    int32_t GetCompressLevel() const;
    int32_t GetMinNumBrightPixelsPercentage() const;
    int32_t GetMaxNumBrightPixelsPercentage() const;
    int32_t GetBrightPixelsThresh() const;
    int32_t GetDarkPixelsThresh() const;
    int32_t GetMediumGainLevel() const;
    int32_t GetMinFocusIndex() const;
    int32_t GetMinLightLevel() const;
    int32_t GetMaxLightLevel() const;
    int32_t GetMinimumGain() const;
    int32_t GetMaximumGain() const;
    int32_t GetReferenceGain() const;
    int32_t GetGainChangeStep() const;
    int32_t GetReferenceLightLevel() const;
    bool GetEIPStringByteOrderLowHigh() const;
    IO_PHYSICAL_TYPE get_trigger_port_physical_type() const;
    IO_PHYSICAL_TYPE get_product_port_physical_type() const;
    LMSX_IMAGER_TYPE get_previous_imager() const;
    std::string GetSimSource() const;
    std::string GetInspectionLogDir() const;

    void get_current_gain(int32_t& gain) const;
    void get_current_exposure(int32_t& exposure) const;
    void get_dac_fine(int32_t& dacFine) const;
    void get_current_fov(tagRECT& fov) const;
    void get_current_ntsc_zoom_level(TY_NTSC_ZOOM_LEVEL& level) const;
    void get_camera_head_speed(int32_t& high) const;
    void GetPlcProtocol(int32_t& protocol) const;
    void GetPlc32BitFormat(int32_t& format) const;
    void get_external_strobe_function(EXTERNAL_STROBE_FUNCTION& function) const;
    void get_trigger_mode(TY_TRIGGER_MODE& mode) const;
    void get_soft_trigger_period(int32_t& period) const;
    void get_trigger_width(int32_t& width) const;
    void get_trigger_delay(int32_t& delay) const;
    void get_trigger_polarity(TY_TRIGGER_POLARITY& polarity) const;
    void get_trigger_divide(int32_t& divide) const;

    // Getters that wait for a save in progress (write lock, then read lock).
    bool GetSetupModeSelected() const;
    bool GetMultiPulseEnable() const;
    void GetWhiteBalanceFactoryDefault(uint32_t values[3]) const;
    // Also saves (without force); false when that save failed.
    bool GetWhiteBalanceValues(uint32_t values[3]);

    // --- Setters that change memory only ---
    void SetCameraMode(int32_t mode);
    void SetEnabledState(int32_t state);
    void SetEnabledInspection(int32_t inspection);
    void set_hardware_selected_inspection(int32_t inspection);
    void SetSetupModeSelected(bool selected);
    void SetVideoSource(int32_t source);
    // False, changing nothing, for a null text, one holding a control
    // character or one too long for its line in the file.
    bool SetSimSource(const char* source);
    bool SetInspectionLogDir(const char* folder);
    void SetInspectionLogMode(TY_FILEIO_INSP_LOG_MODE mode);
    void SetInspectionLogStrategy(TY_FILEIO_INSP_LOG_STRATEGY strategy);
    void SetInspectionLogImageEnabled(bool enabled);
    void SetInspectionLogExtDataEnabled(bool enabled);
    void SetInspectionLogMaxLength(int32_t length);
    void SetMultiPulseEnable(bool enabled);
    void SetFOVWidth(double width);
    void SetFOVHeight(double height);
    void SetLineSpeed(double speed);
    void SetNTSCHoldTime(int32_t milliseconds);
    void SetCompressType(int32_t type);
    void SetCompressLevel(int32_t level);
    void SetWhiteBalanceFactoryDefault(const uint32_t values[3]);

    // --- Setters that save (without force) ---
    bool set_current_gain(int32_t gain);
    bool set_current_exposure(int32_t exposure);
    bool set_dac_fine(int32_t dacFine);
    bool set_current_fov(const tagRECT& fov);
    bool set_current_ntsc_zoom_level(TY_NTSC_ZOOM_LEVEL level);
    bool set_camera_head_speed(int32_t high);
    bool SetPlcProtocol(int32_t protocol);
    bool SetPlc32BitFormat(int32_t format);
    bool SetEIPStringByteOrderLowHigh(bool lowHigh);
    bool set_external_strobe_function(EXTERNAL_STROBE_FUNCTION function);
    bool set_trigger_port_physical_type(IO_PHYSICAL_TYPE type);
    bool set_product_port_physical_type(IO_PHYSICAL_TYPE type);
    bool SetWhiteBalanceValues(const uint32_t values[3]);
    bool set_trigger_mode(TY_TRIGGER_MODE mode);
    bool set_soft_trigger_period(int32_t period);
    bool set_trigger_width(int32_t width);
    bool set_trigger_delay(int32_t delay);
    bool set_trigger_polarity(TY_TRIGGER_POLARITY polarity);
    bool set_trigger_divide(int32_t divide);
    bool set_previous_imager(LMSX_IMAGER_TYPE imager);

    // --- Lock-free accessors (one 32-bit word) ---
    bool GetNtscOverlayEnable() const;
    void SetNtscOverlayEnable(bool enabled);  // no save
    // IO type of pin 0-5; 0 for any other pin.
    IO_TYPE GetIOType(int pin) const;

    // --- Records ---
    // Copies of the stored records, taken under the read lock. False, leaving
    // the output alone, for an id outside the records.
    bool get_ser_comm_port_config(TY_FILEIO_SER_PORT_ID id,
                                  TY_FILEIO_SER_PORT_CONFIG& config) const;
    bool get_ip_comm_port_config(TY_FILEIO_IP_PORT_ID id, TY_FILEIO_IP_PORT_CONFIG& config) const;
    bool get_rcc_config(TY_FILEIO_RCC_ID id, TY_FILEIO_RCC_CONFIG& config) const;
    // Store a copy of the caller's record and save. False for a null record,
    // an id outside the records, a channel text that would not fit its line
    // (nothing stored then), or a failed save.
    bool set_ser_comm_port_config(TY_FILEIO_SER_PORT_ID id,
                                  const TY_FILEIO_SER_PORT_CONFIG* config);
    bool set_ip_comm_port_config(TY_FILEIO_IP_PORT_ID id, const TY_FILEIO_IP_PORT_CONFIG* config);
    bool set_rcc_config(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config);

    // Output index (TY_OUTPUT_INDEX); an index above 13 gives the Trigger
    // output's settings.
    _OutputSettings GetOutputProperty(uint16_t index) const;
    // Indexes above 13 are ignored. No save.
    void SetOutputProperty(uint16_t index, _OutputSettings settings);

    // Every slot's name joined by "~" (slot 1 first).
    std::string GetInspectionNames() const;
    // Slots whose name is neither empty nor a single blank.
    int GetNumberofInspections() const;
    // The name of a slot counted from 0 (0-999); empty for any other slot.
    std::string GetInspectionName(int slot) const;
    // Slot counted from 1 (1-1000). False, changing nothing, for any other
    // slot and for a name refused as for SetSimSource. No save.
    bool SetInspectionName(int slot, const char* name);

    // By the pin number in the record (0-5); false for any other pin.
    bool get_io_configuration(IO_CONFIG_STRUCT& config) const;
    void get_all_io_configuration(IO_CONFIG_STRUCT configs[NUM_IO_PINS]) const;
    // Stores at the record's pin and saves; false for a pin outside 0-5
    // (nothing stored) or a failed save.
    bool set_io_configuration(IO_CONFIG_STRUCT config);

    // A copy of the converter, with its transform.
    RwcConverter GetRwcConverter() const;
    // Replaces the converter; saves only when save is true.
    bool SetRwcConverter(const RwcConverter& converter, bool save);

    // --- Text format ---
    // Top-level reader and writer; 0 for a null stream.
    int FileIOLoad(FILE* stream);
    int FileIOSave(FILE* stream);
    // One function per section: direction FILEIO_WRITE writes the section,
    // FILEIO_READ reads the lines after its heading up to ENDSECTION. 1, or
    // 0 where a reader stops early.
    int FileIO_CameraCommunications(int direction, FILE* stream);
    int FileIO_CameraControl(int direction, FILE* stream);
    int FileIO_CameraConfig(int direction, FILE* stream);
    int FileIO_BrightnessAlg(int direction, FILE* stream);
    int FileIO_FocusingAlg(int direction, FILE* stream);
    int FileIO_LightlevelAlg(int direction, FILE* stream);
    int FileIO_OutputSettings(int direction, FILE* stream);
    int FileIO_IOConfiguration(int direction, FILE* stream);
    int FileIO_TriggerControl(int direction, FILE* stream);
    int FileIO_RCC(int direction, FILE* stream);
    int FileIO_InspectionNames(int direction, uint32_t count, FILE* stream);

    // Newly allocated 256-byte text of the imager's name (empty above 11);
    // the caller releases it with delete[].
    static char* asImagerString(LMSX_IMAGER_TYPE imager);
    // The imager type of a name (1-11), else 0.
    static LMSX_IMAGER_TYPE asImagerEnum(const char* text);

private:
    // Line readers: 1, or 0 when they stop at an invalid word.
    int read_ser_port_config(const char*& cursor, TY_FILEIO_SER_PORT_CONFIG& config);
    int read_ip_port_config(const char*& cursor, TY_FILEIO_IP_PORT_CONFIG& config);
    int ReadOutputSettings(const char*& cursor, _OutputSettings& settings);
    int ReadIOConfiguration(const char*& cursor, IO_CONFIG_STRUCT& config);
    int read_rcc_config(const char*& cursor, int32_t id);
    void write_ser_port_config(FILE* stream, const char* key,
                               const TY_FILEIO_SER_PORT_CONFIG& config);
    void write_ip_port_config(FILE* stream, const char* key,
                              const TY_FILEIO_IP_PORT_CONFIG& config);
    void WriteOutputSettings(FILE* stream, const char* key, const _OutputSettings& settings);
    void WriteIOConfiguration(FILE* stream, const char* key, const IO_CONFIG_STRUCT& config);
    // Whether a text may be stored for a quoted setting whose line, without
    // the text, takes lineOverhead characters.
    // Line beginnings (tab, key, tabs) of the quoted settings; the names'
    // is the longer of their two key forms.
    static constexpr const char* NAME_PREFIX = "\tName\t\t";
    static constexpr const char* SIM_SOURCE_PREFIX = "\tSimSource\t\t\t";
    static constexpr const char* LOG_DIR_PREFIX = "\tInspectionLogDir\t\t";
    static constexpr const char* INSPECTION_NAME_PREFIX = "\tInspection000\t\t";
    // The line of a quoted setting: the prefix, the text between double
    // quotes with its quotes doubled and control characters written as
    // blanks, and a line end. With clip, the text is shortened so that the
    // line fits the reader's line buffer.
    static std::string quotedLine(const char* linePrefix, const char* text, bool clip);
    // The channel's line, as FileIO_RCC writes it.
    static std::string rccLine(const TY_FILEIO_RCC_CONFIG& config);
    // Whether a text from outside may be stored for a quoted setting: no
    // control character, and its line fits the reader's line buffer.
    static bool textFitsLine(const char* text, const char* linePrefix);
    // A section made only of integer settings.
    struct IntegerSetting;
    template <size_t N>
    int integerSection(int direction, FILE* stream, const char* name,
                       const IntegerSetting (&settings)[N]);
    // Under both locks; the saving form then saves while it still holds the
    // write lock.
    template <typename Change>
    void changeLocked(Change change);
    template <typename Change>
    bool changeAndSave(Change change);

    int32_t m_loaded = 0;
    std::string m_name = "LMSX";
    int32_t m_commandPort = 24000;
    int32_t m_imagePort = 24005;
    int32_t m_dataPort = 24004;
    TY_FILEIO_SER_PORT_CONFIG m_serPorts[FILEIO_NUM_SER_PORTS];
    TY_FILEIO_IP_PORT_CONFIG m_ipPorts[FILEIO_NUM_IP_PORTS];
    int32_t m_plcProtocol = 0;
    int32_t m_plc32BitFormat = 1;
    int32_t m_cameraMode = FILEIO_CAMERA_IDLE;
    int32_t m_enabledState = 1;
    int32_t m_enabledInspection = 1;
    int32_t m_hwSelectedInspection = 0;
    int32_t m_setupModeSelected = 0;
    int32_t m_videoSource = FILEIO_VIDEO_REAL;
    std::string m_simSource;
    std::string m_inspectionLogDir = "/RamDisk0/";
    TY_FILEIO_INSP_LOG_MODE m_inspectionLogMode = LOGNONE;
    TY_FILEIO_INSP_LOG_STRATEGY m_inspectionLogStrategy = LOGFIFO;
    int32_t m_inspectionLogImage = 0;
    int32_t m_inspectionLogExtData = 0;
    int32_t m_inspectionLogMaxLength = 10;
    int32_t m_isRemoteFileSystem = 0;
    int32_t m_eipStringByteOrderLowHigh = 0;
    uint32_t m_whiteBalance[3] = {128, 128, 128};
    uint32_t m_factoryWhiteBalance[3] = {128, 128, 128};
    int32_t m_whiteBalanceRead = 0;
    int32_t m_currentGain = 20;
    int32_t m_currentExposure = 1000;
    int32_t m_dacFine = 64;
    tagRECT m_currentFov;
    TY_NTSC_ZOOM_LEVEL m_ntscZoomLevel = NTSC_ZOOM_LEVEL_NONE;
    int32_t m_cameraHeadSpeedHigh = 1;
    int32_t m_ntscOverlayEnable = 1;  // lock-free: accessed atomically
    int32_t m_multiPulseEnable = 0;
    RwcConverter m_rwcConverter;
    double m_fovWidth = 1.0;
    double m_fovHeight = 1.0;
    double m_lineSpeed = 0.0;
    int32_t m_maxPixelWidth;
    int32_t m_maxPixelHeight;
    int32_t m_hwMinExposureTime = 50;
    int32_t m_hwMaxExposureTime = 12000;
    int32_t m_hwMinGainPercentage = 20;
    int32_t m_hwMaxGainPercentage = 100;
    int32_t m_msgLogLevel = FILEIO_LOG_NONE;
    int32_t m_msgLogLocation = FILEIO_LOG_LOCATION_NONE;
    int32_t m_ntscHoldTime = 1000;
    int32_t m_compressLevel = 100;
    int32_t m_compressType = FILEIO_COMPRESS_NONE;
    EXTERNAL_STROBE_FUNCTION m_externalStrobe = STROBE_IMAGE_DEPENDENT;
    LMSX_IMAGER_TYPE m_previousImager = LMSX_INVALID_IMAGER;
    int32_t m_minNumBrightPixelsPercentage = 1;
    int32_t m_maxNumBrightPixelsPercentage = 20;
    int32_t m_brightPixelsThresh = 240;
    int32_t m_darkPixelsThresh = 50;
    int32_t m_mediumGainLevel = 29;
    int32_t m_minFocusIndex = 1;
    int32_t m_minLightLevel = 1;
    int32_t m_maxLightLevel = 255;
    int32_t m_minimumGain = 29;
    int32_t m_maximumGain = 72;
    int32_t m_minGainMultiplier = 1;
    int32_t m_maxGainMultiplier = 5;
    int32_t m_referenceGain = 50;
    int32_t m_gainChangeStep = 10;
    int32_t m_maxHistoryIndex = 20;
    int32_t m_referenceLightLevel = 128;
    _OutputSettings m_outputs[OUTPUT_INDEX_COUNT];  // by output index
    std::vector<std::string> m_inspectionNames;     // slot 1 first
    TY_TRIGGER_MODE m_triggerMode = TRIGGER_IMMEDIATE;
    int32_t m_softTriggerPeriod = 0;
    int32_t m_triggerWidth = 0;
    int32_t m_triggerDelay = 0;
    TY_TRIGGER_POLARITY m_triggerPolarity = TRIGGER_POSITIVE;
    int32_t m_triggerDivide = 1;
    IO_CONFIG_STRUCT m_ioPins[NUM_IO_PINS];
    IO_PHYSICAL_TYPE m_triggerPhysicalType = IO_NPN;
    IO_PHYSICAL_TYPE m_productPhysicalType = IO_NPN;
    TY_FILEIO_RCC_CONFIG m_rcc;
};

}  // namespace lmsx
