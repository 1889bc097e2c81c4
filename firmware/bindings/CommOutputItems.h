#pragma once
// The output item of the communication tool for one tool named in its
// output list, built over that tool's own records or the tool itself as
// the result output expects them (the measure item over the measure
// tool's MeasureShimParams, the test item over the test binding's
// parameters, the other record items without parameters).
//
// Tcl task only: the records belong to the named binding and live as long
// as it does (to the script's cleanup).
namespace lmsx {

class CommToolData;
class Shim;

// A new item for the binding's tool type (the caller owns it); null for a
// type without an output item (template, camera, trigger, inspection
// manager, focus, communication and the unused types) or a binding that is
// not the one its type stands for.
CommToolData* makeOutputItem(Shim& binding);

}  // namespace lmsx
