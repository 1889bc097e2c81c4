#pragma once
// The messages a comm port's reading task posts to the remote-command task
// (TASK_ID 10), which owns each command once it is queued.
//
// 1345, a client connected: a VT_UI4 variant holding the port id.
// 1329, one command text: a VT_ARRAY_UI4 variant of 2 elements, the port id
// and the address of a heap copy of the text. The elements are pointer-sized
// (two 32-bit words each, in memory order), so the array holds 4 words and
// is freed as the variant's array; nothing of it ever goes on a wire.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "storage/CommPortId.h"

namespace lmsx {

constexpr uint32_t RCC_MSG_COMMAND_TEXT = 1329;
constexpr uint32_t RCC_MSG_CLIENT_CONNECTED = 1345;

// A new message 1345 for the port.
CMF_Command_VAR* newRccClientMessage(TY_COMM_PORT_ID port);

// A new message 1329 with a heap copy of text (allocated with new[]); a
// null text is an empty one.
CMF_Command_VAR* newRccCommandMessage(TY_COMM_PORT_ID port, const char* text);

// Reads message 1329's port id and text address; false, leaving both alone,
// for a variant of another shape.
bool readRccCommandMessage(const CMF_Variant& param, TY_COMM_PORT_ID& port, char*& text);

// Frees message 1329's text and element array (the command stays).
void freeRccCommandMessage(CMF_Variant& param);

}  // namespace lmsx
