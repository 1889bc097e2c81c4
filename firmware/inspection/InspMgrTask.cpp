// The inspection manager's object: singleton, start, the saved-since-loaded
// flags, the count cells and the reference-image cache.
#include "inspection/InspMgrTask.h"

#include <new>

#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "acquisition/Stq.h"
#include "hal/CamHal.h"
#include "inspection/CaptureTask.h"
#include "inspection/InspLogTask.h"
#include "inspection/TclTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Priority queueing, deletion safe, inversion safe.
constexpr int kTaskMutexOptions = SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE;
// Lacks the deletion safety of the task mutex. lock() takes that one first, so a task holding both
// is still protected from deletion.
constexpr int kClassMutexOptions = SEM_Q_PRIORITY | SEM_INVERSION_SAFE;

int32_t cellOf(uint32_t inspection)
{
    // Inspections from 0 to kCountCells - 1 have a cell of their own; any larger number shares
    // one, so the result is a valid index for every input.
    return inspection < static_cast<uint32_t>(InspMgrTask::kCountCells) ? static_cast<int32_t>(inspection)
                                                                        : InspMgrTask::kSharedCell;
}

CMF_Command_VAR* restartTimerRequest()
{
    CMF_Variant value;
    value.tag = VT_ARRAY_UI2;
    value.count = 2;
    // The array lives on the heap and belongs to the request; the destructor of InspMgrTask frees
    // it before the command.
    value.value.u16s = new uint16_t[2]{1148, InspMgrTask::kRestartDelayMs};
    return new CMF_Command_VAR(1149, value);
}

}  // namespace

InspMgrTask* InspMgrTask::m_instance_ptr = nullptr;
SEM_ID InspMgrTask::m_sync_inspmgrtask_singleton = semMCreate(kClassMutexOptions);
int32_t InspMgrTask::m_psInterCounterState = 1;
int32_t InspMgrTask::m_completedHwSelInspection = -1;

InspMgrTask* InspMgrTask::Instance()
{
    // Held through the whole constructor, which takes the locks again in setPassFailCountPtrs.
    // That works because a VxWorks mutex semaphore may be taken repeatedly by the task that owns
    // it.
    MutexHold hold(m_sync_inspmgrtask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new InspMgrTask();
    }
    return m_instance_ptr;
}

// Several initialisers read m_file_io, among them the software override, the select register and
// the overlay flag. C++ initialises members in the order of their declaration, so m_file_io must
// stay declared ahead of them.
InspMgrTask::InspMgrTask()
    : m_tools_may_run(false),
      m_continue(false),
      m_file_io(LMSXFileIO::Instance()),
      m_single_step_sem(semCCreate(SEM_Q_FIFO, 0)),
      m_step_awaited(false),
      m_max_iterations(0),
      m_iteration_count(0),
      m_capture_mode(CAPTURE_NONE),
      m_inspect_mode(INSPECT_MODE_IDLE),
      m_iteration_mode(AUTO_ITERATION_MODE),
      m_insp_log_mode(LOGNONE),
      m_current_pass(nullptr),
      m_current_fail(nullptr),
      m_product_change_pending(false),
      m_task_sem(semMCreate(kTaskMutexOptions)),
      m_cam_task(CamTask::Instance()),
      m_cam_hal(CamHal::Instance()),
      m_system_error(SystemError::Instance()),
      m_stq(Stq::Instance()),
      m_pass_counts{},
      m_fail_counts{},
      m_capture_frame(0),
      m_software_override(m_file_io->GetEnabledState() != 0),
      m_software_override_inspection(static_cast<uint32_t>(m_file_io->GetEnabledInspection())),
      m_hw_select_register(m_file_io->get_hardware_selected_inspection()),
      m_executing(false),
      m_pending_restart_mode(INSPECT_MODE_IDLE),
      m_restart(RESTART_NONE),
      m_loop(true),
      m_saved_snap_mode(SNAP_ON_REQUEST),
      m_restart_timer_request(restartTimerRequest()),
      m_missed_trigger_count(0),
      m_resume_mode(INSPECT_MODE_IDLE),
      m_current_inspection(-1),
      m_capture_image_enable(false),
      m_insp_log_image_enable(false),
      m_script_name{},
      m_capture_ext_data_enable(false),
      m_insp_log_ext_data_enable(false),
      m_block_product_change(false),
      m_hardware_startup_select(0),
      m_remote_selection_pending(false),
      m_remote_selection(kNoRemoteSelection),
      m_select_error_latched(false),
      m_multi_pulse_enable(m_file_io->GetMultiPulseEnable()),
      m_overlay_enable(m_file_io->GetNtscOverlayEnable()),
      m_reference_cached(false),
      m_reference_image(nullptr),
      m_reference_height(0),
      m_reference_width(0),
      m_same_slot_prod_change(false)
{
    for (auto& saved : m_saved_since_loaded) {
        saved.store(0);
    }
    registerTask(TASK_INSPMGR);
    // Comes last because it needs the task mutex, the override and the select register; it moves
    // the two count pointers from null to a real cell.
    setPassFailCountPtrs();
}

InspMgrTask::~InspMgrTask()
{
    // The task has to be gone before the members it works with are freed below.
    deleteTask();
    // Clears the slot only while it still points here, so another object registered in the
    // meantime keeps its entry.
    if (TaskList::Instance()->GetTask(TASK_INSPMGR) == this) {
        TaskList::Instance()->SetTask(TASK_INSPMGR, nullptr);
    }
    // The array has to go first, since it is reached through the command.
    m_restart_timer_request->getParam1().deleteArray();
    delete m_restart_timer_request;
    delete[] m_reference_image;
    semDelete(m_single_step_sem);
    semDelete(m_task_sem);
}

int InspMgrTask::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

int InspMgrTask::putNoWaitQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool InspMgrTask::Initialize(SEM_ID startup)
{
    // The three helpers share the caller's startup semaphore with the manager, so they are started
    // one after the other, each one running before the next is spawned.
    BaseTask* helpers[] = {CaptureTask::Instance(), InspLogTask::Instance(), TclTask::Instance()};
    for (BaseTask* helper : helpers) {
        // Waits only after a successful spawn: a task that was not spawned would not give the
        // semaphore, and the wait would last forever. A helper's failure does not stop the start.
        if (helper->Initialize(startup)) {
            semTake(startup, WAIT_FOREVER);
        }
    }
    // The answer speaks for the manager's own spawn only, and its give of the semaphore is left
    // for the caller to take.
    return spawnTask(TASK_INSPMGR, &InspMgrTask::MainWrapper, startup);
}

int InspMgrTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<InspMgrTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void InspMgrTask::lock()
{
    // Task mutex first, class mutex second. A task that took them the other way round could
    // deadlock with one in here.
    semTake(m_task_sem, WAIT_FOREVER);
    semTake(m_sync_inspmgrtask_singleton, WAIT_FOREVER);
}

void InspMgrTask::unlock()
{
    // Given back in reverse order, so the deletion safety of the task mutex lasts until the class
    // mutex is free.
    semGive(m_sync_inspmgrtask_singleton);
    semGive(m_task_sem);
}

void InspMgrTask::newInspectionSaved(uint32_t inspection)
{
    // A number without a cell is ignored; unlike the counts, these flags have no shared cell.
    if (inspection < static_cast<uint32_t>(kCountCells)) {
        m_saved_since_loaded[inspection].store(1);
    }
}

bool InspMgrTask::savedSinceLoaded(int32_t inspection) const
{
    // The number is signed here, so the -1 that m_current_inspection starts with answers false
    // without touching the array.
    return inspection >= 0 && inspection < kCountCells && m_saved_since_loaded[inspection].load() != 0;
}

void InspMgrTask::clearSavedSinceLoaded(int32_t inspection)
{
    if (inspection >= 0 && inspection < kCountCells) {
        m_saved_since_loaded[inspection].store(0);
    }
}

void InspMgrTask::setPassFailCountPtrs()
{
    BothLocks hold(*this);
    const uint32_t selected =
        m_software_override ? m_software_override_inspection : static_cast<uint32_t>(m_hw_select_register);
    // A negative register reads as a number far above 1000: the shared cell.
    const int32_t cell = cellOf(selected);
    // Only the pointers move; the counts stay. With the override on and inspection 5 chosen, both
    // point at cell 5. They do not follow later changes of the override or the register until this
    // method runs again.
    m_current_pass = &m_pass_counts[cell];
    m_current_fail = &m_fail_counts[cell];
}

void InspMgrTask::initialize_hardware_select_register()
{
    BothLocks hold(*this);
    // The stored selection is kept in m_hardware_startup_select even when it is out of range and
    // another source sets the register.
    m_hardware_startup_select = m_file_io->get_hardware_selected_inspection();
    // A stored selection from 1 to kMaxSelection wins; 0 or a negative one falls through to the
    // platform's choice.
    if (m_hardware_startup_select >= 1 && m_hardware_startup_select <= kMaxSelection) {
        m_hw_select_register = m_hardware_startup_select;
    } else if (CamHal::m_PreInitPlatformType == LMSX_R8_PLATFORM) {
        // An R8 starts with inspection 1 without asking the facade for the selection; other
        // platforms read it there.
        m_hw_select_register = 1;
    } else {
        m_hw_select_register = m_cam_hal->get_current_inspection_select();
    }
}

void InspMgrTask::cache_reference_image(tagIMAGE_CACHE_REQUEST_TYPE request)
{
    switch (request) {
    case CACHE_IMAGE: {
        // Drops the old image first, so at most one is held. If a step below fails, nothing is
        // cached and the old image is gone as well.
        cache_reference_image(DISCARD_IMAGE);
        Decimator* pyramid = Decimator::getNativeInstance();
        uint32_t width = 0;
        uint32_t height = 0;
        // Level 0 is requested here for its size and to learn whether there is an image at all;
        // the pixels are copied further down.
        if (pyramid == nullptr || pyramid->getDecimatedImage(0, width, height) == nullptr) {
            return;
        }
        auto* image = new (std::nothrow) unsigned char[size_t{width} * height];
        // The copy is tried only when the allocation succeeded. Both failures end in the same
        // delete[], which does nothing for null.
        if (image == nullptr || !pyramid->copyDecimatedImageInto(0, image, width, height)) {
            delete[] image;
            return;
        }
        // Set only after the copy is complete, so m_reference_cached being true means that the
        // buffer and its size are valid.
        m_reference_image = image;
        m_reference_width = width;
        m_reference_height = height;
        m_reference_cached = true;
        break;
    }
    case RESTORE_IMAGE:
        if (m_reference_cached) {
            // The buffer is freed right after this call, so putImage must be done with the pixels
            // when it returns. One cached image can be restored only once.
            m_cam_task->putImage(reinterpret_cast<const char*>(m_reference_image), m_reference_width,
                                 m_reference_height);
            cache_reference_image(DISCARD_IMAGE);
        }
        break;
    case DISCARD_IMAGE:
        if (m_reference_cached) {
            delete[] m_reference_image;
            m_reference_image = nullptr;
            m_reference_width = 0;
            m_reference_height = 0;
            m_reference_cached = false;
        }
        break;
    default:
        conPrintf("Unknown image caching request, %d\n", static_cast<int>(request));
        break;
    }
}

}  // namespace lmsx
