// Latched interrupt sources and the level of the FPGA's interrupt line.
#include "sensorhw/InterruptController.h"

#include "sensorhw/BusMap.h"
#include "vxworks/intLib.h"

namespace sensorhw {

void InterruptController::raise(int source)
{
    // A shift by a negative count or by 32 and more is undefined, hence the bound.
    if (source < 0 || source > 31) {
        return;
    }
    // With source 3 and clearHeld_ at 0x8 nothing is latched: the event is lost, not kept for
    // later.
    pending_ |= (1u << source) & ~clearHeld_;
    updateLine();
}

void InterruptController::writeMask(uint32_t mask)
{
    mask_ = mask;
    updateLine();
}

void InterruptController::writeClear(uint32_t clear)
{
    // A later write of 0 ends the hold but brings back no source.
    clearHeld_ = clear;
    pending_ &= ~clear;
    updateLine();
}

void InterruptController::acknowledge(int source)
{
    if (source < 0 || source > 31) {
        return;
    }
    pending_ &= ~(1u << source);
    updateLine();
}

void InterruptController::reset()
{
    pending_ = 0;
    mask_ = 0;
    clearHeld_ = 0;
    lineRaised_ = false;
    intLineSet(kFpgaInterruptLine, false);
}

void InterruptController::updateLine()
{
    bool raised = (pending_ & mask_) != 0;
    // Only a change of level reaches intLineSet(); a second pending source makes no further call.
    if (raised != lineRaised_) {
        lineRaised_ = raised;
        intLineSet(kFpgaInterruptLine, raised);
    }
}

}  // namespace sensorhw
