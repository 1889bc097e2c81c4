// Rows of the dispatcher's frame: the heartbeat answer and the ids whose rows
// do nothing at all.
#include "pclink/CommsMgr.h"

namespace lmsx {

namespace {

void answerHeartbeat(CommsMgr& comms)
{
    comms.post(TASK_BACKMON, new CMF_Command_VAR(CommsMgr::kHeartbeat, CMF_Variant::ofU16(TASK_COMMSMGR)));
}

void doNothing(CommsMgr&) {}

constexpr PcMessageRow kFrameRows[] = {
    {CommsMgr::kHeartbeat, answerHeartbeat, PcReply::None, 0},
    {1120, doNothing, PcReply::None, 0},
    {1260, doNothing, PcReply::None, 0},
    {1339, doNothing, PcReply::None, 0},
};

}  // namespace

std::span<const PcMessageRow> frameRows() { return kFrameRows; }

}  // namespace lmsx
