#pragma once
// CaptureLogControl: the capture of one iteration for the PC. The inspection
// manager command takes it at the end of the first iteration its capture
// mode selects (process_log, Tcl task): the record, with the full field of
// view at the camera task's pyramid level when the capture's image flag is
// on, is handed to the capture task, which writes the iteration's results
// into the stored script's model and sends it on the image channel:
//   1188 image + pixels (or 1189), 1190 + script, 1318 count,
//   1319 + bytes per annotation, 1320
// At most one record is pending. Commands of the capture task's callback:
// 1300 (a product selection) makes the next capture reload the script
// model; any other command sends the pending record.
#include <memory>

#include "bindings/LogControl.h"

namespace lmsx {

class CMF_Command_VAR;
class CaptureTask;

class CaptureLogControl : public LogControl {
public:
    static CaptureLogControl* m_instance_ptr;

    // Created on first use under the class mutex: registers the callback
    // with the capture task.
    static CaptureLogControl* Instance();

    CaptureLogControl();
    ~CaptureLogControl() override;

    // Tcl task: builds the record and posts it to the capture task. -1 when
    // the previous capture is still pending or the capture task holds the
    // class mutex (the caller tries again on the next selected iteration);
    // 0 when posted. The last argument is unused.
    using LogControl::process_log;
    int process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool withImage, InspectionScript* script, int);
    // The capture task's callback; -1 when no record is pending.
    static int process_log_callback(void* object, CMF_Command_VAR* command);
    // Tcl task, end of an inspection: waits (bounded) until the capture task
    // has sent what was posted, then reset_inspection_number.
    int force_to_complete() override;
    int kill_log_control() { return -1; }

private:
    int callback(CMF_Command_VAR& command);
    // process_log under the class mutex: builds the record and posts it.
    int completeRecord(Tcl_Interp* interp, Tcl_HashTable* table, bool withImage, InspectionScript* script);
    void copyImage(InspectionData& record);

    CaptureTask* m_capture_task;
    bool m_has_image = false;
    // The capture's image and extended-data flags were both on when the
    // pending record was built.
    bool m_with_annotations = false;
    // 1176, posted again for every capture; the task never deletes it.
    std::unique_ptr<CMF_Command_VAR> m_capture_command;
};

}  // namespace lmsx
