// The start-up entry: the start-up steps in their fixed order, the
// inspection folder and the check that the stored inspections are in the
// current storage format.
#include "boot/startline/Startup.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

#include "boot/modloader/INIFile.h"
#include "boot/startline/HardwareStartup.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr const char* kInspectionRoot = "/Tffs0/InspRoot";
constexpr int32_t kErrorInspectionRoot = 808;

// Written by the update service's format converter.
constexpr const char* kConfigFile = "/Tffs0/Config/Config.ini";
constexpr const char* kFormatSection = "InspectionFormat";
constexpr const char* kFormatKey = "type";
constexpr const char* kCurrentFormat = "INS";
constexpr const char* kConversionSection = "ConversionStatus";
constexpr const char* kStatusKey = "status";
// Statuses above this one end a conversion (failed ones included); 2 is a
// conversion still running.
constexpr long kConversionRunning = 2;

constexpr const char* kFormatNotValid = "Config.ini file is not valid";

const char* stopReason = nullptr;

}  // namespace

namespace startline {

int startupStopped(const char* reason)
{
    stopReason = reason;
    lightErrorLed();
    return 0;
}

void forgetStartupStop() { stopReason = nullptr; }

}  // namespace startline

int createInspRoot()
{
    if (DIR* folder = ioOpendir(kInspectionRoot)) {
        closedir(folder);
        return 1;
    }
    if (ioMkdir(kInspectionRoot) != 0) {
        SystemError::Instance()->set_system_error(kErrorInspectionRoot);
        return 0;
    }
    return 1;
}

bool isInspectionFormatCurrent()
{
    INIFile config;
    if (!config.LoadFile(kConfigFile)) {
        return false;
    }
    const INIEntry* format = config.GetEntry(kFormatSection, kFormatKey);
    const INIEntry* status = config.GetEntry(kConversionSection, kStatusKey);
    if (format == nullptr || status == nullptr) {
        return false;
    }
    const long code = std::strtol(status->GetValue(), nullptr, 10);
    return std::strcmp(format->GetValue(), kCurrentFormat) == 0 && code > kConversionRunning;
}

}  // namespace lmsx

const char* lmsxStartupStopped() { return lmsx::stopReason; }

int lmsxEntry()
{
    using namespace lmsx;
    // The steps record their own stops; a reboot for an install is none.
    if (load_software_modules() == 0) {
        return 0;
    }
    initialize_hardware();
    if (handle_install() == 0) {
        return 0;
    }
    createInspRoot();
    if (!isInspectionFormatCurrent()) {
        conPrintf("%s\n", kFormatNotValid);
        return startline::startupStopped(kFormatNotValid);
    }
    initialize_software();
    initialize_camera();
    return 0;
}
