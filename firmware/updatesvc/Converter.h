#pragma once
// The stored-inspection format converter of the update service. It moves the
// stored inspections from the older layout ("INP": script and reference-image
// files) into containers ("INS"), or back, as a task of its own, and records
// the format and the outcome in "/Tffs0/Config/Config.ini", which the start-up
// checks before it starts any task (four lines, always rewritten whole).
//
// Nothing stored is lost to a failure: an inspection's sources are removed
// only after its copy was written and read back equal; one that cannot be
// read or written keeps its files and ends the run with
// CONVERSION_INSPECTION_FAILED. A camera settings file that cannot be loaded
// ends the run before any inspection is touched.
//
// Runs are serialised; the status and the counts may be read from any task
// while one runs.
#include <atomic>
#include <cstdint>
#include <string>

#include "vxworks/recordedMutex.h"

namespace lmsx {

class LMSXFileIO;

enum ConversionStatus : int32_t {
    CONVERSION_NOT_RUN = 1,            // none since the service was loaded (never written)
    CONVERSION_RUNNING = 2,
    CONVERSION_FINISHED = 3,
    CONVERSION_LOCATIONS_FAILED = 4,   // down: the location folders could not be created
    CONVERSION_INSPROOT_FAILED = 5,    // down: "/Tffs0/InspRoot/" could not be opened
    CONVERSION_CONFIG_DIR_FAILED = 6,  // "/Tffs0/Config" could not be created (never written)
    CONVERSION_REMOVAL_FAILED = 7,     // down: a container above the target could not be removed
    CONVERSION_INSPECTION_FAILED = 8,  // finished, at least one inspection was not converted
    CONVERSION_CAMERA_FILE_FAILED = 9  // the camera settings file could not be loaded or saved
};

class Converter {
public:
    static constexpr const char* CONFIG_DIR = "/Tffs0/Config";
    static constexpr const char* CONFIG_FILE = "/Tffs0/Config/Config.ini";

    // The one converter, created on first use and never deleted.
    static Converter* Instance();
    // Forgets the camera settings and the outcome of earlier runs, as a fresh
    // load of the service does. Waits for a run in progress. Nothing in the
    // service calls it.
    static void Reset();

    static std::atomic<int32_t> convertStatus;

    // The conversions; they block until done (the shell commands run them as
    // tasks). Down takes the target count of inspections, 1 to 150.
    void runUpConvert();
    void runDownConvert(int target);

    // Inspections of the current run: all of them, and converted so far.
    uint32_t totalCount() const { return m_total.load(); }
    uint32_t convertedCount() const { return m_converted.load(); }

private:
    Converter() = default;

    // Run frame (Converter.cpp).
    bool startRun(const char* type);
    void endRun(int32_t status, const char* type);
    // Writes Config.ini with the type and the status; false when it
    // could not be written (the status is then kept in memory only).
    bool writeConfigFile(const char* type, int32_t status);

    // Up (ConverterUp.cpp).
    bool copyInspLoctoContainer(int number);
    bool cleanLocation(int number);
    void removeRootFiles(int number);

    // Down (ConverterDown.cpp).
    enum class CopyOutcome { NoContainer, Copied, Failed };
    CopyOutcome copyContainerToInsp(int number, int target);
    uint32_t numberInsptoDownConvert(int target);
    bool createLocations();
    bool removeContainersAbove(int target);

    // The camera settings file (ConverterCameraFile.cpp): every call into
    // the camera-file code is there.
    bool loadCameraSettings();
    void forgetCameraSettings();
    bool saveCameraSettings();
    void saveInspectionNames(bool save);
    void keepInspectionNames(uint32_t count);
    uint32_t namedInspections();
    std::string inspectionName(int number);
    bool setInspectionName(int number, const char* name);

    static Converter* m_Converter;
    RecordedMutex m_run;  // held by a run
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_converted{0};
    LMSXFileIO* m_cameraFile = nullptr;  // kept from the first successful load
};

}  // namespace lmsx
