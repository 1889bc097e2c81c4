// Frames of the camera-head registers on the serial head link.
#include "hal/HeadLinkRegIO.h"

#include "hal/CpApex.h"
#include "hal/HardwareDeadline.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::headlink {

int sendFrame(int fd, const uint8_t (&frame)[4], uint8_t lineStatusBit, bool settle, const char* who)
{
    if (ioWrite(fd, reinterpret_cast<const char*>(frame), sizeof frame) != static_cast<int>(sizeof frame)) {
        conPrintf("%s::Write() - the head link took no frame.\n", who);
        return 2;
    }
    HardwareDeadline deadline = HardwareDeadline::microseconds(kLinkWaitMicroseconds);
    while ((sysInByte(kLineStatusAddress) & lineStatusBit) == 0) {
        if (deadline.expired()) {
            conPrintf("%s::Write() - the head link UART did not empty.\n", who);
            return 2;
        }
    }
    if (settle) {
        CpApex::sleep_us(kSettleMicroseconds);
    }
    return 0;
}

}  // namespace lmsx::headlink
