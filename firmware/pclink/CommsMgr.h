#pragma once
// CommsMgr: the PC message dispatcher task. It takes the PC's requests one at
// a time from its queue, runs the row of each request's id
// (PcMessageRows.h) and answers through the command port server.
//
// A row reads request()/param(), may set the status word and answers with
// reply(); commands for other tasks go out with post() or postFixed().
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "pclink/PcMessageRows.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class CMF_Reply_VAR;

class CommsMgr : public BaseTask {
public:
    // The status word: the result field of every reply.
    enum Status : int32_t {
        kDone = 0,
        kWrongType = 1,  // wrong type tag, too few elements or a value not accepted
        kFailed = 2,     // a service failed, a setting was rejected, memory ran out
        kRefused = 3,    // not idle, or the INI file is not loaded
    };
    // The heartbeat, to and from BackMon.
    static constexpr uint32_t kHeartbeat = 1070;

    // Registers under TASK_COMMSMGR; replies go to the task registered under
    // TASK_CCPSVR now, so the command port server is built first.
    CommsMgr();
    // With these row groups in place of the sensor's (tests of the frame).
    explicit CommsMgr(std::span<const std::span<const PcMessageRow>> groups);
    ~CommsMgr() override;

    int putQueue(CMF_Command_VAR* command) override;
    int putNoWaitQueue(CMF_Command_VAR* command) override;
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // Handles the current message (set by the task loop). A malformed request
    // of the command port (PcRequest::malformed) is answered with kWrongType,
    // or dropped where its row never answers, as a wrong tag is.
    void processOneMessage();
    // The task loop's step: makes `command` current, handles it, frees its
    // variant data and deletes it. Null is skipped.
    void handle(CMF_Command_VAR* command);

    // ---- For the rows, while a message is current ----
    CMF_Command_VAR& request() { return *m_current; }
    CMF_Variant& param() { return m_current->getParam1(); }
    uint32_t requestId() const { return m_current->messageType; }
    int32_t status() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    // Answers the current request with the status word, and a variant (whose
    // data stay the caller's).
    void reply();
    void reply(const CMF_Variant& value);
    // Posts a heap command; when the receiver does not take it, frees it and
    // its variant data and returns nonzero.
    int post(TASK_ID receiver, CMF_Command_VAR* command);
    // Posts a fixed command of this task (never freed by the receiver).
    int postFixed(TASK_ID receiver, CMF_Command_VAR& fixed);

    CMF_Command_VAR& snapCommand() { return m_snap; }
    CMF_Command_VAR& blockProductChange() { return m_block; }
    CMF_Command_VAR& unblockProductChange() { return m_unblock; }
    CMF_Command_VAR& softwareTrigger() { return m_softwareTrigger; }
    CMF_Command_VAR& pcTrigger() { return m_pcTrigger; }

    // NTSC zoom: supported (1 or 0), lowest, highest and current level.
    struct ZoomCapability {
        int32_t supported = 0;
        int32_t lowest = 0;
        int32_t highest = 0;
        int32_t current = 0;
    };
    ZoomCapability& zoom() { return m_zoom; }

private:
    explicit CommsMgr(const PcMessageTable& table);
    void TaskMain(SEM_ID startup);
    void answerMalformed();
    void send(CMF_Reply_VAR& answer);

    CMF_Command_VAR m_snap;
    CMF_Command_VAR m_block;
    CMF_Command_VAR m_unblock;
    CMF_Command_VAR m_softwareTrigger;
    CMF_Command_VAR m_pcTrigger;
    ZoomCapability m_zoom;
    BaseTask* m_ccpSvr;
    PcMessageTable m_table;
    CMF_Command_VAR* m_current = nullptr;
    int32_t m_status = kDone;
};

}  // namespace lmsx
