#include "pclink/ToolRunFrame.h"

#include "acquisition/CamTask.h"
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

bool toolRunModesAllow()
{
    TY_SNAP_MODE snap = SNAP_AUTOMATIC;
    CamTask::Instance()->get_snap_mode(snap);
    return inspectionIsIdle() && snap == SNAP_ON_REQUEST;
}

bool toolRunRequestAccepted(CommsMgr& comms, uint16_t tag, int32_t elements)
{
    const CMF_Variant& request = comms.param();
    if (request.tag != tag || request.count < elements || (elements > 0 && request.value.data == nullptr)) {
        comms.setStatus(CommsMgr::kWrongType);
        return false;
    }
    if (!toolRunModesAllow()) {
        comms.setStatus(CommsMgr::kRefused);
        return false;
    }
    return true;
}

void sendToolRunReply(CommsMgr& comms, const ToolRunReply& reply, std::vector<unsigned char>& bytes)
{
    if (comms.status() != CommsMgr::kDone) {
        bytes.assign(static_cast<size_t>(reply.refusalCount), 0);
    }
    replyArray(comms, reply.tag, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void writeLineProfiles(unsigned char* out, int& cursor, const std::vector<uint8_t>& profile,
                       const std::vector<int16_t>& strength)
{
    for (uint8_t grey : profile) {
        out[cursor++] = grey;
    }
    for (int16_t value : strength) {
        out[cursor++] = halvedStrength(value);
    }
}

}  // namespace lmsx::pclink
