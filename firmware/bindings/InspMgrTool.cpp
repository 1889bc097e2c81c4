// The inspection manager command: creation, its parameters and keys, the
// snapshot and the lookups over the script's tools. The end of an
// iteration is in InspMgrToolCycle.cpp.
#include "bindings/InspMgrTool.h"

#include <tcl.h>

#include <iterator>
#include <cstring>
#include <strings.h>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "bindings/CaptureLogControl.h"
#include "bindings/InspLogControl.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionScript.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Turns the words of a Tcl command into inspection settings and results. Creation unpacks a
// key/value list into a temporary Tcl array and feeds it through applyKey, the same parser that
// later serves single-key reads and writes, so both paths update m_params and the system objects
// alike. Called without arguments, the command runs the inspection manager tool instead. The
// snapshot and the tool walks work from the script's tool definitions, finding each live shim by
// name in the shared hash table. Counters and the continue flag belong to the inspection manager
// task and are accessed under its mutex.
constexpr const char* kArray = "tcl_inspmgr";

struct InspWordValue {
    const char* word;
    int32_t value;
};

// Capture words and the capture trigger modes they select.
constexpr int32_t kCaptureNone = 2113;
constexpr InspWordValue kCaptureWords[] = {{"ALL", 2112},    {"NONE", kCaptureNone}, {"PASS", 2110},
                                       {"FAIL", 2111},   {"REMOTE", 2114},       {"REMOTEPASS", 2115},
                                       {"REMOTEFAIL", 2116}};

// Operation-mode words of the parameter list and of the key command.
constexpr InspWordValue kOperationWords[] = {{"INSPECT", INSPMGR_OPERATION_INSPECT},
                                             {"TEACH", INSPMGR_OPERATION_TEACH},
                                             {"EVALUATE", INSPMGR_OPERATION_EVALUATE},
                                             {"IDLE", INSPMGR_OPERATION_IDLE}};
// The key command has its own words: a script must write cammode_teach, because TEACH is matched
// only in the creation list.
constexpr InspWordValue kOperationKeyWords[] = {{"cammode_inspect", INSPMGR_OPERATION_INSPECT},
                                                {"cammode_teach", INSPMGR_OPERATION_TEACH},
                                                {"cammode_evaluate", INSPMGR_OPERATION_EVALUATE},
                                                {"cammode_idle", INSPMGR_OPERATION_IDLE}};

// The camera mode each operation mode stands for, as the inspection manager
// and UpdateOperationMode number them.
constexpr int32_t kCameraModeOf[] = {8, 15, 16, 4};

// Ignores case and leaves value untouched when no word matches. applyKey relies on that when it
// passes m_params.operation_mode directly: an unknown word keeps the current mode.
template <size_t N>
bool lookUp(const char* word, const InspWordValue (&table)[N], int32_t& value)
{
    for (const InspWordValue& entry : table) {
        if (strcasecmp(word, entry.word) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// Only "true" in any case and exactly "1" count as true; "yes" or "2" gives false.
bool isTrueWord(const char* text) { return strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0; }

Shim* makeInspMgrTool(const char* name, Tcl_HashTable* table, TOOLTYPE) { return new InspMgrTool(name, table); }

// Constructing this object registers the maker for TT_INSPMGR; nothing in this file calls
// makeInspMgrTool directly.
const ShimMakerRegistration kMaker(TT_INSPMGR, makeInspMgrTool);

}  // namespace

InspMgrTool::InspMgrTool(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_INSPMGR),
      m_table(table),
      m_sys_stat(SysStat::Instance()),
      m_file_ops(FileOps::Instance()),
      m_system_error(SystemError::Instance()),
      m_cam_task(CamTask::Instance()),
      m_insp_mgr_task(InspMgrTask::Instance()),
      m_cam_hal(CamHal::Instance()),
      m_stq(Stq::Instance()),
      m_uptime(SystemUptime::Instance()),
      m_capture(CaptureLogControl::Instance()),
      m_insp_log(InspLogControl::Instance())
{
    int inspection = -1;
    m_insp_mgr_task->get_current_inspection(inspection);
    char stored[FileOps::kNameSize] = {};
    // getInspectionName takes an unsigned number, so a negative one must stay out: -1 would be
    // cast to 4294967295.
    if (inspection >= 0) {
        m_file_ops->getInspectionName(static_cast<uint32_t>(inspection), stored);
    }
    m_script = std::make_unique<InspectionScript>(stored);
    m_script->InitFromInspectionContainer();
}

InspMgrTool::~InspMgrTool() = default;

// The pointer starts at a static empty list, so if GetToolDefs leaves it alone the callers' loops
// run zero times instead of following a null pointer. The result is a reference to the list, not a
// copy.
const ToolDefList& InspMgrTool::toolDefs()
{
    static const ToolDefList kNone;
    const ToolDefList* defs = &kNone;
    m_script->GetToolDefs(&defs);
    return *defs;
}

int InspMgrTool::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    // objc counts the command word itself, so 1 means the bare command.
    if (objc == 1) {
        return run_inspection_manager_tool();
    }
    return ParseTclRegression(interp, objc, objv);
}

int InspMgrTool::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        return 1;
    }
    m_interp = interp;
    // Runs "array set" on the list, which lets Tcl do the splitting into keys and values and
    // reject a malformed list, such as one with an odd number of elements.
    const char* words[] = {"array", "set", kArray, Tcl_GetString(objv[2])};
    if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
        // The interpreter's own text says what is wrong with the list.
        return 1;
    }
    readParameters(interp);
    // "array set" merges into an existing array, so keys left behind would look as if they had
    // been given in the next creation's list.
    Tcl_UnsetVar(interp, kArray, 0);
    if (m_insp_mgr_task->GetNtscOverlayEnable()) {
        int inspection = -1;
        m_insp_mgr_task->get_current_inspection(inspection);
        SetOverlayState(inspection, false);
        SetFailedToolName(nullptr);
        SetToolNTSCOutput(TT_INSPMGR, nullptr);
        CpApex* apex = m_cam_hal != nullptr ? m_cam_hal->getCpApex() : nullptr;
        // The overlay text is drawn only while the FPGA reports idle; otherwise creation still
        // succeeds, with the overlay state already reset.
        if (apex != nullptr && apex->CheckFpgaIsIdle()) {
            OverlayTextOnNtsc();
        }
    }
    return 0;
}

// Works in two passes: the keys present are applied first, then missing capture mode, operation
// mode and iteration limit are settled with SysStat. A missing fail hold time or trigger delay
// simply keeps its m_params value.
void InspMgrTool::readParameters(Tcl_Interp* interp)
{
    // The keys the list may hold, applied in this order with the parsers of
    // the key command.
    static constexpr const char* kCreationKeys[] = {"param_fail_hold_time", "param_trigger_delay",
                                                   "param_capture_mode", "param_operation_mode",
                                                   "param_max_iterations"};
    // Indexed in step with kCreationKeys: the tests below use 2 for capture mode, 3 for operation
    // mode and 4 for the iteration limit, so reordering the keys means changing those numbers too.
    bool given[std::size(kCreationKeys)] = {};
    for (size_t i = 0; i < std::size(kCreationKeys); ++i) {
        const char* value = TCLWrapper::Tcl_GetVar2(interp, kArray, kCreationKeys[i], 0);
        if (value == nullptr) {
            continue;
        }
        // A key counts as given even if its word is unknown. An unrecognized capture word
        // therefore keeps the value in m_params and also suppresses the fallback to SysStat.
        given[i] = true;
        int32_t ignored = 0;
        applyKey(kCreationKeys[i], value, false, ignored);
    }
    if (!given[2]) {
        m_params.capture_mode = m_sys_stat->GetCaptureTriggerMode();
        if (m_params.capture_mode != kCaptureNone) {
            m_params.capture_enabled = 1;
        }
    }
    if (!given[3]) {
        UpdateOperationMode();
    }
    if (!given[4]) {
        // Needs the final operation mode, so it must follow the fallback above. For a list holding
        // only param_operation_mode TEACH, the limit is read from SysStat when IsGUI() is true;
        // with INSPECT the direction reverses and the limit in m_params is written to SysStat.
        const bool teachOrEvaluate = m_params.operation_mode == INSPMGR_OPERATION_TEACH ||
                                     m_params.operation_mode == INSPMGR_OPERATION_EVALUATE;
        if (teachOrEvaluate && m_sys_stat->IsGUI()) {
            m_params.max_iterations = m_sys_stat->GetMaxIterations();
        } else {
            m_sys_stat->SetMaxIterations(m_params.max_iterations);
        }
    }
    m_results.active = m_params.operation_mode != INSPMGR_OPERATION_IDLE ? 1 : 0;
}

// Reverses kCameraModeOf: 8, 15, 16 and 4 map back to the modes they came from, and 1 and 2 also
// read as idle. For any other camera mode it returns false and leaves operation_mode as it was.
bool InspMgrTool::UpdateOperationMode()
{
    switch (m_sys_stat->GetCameraMode()) {
    case 1:
    case 2:
    case 4: m_params.operation_mode = INSPMGR_OPERATION_IDLE; return true;
    case 8: m_params.operation_mode = INSPMGR_OPERATION_INSPECT; return true;
    case 15: m_params.operation_mode = INSPMGR_OPERATION_TEACH; return true;
    case 16: m_params.operation_mode = INSPMGR_OPERATION_EVALUATE; return true;
    default: return false;
    }
}

int InspMgrTool::ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Only three words set; any other count reads the key. A stored script
    // that reads a key this table lacks goes on with its result unchanged.
    int32_t result = 0;
    // objv[1] exists because AccessShim has already handled the one-word call. With four words the
    // value is passed as null, so the call reads the key and changes nothing.
    if (applyKey(Tcl_GetString(objv[1]), objc == 3 ? Tcl_GetString(objv[2]) : nullptr, true, result)) {
        setIntResult(interp, result);
    }
    return TCL_OK;
}

// A null value means read. For a setting, result is the value in force after any write, so a write
// also answers what was kept. byScript matters only for the operation mode, where it selects the
// word table and whether SysStat is updated. False is returned only for an unknown key, with
// result untouched.
bool InspMgrTool::applyKey(const char* key, const char* value, bool byScript, int32_t& result)
{
    if (std::strcmp(key, "param_capture_mode") == 0) {
        if (value != nullptr) {
            // Any other word keeps the mode.
            int32_t mode = 0;
            if (lookUp(value, kCaptureWords, mode)) {
                m_params.capture_mode = mode;
                // Selecting a capturing mode raises capture_enabled; NONE changes the mode alone
                // and leaves that flag as it stands.
                if (mode != kCaptureNone) {
                    m_params.capture_enabled = 1;
                }
            }
            // Runs after an unknown word too, writing the retained mode to SysStat again.
            m_sys_stat->SetCaptureTriggerMode(static_cast<uint16_t>(m_params.capture_mode));
        }
        result = m_params.capture_mode;
    } else if (std::strcmp(key, "param_operation_mode") == 0) {
        if (value != nullptr) {
            // Any other word keeps the mode.
            if (byScript) {
                lookUp(value, kOperationKeyWords, m_params.operation_mode);
            } else {
                lookUp(value, kOperationWords, m_params.operation_mode);
            }
            if (byScript) {
                // The camera file keeps camera modes, not operation modes.
                m_sys_stat->SetCameraMode(kCameraModeOf[m_params.operation_mode]);
            }
        }
        result = m_params.operation_mode;
    } else if (std::strcmp(key, "param_max_iterations") == 0) {
        if (value != nullptr) {
            m_params.max_iterations = integerOfWord(value);
            m_sys_stat->SetMaxIterations(m_params.max_iterations);
        }
        result = m_params.max_iterations;
    } else if (std::strcmp(key, "param_fail_hold_time") == 0) {
        if (value != nullptr) {
            m_params.fail_hold_time = integerOfWord(value);
            m_cam_task->SetFailHoldTime(m_params.fail_hold_time);
        }
        result = m_params.fail_hold_time;
    } else if (std::strcmp(key, "param_trigger_delay") == 0) {
        if (value != nullptr) {
            m_params.trigger_delay = integerOfWord(value);
            m_sys_stat->SetTriggerDelay(static_cast<uint16_t>(m_params.trigger_delay));
        }
        result = m_params.trigger_delay;
    } else if (std::strcmp(key, "result_pass_count") == 0) {
        refreshCounts();
        // The counts cannot be set from here: a write is answered with 1 and alters no counter.
        result = value != nullptr ? 1 : m_results.pass_count;
    } else if (std::strcmp(key, "result_fail_count") == 0) {
        refreshCounts();
        result = value != nullptr ? 1 : m_results.fail_count;
    } else if (std::strcmp(key, "result_total_count") == 0) {
        refreshCounts();
        result = value != nullptr ? 1 : m_results.total_count;
    } else if (std::strcmp(key, "result_continue") == 0) {
        // Held over both the write and the read-back, so the answer is the flag as this call left
        // it, not a value another holder of the mutex set in between.
        MutexHold hold(m_insp_mgr_task->taskMutex());
        if (value != nullptr) {
            m_insp_mgr_task->m_continue = isTrueWord(value);
            // The template is reset only when remote teaching is told to continue; clearing the
            // flag, or setting it in another mode, leaves the template alone.
            if (m_insp_mgr_task->m_inspect_mode == INSPECT_MODE_REMOTE_TEACH && m_insp_mgr_task->m_continue) {
                m_cam_hal->resetTemplate();
            }
        }
        result = m_insp_mgr_task->m_continue ? 1 : 0;
    } else if (std::strcmp(key, "result_inspection_success") == 0) {
        result = m_results.inspection_success;
    } else {
        return false;
    }
    return true;
}

// Copies the task's counters under one hold so that they belong together. Missed triggers stay out
// of the total: 7 passes, 2 fails and 3 missed triggers give total_count 9.
void InspMgrTool::refreshCounts()
{
    MutexHold hold(m_insp_mgr_task->taskMutex());
    m_insp_mgr_task->get_pass_fail_count(m_results.pass_count, m_results.fail_count);
    m_insp_mgr_task->get_missed_trigger_count(m_results.missed_trigger_count);
    m_results.total_count = m_results.pass_count + m_results.fail_count;
}

// Brings m_results up to date first and then copies it with m_stats into a new block, so later
// iterations do not alter a snapshot already taken. Returns 1 for a null target and 0 on success.
int InspMgrTool::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    if (snapshot == nullptr) {
        return 1;
    }
    m_uptime->get_system_timestamp(m_results.snapshot_time);
    m_uptime->get_cumulative_uptime(m_results.cumulative_uptime);
    refreshCounts();
    {
        MutexHold hold(m_insp_mgr_task->taskMutex());
        m_results.converter = LMSXFileIO::Instance()->GetRwcConverter();
    }
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::RESULTS, std::make_unique<TY_INSPMGR_TOOL_RESULTS>(m_results));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_INSPMGR_TOOL_STATS>(m_stats));
    // Ownership passes to the caller, who must delete the block, as update_tcl_inspection does.
    snapshot->block = block.release();
    return 0;
}

// Finds the n-th tool of a type in script order, counting from 1. Returns 1 with the name filled
// in, or 0 with the buffer untouched, also when the matching shim has no tool or no name.
int InspMgrTool::getToolNameByNumber(TOOLTYPE type, int n, char* name)
{
    int seen = 0;
    for (const Tooldef& def : toolDefs()) {
        Shim* shim = FindShim(m_table, def.name);
        // The order of these tests matters: seen is incremented only for an existing shim of the
        // right type. For bead, math, bead and n = 2, the math tool is not counted and the third
        // entry matches.
        if (shim == nullptr || shim->GetType() != type || ++seen != n) {
            continue;
        }
        BaseTool* tool = shim->GetToolPtr();
        if (tool == nullptr || tool->GetName() == nullptr) {
            return 0;
        }
        // strncpy pads short names with zeros and does not terminate long ones. The caller's
        // buffer must therefore hold NAME_SIZE bytes whatever the name's length, and the last byte
        // is set separately.
        std::strncpy(name, tool->GetName(), NAME_SIZE - 1);
        name[NAME_SIZE - 1] = '\0';
        return 1;
    }
    return 0;
}

// Resets the camera's template once, before the shims reload in script order. Definitions without
// a shim are skipped.
void InspMgrTool::reload_FPGAs()
{
    m_cam_hal->resetTemplate();
    for (const Tooldef& def : toolDefs()) {
        if (Shim* shim = FindShim(m_table, def.name)) {
            shim->reload_FPGA();
        }
    }
}

void InspMgrTool::reset_annotations()
{
    for (const Tooldef& def : toolDefs()) {
        // Only bead and profile tools have their annotations reset; the definition's type decides
        // this before any table lookup.
        if (def.type != TT_BEAD && def.type != TT_PROFILE_CIRCLE && def.type != TT_PROFILE_LINE) {
            continue;
        }
        if (Shim* shim = FindShim(m_table, def.name)) {
            shim->ResetAnnotations();
        }
    }
}

// Passes a fresh snapshot of each tool to the script model, which updates that tool's Tcl
// interface. A tool without a shim or with a failed snapshot is skipped, and the result is 0
// regardless.
int InspMgrTool::update_tcl_inspection()
{
    for (const Tooldef& def : toolDefs()) {
        Shim* shim = FindShim(m_table, def.name);
        if (shim == nullptr) {
            // Only these four types get a console message; a missing shim of another type is
            // passed over silently.
            switch (def.type) {
            case TT_MATH: conPrintf("InspMgrTool::update_tcl_inspection - Shim not found for Math Tool \n"); break;
            case TT_OCR: conPrintf("InspMgrTool::update_tcl_inspection - Shim not found for Ocr Tool \n"); break;
            case TT_STR: conPrintf("InspMgrTool::update_tcl_inspection - Shim not found for String Tool \n"); break;
            case TT_COORDINATE:
                conPrintf("InspMgrTool::update_tcl_inspection - Shim not found for Coordinate Tool \n");
                break;
            default: break;
            }
            continue;
        }
        TY_TOOL_DATA_UNION data;
        if (shim->take_tool_snapshot(&data) == 0) {
            m_script->update_tool_tcl_interface(def.name, def.type, data);
            // A successful snapshot leaves its block to this loop, which frees it before the next
            // tool, so the script must not keep pointers into it.
            delete data.block;
        }
    }
    return 0;
}

}  // namespace lmsx
