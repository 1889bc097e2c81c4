#pragma once
// The PC's camera mode switch and image snaps: handlers of the dispatcher's
// task. They post the mode and acquisition settings to the inspection manager
// and the camera task in a fixed order and never wait for either; the images
// a snap produces leave on the image channel, not in the reply.
#include <cstdint>

#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// Camera mode codes of 1002 and 1001; any other code is idle (4 by
// convention).
enum CameraModeCode : int32_t {
    kCameraModeIdle = 4,
    kCameraModeInspect = 8,
    kCameraModeTeach = 15,
    kCameraModeEvaluate = 16,
    kCameraModeTeachLive = 32,
    kCameraModeEvaluateLive = 64,
};

// 1002, tag 3 mode code. Never answered (a wrong tag leaves status 1 and
// posts nothing). From idle it starts the mode; from any running mode it
// returns the sensor to idle whatever the code.
void setCameraMode(CommsMgr& comms);
// 1003: idle only (else status 3 and 0). Waits up to about a sixth of a
// second for the image channel (status 2 when none, the snap still goes),
// posts the fixed snap command and answers tag 19, the next frame number.
void snapImage(CommsMgr& comms);
// 1087: sets the snap-continuous flag in every case; idle only (else status
// 3 and 0): turns both buffers on and continuous snaps; answers tag 19, the
// next frame number.
void snapContinuous(CommsMgr& comms);
// 1088: clears the snap-continuous flag, returns to one image per snap;
// answers the status.
void snapStop(CommsMgr& comms);

// The code 1001 reports for these modes of the manager and the camera task.
int32_t cameraModeCode(int32_t inspectMode, int32_t triggerMode, int32_t snapMode);

}  // namespace lmsx::pclink
