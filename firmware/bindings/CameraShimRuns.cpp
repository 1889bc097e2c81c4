// The camera command's iteration starts: with a real image, with simulated
// images, and without an image.
#include <cstdio>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "bindings/CameraShim.h"
#include "bindings/InspMgrTool.h"
#include "bindings/IterationPreamble.h"
#include "bindings/ShimCommands.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"

namespace lmsx {

namespace {

// Remote-command notifications (the task may be absent: then they are dropped).
constexpr uint32_t kInspectionComplete = 1331;
constexpr uint32_t kProductChangeComplete = 1333;
constexpr uint32_t kIterationImage = 1334;
constexpr uint32_t kInspectionStarted = 1340;
// Drops a pending snap and gives the acquisition mutex back.
constexpr uint32_t kDropSnap = 61;

}  // namespace

// Runs in phases: arm the snap under the manager's mutex, wait for the image with the mutex free,
// then take it again and decide whether the tools run. Returns 1 to go on, 0 once the inspection
// has been ended.
int CameraShim::run_with_real_image()
{
    SEM_ID mutex = m_inspmgr->taskMutex();
    semTake(mutex, WAIT_FOREVER);
    if (m_inspmgr->m_tools_may_run) {
        handle_iteration_mode();
    }
    // Read again because handle_iteration_mode can call await_step in between; if the flag has
    // been cleared by then, no snap may be posted.
    if (m_inspmgr->m_tools_may_run) {
        // Posted under the manager's mutex, and armed before it is given: a
        // stop that follows finds the snap pending and drops it (61).
        const bool refused = m_camtask_ptr->requestSnap(&mg_camtask_snap_command);
        // Given back before the wait below, so that a stop can take the mutex and clear the flags
        // while the image is still outstanding.
        semGive(mutex);
        // The first iteration has no predecessor to report, so it announces the product change and
        // the start. Each later one posts the completion of the iteration before it.
        if (firstIteration != 0) {
            postToRemoteCommands(kProductChangeComplete);
            postToRemoteCommands(kInspectionStarted);
            firstIteration = 0;
        } else {
            postToRemoteCommands(kInspectionComplete);
        }
        // A refused request brings no image, so there is nothing to wait for; it is handled
        // further down like a failed acquisition.
        if (!refused) {
            m_camtask_ptr->waitForImage();
        }
        // The mutex is free here, so the flag is copied under a short hold and the command is
        // posted after it.
        bool goOn = false;
        {
            MutexHold hold(mutex);
            goOn = m_inspmgr->m_continue;
        }
        if (goOn) {
            postToRemoteCommands(kIterationImage);
        }
        IterationPreamble::getInstance()->Execute();
        stampStartTime();
        semTake(mutex, WAIT_FOREVER);
        // A stop may have cleared the flag while the mutex was free.
        if (m_inspmgr->m_tools_may_run) {
            if (refused || m_camtask_ptr->get_acquisition_failed()) {
                // m_continue stays as it is: a failed image costs this iteration its tools but
                // does not end the inspection.
                m_inspmgr->m_tools_may_run = false;
            } else {
                postFixedCommand(TASK_STQ, &mg_stqtask_load_output_timers);
            }
        }
        // Reached after a failed acquisition and after a stop during the wait; in both cases the
        // snap must be dropped.
        if (!m_inspmgr->m_tools_may_run) {
            postNewCommand(TASK_CAMTASK, kDropSnap);
        }
    }
    // The mutex is held on both paths: from the top when no snap was posted, otherwise from the
    // second semTake. The result is formed before it is given.
    const int result = continueResult();
    semGive(mutex);
    return result;
}

// A missing or misfitting image is reported on the console and leaves both run flags alone, unlike
// in run_simulated_image_list, which stops the inspection.
int CameraShim::run_with_simulated_image(const char* path)
{
    MutexHold hold(m_inspmgr->taskMutex());
    if (m_inspmgr->m_tools_may_run) {
        handle_iteration_mode();
        if (m_inspmgr->m_tools_may_run) {
            stampStartTimeNow();
            if (!m_fileops->loadSpecifiedImage(path)) {
                conPrintf("CameraShim Error: Image %s could not be found.\n", path);
            } else if (!putLoadedImage()) {
                conPrintf("CameraShim Error: Image %s dimensions are not compatible with the current FOV.\n",
                            path);
            }
        }
    }
    SEM_ID image = m_camtask_ptr->imageBufferMutex();
    // Does not wait: if the image buffer is busy the update is skipped, rather than blocking while
    // the manager's mutex is held.
    if (semTake(image, NO_WAIT) == OK) {
        postFixedCommand(TASK_CAMTASK, &mg_camtask_update_image_command);
        semGive(image);
    }
    return m_inspmgr->m_continue ? 1 : 0;
}

int CameraShim::run_simulated_image_list(const char* folder)
{
    // Must come before the hold, since it needs the mutex free during its own image wait. Its
    // result is dropped; m_continue is read at the end instead.
    run_with_real_image();
    MutexHold hold(m_inspmgr->taskMutex());
    char file[SIMULATED_IMAGE_SIZE] = {};
    bool loaded = false;
    if (m_inspmgr->m_tools_may_run) {
        // Tested before the name is built, because snprintf would cut a longer name without an
        // error.
        if (std::strlen(folder) > MAX_SERIES_FOLDER) {
            conPrintf("CameraShim Error: Path name %s longer then %d chars, stopping inspection.\n", folder,
                        static_cast<int>(MAX_SERIES_FOLDER));
            stopInspection();
        } else {
            std::snprintf(file, sizeof file, "%s/%u.bmp", folder, m_series_counter);
            loaded = m_fileops->loadSpecifiedImage(file);
            if (!loaded) {
                // The series wraps at the first missing number: with 1.bmp to 3.bmp and the
                // counter at 4, 4.bmp fails, 1.bmp is loaded and the counter leaves this call at
                // 2.
                m_series_counter = 1;
                std::snprintf(file, sizeof file, "%s/%u.bmp", folder, m_series_counter);
                loaded = m_fileops->loadSpecifiedImage(file);
            }
            if (!loaded) {
                conPrintf("CameraShim Error: Image %s could not be found, stopping inspection.\n", file);
                stopInspection();
            }
        }
    }
    ++m_series_counter;
    if (loaded && m_inspmgr->m_tools_may_run) {
        if (!putLoadedImage()) {
            conPrintf("CameraShim Error: Image %s dimensions are not compatible with the current FOV, stopping "
                        "inspection.\n",
                        file);
            stopInspection();
        }
    }
    return m_inspmgr->m_continue ? 1 : 0;
}

int CameraShim::run_without_snap()
{
    MutexHold hold(m_inspmgr->taskMutex());
    if (!m_inspmgr->m_tools_may_run) {
        return 0;
    }
    stampStartTimeNow();
    postFixedCommand(TASK_STQ, &mg_stqtask_load_output_timers);
    return 1;
}

// The callers hold the manager's mutex. Outside manual mode it returns at once.
void CameraShim::handle_iteration_mode()
{
    if (m_inspmgr->m_iteration_mode != MANUAL_ITERATION_MODE) {
        return;
    }
    m_inspmgr->await_step();
}

void CameraShim::stampStartTime()
{
    TY_TIMESTAMP now{};
    m_uptime->get_system_timestamp(now);
    uint32_t hardwareNow = 0;
    m_uptime->get_hardware_timestamp(hardwareNow);
    // The difference below is modulo 2^32, so a counter that wrapped since the trigger still
    // works: trigger 4294967290 and hardwareNow 10 give 16.
    uint32_t trigger = 0;
    m_camtask_ptr->get_trigger_timestamp(trigger);
    // The time since the trigger, on the wrapping lower word.
    m_iteration_starttime = stampBefore(now, hardwareNow - trigger);
}

TY_TIMESTAMP CameraShim::stampBefore(const TY_TIMESTAMP& now, uint32_t elapsed)
{
    TY_TIMESTAMP start = now;
    start.lower = now.lower - elapsed;
    // Borrow from the upper word: upper 3, lower 5 and elapsed 10 give upper 2 and a wrapped lower
    // word.
    if (now.lower < elapsed) {
        --start.upper;
    }
    return start;
}

void CameraShim::stampStartTimeNow() { m_uptime->get_system_timestamp(m_iteration_starttime); }

// putImage answers true when it refuses the image, hence the negation; callers report false as a
// size mismatch.
bool CameraShim::putLoadedImage()
{
    int32_t width = 0;
    int32_t height = 0;
    m_fileops->getCurrentImageSize(width, height);
    const unsigned char* pixels = m_fileops->getCurrentImageInfo();
    return !m_camtask_ptr->putImage(reinterpret_cast<const char*>(pixels), static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
}

// Clears both flags: the tools are skipped now and the callers' return value becomes 0. Called
// with the manager's mutex held.
void CameraShim::stopInspection()
{
    m_inspmgr->m_continue = false;
    m_inspmgr->m_tools_may_run = false;
}

int CameraShim::continueResult()
{
    if (m_inspmgr->m_continue) {
        return 1;
    }
    endInspection();
    return 0;
}

void CameraShim::endInspection()
{
    // The manager's shim is looked up by name, and its type is checked before the cast; if it is
    // absent, nothing is terminated.
    Shim* shim = FindShim(m_table, "theinspmgr");
    if (shim != nullptr && shim->GetType() == TT_INSPMGR) {
        static_cast<InspMgrTool*>(shim)->terminate_inspection();
    }
}

}  // namespace lmsx
