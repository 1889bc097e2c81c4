#include "service/SystemCommands.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "board/sysLib.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"
#include "vxworks/shellLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

using namespace lmsx;

namespace {

// Above every task of the task table, so that the reboot is not held up.
constexpr int kRebootPriority = 10;
// The maker's organisationally unique identifier and the fixed fourth byte.
constexpr unsigned char kMacPrefix[4] = {0x02, 0x4C, 0x4D, 0x53};
constexpr int kMacLineSize = 80;
// Only the first characters of an answer count.
constexpr size_t kMacAnswerChars = 6;

void printMac(const char* label, const unsigned char* mac, const char* end)
{
    conPrintf("%s%02X:%02X:%02X:%02X:%02X:%02X%s", label, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], end);
}

enum class ByteAnswer { Keep, Replace, Refused };

// One answer to a byte prompt: empty keeps it, one hexadecimal number alone replaces it.
ByteAnswer parseByteAnswer(const char* line, unsigned char* byte)
{
    char head[kMacAnswerChars + 1] = {};
    std::memcpy(head, line, std::min(std::strlen(line), kMacAnswerChars));
    const char* rest = head;
    while (std::isspace(static_cast<unsigned char>(*rest))) {
        ++rest;
    }
    if (*rest == '\0') {
        return ByteAnswer::Keep;
    }
    unsigned value = 0;
    char extra[2];
    if (std::sscanf(rest, "%X%1s", &value, extra) != 1) {
        return ByteAnswer::Refused;
    }
    *byte = static_cast<unsigned char>(value & 0xFF);
    return ByteAnswer::Replace;
}

}  // namespace

int32_t reboot_camera()
{
    taskPrioritySet(0, kRebootPriority);
    conPrintf("Rebooting\nvalue = 0 = 0x0\n-> ");
    taskDelay(sysClkRateGet() / 2);
    BaseTask* backMon = TaskList::Instance()->GetTask(TASK_BACKMON);
    if (backMon == nullptr) {
        sysToMonitor(BOOT_NORMAL);
    }
    backMon->Kill_Task();  // reboots in order; the caller waits for it here
    for (;;) {
        taskDelay(sysClkRateGet());
    }
}

int32_t rbc()
{
    return reboot_camera();
}

int32_t change_task_priority(const char* name, int32_t priority, int32_t delayMs)
{
    if (delayMs != 0) {
        taskDelay(sysClkRateGet() * delayMs / 1000 + 1);
    }
    int tid = taskNameToId(name);
    if (tid == ERROR || taskIdVerify(tid) != OK) {
        taskDelay(sysClkRateGet() / 20 + 1);
        return ERROR;
    }
    conPrintf("The Task ID for %s is 0x%X after %d retries\n", name, static_cast<unsigned>(tid), 1);
    return taskPrioritySet(tid, priority);
}

int32_t read_mac()
{
    unsigned char mac[6] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sysEnetAddrGet(0, mac);
    printMac("\nCurrent MAC: ", mac, "\n\n");
    return 0;
}

// The address is written only when both answers were taken: an answer that
// does not parse, or input that ends, leaves the stored address as it was.
int32_t modify_mac()
{
    unsigned char mac[6] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sysEnetAddrGet(0, mac);
    printMac("\nCurrent MAC: ", mac, "\n");
    std::memcpy(mac, kMacPrefix, sizeof kMacPrefix);
    conPrintf("Modify the last 2 bytes of the Ethernet Address:\n");
    for (unsigned char byte : kMacPrefix) {
        conPrintf("%02X: %02X\n", byte, byte);
    }
    for (int index = 4; index < 6; ++index) {
        conPrintf("%02X: ", mac[index]);
        char line[kMacLineSize + 1] = {};
        if (fioRdString(0, line, sizeof line) < 0 || parseByteAnswer(line, &mac[index]) == ByteAnswer::Refused) {
            conPrintf("\nEthernet address not changed.\n\n");
            return 1;
        }
    }
    conPrintf("\n");
    if (sysEnetAddrSet(0, mac) != OK) {
        conPrintf("Ethernet address not changed.\n\n");
        return 1;
    }
    printMac("New MAC: ", mac, "\n\n");
    return 0;
}
