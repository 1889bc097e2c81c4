// The Tcl shell module: brings Debian's Tcl library into the sensor for the
// modules loaded after it. Tcl wants Tcl_FindExecutable once before its
// first interpreter; the module's loading is that moment.
#include <tcl.h>

namespace {

struct TclStart {
    TclStart() { Tcl_FindExecutable(nullptr); }
};

const TclStart tclStart;

}  // namespace
