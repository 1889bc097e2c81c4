// Frames of the camera-head registers on the serial head link.
#include "hal/HeadLinkRegIO.h"

#include "hal/CpApex.h"
#include "hal/HardwareDeadline.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::headlink {

int sendFrame(int fd, const uint8_t (&frame)[4], uint8_t lineStatusBit, bool settle, const char* who)
{
    return sendBytes(fd, frame, sizeof frame, lineStatusBit, settle, who);
}

int sendBytes(int fd, const uint8_t* bytes, size_t count, uint8_t lineStatusBit, bool settle, const char* who)
{
    if (ioWrite(fd, reinterpret_cast<const char*>(bytes), count) != static_cast<int>(count)) {
        conPrintf("%s::Write() - the head link took no frame.\n", who);
        return 2;
    }
    if (waitLineStatus(lineStatusBit, who) != 0) {
        return 2;
    }
    if (settle) {
        CpApex::sleep_us(kSettleMicroseconds);
    }
    return 0;
}

int waitLineStatus(uint8_t lineStatusBit, const char* who)
{
    HardwareDeadline deadline = HardwareDeadline::microseconds(kLinkWaitMicroseconds);
    while ((sysInByte(kLineStatusAddress) & lineStatusBit) == 0) {
        if (deadline.expired()) {
            conPrintf("%s::Write() - the head link UART did not empty.\n", who);
            return 2;
        }
    }
    return 0;
}

}  // namespace lmsx::headlink
