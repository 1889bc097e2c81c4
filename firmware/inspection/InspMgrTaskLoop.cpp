// The inspection manager task: its start, its message table and the posts
// it makes.
#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// 402 is handed to nextCommand(), 404 is raised by the inspection timeout and 405 by a message
// number that the table lacks.
constexpr int32_t kMgrErrorIncompleteMessage = 402;
constexpr int32_t kErrorInspectionTimeout = 404;
constexpr int32_t kMgrErrorInvalidMessage = 405;

// The payload of a command whose handler expects one scalar type.
bool readU16(CMF_Command_VAR& command, uint16_t& value)
{
    const CMF_Variant& variant = command.getParam1();
    // The value is written even when the tag does not match, so callers must test the result
    // first. A command with the wrong payload type then has no effect and prints nothing.
    value = variant.value.u16;
    return variant.tag == VT_UI2;
}

bool readU32(CMF_Command_VAR& command, uint32_t& value)
{
    const CMF_Variant& variant = command.getParam1();
    value = variant.value.u32;
    return variant.tag == VT_UI4;
}

bool readFlag(CMF_Command_VAR& command, bool& value)
{
    const CMF_Variant& variant = command.getParam1();
    // Any non-zero byte counts as on.
    value = variant.value.i8 != 0;
    return variant.tag == VT_I1;
}

// Mode values from outside are checked before they become modes.
bool inRange(uint16_t value, uint16_t last, uint32_t id)
{
    // The last value itself is allowed; the type is unsigned, so there is no lower bound to test.
    if (value <= last) {
        return true;
    }
    conPrintf("InspMgrTask::TaskMain() - message %u: value %u out of range\n", static_cast<unsigned>(id),
              static_cast<unsigned>(value));
    return false;
}

}  // namespace

CMF_Command_VAR remoteTeachCmd;

// Posts the one global command each time instead of allocating. This works because entry 1221 in
// the table is marked Kept, so the task never deletes it.
extern "C" int remoteTeach()
{
    remoteTeachCmd.messageType = 1221;
    return InspMgrTask::Instance()->putQueue(&remoteTeachCmd);
}

// Loads the log settings, enables the inputs and enters idle before giving `startup`, so whoever
// waits on it finds the manager set up. Commands are handled one at a time afterwards, so a
// handler that blocks holds up all the later ones.
void InspMgrTask::TaskMain(SEM_ID startup)
{
    // These three fields are filled without the locks, before `startup` is given.
    m_insp_log_mode = m_file_io->GetInspectionLogMode();
    m_insp_log_image_enable = m_file_io->GetInspectionLogImageEnabled();
    m_insp_log_ext_data_enable = m_file_io->GetInspectionLogExtDataEnabled();
    postHeartbeat(TASK_INSPMGR);
    CpApex* apex = m_cam_hal->getCpApex();
    // The product-select status is cleared before its interrupt is enabled, so that an input from
    // before the start is not taken for a new selection.
    apex->clearDigInStat(CpApex::DIG_IN_PRODUCT_SELECT);
    apex->setInterrupt(CpApex::INT_PRODUCT_SELECT, true);
    apex->setInterrupt(CpApex::INT_REMOTE_TEACH, true);
    set_inspection_mode(INSPECT_MODE_IDLE, false);
    m_cam_hal->ClearNtscOverlay();
    initialize_hardware_select_register();
    semGive(startup);

    while (m_loop) {
        CMF_Command_VAR* command = nextCommand(m_system_error, kMgrErrorIncompleteMessage);
        // nextCommand() may return null, in which case the loop simply asks again.
        if (command != nullptr && dispatch(command)) {
            // The payload array is released separately, before the command that refers to it is
            // gone.
            command->getParam1().deleteArray();
            delete command;
        }
    }
}

// Searches the table for the message number, runs its handler and tells the loop whether to delete
// the command. For both Kept and PassedOn the answer is false: a Kept command belongs to its
// sender, and a PassedOn one may already be deleted or in another queue, so neither may be touched
// after the handler.
bool InspMgrTask::dispatch(CMF_Command_VAR* command)
{
    // What becomes of the command after its handler.
    enum After { Deleted, Kept, PassedOn };
    struct Entry {
        uint32_t id;
        After after;
        void (*handle)(InspMgrTask&, CMF_Command_VAR&);
    };
    // Built once. The lambdas capture nothing, so they convert to plain function pointers, and
    // being written inside a member function they may call the private handlers. A new message
    // needs an entry here with the right ownership; marking a reused command Deleted would free an
    // object its sender posts again.
    static const Entry kTable[] = {
        {62, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.missedTrigger(); }},
        {1002, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t code = 0;
             if (readU16(c, code)) {
                 t.setCameraModeCode(code);
             }
         }},
        {1060, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint32_t n = 0;
             if (readU32(c, n)) {
                 // The number is passed on without a range check; the setter also drops a pending
                 // remote selection.
                 t.set_software_override_inspection_number(n);
             }
         }},
        {1062, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             bool on = false;
             // This flag must carry the tag VT_I1, while the on/off messages further down expect
             // VT_UI2; with the other tag the command is ignored.
             if (readFlag(c, on)) {
                 t.set_software_override_state(on);
             }
         }},
        {1064, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t mode = 0;
             if (readU16(c, mode) && inRange(mode, CAPTURE_NEXT_REMOTE_FAIL, 1064)) {
                 t.set_capture_mode(static_cast<TY_CAPTURE_MODE>(mode));
             }
         }},
        {1068, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR&) {
             t.reset_pass_fail_count();
             t.reset_iteration_count();
         }},
        {1070, Deleted, [](InspMgrTask&, CMF_Command_VAR&) { postHeartbeat(TASK_INSPMGR); }},
        // A stop request from the monitor: this loop has no end.
        {1072, Deleted, [](InspMgrTask&, CMF_Command_VAR&) {}},
        {1085, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint32_t n = 0;
             if (readU32(c, n)) {
                 t.set_max_iterations(static_cast<int32_t>(n));
             }
         }},
        {1116, Deleted, [](InspMgrTask& t, CMF_Command_VAR&) { t.inspectionTimeout(); }},
        {1122, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t mode = 0;
             if (readU16(c, mode) && inRange(mode, MANUAL_ITERATION_MODE, 1122)) {
                 t.set_iteration_mode(static_cast<TY_ITERATION_MODE>(mode));
             }
         }},
        {1123, Deleted, [](InspMgrTask& t, CMF_Command_VAR&) { t.single_iteration(); }},
        {1124, Deleted, [](InspMgrTask& t, CMF_Command_VAR&) { t.single_iteration_done(); }},
        {1125, Deleted, [](InspMgrTask& t, CMF_Command_VAR&) { t.reset_iteration_count(); }},
        {1126, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t mode = 0;
             if (readU16(c, mode) && inRange(mode, INSPECT_MODE_REMOTE_TEACH, 1126)) {
                 t.set_inspection_mode(static_cast<TY_INSPECT_MODE>(mode), true);
             }
         }},
        {1127, Deleted, [](InspMgrTask& t, CMF_Command_VAR&) { t.reset_pass_fail_count(); }},
        {1128, PassedOn, [](InspMgrTask& t, CMF_Command_VAR& c) { t.add_to_teach(&c); }},
        {1147, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.end_of_script(); }},
        {1148, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.restart_timer_expired(); }},
        {1150, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.product_select(); }},
        {1178, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t on = 0;
             if (readU16(c, on)) {
                 t.set_capture_image_enable(on != 0);
             }
         }},
        {1180, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t mode = 0;
             if (readU16(c, mode) && inRange(mode, LOGREMOTEFAIL, 1180)) {
                 t.set_insp_log_mode(static_cast<TY_INSP_LOG_MODE>(mode));
             }
         }},
        {1182, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t on = 0;
             if (readU16(c, on)) {
                 t.set_insp_log_image_enable(on != 0);
             }
         }},
        {1186, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint32_t n = 0;
             if (readU32(c, n)) {
                 t.set_hw_select_register(static_cast<int32_t>(n));
             }
         }},
        {1194, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint32_t n = 0;
             if (readU32(c, n)) {
                 t.set_hardware_startup_select(static_cast<int32_t>(n));
             }
         }},
        {1196, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.set_block_product_change_state(true); }},
        {1197, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.set_block_product_change_state(false); }},
        {1221, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.remote_teach_request(); }},
        // Deleted by its handler, before the selection it leads to.
        {1244, PassedOn, [](InspMgrTask& t, CMF_Command_VAR& c) { t.product_change_by_number(c); }},
        {1296, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t on = 0;
             if (readU16(c, on)) {
                 t.set_multi_pulse_enable(on != 0);
             }
         }},
        {1316, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t request = 0;
             if (readU16(c, request)) {
                 // No range check is needed before the cast, since an unknown request only prints
                 // a console line in the handler.
                 t.cache_reference_image(static_cast<tagIMAGE_CACHE_REQUEST_TYPE>(request));
             }
         }},
        {1321, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t on = 0;
             if (readU16(c, on)) {
                 t.set_capture_ext_data_enable(on != 0);
             }
         }},
        {1322, Deleted,
         [](InspMgrTask& t, CMF_Command_VAR& c) {
             uint16_t on = 0;
             if (readU16(c, on)) {
                 t.set_insp_log_ext_data_enable(on != 0);
             }
         }},
        {1354, Kept, [](InspMgrTask& t, CMF_Command_VAR&) { t.storeRwcConverter(); }},
    };
    for (const Entry& entry : kTable) {
        if (entry.id == command->messageType) {
            entry.handle(*this, *command);
            return entry.after == Deleted;
        }
    }
    // An unlisted number raises error 405 and its command is deleted, so a sender that keeps its
    // command must have a Kept entry above.
    m_system_error->set_system_error(kMgrErrorInvalidMessage);
    return true;
}

void InspMgrTask::setCameraModeCode(uint16_t code)
{
    // Inspect and idle are set with the save flag, teach and evaluate without it. Every code other
    // than 8, 15 and 16 leads to idle, which also clears the overlay.
    switch (code) {
    case 8:
        set_inspection_mode(INSPECT_MODE_INSPECT, true);
        break;
    case 15:
        set_inspection_mode(INSPECT_MODE_TEACH, false);
        break;
    case 16:
        set_inspection_mode(INSPECT_MODE_EVALUATE, false);
        break;
    default:
        set_inspection_mode(INSPECT_MODE_IDLE, true);
        m_cam_hal->ClearNtscOverlay();
        break;
    }
}

void InspMgrTask::missedTrigger()
{
    BothLocks hold(*this);
    // Triggers that arrive in idle are neither counted nor signalled on the output.
    if (m_inspect_mode != INSPECT_MODE_IDLE) {
        ++m_missed_trigger_count;
        m_stq->InspFireOutput(Stq::OUT_MISSED_TRIGGER, true);
    }
}

void InspMgrTask::inspectionTimeout()
{
    {
        // The Tcl task uses this flag under the task mutex, hence the lock. The inner scope ends
        // before the error is raised, so the mutexes are not held by this method during that call.
        BothLocks hold(*this);
        m_tools_may_run = false;
    }
    m_system_error->set_system_error(kErrorInspectionTimeout);
}

void InspMgrTask::storeRwcConverter() { m_file_io->SetRwcConverter(m_file_io->GetRwcConverter(), true); }

void InspMgrTask::add_to_teach(CMF_Command_VAR* command)
{
    BothLocks hold(*this);
    // The command still carries its payload, so a refused post must free both. Once queued it
    // belongs to the Tcl task, which is why the table marks 1128 as PassedOn.
    post(TASK_TCLTASK, command, true);
}

bool InspMgrTask::post(TASK_ID receiver, uint32_t id) { return post(receiver, new CMF_Command_VAR(id)); }

bool InspMgrTask::notifyRemoteCommands(uint32_t id)
{
    // The receiver is checked first, so no command is allocated when the release has no remote
    // command task.
    return remoteCommandTask() != nullptr && post(TASK_RCMDTASK, id);
}

bool InspMgrTask::postValue(TASK_ID receiver, uint32_t id, uint16_t value)
{
    return post(receiver, new CMF_Command_VAR(id, CMF_Variant::ofU16(value)));
}

bool InspMgrTask::post(TASK_ID receiver, CMF_Command_VAR* command, bool ownsPayload)
{
    // After a successful post the receiver owns the command and may already have deleted it, so
    // nothing below may run.
    if (postFixed(receiver, command)) {
        return true;
    }
    if (ownsPayload) {
        command->getParam1().deleteArray();
    }
    delete command;
    return false;
}

// Leaves ownership with the caller whatever the result, which suits a command such as the restart
// timer request that is posted repeatedly. The deleting overload of post() is built on it.
bool InspMgrTask::postFixed(TASK_ID receiver, CMF_Command_VAR* command)
{
    if (TaskList::Instance()->PostCommand(receiver, command) == 0) {
        return true;
    }
    // Receivers that do not exist yet (PC link, remote commands) are
    // expected; only a refused post to an existing task is worth a line.
    if (TaskList::Instance()->GetTask(receiver) != nullptr) {
        // Reading the command here is possible because a refused post leaves it with this task.
        conPrintf("InspMgrTask: message %u to task %d not queued\n", static_cast<unsigned>(command->messageType),
                  static_cast<int>(receiver));
    }
    return false;
}

}  // namespace lmsx
