// The update service's interface version, file digests, and the logout and
// reboot that end an update.
#include "updatesvc/UpdateInterface.h"

#include <cstring>

#include "boot/product/OneWayKeyGenerator.h"
#include "board/sysLib.h"
#include "vxworks/console.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace {

// Ends an update by logging the shell out while a separate task reboots the sensor, and answers
// the updater's version and digest queries. UILogoutAndReboot spawns rebootTask, which runs
// RebootSensorDelayed with the requested delay, so the reboot does not depend on the session that
// asked for it.
constexpr int32_t kInterfaceVersion = 2;

// The shell task must outrank the reboot task so that it finishes the
// handshake and its logout before the reboot begins.
constexpr int kShellPriority = 56;
constexpr int kRebootTaskPriority = 57;
constexpr int kRebootTaskStack = 2048;

constexpr char kHandshake[] = "\nUILogoutAndReboot:  Started.\n";

using RebootCommand = int32_t (*)();

// In clock ticks, as taskDelay expects: a rate of 60 a second gives 6.
int tenthOfASecond()
{
    return sysClkRateGet() / 10;
}

int rebootTask(intptr_t milliseconds)
{
    return RebootSensorDelayed(static_cast<int32_t>(milliseconds));
}

// A function, not data that happens to carry the name.
bool isCode(SYM_TYPE type)
{
    // The global bit is masked out, so local and global text symbols both count.
    return (type & ~SYM_GLOBAL) == SYM_TEXT;
}

}  // namespace

int32_t UIGetInterfaceVersion()
{
    return kInterfaceVersion;
}

int32_t UIGenerateFileKey(const char* path)
{
    // Two hex digits per digest byte, plus a zeroed last byte that is withheld from the call and
    // ends the text.
    char key[2 * lmsx::OneWayKeyGenerator::kDigestBytes + 1] = {};
    if (!lmsx::OneWayKeyGenerator::GenerateFileKey(path, key, sizeof key - 1)) {
        return 1;
    }
    conPrintf("{%s}\n", key);
    return 0;
}

int32_t UILogoutAndReboot(int32_t milliseconds)
{
    // Task 0 means the calling task, and a lower number is a higher priority.
    if (taskPrioritySet(0, kShellPriority) != OK) {
        conPrintf("UILogoffAndReboot:  Warning, failed to change priority.\n");
    }
    if (taskSpawn("RebootSensorDelayed", kRebootTaskPriority, 0, kRebootTaskStack,
                  &rebootTask, milliseconds) == ERROR) {
        conPrintf("UILogoffAndReboot:  Error, failed to spawn reboot task.\n");
        return 1;
    }
    if (conPrintf("%s", kHandshake) != static_cast<int>(std::strlen(kHandshake))) {
        conPrintf("UILogoffAndReboot:  Error, failed to printf the handshake.\n");
        // The reboot task is already running by now, so this result does not call the reboot off.
        return 2;
    }
    if (taskDelay(tenthOfASecond()) != OK) {
        conPrintf("UILogoffAndReboot:  Warning, failed to delay before logout.\n");
    }
    if (ShellSession* session = ShellSession::current()) {
        session->logout();
    }
    return 0;
}

int32_t RebootSensorDelayed(int32_t milliseconds)
{
    if (taskDelay(msToTicks(milliseconds)) != OK) {
        conPrintf("RebootSensorDelayed:  Warning, failed to delay before reboot.\n");
    }
    char* address = nullptr;
    SYM_TYPE type = 0;
    // The command is looked up at run time because another module defines it; a missing or
    // non-code symbol leads to the boot monitor instead.
    if (symFindByName(sysSymTbl, "rbc", &address, &type) == OK && isCode(type)) {
        reinterpret_cast<RebootCommand>(address)();
        return 0;
    }
    conPrintf("RebootSensorDelayed:  RBC unavailable, forcing reboot.\n");
    taskDelay(tenthOfASecond());
    sysToMonitor(BOOT_NORMAL);
}
