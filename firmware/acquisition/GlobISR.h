#pragma once
// GlobISR: the interrupt handlers of acquisition. lmsxISR turns one pending
// FPGA interrupt source into a prebuilt command for the task that handles
// it; tmrIsr wakes the fast task at each interval-timer interrupt. Both run
// at interrupt level: they never wait and never allocate.
#include <array>
#include <atomic>
#include <cstdint>

#include "hal/CpApex.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/semLib.h"

namespace lmsx {

class SystemTimer;

class GlobISR {
public:
    // Processor interrupt line of the FPGA controller.
    static constexpr int kFpgaLine = 19;

    static GlobISR* mInstance_;
    static SEM_ID m_sync_globisr;

    // Created on first use under m_sync_globisr.
    static GlobISR* Instance();

    GlobISR();
    GlobISR(const GlobISR&) = delete;
    GlobISR& operator=(const GlobISR&) = delete;

    // Connects and enables both handlers; the interval timer then drives
    // the timer queue, which produces the kernel tick. Called once.
    void connectInts();
    static void lmsxISR(intptr_t self);
    static void tmrIsr(intptr_t self);
    // Disarms the interval timer before a reboot.
    void prepare_for_reboot();
    static void cleartmrIsrLock();
    static void clearlmsxIsrLock();

    // True while the camera is armed and waiting for a trigger; written by
    // the camera and trigger tasks, read by the handler without a lock.
    bool get_ready_for_trigger() const { return m_readyForTrigger.load(std::memory_order_acquire) != 0; }
    void set_ready_for_trigger(bool ready) { m_readyForTrigger.store(ready ? 1 : 0, std::memory_order_release); }
    // Time stamp of the last trigger active edge, taken in the handler.
    uint32_t get_last_edge_timestamp() const { return m_lastEdge.load(std::memory_order_acquire); }
    // A simulated trigger (the shell's simTrig) stamps its edge itself.
    void set_last_edge_timestamp(uint32_t stamp) { m_lastEdge.store(stamp, std::memory_order_release); }

    // The oldest platform's engines (rectangle generator, video DMA queue,
    // video, write queue): the task posted `message` when its engine reports
    // idle. A later registration replaces the earlier one.
    void registerRectGenIdleMsg(TASK_ID task, uint16_t message);
    void registerVDOQIdleMsg(TASK_ID task, uint16_t message);
    void registerVideoIdleMsg(TASK_ID task, uint16_t message);
    void registerWriteQIdleMsg(TASK_ID task, uint16_t message);

private:
    // One engine's idle source and what it posts; no task until registered.
    struct IdleRegistration {
        explicit IdleRegistration(CpApex::intSourceId idleSource) : source(idleSource) {}
        CpApex::intSourceId source;
        TASK_ID task = static_cast<TASK_ID>(-1);
        CMF_Command_VAR command;
    };

    void handleFpgaInterrupt();
    void registerIdleMsg(IdleRegistration& idle, TASK_ID task, uint16_t message);
    // Handles the first pending idle source; false when none is.
    bool handleIdleInterrupt(CpApex* apex);

    std::atomic<int32_t> m_readyForTrigger;
    SystemTimer* m_timer;
    CMF_Command_VAR m_cmd70;
    CMF_Command_VAR m_cmd87;
    CMF_Command_VAR m_cmd1214;
    CMF_Command_VAR m_cmd1219;
    CMF_Command_VAR m_cmd1215;
    CMF_Command_VAR m_cmd1216;
    CMF_Command_VAR m_cmd1217;
    CMF_Command_VAR m_cmd1139;
    CMF_Command_VAR m_cmd1283;
    CMF_Command_VAR m_cmd1150;
    CMF_Command_VAR m_cmd1221;
    CMF_Command_VAR m_cmd1169;
    CMF_Command_VAR m_cmd1170;
    std::atomic<uint32_t> m_lastEdge;
    std::array<IdleRegistration, 4> m_idle;
};

// Diagnostic word: 1 after connectInts.
extern int32_t g_lmsxISR_locate;

}  // namespace lmsx
