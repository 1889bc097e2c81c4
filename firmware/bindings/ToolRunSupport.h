#pragma once
// What the runs and snapshots of the colour-match, bead and profile
// bindings consult: whether the inspection manager is in remote-teach mode,
// whether a run is to draw its annotation, and a snapshot's share of a
// pooled annotation buffer.
//
// The mode readers take the manager's locks; Tcl task only.
#include <cstdint>

namespace lmsx {

class InspMgrTask;

bool inRemoteTeachMode(InspMgrTask& manager);

// True when the capture keeps both images and extended data, or the
// inspection log does.
bool annotationWanted(InspMgrTask& manager);

// The annotation fields of a snapshot's copy of a tool's results (the
// buffer, its held flag and size, as copied) made the copy's own: a held
// buffer gets one more holder in the annotation pool; a buffer the pool
// does not know (console line "<owner> -- non-pooled annotation") or one
// not held leaves the copy without an annotation.
void shareCopiedAnnotation(char*& buffer, int32_t& held, uint32_t& size, const char* owner);

}  // namespace lmsx
