// Execution of one remote command: admission by the channel's state, the
// actions on the trigger task, the inspection manager and the camera task,
// the single values and HELP. Tool values are in RemoteCmdToolValues.cpp.
#include <charconv>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/TriggerState.h"
#include "fieldbus/rcmd/RCCFSM.h"
#include "fieldbus/rcmd/RemoteCmdTask.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "hal/Imager.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCLog.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/portstead/SystemError.h"
#include "script/ProductIdentity.h"

namespace lmsx {

namespace {

// Bits of the front-panel LED mask.
constexpr uint8_t kLedPass = 1u << CpApex::LED_PASS;
constexpr uint8_t kLedFail = 1u << CpApex::LED_FAIL;
constexpr uint8_t kLedError = 1u << CpApex::LED_ERROR;
constexpr uint8_t kLedReady = 1u << CpApex::LED_READY;

// Message numbers this file posts to the trigger task, the inspection manager and the camera task;
// each must match what its receiver handles.
constexpr uint32_t kReleaseTrigger = 1352;
constexpr uint32_t kSoftwareTrigger = 1235;
constexpr uint32_t kProductChange = 1244;
constexpr uint32_t kResetCounters = 1127;
constexpr uint32_t kSetGain = 1007;
constexpr uint32_t kSetExposure = 81;
// Compared as unsigned in doExecProdChange, so a negative operand is refused by the same test.
constexpr uint32_t kHighestInspection = 999;

// Eleven lines of CR LF, 281 bytes in all.
constexpr char kHelpText[] =
    "RCMD Commands\r\n"
    " Execute Commands\r\n"
    " \tEXEC TRIGGER NOWAIT or <timeout>\r\n"
    " \tEXEC PRODCHANGE <insp. #> NOWAIT or <timeout>\r\n"
    " Get Commands\r\n"
    " \tGET COMMTOOL <commtool number>\r\n"
    " \tGET READYFLG\r\n"
    " \tGET ONLINESTS\r\n"
    " \tGET PASSFAILFLG\r\n"
    " \tGET INSPNUM\r\n"
    " All commands must be terminated by <cr><lf>\r\n";
// sizeof counts the terminating zero, which is not sent; HELP passes the same sizeof minus 1 as
// its length.
static_assert(sizeof kHelpText - 1 == 281, "the help text's length is fixed");

// CmdAccepted admits the commands listed here in state 6 alone. A new tool command has to be added
// to this list, or it would fall through to the final return there and be admitted in every state.
bool isToolCommand(RcmdCommands_t command)
{
    switch (command) {
    case RCMD_GET_COMMTOOL:
    case RCMD_GET_COORDTOOL:
    case RCMD_SET_COORDTOOL:
    case RCMD_GET_MATHTOOL:
    case RCMD_SET_MATHTOOL:
    case RCMD_GET_STRINGTOOL:
    case RCMD_SET_STRINGTOOL:
    case RCMD_GET_OCVTOOL:
    case RCMD_SET_OCVTOOL:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Serves one command text from message to answer: reads text and port, loads the port's
// configuration, parses, then executes or refuses. It owns the command and deletes it on both ways
// out, so the caller must not touch it afterwards.
void RemoteCmdTask::CmdHandler(CMF_Command_VAR* command)
{
    char* text = nullptr;
    if (!readRccCommandMessage(command->getParam1(), m_currentPort, text) || text == nullptr) {
        m_systemError->set_system_error(408);
        command->getParam1().deleteArray();
        delete command;
        return;
    }
    const int length = static_cast<int>(std::strlen(text));
    // Length and log entry are taken before parsing, because the parser overwrites the separators
    // in this same buffer.
    RCCLog::getInstance()->addEntry(RCC_LOG_CMD, text, length);

    if (m_rccHandler->get_rcc_configuration_of_port(m_currentPort, m_commandConfig)) {
        // The last byte is forced to zero so that a delimiter filling the whole array still ends
        // inside it when the parser copies it.
        m_commandConfig.commandDelimiter[RCC_TEXT_SIZE - 1] = '\0';
        m_parser.setRcmdDelim(m_commandConfig.commandDelimiter);
    } else {
        // Without a configuration the answers use default settings, while the parser goes on with
        // the delimiter it was last given.
        m_commandConfig = TY_FILEIO_RCC_CONFIG{};
    }
    // While this is set, answerConfiguration returns m_commandConfig as loaded above, so the
    // answers go out under the same configuration the command was parsed with.
    m_servingCommand = true;
    RcmdCommand parsed = m_parser.parse(text, length);
    if (parsed.command == RCMD_INVALID) {
        answer(RCMD_ACK_INVALID);
    } else {
        execute(parsed);
    }
    m_servingCommand = false;
    freeRccCommandMessage(command->getParam1());
    delete command;
}

// The ready, pass/fail and system error flags are all derived from the front-panel LEDs. Without a
// camera HAL the mask is 0, so all three answer 0.
uint8_t RemoteCmdTask::ledMask()
{
    uint8_t leds = 0;
    if (m_camHal != nullptr) {
        m_camHal->getCpApex()->getLedMask(leds);
    }
    return leds;
}

// Writes the digits without a terminating zero and passes their count instead: 137 gives three
// characters. The argument's type decides between signed and unsigned printing, which is why the
// callers cast.
template <typename Number>
void RemoteCmdTask::answerNumber(Number number)
{
    const std::to_chars_result end = std::to_chars(m_responseText, m_responseText + sizeof m_responseText, number);
    answerDone(m_responseText, static_cast<int>(end.ptr - m_responseText));
}

// Admission by state alone, before anything is done. In state 5, for example, SET GAIN passes but
// GET MATHTOOL does not. Trigger and product change always pass here and are checked in their own
// methods, which have their own refusal codes.
bool RemoteCmdTask::CmdAccepted(RcmdCommands_t command)
{
    const int32_t state = m_rccFsm->getState();
    if (command == RCMD_EXEC_RESET) {
        return state == 4 || state == 5 || state == 6;
    }
    if (isToolCommand(command)) {
        return state == 6;
    }
    if (command == RCMD_SET_GAIN || command == RCMD_SET_EXPOSURE) {
        return state != 4;
    }
    return true;
}

// Picks the refusal code from the present state. States 9 and 10 give the same code whatever the
// command; the others use the caller's codes. A tool command in state 11, for example, is answered
// with RCMD_ACK_TOOL_PC_IN_PROGRESS.
void RemoteCmdTask::refuseByState(int32_t forIdle, int32_t forProductChange, int32_t otherwise)
{
    switch (m_rccFsm->getState()) {
    case 4:
    case 5:
        answer(forIdle);
        break;
    case 9:
    case 10:
        answer(RCMD_ACK_AFTER_TIMEOUT);
        break;
    case 11:
        answer(forProductChange);
        break;
    default:
        answer(otherwise);
        break;
    }
}

// Checks admission, then dispatches. Most branches answer before returning, but a trigger or
// product change with a time-out leaves its answer to a later message in MsgHandler.
void RemoteCmdTask::execute(RcmdCommand& command)
{
    if (!CmdAccepted(command.command)) {
        if (command.command == RCMD_EXEC_RESET) {
            // Idle states accept RESET, so the idle code is never used here.
            refuseByState(RCMD_ACK_RESET_REFUSED, RCMD_ACK_RESET_PC_IN_PROGRESS, RCMD_ACK_RESET_REFUSED);
        } else if (command.command == RCMD_SET_GAIN) {
            // Gain and exposure are refused in state 4 alone, so one fixed code is enough and the
            // state need not be looked at again.
            answer(RCMD_ACK_GAIN_REFUSED);
        } else if (command.command == RCMD_SET_EXPOSURE) {
            answer(RCMD_ACK_EXPOSURE_REFUSED);
        } else {
            refuseByState(RCMD_ACK_TOOL_NOT_RUNNING, RCMD_ACK_TOOL_PC_IN_PROGRESS, RCMD_ACK_TOOL_REFUSED);
        }
        return;
    }
    uint32_t pass = 0;
    uint32_t fail = 0;
    uint32_t missed = 0;
    int32_t value = 0;
    uint32_t frame = 0;
    bool executing = false;
    uint8_t leds = 0;
    switch (command.command) {
    case RCMD_EXEC_TRIGGER:
        doExecTrigger(command);
        break;
    case RCMD_EXEC_PRODCHANGE:
        doExecProdChange(command);
        break;
    case RCMD_EXEC_RESET:
        doExecReset(command);
        break;
    case RCMD_GET_ONLINESTS:
        m_inspMgr->is_inspection_executing(executing);
        answerNumber(executing ? 1 : 0);
        break;
    case RCMD_GET_READYFLG:
        answerNumber((ledMask() & kLedReady) != 0 ? 1 : 0);
        break;
    case RCMD_GET_INSPNUM:
        m_inspMgr->GetMiscData(m_inspectionNumber, pass, fail, missed);
        // Printed as a signed 16-bit number: 65535 comes out as -1.
        answerNumber(static_cast<int>(static_cast<int16_t>(m_inspectionNumber)));
        break;
    case RCMD_GET_COMMTOOL:
        doGetCommTool(command);
        break;
    case RCMD_GET_PASSFAILFLG:
        leds = ledMask();
        // A lit fail LED wins over a lit pass LED. The answer 1 needs pass lit and fail dark; 0
        // therefore also stands for neither being lit. Both bits come from one reading of the
        // mask.
        answerNumber((leds & kLedFail) != 0 ? 0 : ((leds & kLedPass) != 0 ? 1 : 0));
        break;
    case RCMD_GET_SYSERRFLG:
        answerNumber((ledMask() & kLedError) != 0 ? 1 : 0);
        break;
    case RCMD_GET_FRAMENUM:
        // Counts on past 2^31: printed unsigned.
        m_camTask->get_frame_number(frame);
        answerNumber(static_cast<unsigned>(frame));
        break;
    case RCMD_GET_PASSCNT:
        m_inspMgr->GetMiscData(m_inspectionNumber, pass, fail, missed);
        answerNumber(static_cast<unsigned>(pass));
        break;
    case RCMD_GET_FAILCNT:
        m_inspMgr->GetMiscData(m_inspectionNumber, pass, fail, missed);
        answerNumber(static_cast<unsigned>(fail));
        break;
    case RCMD_GET_ITERCNT:
        m_inspMgr->get_iteration_count(value);
        answerNumber(static_cast<int>(value));
        break;
    case RCMD_GET_SYSERRCNT:
        m_systemError->get_system_error_count(value);
        answerNumber(static_cast<int>(value));
        break;
    case RCMD_GET_MISSTRIGCNT:
        m_inspMgr->GetMiscData(m_inspectionNumber, pass, fail, missed);
        answerNumber(static_cast<unsigned>(missed));
        break;
    case RCMD_GET_IOSTS:
        doGetIoState(command);
        break;
    case RCMD_GET_GAIN:
        m_camTask->get_gain(value);
        answerNumber(static_cast<int>(value));
        break;
    case RCMD_SET_GAIN:
    case RCMD_SET_EXPOSURE:
        doSetCamera(command);
        break;
    case RCMD_GET_EXPOSURE:
        m_camTask->get_exposure_time(value);
        answerNumber(static_cast<int>(value));
        break;
    case RCMD_GET_FRAMETAG:
        answerNumber(static_cast<int>(m_frameTagEnabled));
        break;
    case RCMD_SET_FRAMETAG:
        // Any operand other than 0 counts as on. The acknowledgement that follows is already sent
        // with the new setting.
        m_frameTagEnabled = command.operand != 0 ? 1 : 0;
        answer(RCMD_ACK_DONE);
        break;
    case RCMD_HELP:
        answerDone(kHelpText, static_cast<int>(sizeof kHelpText - 1));
        break;
    case RCMD_EXEC_RTEACH:
        doExecRteach(command);
        break;
    case RCMD_GET_TRIGGERSTS:
        answerNumber(static_cast<int>(TriggerState::getInstance()->getTriggerState()));
        break;
    default:
        // The remaining commands are the coordinate, math, string and OCV tool ones; GET COMMTOOL
        // has its own case above.
        doToolValue(command);
        break;
    }
}

// Fires or releases the trigger. The state machine is asked first, so a refused command posts
// nothing and leaves the kept tool output alone.
void RemoteCmdTask::doExecTrigger(RcmdCommand& command)
{
    if (m_rccFsm->triggerAllowed() == 0) {
        refuseByState(RCMD_ACK_TRIG_NOT_RUNNING, RCMD_ACK_TRIG_PC_IN_PROGRESS, RCMD_ACK_TRIG_REFUSED);
        return;
    }
    if (command.operand == RCMD_TRIGGER_RELEASE) {
        // The one static message serves both kinds of trigger, so its type must be set before each
        // post. A release neither moves the state machine nor waits: it is answered at once,
        // whatever time-out was given.
        mg_triggerCmd.messageType = kReleaseTrigger;
        TaskList::Instance()->PostCommand(TASK_TRIGGERTASK, &mg_triggerCmd, true);
        answer(RCMD_ACK_DONE);
        return;
    }
    // Output kept from earlier inspections is dropped, so that later entries do not pile up behind
    // it.
    clearCommToolBuffs();
    mg_triggerCmd.messageType = kSoftwareTrigger;
    TaskList::Instance()->PostCommand(TASK_TRIGGERTASK, &mg_triggerCmd, true);
    m_rccFsm->trigger();
    // trigger() has to come before StartRCCTimer, which asks the state machine whether a timer may
    // start. set_timeout must also run first, since it picks the kind of timer and computes the
    // ticks. The answer then comes from onInspectionComplete or onTimeout.
    if (command.timeout > 0) {
        set_timeout(command.timeout);
        StartRCCTimer(command.timeout);
    } else {
        answer(RCMD_ACK_DONE);
    }
}

void RemoteCmdTask::doExecRteach(RcmdCommand& command)
{
    const bool withTrigger = command.operand != 0;
    // With a trigger requested, the teach message goes out only if that trigger will be allowed;
    // otherwise doExecTrigger refuses and nothing must have been taught. The teach message is
    // posted ahead of the trigger.
    if (!withTrigger || m_rccFsm->triggerAllowed() != 0) {
        TaskList::Instance()->PostCommand(TASK_INSPMGR, &mg_remoteTeachCmd, true);
    }
    if (withTrigger) {
        doExecTrigger(command);
    } else {
        answer(RCMD_ACK_DONE);
    }
}

// Tests in order: teach mode, the state machine's permission, then the number's range. Only when
// all three pass is the change posted and the state machine moved.
void RemoteCmdTask::doExecProdChange(RcmdCommand& command)
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspMgr->get_inspection_mode(mode);
    if (m_rccFsm->productChangeAllowed() == 0 || mode == INSPECT_MODE_TEACH) {
        if (mode == INSPECT_MODE_TEACH) {
            answer(RCMD_ACK_PC_TEACH_MODE);
        } else if (m_rccFsm->getState() == 4) {
            // State 4 has its own code here, so of the two idle states only 5 reaches the idle
            // code of refuseByState.
            answer(RCMD_ACK_PC_BLOCKED);
        } else {
            refuseByState(RCMD_ACK_PC_REFUSED, RCMD_ACK_PC_IN_PROGRESS, RCMD_ACK_PC_REFUSED);
        }
        return;
    }
    // As unsigned, -1 becomes 4294967295 and fails; 0 to 999 pass, which also makes the narrowing
    // to 16 bits below lossless.
    if (static_cast<uint32_t>(command.operand) > kHighestInspection) {
        answer(RCMD_ACK_OUT_OF_RANGE);
        return;
    }
    const auto number = static_cast<uint16_t>(command.operand);
    // Allocated anew, unlike the trigger message, because it carries the inspection number;
    // postNew deletes it if it cannot be queued.
    postNew(TASK_INSPMGR, new CMF_Command_VAR(kProductChange, CMF_Variant::ofU16(number)));
    m_rccFsm->productChange();
    if (command.timeout > 0) {
        set_timeout(command.timeout);
        StartRCCTimer(command.timeout);
    } else {
        answer(RCMD_ACK_DONE);
    }
    clearCommToolBuffs();
}

// Each known operand resets one thing and is answered as done; any other operand is answered as
// invalid without touching anything.
void RemoteCmdTask::doExecReset(const RcmdCommand& command)
{
    switch (command.operand) {
    case RCMD_RESET_SYSERRFLG:
        // The flag and the error output go with the LED, or the next
        // GET SYSERRFLG and the PLC would still see the error.
        if (m_camHal != nullptr) {
            m_camHal->getCpApex()->setLed(false, CpApex::LED_ERROR);
        }
        m_systemError->clear_system_error_flag();
        break;
    case RCMD_RESET_PASSFAILCNT:
        // The inspection manager clears the counters when it reaches this message, so the answer
        // can go out before they are zero.
        postNew(TASK_INSPMGR, new CMF_Command_VAR(kResetCounters));
        break;
    case RCMD_RESET_MISSTRIGCNT:
        m_inspMgr->reset_missed_trigger_count();
        break;
    default:
        answer(RCMD_ACK_INVALID);
        return;
    }
    answer(RCMD_ACK_DONE);
}

void RemoteCmdTask::doSetCamera(const RcmdCommand& command)
{
    const Imager* imager = m_camHal != nullptr ? m_camHal->getImager() : nullptr;
    const bool gain = command.command == RCMD_SET_GAIN;
    const auto value = static_cast<uint32_t>(command.operand);
    // Both limits are inclusive and come from the fitted imager; with no imager every value is out
    // of range. The comparison is unsigned, so a negative operand is huge and fails at the top.
    if (imager == nullptr || (gain && (value < imager->getMinGain() || value > imager->getMaxGain())) ||
        (!gain && (value < imager->getMinExposureMicrosec() || value > imager->getMaxExposureMicrosec()))) {
        answer(RCMD_ACK_OUT_OF_RANGE);
        return;
    }
    postNew(TASK_CAMTASK, new CMF_Command_VAR(gain ? kSetGain : kSetExposure, CMF_Variant::ofU32(value)));
    // Done here means handed to the camera task, not yet applied.
    answer(RCMD_ACK_DONE);
}

void RemoteCmdTask::doGetIoState(const RcmdCommand& command)
{
    // Pins are numbered from 1; the platform decides whether four or six can be read.
    const int32_t highest = currentProductIdentity().platform == LMSX_R8_PLATFORM ? 4 : 6;
    if (command.operand < 1 || command.operand > highest) {
        answer(RCMD_ACK_OUT_OF_RANGE);
        return;
    }
    const uint16_t pins = m_camHal != nullptr ? m_camHal->GetIOPinState() : 0;
    // Pin n is bit n - 1: with pins at binary 000100, pin 3 shifts by 2 and answers 1, pin 2
    // answers 0. Without a camera HAL every valid pin reads 0.
    answerNumber((pins >> (command.operand - 1)) & 1);
}

}  // namespace lmsx
