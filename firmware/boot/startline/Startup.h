#pragma once
// The start-up entry and its steps: services and task objects created, the
// hardware put into its stored state, a pending boot-ROM image installed,
// every task started one after the other, and the stored camera settings
// applied. Start-up steps return 1 to go on and 0 to stop the start-up.

// The start-up entry, called once by the module loader in its own task.
// Always 0: what happened shows on the console, in the system-error log and
// on the LEDs. Its symbol is the plain name "lmsx", which C++ cannot spell
// beside the firmware's namespace of that name.
extern "C" int lmsxEntry() __asm__("lmsx");

// Why the start-up entry stopped without starting the tasks; null when it
// started them, or has not run. The boot reads it once the module loader has
// returned, for its last console line, which the entry's result cannot tell.
extern "C" const char* lmsxStartupStopped();

namespace lmsx {

// 1 when "/Tffs0/InspRoot" exists afterwards, 0 when it could not be created
// (system error 808).
int createInspRoot();
// True when the stored inspections are in the current format ("INS") and no
// conversion is unfinished ("/Tffs0/Config/Config.ini").
bool isInspectionFormatCurrent();

namespace startline {

// Records why the start-up stops (a text of static storage) and lights the
// error LED; 0, the result of a step that stops the start-up.
int startupStopped(const char* reason);
// Forgets a recorded stop, for a test's next start-up.
void forgetStartupStop();

}  // namespace startline

int load_software_modules();
void initialize_software();
int initialize_hardware();
int handle_install();
void initialize_camera();

}  // namespace lmsx
