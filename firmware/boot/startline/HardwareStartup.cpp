// Hardware start-up (outputs, I/O lines and LEDs as the camera file stores
// them) and the install of a boot-ROM image waiting on flash.
#include "boot/startline/HardwareStartup.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "board/bootLib.h"
#include "board/bootRom.h"
#include "board/sysBus.h"
#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "hal/CamHal.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

using namespace startline;

namespace {

// The external bus controller's bank-1 access parameters of the Kestrel
// board, through the indirect device-control registers.
constexpr uint32_t kEbcAddressDcr = 0x12;
constexpr uint32_t kEbcDataDcr = 0x13;
constexpr uint32_t kEbcBank1Access = 0x11;
constexpr uint32_t kEbcBank1Parameters = 0x01810320;
constexpr int kEbcSettleTicks = 10;

constexpr int kVersionChars = kInstallVersionSize - 1;
constexpr int32_t kErrorImageMissing = 801;
constexpr int32_t kErrorFlashWrite = 802;
constexpr int32_t kErrorVersionRecord = 803;
constexpr int32_t kErrorImageRemove = 804;
constexpr int32_t kErrorBootLine = 805;
constexpr const char* kConsoleSelection = "console=-1";

void rebootThroughMonitor()
{
    if (BaseTask* monitor = TaskList::Instance()->GetTask(TASK_BACKMON)) {
        monitor->Kill_Task();
    }
    sysToMonitor(BOOT_NORMAL);
}

RebootRoutine g_reboot = &rebootThroughMonitor;

void setLed(bool on, CpApex::ledId led)
{
    if (camhal_ptr != nullptr) {
        camhal_ptr->setLed(on, led);
    }
}

void waitOneSecond() { taskDelay(sysClkRateGet()); }

// The board the sensor runs on: the active hardware descriptor's, or, when
// the hardware key fixed none, the board of the running product's line (the
// loader chose the product's FPGA image by it).
LMSX_PLATFORM_TYPE boardPlatform()
{
    const LMSX_PLATFORM_TYPE active = ProductManager::GetConfiguration().GetPlatformType();
    if (active != LMSX_INVALID_PLATFORM) {
        return active;
    }
    const ProductID::ProductEnum product = ProductID::GetEnumFromString(ProductManager::ID);
    if (product >= ProductID::KESTREL_ENUM && product <= ProductID::KESTREL_QUAY_13_ENUM) {
        return LMSX_KESTREL_PLATFORM;
    }
    if (product == ProductID::R7_VORN_ENUM || product == ProductID::R7_VORN_QUIX_ENUM) {
        return LMSX_R7_PLATFORM;
    }
    return LMSX_R8_PLATFORM;
}

using VersionReader = STATUS (*)(char*, int);

// At most 25 characters; empty when it cannot be read.
void readVersion(VersionReader reader, char (&version)[kInstallVersionSize])
{
    if (reader(version, kInstallVersionSize) == ERROR) {
        version[0] = '\0';
    }
    version[kVersionChars] = '\0';
}

bool imageExists()
{
    struct stat st {};
    return ioStat(kPendingBootRomPath, &st) == 0;
}

// A regular file that opens for reading.
bool imageReadable()
{
    struct stat st {};
    if (ioStat(kPendingBootRomPath, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    FILE* image = ioFopen(kPendingBootRomPath, "rb");
    if (image == nullptr) {
        return false;
    }
    std::fclose(image);
    return true;
}

// The install attempts made for one pending image, kept across boots.
struct InstallRecord {
    int attempts = 0;
    char version[kInstallVersionSize] = {};
};

bool readInstallRecord(InstallRecord& record)
{
    char raw[1 + kInstallVersionSize + 1] = {};
    if (sysNvRamGet(raw, 1 + kInstallVersionSize, kInstallRecordOffset) != OK) {
        return false;
    }
    record.attempts = static_cast<unsigned char>(raw[0]);
    std::memcpy(record.version, raw + 1, kVersionChars);
    record.version[kVersionChars] = '\0';
    return true;
}

bool writeInstallRecord(const InstallRecord& record)
{
    char raw[1 + kInstallVersionSize] = {};
    raw[0] = static_cast<char>(record.attempts);
    std::memcpy(raw + 1, record.version, kVersionChars);
    return sysNvRamSet(raw, sizeof raw, kInstallRecordOffset) == OK;
}

// Versions agree: the count starts again for the next image. NVRAM is only
// written when a count is held.
void forgetInstallAttempts()
{
    InstallRecord record;
    if (readInstallRecord(record) && (record.attempts != 0 || record.version[0] != '\0')) {
        writeInstallRecord(InstallRecord{});
    }
}

// Counts this boot's attempt at installing `version`, before it is made. False
// when the image has had its attempts, or the count cannot be kept (an install
// that could not be counted could reboot for ever).
bool countInstallAttempt(const char* version)
{
    InstallRecord record;
    if (!readInstallRecord(record)) {
        conPrintf("ERROR: Unable to count bootstrap install attempts; bootrom.bin not installed!\n");
        return false;
    }
    if (std::strncmp(record.version, version, kVersionChars) != 0) {
        record = InstallRecord{};
        std::snprintf(record.version, sizeof record.version, "%.*s", kVersionChars, version);
    }
    if (record.attempts >= kMaxInstallAttempts) {
        conPrintf("ERROR: bootstrap install of bootrom.bin (version %s) failed on %d boots; "
                  "not trying again until it is replaced!\n",
                  version, record.attempts);
        return false;
    }
    ++record.attempts;
    if (!writeInstallRecord(record)) {
        conPrintf("ERROR: Unable to count bootstrap install attempts; bootrom.bin not installed!\n");
        return false;
    }
    return true;
}

bool writeBootRom()
{
    if (sysBootRomSet(kPendingBootRomPath) != ERROR) {
        return true;
    }
    waitOneSecond();
    return sysBootRomSet(kPendingBootRomPath) != ERROR;
}

// The console selection of the boot line becomes "console=-1", in NVRAM and
// in the running boot line. False when the boot line does not parse or
// cannot be stored.
bool forceConsoleSelection()
{
    char stored[BOOT_LINE_SIZE + 1] = {};
    BOOT_PARAMS params;
    if (sysNvRamGet(stored, BOOT_LINE_SIZE, NV_BOOT_OFFSET) != OK || *bootStringToStruct(stored, &params) != '\0') {
        return false;
    }
    std::snprintf(params.other, sizeof params.other, "%s", kConsoleSelection);
    char line[BOOT_LINE_SIZE + 1] = {};
    if (bootStructToString(line, &params) != OK) {
        return false;
    }
    const int length = static_cast<int>(std::strlen(line)) + 1;
    if (sysNvRamSet(line, length, NV_BOOT_OFFSET) != OK) {
        return false;
    }
    std::memcpy(sysBootLine, line, static_cast<size_t>(length));
    return true;
}

// Steps 5 to 9: every outcome ends in a reboot.
void installPendingImage(SystemError* errors, const char* version)
{
    setLed(true, CpApex::LED_PASS);
    setLed(true, CpApex::LED_FAIL);
    if (!writeBootRom()) {
        conPrintf("ERROR: Unable to update flash while attempting bootstrap install!\n");
        errors->set_system_error(kErrorFlashWrite);
        errors->save_to_flash();
    } else {
        if (sysBootRomVerSet(version) == ERROR) {
            conPrintf("ERROR: Unable to update bootrom version while attempting bootstrap install!\n");
            errors->set_system_error(kErrorVersionRecord);
        } else if (ioRemove(kPendingBootRomPath) != 0) {
            conPrintf("ERROR: Unable to remove bootrom.bin while attempting bootstrap install!\n");
            errors->set_system_error(kErrorImageRemove);
        }
        if (!forceConsoleSelection()) {
            conPrintf("ERROR: Unable to force console to PPP while attempting bootstrap install!\n");
            errors->set_system_error(kErrorBootLine);
        }
    }
    waitOneSecond();
    g_reboot();
}

}  // namespace

namespace startline {

void setRebootRoutine(RebootRoutine routine) { g_reboot = routine != nullptr ? routine : &rebootThroughMonitor; }

void lightErrorLed()
{
    if (camhal_ptr != nullptr) {
        camhal_ptr->setLed(true, CpApex::LED_ERROR);
        return;
    }
    // Without the facade nobody told the driver its board, and the driver may
    // not exist yet. The LEDs' bits differ by board: a driver made switches
    // them off by the R8 bits, which on a Kestrel board lights the pass LED
    // and leaves the error LED dark.
    CpApex* apex = CpApex::Instance();
    apex->setPlatformType(boardPlatform());
    for (CpApex::ledId led : {CpApex::LED_PASS, CpApex::LED_FAIL, CpApex::LED_TRIGGER, CpApex::LED_READY}) {
        apex->setLed(false, led);
    }
    apex->setLed(true, CpApex::LED_ERROR);
}

}  // namespace startline

int initialize_hardware()
{
    if (ProductManager::GetConfiguration().GetPlatformType() == LMSX_KESTREL_PLATFORM) {
        sysDcrOutLong(kEbcAddressDcr, kEbcBank1Access);
        sysDcrOutLong(kEbcDataDcr, kEbcBank1Parameters);
        taskDelay(kEbcSettleTicks);
    }
    if (camhal_ptr == nullptr) {
        conPrintf("Console initialize_hardware() ERROR - no camera hardware: outputs and LEDs not set\n");
        return 0;
    }
    camhal_ptr->applyStoredIoSettings();
    return 1;
}

int handle_install()
{
    SystemError* errors = SystemError::Instance();
    char current[kInstallVersionSize];
    char pending[kInstallVersionSize];
    readVersion(&sysBootRomVerGet, current);
    readVersion(&sysGetBootRomFileVersion, pending);

    bool failed = false;
    if (std::strncmp(current, pending, kVersionChars) == 0) {
        forgetInstallAttempts();
        if (imageExists() && ioRemove(kPendingBootRomPath) != 0) {
            errors->set_system_error(kErrorImageRemove);
            failed = true;
        }
    } else if (!imageReadable()) {
        conPrintf("ERROR: Unable to locate bootrom.bin while attempting bootstrap install!\n");
        errors->set_system_error(kErrorImageMissing);
        failed = true;
    } else if (!countInstallAttempt(pending)) {
        errors->set_system_error(kErrorFlashWrite);
        failed = true;
    } else {
        installPendingImage(errors, pending);
        // Only a reboot routine of a test comes back.
        return 0;
    }
    if (failed) {
        errors->save_to_flash();
        waitOneSecond();
        return startline::startupStopped("the boot-ROM image on flash could not be installed");
    }
    return 1;
}

}  // namespace lmsx
