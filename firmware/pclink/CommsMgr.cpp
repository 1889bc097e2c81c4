// The dispatcher task: its loop, the frame every row shares, and replies.
#include "pclink/CommsMgr.h"

#include "boot/product/ProductManager.h"
#include "messaging/CMF_Reply_VAR.h"
#include "pclink/CcpSvr.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr int32_t kIncompleteEntryError = 314;
constexpr uint32_t kSnap = 1003;
constexpr uint32_t kBlockProductChange = 1196;
constexpr uint32_t kUnblockProductChange = 1197;
constexpr uint32_t kSoftwareTrigger = 1235;
constexpr uint32_t kPcTrigger = 1352;
// The 128x100 National CMOS imager of the R8 platform drives the NTSC zoom.
constexpr LMSX_IMAGER_TYPE kZoomImager = static_cast<LMSX_IMAGER_TYPE>(2);

// Only for heap commands: handle() and post() pass theirs here. The command members lent out for
// postFixed() must never reach it, since it would delete part of the CommsMgr itself. The array is
// released first, while the variant that refers to it still exists.
void freeCommand(CMF_Command_VAR* command)
{
    command->getParam1().deleteArray();
    delete command;
}

}  // namespace

CommsMgr::CommsMgr() : CommsMgr(PcMessageTable()) {}

CommsMgr::CommsMgr(std::span<const std::span<const PcMessageRow>> groups) : CommsMgr(PcMessageTable(groups)) {}

// Both public constructors end here. The server pointer is looked up this one time, and if it is
// null send() drops every answer.
CommsMgr::CommsMgr(const PcMessageTable& table)
    : m_snap(kSnap),
      m_block(kBlockProductChange),
      m_unblock(kUnblockProductChange),
      m_softwareTrigger(kSoftwareTrigger),
      m_pcTrigger(kPcTrigger),
      m_ccpSvr(TaskList::Instance()->GetTask(TASK_CCPSVR)),
      m_table(table)
{
    registerTask(TASK_COMMSMGR);
    const ProductManager& product = ProductManager::GetConfiguration();
    if (product.GetPlatformType() == LMSX_R8_PLATFORM && product.GetActualImagerType() == kZoomImager) {
        // Zoom supported, levels 0 to 2, current level 0. Other sensors keep the all-zero default,
        // which reads as not supported.
        m_zoom = ZoomCapability{1, 0, 2, 0};
    }
}

CommsMgr::~CommsMgr()
{
    deleteTask();
    // The entry is cleared only while it still names this object, so a successor registered in the
    // meantime stays reachable.
    if (TaskList::Instance()->GetTask(TASK_COMMSMGR) == this) {
        TaskList::Instance()->SetTask(TASK_COMMSMGR, nullptr);
    }
}

int CommsMgr::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

int CommsMgr::putNoWaitQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool CommsMgr::Initialize(SEM_ID startup) { return spawnTask(TASK_COMMSMGR, &CommsMgr::MainWrapper, startup); }

int CommsMgr::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<CommsMgr*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void CommsMgr::TaskMain(SEM_ID startup)
{
    // The post comes before the semaphore is given, so it has been tried by the time the starter
    // goes on. Its result is ignored, as post() frees a command that was not taken.
    post(TASK_BACKMON, new CMF_Command_VAR(kHeartbeat, CMF_Variant::ofU16(TASK_COMMSMGR)));
    semGive(startup);
    for (;;) {
        CMF_Command_VAR* command = nullptr;
        switch (receiveCommand(command)) {
        case Received::Command:
            handle(command);
            break;
        case Received::Incomplete:
            SystemError::Instance()->set_system_error(kIncompleteEntryError);
            break;
        case Received::Failed:
            break;
        }
    }
}

void CommsMgr::handle(CMF_Command_VAR* command)
{
    if (command == nullptr) {
        return;
    }
    // The row accessors read m_current without a null check, so they are valid only between these
    // two assignments. It is cleared before the command is freed, so it never points at deleted
    // memory.
    m_current = command;
    processOneMessage();
    m_current = nullptr;
    freeCommand(command);
}

void CommsMgr::processOneMessage()
{
    // Reset for each message; otherwise a row that sets no status would answer with the previous
    // request's one.
    m_status = kDone;
    const uint32_t id = requestId();
    // The cast gives null for a command that is not a PcRequest, and such a command skips the
    // malformed check.
    const auto* fromPc = dynamic_cast<const PcRequest*>(m_current);
    if (fromPc != nullptr && fromPc->malformed) {
        answerMalformed();
        return;
    }
    if (!isPcMessageId(id)) {
        conPrintf("CommsMgr: Invalid message %d received.\n", static_cast<int>(id));
        return;
    }
    const PcMessageRow* row = m_table.find(id);
    if (row == nullptr) {
        // A protocol id whose work this sensor does not do: the PC hears a
        // failure rather than waiting for an answer that never comes.
        conPrintf("CommsMgr: message %d is not supported.\n", static_cast<int>(id));
        // Set before reply(), which copies the status word into the answer.
        m_status = kFailed;
        reply();
        return;
    }
    row->run(*this);
}

void CommsMgr::answerMalformed()
{
    const uint32_t id = requestId();
    if (!isPcMessageId(id)) {
        conPrintf("CommsMgr: Invalid message %d received.\n", static_cast<int>(id));
        return;
    }
    const PcMessageRow* row = m_table.find(id);
    // An id without a row passes this test, so a malformed request for it is answered with status
    // 1, while a well-formed one gets 2 from processOneMessage().
    if (row != nullptr && row->reply == PcReply::None) {
        return;
    }
    CMF_Reply_VAR answer(pcReplyId(id), kWrongType);
    send(answer);
}

void CommsMgr::reply()
{
    CMF_Reply_VAR answer(pcReplyId(requestId()), m_status);
    send(answer);
}

void CommsMgr::reply(const CMF_Variant& value)
{
    CMF_Reply_VAR answer(pcReplyId(requestId()), m_status, value);
    send(answer);
}

void CommsMgr::send(CMF_Reply_VAR& answer)
{
    if (m_ccpSvr == nullptr) {
        return;
    }
    // A PC's request is answered on its own connection only.
    auto* fromPc = dynamic_cast<PcRequest*>(m_current);
    // Both casts must succeed for the answer to go to one connection. A command from elsewhere, or
    // a server that is no CcpSvr, takes the general Reply() path.
    auto* server = dynamic_cast<CcpSvr*>(m_ccpSvr);
    if (fromPc != nullptr && server != nullptr) {
        server->replyTo(fromPc->connection, &answer);
    } else {
        m_ccpSvr->Reply(&answer);
    }
}

int CommsMgr::post(TASK_ID receiver, CMF_Command_VAR* command)
{
    const int result = TaskList::Instance()->PostCommand(receiver, command);
    // Either way the caller no longer owns the command after this call and must not touch it.
    if (result != 0) {
        freeCommand(command);
    }
    return result;
}

int CommsMgr::postFixed(TASK_ID receiver, CMF_Command_VAR& fixed)
{
    // A refused command is only reported through the result, not freed, because it belongs to its
    // owner and is posted again later.
    return TaskList::Instance()->PostCommand(receiver, &fixed);
}

}  // namespace lmsx
