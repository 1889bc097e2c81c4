#pragma once
// A parsed remote command: the command number and its operands. A text the
// parser cannot read has command RCMD_INVALID and its other fields mean nothing.
#include <cstdint>

namespace lmsx {

enum RcmdCommands_t : int32_t {
    RCMD_INVALID = 0,
    RCMD_EXEC_TRIGGER = 1,
    RCMD_EXEC_PRODCHANGE = 2,
    RCMD_EXEC_RESET = 3,
    RCMD_GET_ONLINESTS = 4,
    RCMD_GET_READYFLG = 5,
    RCMD_GET_INSPNUM = 6,
    RCMD_GET_COMMTOOL = 7,
    RCMD_GET_PASSFAILFLG = 8,
    RCMD_GET_SYSERRFLG = 9,
    RCMD_GET_FRAMENUM = 10,
    RCMD_GET_PASSCNT = 11,
    RCMD_GET_FAILCNT = 12,
    RCMD_GET_ITERCNT = 13,
    RCMD_GET_SYSERRCNT = 14,
    RCMD_GET_MISSTRIGCNT = 15,
    RCMD_GET_IOSTS = 16,
    RCMD_GET_GAIN = 17,
    RCMD_SET_GAIN = 18,
    RCMD_GET_EXPOSURE = 19,
    RCMD_SET_EXPOSURE = 20,
    RCMD_GET_FRAMETAG = 21,
    RCMD_SET_FRAMETAG = 22,
    RCMD_HELP = 23,
    RCMD_GET_COORDTOOL = 24,
    RCMD_SET_COORDTOOL = 25,
    RCMD_EXEC_RTEACH = 26,
    RCMD_GET_MATHTOOL = 27,
    RCMD_SET_MATHTOOL = 28,
    RCMD_GET_STRINGTOOL = 29,
    RCMD_SET_STRINGTOOL = 30,
    RCMD_GET_OCVTOOL = 31,
    RCMD_SET_OCVTOOL = 32,
    RCMD_GET_TRIGGERSTS = 33,
};

// Operands of EXEC RESET and EXEC TRIGGER RELEASE.
constexpr int32_t RCMD_RESET_SYSERRFLG = 135;
constexpr int32_t RCMD_RESET_PASSFAILCNT = 136;
constexpr int32_t RCMD_RESET_MISSTRIGCNT = 137;
constexpr int32_t RCMD_TRIGGER_RELEASE = 34;
// Items of the coordinate tool's results.
constexpr int32_t RCMD_ITEM_X = 233;
constexpr int32_t RCMD_ITEM_Y = 234;
constexpr int32_t RCMD_ITEM_ANGLE = 235;
// Default time-out of the commands that wait for their work, in milliseconds.
constexpr int32_t RCMD_DEFAULT_TIMEOUT = 60000;

struct RcmdCommand {
    static constexpr int TEXT_SIZE = 300;

    RcmdCommands_t command = RCMD_INVALID;
    int32_t timeout = 0;  // ms to wait for the work before answering; 0: at once
    int32_t operand = 0;  // tool, inspection, pin, gain, exposure, flag or variant
    int32_t item = 0;     // which value of a tool
    char toolName[TEXT_SIZE] = {};  // "_" and the tool's name, when named
    float value = 0.0f;
    // A coordinate tool's parameter name, or a decoded string value.
    char stringOperand[TEXT_SIZE] = {};
};

}  // namespace lmsx
