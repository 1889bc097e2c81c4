// The shim's region, mask and point readers.
#include "bindings/Shim.h"

namespace lmsx {

int Shim::ParseROI(Tcl_Interp*, const char*, Tcl_Region& region)
{
    region = Tcl_Region{};
    return 0;
}
int Shim::ParseROI(Tcl_Interp*, const char*, ROIData&) { return 0; }
int Shim::ParseMasks(Tcl_Interp*, const char*, std::list<Tcl_Region>&) { return 0; }
int Shim::ParseMasks(Tcl_Interp*, const char*, ROIData&) { return 0; }
int Shim::ParsePoint(Tcl_Interp*, const char*, Point&) { return 0; }

}  // namespace lmsx
