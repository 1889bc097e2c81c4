// The oldest platform's idle registrations of the FPGA interrupt handler.
#include "acquisition/GlobISR.h"

#include "vxworks/intLib.h"

namespace lmsx {

void GlobISR::registerIdleMsg(IdleRegistration& idle, TASK_ID task, uint16_t message)
{
    // The handler reads both with interrupts locked.
    const int key = intLock();
    idle.task = task;
    idle.command.messageType = message;
    intUnlock(key);
}

void GlobISR::registerRectGenIdleMsg(TASK_ID task, uint16_t message) { registerIdleMsg(m_idle[0], task, message); }

void GlobISR::registerVDOQIdleMsg(TASK_ID task, uint16_t message) { registerIdleMsg(m_idle[1], task, message); }

void GlobISR::registerVideoIdleMsg(TASK_ID task, uint16_t message) { registerIdleMsg(m_idle[2], task, message); }

void GlobISR::registerWriteQIdleMsg(TASK_ID task, uint16_t message) { registerIdleMsg(m_idle[3], task, message); }

}  // namespace lmsx
