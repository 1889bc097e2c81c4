#pragma once
// The camera task's frame number as the pyramid and the active image manager
// read it: without the camera task's lock, so that neither ever waits for
// the camera task while it holds its own lock (the camera task calls into
// both while holding its locks). The camera task installs its lock-free
// getter when it starts; until then the frame number reads 0.
#include <cstdint>

namespace lmsx {

using FrameNumberGetter = int32_t (*)();

// Any task; nullptr restores the default (0).
void setFrameNumberGetter(FrameNumberGetter getter);
// Any task; never blocks.
int32_t currentFrameNumber();

}  // namespace lmsx
