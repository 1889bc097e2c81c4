/*
 * Drives inspections from the shell by posting mode changes to the camera task and the inspection
 * manager, then polling the manager's mode to see the effect. Starting and stopping only post
 * messages, so the change may come after the call has returned; the waiting function is what
 * follows it. Inspection 0 is special: its container is built from files on the RAM disk before
 * the manager is told to inspect. The mode is posted after the settings it depends on.
 */
#include "service/InspRunControl.h"

#include <fcntl.h>

#include <vector>

#include "acquisition/CamTask.h"
#include "inspection/InspMgrTask.h"
#include "runtime/rootwork/CommandPost.h"
#include "service/CameraMessageIds.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

using namespace lmsx;

namespace {

// Messages of the camera task.
constexpr uint32_t kFlushImage = 61;

// Tries of the first wait of wait_for_inspection, half a second each.
constexpr int kStartWaitTries = 5;

constexpr const char* kRegressionContainer = "/RamDisk0/Insp0000.ins";
constexpr const char* kRegressionScript = "/RamDisk0/inspect.tcl";
constexpr const char* kRegressionImage = "/RamDisk0/inspimg.bmp";

int sendPlain(BaseTask* receiver, uint32_t message) { return postNewCommand(receiver, message); }

int sendU16(BaseTask* receiver, uint32_t message, uint16_t value)
{
    return postNewCommand(receiver, message, CMF_Variant::ofScalar(VT_UI2, value));
}

int sendU32(BaseTask* receiver, uint32_t message, uint32_t value)
{
    return postNewCommand(receiver, message, CMF_Variant::ofScalar(VT_UI4, value));
}

// The mode is preset to idle, so idle is also what callers see if the getter leaves it unwritten.
TY_INSPECT_MODE inspectionMode()
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    InspMgrTask::Instance()->get_inspection_mode(mode);
    return mode;
}

// sysClkRateGet gives ticks per second, so half of it is half a second at any clock rate: 30 ticks
// at 60 Hz.
void waitHalfSecond()
{
    taskDelay(sysClkRateGet() / 2);
}

// The whole of a file open for reading; false when it cannot be read whole.
bool readWhole(int fd, std::vector<char>* bytes)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        return false;
    }
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A read may return fewer bytes than asked for, so it goes on from where the last one ended.
    // An end of file before the expected size counts as a failure.
    while (done < bytes->size()) {
        int n = ioRead(fd, bytes->data() + done, bytes->size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One line of the mode listing. The position of a name is the numeric value of its mode, so the
// names must follow the order of the enum.
struct ModeLine {
    const char* label;  // padded so that the value's name begins in column 23
    std::vector<const char*> names;
};

void printModeLine(const ModeLine& line, int32_t value)
{
    // The sign is tested first, because a negative value turned into size_t would become a huge
    // index.
    const char* name = value >= 0 && size_t(value) < line.names.size() ? line.names[size_t(value)] : "UNKNOWN";
    conPrintf("%s%s\n", line.label, name);
}

}  // namespace

int32_t start_inspection(int32_t inspection)
{
    CamTask* camera = CamTask::Instance();
    InspMgrTask* manager = InspMgrTask::Instance();
    // A running inspection is left alone: nothing is posted unless the manager is idle.
    if (inspectionMode() != INSPECT_MODE_IDLE) {
        return 0;
    }
    sendPlain(manager, kResetIterationCount);
    sendPlain(camera, kFlushImage);
    sendU16(manager, kSetIterationMode, AUTO_ITERATION_MODE);
    sendU16(camera, kSetProcBufferState, 0);
    sendU16(camera, kSetImageBufferState, 0);
    sendU16(camera, kSetTriggerMode, TRIGGER_TRIGGERED);
    sendU16(camera, kSetSnapMode, SNAP_ON_REQUEST);
    sendU32(manager, kSetOverrideInspection, static_cast<uint32_t>(inspection));
    // The container must be written before the inspect mode is posted, so that the manager finds
    // it when it starts.
    if (inspection == 0) {
        generateRegressionInspContainer();
    }
    return sendU16(manager, kSetInspectionMode, INSPECT_MODE_INSPECT);
}

// Sets back the iteration mode and both buffer states, but posts no trigger or snap mode, so those
// stay as start_inspection set them. The image is flushed after the manager has been told to go
// idle.
int32_t stop_inspection()
{
    CamTask* camera = CamTask::Instance();
    InspMgrTask* manager = InspMgrTask::Instance();
    sendU16(manager, kSetIterationMode, MANUAL_ITERATION_MODE);
    sendU16(camera, kSetProcBufferState, 1);
    sendU16(camera, kSetImageBufferState, 1);
    sendU16(manager, kSetInspectionMode, INSPECT_MODE_IDLE);
    return sendPlain(camera, kFlushImage);
}

int32_t wait_for_inspection()
{
    // Gives a posted start time to take effect. If it does not, the manager is still idle and the
    // next loop ends at once, so the result is 0 either way.
    for (int tries = 0; tries < kStartWaitTries && inspectionMode() != INSPECT_MODE_INSPECT; ++tries) {
        waitHalfSecond();
    }
    // This loop has no time limit and also waits out any other mode that is not idle.
    while (inspectionMode() != INSPECT_MODE_IDLE) {
        waitHalfSecond();
    }
    return 0;
}

int32_t generateRegressionInspContainer()
{
    int script = ioOpen(kRegressionScript, O_RDONLY, 0);
    int image = ioOpen(kRegressionImage, O_RDONLY, 0);
    std::vector<char> scriptBytes;
    std::vector<char> imageBytes;
    // An empty script reads without error, so its size is checked as well. The script is required,
    // the image is optional.
    bool scriptRead = script >= 0 && readWhole(script, &scriptBytes) && !scriptBytes.empty();
    bool imageRead = image >= 0 && readWhole(image, &imageBytes);
    if (script >= 0) {
        ioClose(script);
    }
    if (image >= 0) {
        ioClose(image);
    }
    // Leaves before the old container is removed, so a failed read keeps the previous one.
    if (!scriptRead) {
        return 0;
    }
    ioRemove(kRegressionContainer);
    InspectionContainer container(kRegressionContainer, InspectionContainer::Replace);
    container.SetInspectionName("Regression.ins");
    container.WriteDataBlock("Inspect.tcl", scriptBytes.data(), static_cast<int32_t>(scriptBytes.size()), false);
    if (imageRead) {
        container.WriteDataBlock("RefImage1.bmp", imageBytes.data(), static_cast<int32_t>(imageBytes.size()), false);
    }
    container.closeContainer();
    return 0;
}

// Unlike start_inspection, it does not look at the current mode and posts none of the other
// settings.
int32_t InspectBlock()
{
    generateRegressionInspContainer();
    sendU16(InspMgrTask::Instance(), kSetInspectionMode, INSPECT_MODE_INSPECT);
    return wait_for_inspection();
}

int32_t modes()
{
    static const ModeLine kIteration{"  Iteration Mode:     ", {"AUTO_ITERATION_MODE", "MANUAL_ITERATION_MODE"}};
    static const ModeLine kInspection{"  Inspection Mode:    ",
                                      {"INSPECT_MODE", "EVALUATE_MODE", "TEACH_MODE", "IDLE_MODE"}};
    static const ModeLine kCapture{"  Capture Mode:       ",
                                   {"CAPTURE_NEXT", "CAPTURE_NEXT_PASS", "CAPTURE_NEXT_FAIL", "CAPTURE_NONE",
                                    "CAPTURE_NEXT_REMOTE", "CAPTURE_NEXT_REMOTE_PASS", "CAPTURE_NEXT_REMOTE_FAIL"}};
    static const ModeLine kSnap{"  Snap Mode:          ", {"AUTO_SNAPMODE", "MANUAL_SNAPMODE"}};
    static const ModeLine kTrigger{"  Trigger Mode:       ", {"IMMEDIATE_MODE", "TRIGGERED_MODE", "SOFT_TRIGGERED_MODE"}};

    InspMgrTask* manager = InspMgrTask::Instance();
    CamTask* camera = CamTask::Instance();
    TY_ITERATION_MODE iteration = AUTO_ITERATION_MODE;
    TY_INSPECT_MODE inspection = INSPECT_MODE_IDLE;
    TY_CAPTURE_MODE capture = CAPTURE_NEXT;
    TY_SNAP_MODE snap = SNAP_AUTOMATIC;
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    manager->get_iteration_mode(iteration);
    manager->get_inspection_mode(inspection);
    manager->get_capture_mode(capture);
    camera->get_snap_mode(snap);
    camera->get_trigger_mode(trigger);

    conPrintf("\n***********************\n\n");
    conPrintf("Software Modes \n");
    printModeLine(kIteration, iteration);
    printModeLine(kInspection, inspection);
    printModeLine(kCapture, capture);
    printModeLine(kSnap, snap);
    printModeLine(kTrigger, trigger);
    conPrintf("\n***********************\n\n");
    return 0;
}
