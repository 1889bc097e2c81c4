#pragma once
// The PC's inspection list and reference-image view: the name, reference
// image and file size of every stored inspection (1056), and loading a
// stored inspection's reference image as the camera's current image with the
// gain, exposure and field of view the PC gives (1117). Handlers of the
// dispatcher's task. Only the inspection files the numbers name are opened.
#include <string>

#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// Inspection numbers the list covers: 0 (the RAM disk's) to 999.
constexpr int kInspectionNumbers = 1000;

// For each number 0-999 in turn: "name~P~size~" (P: holds a reference image,
// else N; size -1 when the file cannot be read), or "~~~" without an
// inspection. Number 0 counts only from the RAM disk, 1-999 only from flash.
std::string getInspectionInformation();
// 1056: the list as tag 30.
void getInspectionInformation(CommsMgr& comms);
// 1117: 0x2003 number, gain, exposure, left, top, right, bottom. Idle only
// (status 3). Posts one snap per request, cancels an armed acquisition,
// waits for the camera, posts the gain, exposure and field of view, then
// loads the image (status 2 when it cannot).
void sramLoadInspImage(CommsMgr& comms);
// True when the inspection's reference image was decoded and made the
// current frame. A missing, empty or undecodable image is false.
bool loadRefImage(int inspection);

}  // namespace lmsx::pclink
