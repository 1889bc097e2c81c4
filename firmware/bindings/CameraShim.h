#pragma once
// CameraShim: the script's camera command (tool type "camera"). Running its
// instance starts every inspection iteration: it has the camera task take
// an image and waits for it, tells the remote-command task, hands the
// fieldbus strings to the tools, stamps the iteration's start time and arms
// the output timers; its result (1 or 0) tells the script loop whether to go
// on. The same command sets and reads exposure, gain, white balance and the
// field of view, and runs iterations over simulated images.
//   CameraShim.cpp       construction, parameters and keys
//   CameraShimRuns.cpp   the iteration starts (real, simulated, none)
//   CameraShell.cpp      the shell functions simTrig and tftpToRamDisk
//
// Runs in the Tcl task. The flags it reads and writes are the inspection
// manager's, under its task mutex; the snap is posted under that mutex and
// the image awaited without it, so that a stop can come in between.
#include <cstddef>
#include <cstdint>

#include "bindings/Shim.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemTimer.h"
#include "script/ScriptRecords.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class CamTask;
class FileOps;
class InspMgrTask;
class SystemUptime;

class CameraShim : public Shim {
public:
    // Longest folder of a simulated image series.
    static constexpr size_t MAX_SERIES_FOLDER = 240;
    static constexpr size_t SIMULATED_IMAGE_SIZE = 256;
    static constexpr const char* DEFAULT_SERIES_FOLDER = "/Tffs0/Images";

    static CamTask* m_camtask_ptr;
    // Long-lived commands, posted again and again and never deleted by
    // their receivers: the snap (1003) and the update-image (83) for the
    // camera task, the load-output-timers (67) for the timer queue.
    static CMF_Command_VAR mg_camtask_snap_command;
    static CMF_Command_VAR mg_camtask_update_image_command;
    static CMF_Command_VAR mg_stqtask_load_output_timers;
    // The simulated trigger's command (1169) for the trigger task.
    static CMF_Command_VAR simActiveTrigger;
    // The current iteration's start, in the time base of SystemUptime.
    static TY_TIMESTAMP m_iteration_starttime;
    // 1 until the first iteration of the script run has started.
    static int32_t firstIteration;
    // The image simTrig left for the next real-image run; empty when none.
    static char simulatedImage[SIMULATED_IMAGE_SIZE];

    CameraShim(const char* name, Tcl_HashTable* table);
    ~CameraShim() override = default;

    // Read by the inspection manager command.
    static TY_TIMESTAMP getStartTime() { return m_iteration_starttime; }
    // The 64-bit stamp `elapsed` units before `now`, borrowing from the
    // upper word when the lower word has wrapped meanwhile.
    static TY_TIMESTAMP stampBefore(const TY_TIMESTAMP& now, uint32_t elapsed);

    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // "param_exposure", "param_gain", "param_white_balance_values" and
    // "param_adj_fov_region" (absent: the largest field of view). Numbers
    // are read as atoi reads them and bad white-balance values are refused
    // with a console line; every other key is still applied. 0 (1 only for
    // a word count other than 3).
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The camera task's current field of view, as the results part.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return nullptr; }

    // ---- Settings: each sends its message to the camera task ----
    // The text read as atoi reads it (0 when it holds no number) is kept and
    // sent; false, nothing sent, for a null text.
    bool change_exposure(const char* text);
    bool change_gain(const char* text);
    // A rectangle region text is the field of view; without a text, for
    // another shape or for a text that is no list, the largest field of
    // view. Always sends; true.
    bool change_current_fov(const char* text, Tcl_Interp* interp);
    // Three integers 0..255. False for a bad list (console line, nothing sent).
    bool ParseWhiteBalanceValues(Tcl_Interp* interp, const char* text);

    // ---- Iteration starts (CameraShimRuns.cpp); each returns the script
    // loop's result: 1 to go on, 0 to end ----
    int run_with_real_image();
    // Loads one image file over the current image, without a snap.
    int run_with_simulated_image(const char* path);
    // A real-image run, then the next numbered image of the folder over it.
    int run_simulated_image_list(const char* folder);
    int run_without_snap();

private:
    // Blocks on the single-step semaphore while the manager single-steps;
    // called and returns with the manager's task mutex held.
    void handle_iteration_mode();
    // The start time: now on the system time base, minus the time since
    // the trigger.
    void stampStartTime();
    void stampStartTimeNow();
    // Puts the image FileOps loaded into the camera task; false when its
    // size does not fit the field of view.
    bool putLoadedImage();
    // Clears the continue and tools-may-run flags (manager's mutex held).
    void stopInspection();
    // 1 while the continue flag is set; otherwise the inspection manager
    // command ("theinspmgr") ends the inspection and the result is 0.
    int continueResult();
    // Reads an integer setting as atoi does, keeps it and sends it in
    // `message`.
    bool sendSetting(const char* text, int32_t& stored, uint32_t message);
    void endInspection();
    int setFovKey(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    int setSettingKey(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], bool exposure);

    Tcl_HashTable* m_table;
    InspMgrTask* m_inspmgr;
    FileOps* m_fileops;
    SystemUptime* m_uptime;
    Tcl_Interp* m_interp = nullptr;
    int32_t m_exposure = 0;
    int32_t m_gain = 0;
    Tcl_Region m_fov{};
    uint32_t m_series_counter = 1;
};

}  // namespace lmsx

extern "C" {
// Shell: a simulated hardware trigger, with an image file for the next
// real-image run (a path of 256 characters or more, or none, clears it).
int simTrig(const char* path);
// Shell: copies a file of the boot host into the RAM disk under the same
// relative name. A name that would leave the RAM disk (absolute, "..", a
// volume or drive, a backslash) is refused. 0 when copied, -1 otherwise.
int tftpToRamDisk(const char* name);
}
