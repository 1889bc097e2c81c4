#pragma once
// Message 1341, the remote-command time-out, has two senders: the timer queue
// posts one long-lived command that it keeps, the long time-out's task posts
// a new one each time. The variant (a VT_UI4) names who frees it, so that the
// receiver frees exactly the new ones, whichever time-out runs when the
// message arrives.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"

namespace lmsx {

constexpr uint32_t RCC_MSG_TIMEOUT = 1341;

enum RccTimeoutOwner : uint32_t {
    RCC_TIMEOUT_SENDER_KEEPS = 1,
    RCC_TIMEOUT_RECEIVER_FREES = 2,
};

inline CMF_Command_VAR* newRccTimeoutMessage(RccTimeoutOwner owner)
{
    return new CMF_Command_VAR(RCC_MSG_TIMEOUT, CMF_Variant::ofU32(owner));
}

// Only a message that says so is the receiver's: an untagged one is left alone.
inline bool rccTimeoutReceiverFrees(CMF_Command_VAR& command)
{
    const CMF_Variant& value = command.getParam1();
    return value.tag == VT_UI4 && value.value.u32 == RCC_TIMEOUT_RECEIVER_FREES;
}

}  // namespace lmsx
