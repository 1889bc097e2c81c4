#pragma once
// InspMgrTool: the script's inspection manager command (tool type inspmgr).
// A script creates one instance and calls it once at the end of every pass
// of its loop; that call ends the iteration: pass or fail from the
// contributing test tools (in teach mode from the widening of their
// limits), the count, the pass LED 0 and output 6 or the fail LED 1 and
// output 7, the video overlay, the inspection log, the capture, the
// iteration limit, and the result 1 (go on) or 0 (the inspection has ended;
// every tool's results are then written into the script model, which is
// saved as the RAM-disk script).
//
// Keys (instance name, key, optional value); the result is an integer:
//   param_capture_mode    ALL NONE PASS FAIL REMOTE REMOTEPASS REMOTEFAIL
//   param_operation_mode  INSPECT TEACH EVALUATE IDLE, or cammode_inspect,
//                         cammode_teach, cammode_evaluate, cammode_idle
//   param_max_iterations, param_fail_hold_time, param_trigger_delay
//   result_pass_count, result_fail_count, result_total_count (read only)
//   result_continue (true or 1 goes on, anything else ends)
//   result_inspection_success (read only)
// The same words and numbers are accepted at creation and at run time; an
// unknown key or a value a key cannot take is an error.
//
// Runs in the Tcl task. The end of an iteration holds the inspection
// manager's task mutex throughout and reads and writes its script fields
// directly.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bindings/Shim.h"
#include "inspection/InspMgrToolRecords.h"
#include "script/TclScriptModel.h"

namespace lmsx {

class CamHal;
class CamTask;
class CaptureLogControl;
class FileOps;
class InspLogControl;
class InspMgrTask;
class InspectionScript;
class Stq;
class SysStat;
class SystemError;
class SystemUptime;

class InspMgrTool : public Shim {
public:
    static constexpr size_t kFailedNameSize = 80;
    static constexpr size_t kFailedNameShown = 16;
    static constexpr size_t kToolTextSize = 32;
    static constexpr size_t kOverlaySize = 17856;

    // Loads the script model of the current inspection from its stored
    // container; the records start at their defaults.
    InspMgrTool(const char* name, Tcl_HashTable* table);
    ~InspMgrTool() override;

    // One word ends the iteration; two read a key, three set it. TCL_OK;
    // TCL_ERROR, with the reason in the result, for an unknown key, a value
    // the key cannot take or more words.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Reads the parameter list (word 2). 0; 1, with the reason in the
    // result, for another word count or a list that is not key-value pairs.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Parameters none; a copy of the results (counts refreshed) and of the
    // statistics. 0.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return nullptr; }
    // The name of the tool object of the n-th tool (from 1) of a type in
    // script order into name (at least Shim::NAME_SIZE bytes); 1 when found.
    virtual int getToolNameByNumber(TOOLTYPE type, int n, char* name);

    int run_inspection_manager_tool();
    // 1 pass, 0 fail: the contributing test tools up to the stop shim (null:
    // all). Records the failed tool's name and the overlay's tool text.
    int inspection_passed(Shim* stop);
    int terminate_inspection();
    // Answers the heartbeat polls waiting on the Tcl task's queue and
    // drops the other commands there.
    void read_tcltask_message_queue();
    // Writes every tool's results into the script model. 0.
    int update_tcl_inspection();
    void update_inspection_time();
    void UpdateStats();
    // Reads a key, or sets it first when a value follows it (three words);
    // a word after the value is ignored. Always TCL_OK: an unknown key
    // leaves the interpreter's result as it was.
    int ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // Null clears the name. The overlay shows at most 16 characters of it,
    // without a leading underscore; a name over 80 characters is not kept.
    void SetFailedToolName(const char* name);
    // Null clears the text; at most 31 characters are kept.
    void SetToolNTSCOutput(TOOLTYPE type, const char* text);
    // What the next OverlayTextOnNtsc shows on line 1: the inspection
    // number (none above 999) and whether the iteration failed.
    void SetOverlayState(int32_t inspection, bool failed);
    void OverlayTextOnNtsc();
    void reload_FPGAs();
    void reset_annotations();
    // From the camera mode of SysStat; false when that mode names none.
    bool UpdateOperationMode();

    TY_INSPMGR_TOOL_PARAMS* GetParamsPtr() { return &m_params; }
    TY_INSPMGR_TOOL_RESULTS* GetResultsPtr() { return &m_results; }
    TY_INSPMGR_TOOL_STATS* GetStatsPtr() { return &m_stats; }

    // The overlay's lines as drawn last (for the service console and tests).
    const char* overlayLine1() const { return m_line1; }
    const char* overlayLine2() const { return m_line2; }

    // Teach-mode verdict: widens every test tool's limits to the values its
    // inputs measured; 1 when every taught input's tool succeeded.
    int TeachCurrentResults();

private:
    // The script model's tools, script order (empty without a model).
    const ToolDefList& toolDefs();
    // The parameter list's keys.
    void readParameters(Tcl_Interp* interp);
    // Sets (value not null) and reads one key; byScript marks the key
    // command, which also stores the camera mode of an operation mode.
    // False for an unknown key (nothing changes then).
    bool applyKey(const char* key, const char* value, bool byScript, int32_t& result);
    void drive(bool passed);
    void logAndCapture(bool passed, bool remote);
    // Sends the iteration's image to the PC when record mode is on and the
    // record filter selects the verdict and the inspection mode of that
    // moment; gives up the task mutex meanwhile.
    void recordToPc(bool passed);
    void refreshCounts();
    void recordToolText(Shim& shim, TOOLTYPE type);

    Tcl_HashTable* m_table;
    Tcl_Interp* m_interp = nullptr;
    TY_INSPMGR_TOOL_PARAMS m_params;
    TY_INSPMGR_TOOL_RESULTS m_results;
    bool m_stats_valid = false;
    TY_INSPMGR_TOOL_STATS m_stats;

    SysStat* m_sys_stat;
    FileOps* m_file_ops;
    SystemError* m_system_error;
    CamTask* m_cam_task;
    InspMgrTask* m_insp_mgr_task;
    CamHal* m_cam_hal;
    Stq* m_stq;
    SystemUptime* m_uptime;
    CaptureLogControl* m_capture;
    InspLogControl* m_insp_log;
    std::unique_ptr<InspectionScript> m_script;

    // The overlay: inspection number, failed flag, failed tool name and
    // tool text (empty when none), two bitmaps used in turn.
    int32_t m_overlay_inspection = -1;
    bool m_overlay_failed = false;
    char m_failed_name[kFailedNameSize] = {};
    char m_tool_text[kToolTextSize] = {};
    char m_line1[kToolTextSize] = {};
    char m_line2[kToolTextSize] = {};
    alignas(uint16_t) uint8_t m_bitmaps[2][kOverlaySize] = {};
    uint32_t m_bitmap_counter = 0;
};

}  // namespace lmsx
