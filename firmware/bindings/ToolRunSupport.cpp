// What the runs and snapshots of the colour-match, bead and profile
// bindings consult.
#include "bindings/ToolRunSupport.h"

#include "inspection/InspMgrTask.h"
#include "tools/inspection/AnnotationPool.h"
#include "vxworks/console.h"

namespace lmsx {

bool inRemoteTeachMode(InspMgrTask& manager)
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    manager.get_inspection_mode(mode);
    return mode == INSPECT_MODE_REMOTE_TEACH;
}

bool annotationWanted(InspMgrTask& manager)
{
    bool captureImages = false;
    bool captureData = false;
    bool logImages = false;
    bool logData = false;
    manager.get_capture_image_enable(captureImages);
    manager.get_capture_ext_data_enable(captureData);
    manager.get_insp_log_image_enable(logImages);
    manager.get_insp_log_ext_data_enable(logData);
    // Images and data must be wanted by the same destination: with only captureImages and logData
    // set, both pairs fail and no annotation is drawn.
    return (captureImages && captureData) || (logImages && logData);
}

void shareCopiedAnnotation(char*& buffer, int32_t& held, uint32_t& size, const char* owner)
{
    char* shared = nullptr;
    // On entry buffer is still the pointer copied from the original, which the copy does not yet
    // count as a holder of. The pool lookup both checks the pointer and takes the share.
    if (held != 0 && buffer != nullptr) {
        shared = AnnotationPool::getInstance()->getExistingBuffer(buffer);
        if (shared == nullptr) {
            conPrintf("%s -- non-pooled annotation\n", owner);
        }
    }
    // Pointer, flag and size change together, so a copy without a share cannot look held.
    buffer = shared;
    if (shared == nullptr) {
        held = 0;
        size = 0;
    }
}

}  // namespace lmsx
