#pragma once
// TriggerShim: the script's trigger command (tool type "trigger"). It owns
// no tool: it carries the camera task's trigger settings in the script
// (mode, divide, delay, width, polarity), sending each to the camera task
// and reading it back from there. Runs in the Tcl task; the camera task
// applies the settings later, from its own queue.
#include <cstdint>

#include "bindings/Shim.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace lmsx {

class CamTask;

class TriggerShim : public Shim {
public:
    explicit TriggerShim(const char* name);

    // With a key: the camera task's current value (a number, or the mode or
    // polarity word); with a key and a value: sends the value first (numbers
    // as atoi reads them). A mode or polarity word of no table is a Tcl
    // error and sends nothing. Other keys do nothing.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Sends each key present, in the order mode, divide, delay, width,
    // polarity; a mode or polarity word of no table stops there with a Tcl
    // error.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    BaseTool* GetToolPtr() override { return nullptr; }

private:
    CamTask* m_camtask;
};

}  // namespace lmsx
