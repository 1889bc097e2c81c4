// PPP start: decided by the boot line.
#include "pclink/PppStart.h"

#include <cstring>

#include "board/bootLib.h"
#include "board/sysLib.h"
#include "vxworks/pppLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

bool pppRequested(const char* bootLine)
{
    char text[BOOT_LINE_SIZE + 1] = {};
    std::strncpy(text, bootLine, BOOT_LINE_SIZE);
    BOOT_PARAMS params;
    if (*bootStringToStruct(text, &params) != '\0') {
        return false;
    }
    return std::strstr(params.other, "console=0") != nullptr || std::strstr(params.other, "console=2") != nullptr;
}

void ppp_start(int speed)
{
    if (sysBootLine == nullptr || !pppRequested(sysBootLine)) {
        return;
    }
    const int baud = speed == 0 ? 115200 : speed == 1 ? 57600 : speed;
    pppDelete(0);
    taskDelay(sysClkRateGet() / 4 + 1);
    // pppInit reports on the console when PPP is unavailable; the result is not used.
    pppInit(0, kPppDevice, kPppLocalAddress, kPppPeerAddress, baud, nullptr, kPppOptionsFile);
}

}  // namespace lmsx
