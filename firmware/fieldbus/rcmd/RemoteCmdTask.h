#pragma once
// RemoteCmdTask: the task "RCmdTask" (TASK_ID 10) that serves the remote
// command channel. It takes every command text the comm ports cut from their
// input (message 1329), holds commands back while an earlier one waits for
// its result (states 12 and 15 of RCCFSM), keeps the state machine in step
// with the inspection manager's events, runs the command time-out and keeps
// what communication tools write for the channel (message 1330) until the
// next trigger, product change or inspection stop.
//
// Commands are executed by CmdHandler (RemoteCmdExecution.cpp, tool values in
// RemoteCmdToolValues.cpp), parsed by RcmdAsciiParser and answered through
// RcmdAsciiFmt, all on this task.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fieldbus/rcmd/RcmdAsciiFmt.h"
#include "fieldbus/rcmd/RcmdAsciiParser.h"
#include "fieldbus/rcmd/RcmdCommand.h"
#include "fieldbus/rcmd/RcmdToolAccess.h"
#include "runtime/rootwork/BaseTask.h"
#include "storage/CommPortId.h"
#include "vxworks/recordedMutex.h"
#include "vxworks/semLib.h"
#include "vxworks/wdLib.h"

namespace lmsx {

class CamHal;
class CamTask;
class CommPortHandler;
class CommToolBuffer;
class InspMgrTask;
class RCCFSM;
class RCCHandler;
class SystemError;

// Answered instead of dropping a command that finds the held-back commands
// at their limit: the terminal learns that it must send it again.
constexpr int32_t RCMD_ACK_HELD_BACK_FULL = -900;

class RemoteCmdTask : public BaseTask {
public:
    static constexpr int kDeferredDepth = 10;
    // Time-outs up to this many milliseconds run on the timer queue, longer
    // ones on the task's watchdog.
    static constexpr int32_t kShortTimeoutMs = 5000;
    // The longest watchdog time-out, in whole seconds.
    static constexpr uint32_t kLongestTimeoutSeconds = 1800000;

    static RemoteCmdTask* m_instance_ptr;
    static SEM_ID m_sync_rcmdtask_singleton;
    // Long-lived commands to the trigger task (1235 trigger, 1352 release)
    // and the inspection manager (1221 remote teach); their receivers keep them.
    static CMF_Command_VAR mg_triggerCmd;
    static CMF_Command_VAR mg_remoteTeachCmd;

    // The singleton, created under its mutex on first use.
    static RemoteCmdTask* Instance();

    // Registers under TASK_ID 10, binds the singletons, creates the deferred
    // queue and the state machine (initialised), parser delimiter " ".
    RemoteCmdTask();
    ~RemoteCmdTask() override;

    // Waits for room.
    int putQueue(CMF_Command_VAR* command) override;
    // Never waits (communication tools post their output this way).
    int putNoWaitQueue(CMF_Command_VAR* command) override;
    // Creates the time-out's kernel objects and spawns "RCmdTask". False,
    // with "taskSpawn failed" on the console, when the spawn failed: the
    // task then never gives `startup`, and start-up must not wait for it.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // The singleton when it has been created, else null (never creates it).
    static RemoteCmdTask* existing();

    // ---- Called by the tool package (any task) ----
    // A communication tool of the script, in order of creation.
    void addCommToolName(const char* name);
    // The package's tool table; null takes it away again.
    void setToolAccess(RcmdToolAccess* access);

    // ---- The command time-out (this task) ----
    // Chooses the timer queue (ms <= kShortTimeoutMs) or the watchdog and
    // works out the watchdog's ticks.
    void set_timeout(int32_t ms);
    // In states 11 and 13: enters the waiting state and starts the time-out.
    void StartRCCTimer(int32_t ms);
    void start_RCMD_timeout(int32_t ms);
    void stop_RCMD_timeout();
    bool shortTimeout() const { return m_shortTimeout != 0; }
    uint32_t timeoutTicks() const { return m_timeoutTicks; }

    // ---- What the loop dispatches (this task; public for the tests) ----
    // Every message but 1329; frees it unless its sender keeps it.
    void MsgHandler(CMF_Command_VAR* command);
    // Forces the state machine to follow the event of the message id.
    void MsgStateSyncHandler(uint32_t id);
    // Executes one 1329 and frees it.
    void CmdHandler(CMF_Command_VAR* command);
    bool CmdAccepted(RcmdCommands_t command);

    int32_t frameTagEnabled() const { return m_frameTagEnabled; }
    TY_COMM_PORT_ID currentPort() const { return m_currentPort; }
    int heldBackCount();

private:
    struct TimeoutRecord {
        WDOG_ID watchdog = nullptr;
        SEM_ID sem = nullptr;
        volatile int32_t fired = 0;
    };

    void TaskMain(SEM_ID startup);
    // Serves one command of the loop: 1329 executed, held back or refused.
    void serveCommandText(CMF_Command_VAR* command);
    void holdBack(CMF_Command_VAR* command);
    // The channel configuration of the current port for an answer: the one
    // read for the command being served, else read now.
    const TY_FILEIO_RCC_CONFIG& answerConfiguration();
    void answer(int32_t code);
    void respond(const char* text);
    void respond(const char* body, int length);
    // answer(RCMD_ACK_DONE), then respond(body, length), in one write.
    void answerDone(const char* body, int length);
    void clearCommToolNames();
    void clearCommToolBuffs();
    void keepCommToolOutput(CMF_Command_VAR* command);
    void heartbeat();

    // Message handlers of MsgHandler.
    void onInspectionComplete(int32_t state);
    void onProductChangeComplete(int32_t state);
    void onInvalidProductChange(int32_t state);
    void onTimeout(int32_t state);
    void forced(int32_t accepted, uint32_t id);

    // Command execution (RemoteCmdExecution.cpp).
    void execute(RcmdCommand& command);
    // The front-panel LED mask; 0 without a camera.
    uint8_t ledMask();
    // Answers 0 and the number as the response, printed in decimal.
    template <typename Number>
    void answerNumber(Number number);
    void doExecTrigger(RcmdCommand& command);
    void doExecRteach(RcmdCommand& command);
    void doExecProdChange(RcmdCommand& command);
    void doExecReset(const RcmdCommand& command);
    void doSetCamera(const RcmdCommand& command);
    void doGetIoState(const RcmdCommand& command);
    void refuseByState(int32_t forIdle, int32_t forProductChange, int32_t otherwise);

    // Tool values (RemoteCmdToolValues.cpp).
    void doGetCommTool(const RcmdCommand& command);
    void doToolValue(RcmdCommand& command);
    RcmdToolAccess::Found getToolShim(int32_t kind, RcmdCommand& command);
    void doQuoteStringOperand(const char* text, CommToolBuffer& buffer);
    void respondFromBuffer(const CommToolBuffer& buffer);

    // Posts a new command, waiting for room; frees it when it was not queued.
    static bool postNew(TASK_ID receiver, CMF_Command_VAR* command);
    static void handle_RCMD_timeout(intptr_t record);
    static int listen_for_RCMD_timeout(intptr_t record, intptr_t);

    SystemError* m_systemError;
    InspMgrTask* m_inspMgr;
    CamHal* m_camHal;
    CamTask* m_camTask;
    RCCFSM* m_rccFsm;
    RCCHandler* m_rccHandler;
    CommPortHandler* m_commPortHandler;

    int m_timeoutTaskId = 0;
    SEM_ID m_timeoutMutex = nullptr;
    TimeoutRecord m_timeout;
    uint32_t m_timeoutSeconds = 0;
    uint32_t m_timeoutTicks = 0;
    int32_t m_shortTimeout = 0;

    int32_t m_running = 1;
    std::vector<CommToolBuffer*> m_commToolBuffers;
    std::vector<std::string> m_commToolBufferNames;
    // Appended from the script's task, read and cleared here.
    mutable RecordedMutex m_commToolNamesMutex;
    std::vector<std::string> m_commToolNames;
    uint16_t m_inspectionNumber = 0;
    TY_COMM_PORT_ID m_currentPort = COM1;
    char m_responseText[RcmdCommand::TEXT_SIZE] = {};
    // The channel configuration of the answers: read once per command for
    // its parse and its answers, and again for each answer outside one.
    TY_FILEIO_RCC_CONFIG m_commandConfig{};
    bool m_servingCommand = false;
    int32_t m_syncInProgress = 0;
    CMF_MessageQueue m_deferredQueue;
    // Entries of m_deferredQueue: only this task fills and empties it, so
    // the loop learns whether any are held back without a kernel call.
    int m_heldBack = 0;
    int32_t m_frameTagEnabled = 0;
    std::atomic<RcmdToolAccess*> m_toolAccess{nullptr};
    RcmdAsciiParser m_parser;
    RcmdAsciiFmt m_formatter;
};

}  // namespace lmsx
