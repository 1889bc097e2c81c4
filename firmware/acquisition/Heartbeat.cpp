// The heartbeat to the background monitor.
#include "acquisition/Heartbeat.h"

#include "messaging/CMF_Command_VAR.h"

namespace lmsx {

// Builds the command on the heap and passes it to the monitor's queue; if the post fails, it is
// deleted here.
void postHeartbeat(TASK_ID self)
{
    CMF_Variant value;
    value.tag = VT_UI2;
    value.value.u16 = static_cast<uint16_t>(self);
    auto* heartbeat = new CMF_Command_VAR(1070, value);
    if (TaskList::Instance()->PostCommand(TASK_BACKMON, heartbeat, false) != 0) {
        delete heartbeat;
    }
}

}  // namespace lmsx
