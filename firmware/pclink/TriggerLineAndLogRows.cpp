// Rows of the triggers, strobe, discrete lines, inspection choice and the
// capture and inspection logs.
#include <algorithm>

#include "acquisition/SysStat.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "pclink/DiscreteLines.h"
#include "pclink/InspSlotRows.h"
#include "pclink/PcRowSupport.h"
#include "pclink/TriggerOutputSettings.h"
#include "storage/LMSXFileIO.h"

namespace lmsx {

namespace {

using namespace pclink;

// The row of PC message 1066 posts this id to the inspection manager instead of the PC's own
// number.
constexpr uint32_t kSetMaxIterations = 1085;
constexpr uint32_t kSingleIteration = 1123;

// A PC code and the sensor's value it stands for.
struct CodePair {
    int32_t pc;
    int32_t sensor;
};

// Searched in both directions, from PC code to sensor value by setCaptureMode and back by
// getCaptureMode. The first match wins, so a code or value entered twice would hide its later
// pair. For example, 2113 becomes CAPTURE_NONE, and CAPTURE_NONE is answered as 2113.
constexpr CodePair kCaptureCodes[] = {{2110, CAPTURE_NEXT_PASS},        {2111, CAPTURE_NEXT_FAIL},
                                      {2112, CAPTURE_NEXT},             {2113, CAPTURE_NONE},
                                      {2114, CAPTURE_NEXT_REMOTE},      {2115, CAPTURE_NEXT_REMOTE_PASS},
                                      {2116, CAPTURE_NEXT_REMOTE_FAIL}};
// The codes jump from 2303 to 2307 because 2304 to 2306 are the strategy codes of the next table.
constexpr CodePair kLogCodes[] = {{2300, LOGALL},        {2301, LOGFAIL},       {2302, LOGPASS},
                                  {2303, LOGNONE},       {2307, LOGREMOTEALL},  {2308, LOGREMOTEPASS},
                                  {2309, LOGREMOTEFAIL}};
constexpr CodePair kStrategyCodes[] = {{2304, LOGFIFO}, {2305, LOGRing}, {2306, LOGFIFORing}};

// The sensor's value of a PC code; codes not in the table give the fallback.
template <size_t N>
int32_t sensorValueOf(const CodePair (&codes)[N], int32_t pc, int32_t fallback)
{
    // N comes from the array type, so a table can grow without a change here. When no pair
    // matches, the search returns codes + N, one past the last pair.
    const auto* found = std::find_if(codes, codes + N, [pc](const CodePair& c) { return c.pc == pc; });
    return found != codes + N ? found->sensor : fallback;
}

// The inverse of sensorValueOf, for the getters. A sensor value without a pair gives the fallback,
// so the PC gets one of its own codes rather than the sensor's raw number.
template <size_t N>
int32_t pcCodeOf(const CodePair (&codes)[N], int32_t sensor, int32_t fallback)
{
    const auto* found = std::find_if(codes, codes + N, [sensor](const CodePair& c) { return c.sensor == sensor; });
    return found != codes + N ? found->pc : fallback;
}

InspMgrTask* manager() { return InspMgrTask::Instance(); }

void replyI32(CommsMgr& comms, int32_t value) { comms.reply(CMF_Variant::ofI32(value)); }

// Takes the request's variant as it is (tag `tag`) to a task under `id`.
template <uint32_t id, uint16_t tag, TASK_ID receiver>
void forward(CommsMgr& comms)
{
    // When acceptTag says no, the handler neither posts nor replies itself, so a request of the
    // wrong type changes nothing.
    if (acceptTag(comms, tag)) {
        postNew(comms, receiver, id, comms.param());
        comms.reply();
    }
}

// Takes a tag 3 value to the inspection manager as a scalar of `postTag`.
template <uint32_t id, uint16_t postTag>
void forwardValue(CommsMgr& comms)
{
    if (acceptTag(comms, VT_I4)) {
        // The PC sends VT_I4, but the inspection manager is handed postTag: row 1060 turns the
        // value into VT_UI4, row 1062 into VT_I1.
        postNew(comms, TASK_INSPMGR, id, scalarVariant(postTag, comms.param().value.u32));
        comms.reply();
    }
}

// A command without a value; answered with the status only when `answered`.
template <uint32_t id, TASK_ID receiver, bool answered>
void command(CommsMgr& comms)
{
    postNew(comms, receiver, id);
    // The template argument must agree with the row: false goes with PcReply::None, true with
    // PcReply::Status.
    if (answered) {
        comms.reply();
    }
}

// The getter is a template argument, so each instance is a plain function that fits the row table,
// with no object or closure to carry.
template <void (InspMgrTask::*get)(bool&)>
void answerFlag(CommsMgr& comms)
{
    bool flag = false;
    (manager()->*get)(flag);
    comms.reply(scalarVariant(VT_UI2, flag ? 1 : 0));
}

template <void (InspMgrTask::*get)(int32_t&)>
void answerNumber(CommsMgr& comms)
{
    int32_t value = 0;
    (manager()->*get)(value);
    replyI32(comms, value);
}

// The inspection-log callback's answer to the request, on this task.
void askLog(CommsMgr& comms)
{
    // The whole request is passed on, so its id tells the log callback which of 1203, 1204 and
    // 1315 is being asked. The return value is the answer itself; nothing goes through the log
    // task's queue.
    replyI32(comms, InspLogTask::Instance()->handle_message(&comms.request()));
}

void softwareTrigger(CommsMgr& comms)
{
    // The command comes ready from comms instead of being built from an id and a value as with
    // postNew. The reply follows the post and tells nothing of what the trigger task did with it.
    comms.postFixed(TASK_TRIGGERTASK, comms.softwareTrigger());
    comms.reply();
}

void pcTrigger(CommsMgr& comms)
{
    comms.postFixed(TASK_TRIGGERTASK, comms.pcTrigger());
    comms.reply();
}

void getEnabledInspection(CommsMgr& comms)
{
    int inspection = 0;
    bool overridden = false;
    manager()->get_enabled_inspection(inspection, overridden);
    // The flag travels as a second 32-bit element because an array reply has one element type:
    // inspection 3 with the override on gives {3, 1}.
    int32_t record[] = {inspection, overridden ? 1 : 0};
    replyArray(comms, VT_ARRAY_UI4, record, 2);
}

void getOverrideState(CommsMgr& comms)
{
    bool on = false;
    manager()->get_software_override_state(on);
    replyI32(comms, on ? 1 : 0);
}

void getCurrentInspection(CommsMgr& comms)
{
    // Stays -1 if the manager sets nothing, which cannot be confused with location 0.
    int inspection = -1;
    manager()->get_current_inspection(inspection);
    int32_t record[] = {inspection};
    replyArray(comms, VT_ARRAY_I4, record, 1);
}

void getPassFailCount(CommsMgr& comms)
{
    int32_t counts[2] = {};
    manager()->get_pass_fail_count(counts[0], counts[1]);
    replyArray(comms, VT_ARRAY_I4, counts, 2);
}

void setSetupMode(CommsMgr& comms)
{
    if (acceptTag(comms, VT_UI2)) {
        LMSXFileIO* file = LMSXFileIO::Instance();
        // Any nonzero value selects setup mode, so 1 and 2 have the same effect. The choice is
        // saved right after, and no task is sent a command.
        file->SetSetupModeSelected(comms.param().value.u16 != 0);
        file->Save(false);
        comms.reply();
    }
}

void getSetupMode(CommsMgr& comms)
{
    comms.reply(scalarVariant(VT_UI2, LMSXFileIO::Instance()->GetSetupModeSelected() ? 1 : 0));
}

void inspectionList(CommsMgr& comms) { getInspectionInformation(comms); }

void setCaptureMode(CommsMgr& comms)
{
    if (acceptTag(comms, VT_I4)) {
        // An unknown code is not refused: 2199, for instance, gives CAPTURE_NONE, which is posted
        // and answered like a valid choice. A new mode therefore needs its pair in kCaptureCodes.
        const int32_t mode = sensorValueOf(kCaptureCodes, comms.param().value.i32, CAPTURE_NONE);
        postNew(comms, TASK_INSPMGR, 1064, scalarVariant(VT_UI2, static_cast<uint32_t>(mode)));
        comms.reply();
    }
}

void getCaptureMode(CommsMgr& comms)
{
    TY_CAPTURE_MODE mode = CAPTURE_NONE;
    manager()->get_capture_mode(mode);
    replyI32(comms, pcCodeOf(kCaptureCodes, mode, 2113));
}

void setLogMode(CommsMgr& comms)
{
    if (acceptTag(comms, VT_I4)) {
        // As with the capture mode, a code outside the table ends as the "none" value: 2304, a
        // strategy code, would give LOGNONE here.
        const int32_t mode = sensorValueOf(kLogCodes, comms.param().value.i32, LOGNONE);
        postNew(comms, TASK_INSPMGR, 1180, scalarVariant(VT_UI2, static_cast<uint32_t>(mode)));
        comms.reply();
    }
}

void getLogMode(CommsMgr& comms)
{
    TY_INSP_LOG_MODE mode = LOGNONE;
    manager()->get_insp_log_mode(mode);
    replyI32(comms, pcCodeOf(kLogCodes, mode, 2303));
}

void setLogStrategy(CommsMgr& comms)
{
    if (acceptTag(comms, VT_I4)) {
        // Here an unknown code means LOGFIFO, since the table has no "none" strategy. The value
        // then goes to the log task as a signed 32-bit number, whereas the log mode goes to the
        // inspection manager as VT_UI2.
        const int32_t strategy = sensorValueOf(kStrategyCodes, comms.param().value.i32, LOGFIFO);
        postNew(comms, TASK_INSPLOGTASK, 1198, CMF_Variant::ofI32(strategy));
        comms.reply();
    }
}

void getLogStrategy(CommsMgr& comms)
{
    // The log callback returns the sensor's own strategy value, which still has to be turned into
    // a PC code. That is why this row has its own handler and does not use askLog.
    const int32_t strategy = InspLogTask::Instance()->handle_message(&comms.request());
    replyI32(comms, pcCodeOf(kStrategyCodes, strategy, 2304));
}

// The request's variant comes back unchanged, with status 1 for another tag.
void unlockLogEntry(CommsMgr& comms)
{
    // acceptTag is not used because this row answers with a variant in either case; only the
    // status tells the PC whether the unlock was attempted.
    if (comms.param().tag == VT_I4) {
        SysStat::Instance()->UnlockLogEntry(comms.param().value.u32);
    } else {
        comms.setStatus(CommsMgr::kWrongType);
    }
    comms.reply(comms.param());
}

void lockLogs(CommsMgr& comms)
{
    SysStat::Instance()->SetLockInspLogs(true);
    comms.reply();
}

void unlockLogs(CommsMgr& comms)
{
    SysStat::Instance()->SetLockInspLogs(false);
    comms.reply();
}

// Each row joins a PC message id, its handler and the kind of reply; the tag is nonzero exactly on
// the Variant rows and must match what the handler sends. Rows are grouped by topic, not sorted by
// id. The posted id can differ from the PC's: 1066 is posted as 1085, and both 1129 and 1159 as
// 1123.
constexpr PcMessageRow kTriggerLineAndLogRows[] = {
    // Triggering and strobe.
    {1014, setTriggerType, PcReply::Handler, 0},
    {1015, getTriggerType, PcReply::Handler, 0},
    {1105, getTriggerEnOverride, PcReply::Handler, 0},
    {1106, setTriggerEnOverride, PcReply::Handler, 0},
    {1016, setHardwareDivide, PcReply::Handler, 0},
    {1101, getHardwareDivide, PcReply::Handler, 0},
    {1238, setSoftTriggerPeriod, PcReply::Handler, 0},
    {1239, getSoftTriggerPeriod, PcReply::Handler, 0},
    {89, setTriggerWidth, PcReply::Handler, 0},
    {90, getTriggerWidth, PcReply::Handler, 0},
    {1017, setHardwareDelay, PcReply::Handler, 0},
    {1102, getHardwareDelay, PcReply::Handler, 0},
    {1018, setHardwarePolarity, PcReply::Handler, 0},
    {1103, getHardwarePolarity, PcReply::Handler, 0},
    {1047, setLineSpeed, PcReply::Handler, 0},
    {1048, getLineSpeed, PcReply::Handler, 0},
    {1235, softwareTrigger, PcReply::Status, 0},
    {1352, pcTrigger, PcReply::Status, 0},
    {1142, setExternalStrobe, PcReply::Status, 0},
    {1143, getExternalStrobe, PcReply::Variant, VT_UI1},
    // Discrete lines.
    {1051, forceOutput, PcReply::None, 0},
    {1052, getInputState, PcReply::Handler, 0},
    {1053, setOutputProperty, PcReply::Handler, 0},
    {1054, getOutputProperty, PcReply::Handler, 0},
    {1078, setFailHoldTime, PcReply::Handler, 0},
    {1079, getFailHoldTime, PcReply::Handler, 0},
    {1140, configureIoLine, PcReply::Status, 0},
    {1141, getIoConfiguration, PcReply::Variant, VT_ARRAY_UI1},
    {1144, setSystemLine, PcReply::Status, 0},
    {1145, getSystemLine, PcReply::Variant, VT_UI1},
    {1059, getInspectionSelect, PcReply::Variant, VT_UI2},
    // Choosing and controlling the inspection.
    {1060, forwardValue<1060, VT_UI4>, PcReply::Status, 0},
    {1061, getEnabledInspection, PcReply::Variant, VT_ARRAY_UI4},
    {1062, forwardValue<1062, VT_I1>, PcReply::Status, 0},
    {1063, getOverrideState, PcReply::Variant, VT_I4},
    {1173, getCurrentInspection, PcReply::Variant, VT_ARRAY_I4},
    {1066, forwardValue<kSetMaxIterations, VT_UI4>, PcReply::Status, 0},
    {1067, getPassFailCount, PcReply::Variant, VT_ARRAY_I4},
    {1068, command<1068, TASK_INSPMGR, true>, PcReply::Status, 0},
    {1129, command<kSingleIteration, TASK_INSPMGR, false>, PcReply::None, 0},
    {1159, command<kSingleIteration, TASK_INSPMGR, false>, PcReply::None, 0},
    {1077, add2Teach, PcReply::Handler, 0},
    {1186, forwardValue<1186, VT_UI4>, PcReply::Status, 0},
    {1187, answerNumber<&InspMgrTask::get_hw_select_register>, PcReply::Variant, VT_I4},
    {1194, forward<1194, VT_UI4, TASK_INSPMGR>, PcReply::Status, 0},
    {1195, answerNumber<&InspMgrTask::get_hardware_startup_select>, PcReply::Variant, VT_I4},
    {1296, forward<1296, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1297, answerFlag<&InspMgrTask::get_multi_pulse_enable>, PcReply::Variant, VT_UI2},
    {1306, setSetupMode, PcReply::Status, 0},
    {1307, getSetupMode, PcReply::Variant, VT_UI2},
    {1316, forward<1316, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1056, inspectionList, PcReply::Variant, VT_LPSTR},
    // Captures and the inspection log.
    {1064, setCaptureMode, PcReply::Status, 0},
    {1065, getCaptureMode, PcReply::Variant, VT_I4},
    {1178, forward<1178, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1179, answerFlag<&InspMgrTask::get_capture_image_enable>, PcReply::Variant, VT_UI2},
    {1321, forward<1321, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1180, setLogMode, PcReply::Status, 0},
    {1181, getLogMode, PcReply::Variant, VT_I4},
    {1182, forward<1182, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1183, answerFlag<&InspMgrTask::get_insp_log_image_enable>, PcReply::Variant, VT_UI2},
    {1322, forward<1322, VT_UI2, TASK_INSPMGR>, PcReply::Status, 0},
    {1323, answerFlag<&InspMgrTask::get_insp_log_ext_data_enable>, PcReply::Variant, VT_UI2},
    {1198, setLogStrategy, PcReply::Status, 0},
    {1199, getLogStrategy, PcReply::Variant, VT_I4},
    {1200, command<1200, TASK_INSPLOGTASK, true>, PcReply::Status, 0},
    {1201, command<1201, TASK_INSPLOGTASK, true>, PcReply::Status, 0},
    {1202, command<1202, TASK_INSPLOGTASK, true>, PcReply::Status, 0},
    {1203, askLog, PcReply::Variant, VT_I4},
    {1204, askLog, PcReply::Variant, VT_I4},
    {1205, command<1205, TASK_INSPLOGTASK, true>, PcReply::Status, 0},
    {1315, askLog, PcReply::Variant, VT_I4},
    {1089, unlockLogEntry, PcReply::Variant, VT_I4},
    {1094, lockLogs, PcReply::Status, 0},
    {1095, unlockLogs, PcReply::Status, 0},
};

}  // namespace

// A view, not a copy; the array has static storage, so the span stays valid for the whole run.
std::span<const PcMessageRow> triggerLineAndLogRows() { return kTriggerLineAndLogRows; }

}  // namespace lmsx
