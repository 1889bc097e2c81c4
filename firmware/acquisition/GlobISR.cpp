// The FPGA and interval-timer interrupt handlers.
#include "acquisition/GlobISR.h"

#include "board/sysBus.h"
#include "hal/CpApex.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

// Connects the FPGA line and the interval timer to two interrupt-level handlers that wake tasks by
// posting commands. connectInts passes the object as the handlers' argument, and the static entry
// points cast it back. The commands are members built in the constructor and posted again and
// again, so nothing is allocated in a handler and a receiver must not delete them. An FPGA source
// is masked when it is handled, and apart from a dropped remote teach the handler does not enable
// it again.
int32_t g_lmsxISR_locate = 0;

GlobISR* GlobISR::mInstance_ = nullptr;
SEM_ID GlobISR::m_sync_globisr = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

namespace {

// The interrupt controller counts bits from the most significant end: 0x80000000 >> 19 = 0x1000.
constexpr uint32_t kLine19Bit = 0x1000;
constexpr uint32_t kDcrB6 = 0xB6;
constexpr uint32_t kDcrB6Value = 0x88000000;

// Handlers post without waiting: the fixed commands go to putQueue of the
// acquisition tasks (no-wait there) and putNoWaitQueue of the inspection manager.
void post(TASK_ID receiver, CMF_Command_VAR* command, bool noWaitQueue = false)
{
    // Without a task for the id the command is dropped. The queue's result is ignored as well;
    // since the commands are members, a refused one needs no freeing.
    BaseTask* task = TaskList::Instance()->GetTask(receiver);
    if (task == nullptr) {
        return;
    }
    if (noWaitQueue) {
        task->putNoWaitQueue(command);
    } else {
        task->putQueue(command);
    }
}

}  // namespace

GlobISR* GlobISR::Instance()
{
    // A mutex cannot be taken at interrupt level, which is why the handlers get the object through
    // their argument and not from here.
    MutexHold hold(m_sync_globisr);
    if (mInstance_ == nullptr) {
        mInstance_ = new GlobISR();
    }
    return mInstance_;
}

// The order of m_idle matters: the registration methods address its entries as 0 to 3, and
// handleIdleInterrupt checks them in that order.
GlobISR::GlobISR()
    : m_readyForTrigger(0),
      m_timer(nullptr),
      m_cmd70(70),
      m_cmd87(87),
      m_cmd1214(1214),
      m_cmd1219(1219),
      m_cmd1215(1215),
      m_cmd1216(1216),
      m_cmd1217(1217),
      m_cmd1139(1139),
      m_cmd1283(1283),
      m_cmd1150(1150),
      m_cmd1221(1221),
      m_cmd1169(1169),
      m_cmd1170(1170),
      m_lastEdge(0),
      m_idle{IdleRegistration(CpApex::INT_RECT_GEN_IDLE), IdleRegistration(CpApex::INT_VDOQ_IDLE),
             IdleRegistration(CpApex::INT_VIDEO_IDLE), IdleRegistration(CpApex::INT_WRITEQ_IDLE)}
{
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    m_timer = SystemTimer::mInstance_;
}

void GlobISR::connectInts()
{
    g_lmsxISR_locate = 1;
    // The line stays off while its polarity, trigger mode and handler change, and is enabled once
    // the handler is connected.
    intDisable(kFpgaLine);
    sysDcrOutLong(kDcrB6, kDcrB6Value);
    // Line 19 active-high and level-sensitive.
    sysDcrUicprSet(sysDcrUicprGet() | kLine19Bit);
    sysDcrUictrSet(sysDcrUictrGet() & ~kLine19Bit);
    if (intConnect(kFpgaLine, &GlobISR::lmsxISR, reinterpret_cast<intptr_t>(this)) != OK) {
        conPrintf("Error Connecting INT\n");
    }
    if (intEnable(kFpgaLine) != OK) {
        conPrintf("Error Enabling INT\n");
    }
    if (sysClkConnect(&GlobISR::tmrIsr, reinterpret_cast<intptr_t>(this)) != OK) {
        conPrintf("Error Connecting Timer INT\n");
    }
    // Comes last, when tmrIsr is already connected.
    m_timer->Initialize();
}

void GlobISR::lmsxISR(intptr_t self) { reinterpret_cast<GlobISR*>(self)->handleFpgaInterrupt(); }

void GlobISR::handleFpgaInterrupt()
{
    const int key = intLock();
    intDisable(kFpgaLine);
    CpApex* apex = CpApex::Instance();
    using S = CpApex::intSourceId;
    // The first pending source in this order is handled; the rest wait for
    // the level-triggered line to run the handler again.
    if (apex->getInterruptStatus(S::INT_TRIGGER)) {
        // Stored before the post, so the trigger task finds the stamp of this edge when it runs.
        m_lastEdge.store(m_timer->getTimeStamp(), std::memory_order_release);
        post(TASK_TRIGGERTASK, &m_cmd1169);
        apex->setInterrupt(S::INT_TRIGGER, false);
    } else if (apex->getInterruptStatus(S::INT_TRIGGER_RELEASE)) {
        post(TASK_TRIGGERTASK, &m_cmd1170);
        apex->setInterrupt(S::INT_TRIGGER_RELEASE, false);
    } else if (apex->getInterruptStatus(S::INT_SHORT_CIRCUIT)) {
        apex->setInterrupt(S::INT_SHORT_CIRCUIT, false);
        post(TASK_CAMTASK, &m_cmd87);
    } else if (apex->getInterruptStatus(S::INT_IMAGE_CAPTURED)) {
        apex->setInterrupt(S::INT_IMAGE_CAPTURED, false);
        post(TASK_CAMTASK, &m_cmd1214);
    } else if (apex->getInterruptStatus(S::INT_IMAGER_IDLE)) {
        apex->setInterrupt(S::INT_IMAGER_IDLE, false);
        post(TASK_CAMTASK, &m_cmd1219);
    } else if (apex->getInterruptStatus(S::INT_ERROR_17)) {
        apex->setInterrupt(S::INT_ERROR_17, false);
        post(TASK_CAMTASK, &m_cmd1215);
    } else if (apex->getInterruptStatus(S::INT_ERROR_18)) {
        apex->setInterrupt(S::INT_ERROR_18, false);
        post(TASK_CAMTASK, &m_cmd1216);
    } else if (apex->getInterruptStatus(S::INT_IMAGE_PROCESSING_DONE)) {
        apex->setInterrupt(S::INT_IMAGE_PROCESSING_DONE, false);
        post(TASK_CAMTASK, &m_cmd1217);
    } else if (apex->getInterruptStatus(S::INT_PRODUCT_SELECT)) {
        apex->setInterrupt(S::INT_PRODUCT_SELECT, false);
        // Latched here and not in the task, which may run only after the inputs have changed.
        apex->latchCurrentInspectionSelect();
        post(TASK_INSPMGR, &m_cmd1150, true);
    } else if (apex->getInterruptStatus(S::INT_REMOTE_TEACH)) {
        apex->setInterrupt(S::INT_REMOTE_TEACH, false);
        // A remote teach counts only while the camera is armed. Otherwise the request is dropped:
        // it is cleared first and the source enabled after that, or the same request would
        // interrupt again at once.
        if (get_ready_for_trigger()) {
            post(TASK_INSPMGR, &m_cmd1221, true);
        } else {
            apex->clearInterrupt(S::INT_REMOTE_TEACH);
            apex->setInterrupt(S::INT_REMOTE_TEACH, true);
        }
    } else if (handleIdleInterrupt(apex)) {
        // Posted to the engine's registered task.
    } else {
        // The line fired but no known source is pending. On a level-sensitive line that would run
        // the handler endlessly, so everything is cleared, the mask set to 0 and the camera task
        // told.
        apex->clearAllInterrupt();
        apex->setInterruptMask(0);
        post(TASK_CAMTASK, &m_cmd1139);
    }
    // If the line stays disabled no further FPGA interrupt arrives, so the camera task is told.
    if (intEnable(kFpgaLine) != OK) {
        post(TASK_CAMTASK, &m_cmd1283);
    }
    intUnlock(key);
}

bool GlobISR::handleIdleInterrupt(CpApex* apex)
{
    // Only the oldest platform's FPGA raises these, and only once a task
    // has enabled them; an unregistered engine's source is masked all the
    // same. The registered task may be any: never wait on its queue.
    for (IdleRegistration& idle : m_idle) {
        if (apex->getInterruptStatus(idle.source)) {
            apex->setInterrupt(idle.source, false);
            post(idle.task, &idle.command, true);
            // One source per interrupt here too; a second idle engine waits for the next run.
            return true;
        }
    }
    return false;
}

void GlobISR::tmrIsr(intptr_t self)
{
    auto* isr = reinterpret_cast<GlobISR*>(self);
    const int key = intLock();
    post(TASK_FASTTASK, &isr->m_cmd70);
    intUnlock(key);
    isr->m_timer->acknowledgeIRQ();
}

void GlobISR::prepare_for_reboot() { m_timer->cancelTimer(); }

void GlobISR::cleartmrIsrLock() { g_lmsxISR_locate = 0; }

// Multiplies where cleartmrIsrLock zeroes: the 1 from connectInts becomes 100, then 10000, while a
// 0 stays 0.
void GlobISR::clearlmsxIsrLock() { g_lmsxISR_locate *= 100; }

}  // namespace lmsx
