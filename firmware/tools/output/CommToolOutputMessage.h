#pragma once
// Message 1330: a communication tool in RCC mode hands one rendered buffer
// to the remote-command task (TASK_ID 10), which keeps it until a remote
// client reads the tool's output. The variant is a VT_ARRAY_UI4 of 2
// elements, the address of a copy of the tool's name and the address of a
// copy of the buffer. The elements are pointer-sized (two 32-bit words
// each, in memory order) and never go on a wire. Whoever holds the message
// owns the command, the array and both copies.
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"

namespace lmsx {

class CommToolBuffer;

constexpr uint32_t COMM_TOOL_OUTPUT_MESSAGE = 1330;

// A new message with a copy of the name (new[]; null gives "") and a copy
// of the buffer (new).
CMF_Command_VAR* newCommToolOutputMessage(const char* toolName, const CommToolBuffer& buffer);

// The two addresses of the message's variant; false, leaving both alone,
// for a variant of another shape.
bool readCommToolOutputMessage(const CMF_Variant& param, char*& toolName, CommToolBuffer*& buffer);

// Frees both copies, the array and the command itself (null: nothing).
void deleteCommToolOutputMessage(CMF_Command_VAR* command);

}  // namespace lmsx
