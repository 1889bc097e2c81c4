// The output refresh's reads from the sensor's own singletons.
#include "fieldbus/PlcSensorView.h"

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/SystemError.h"

namespace lmsx {

// The pointers are kept for the life of the view. Only m_hal is tested before use, so the other
// four instances must exist.
LiveSensorView::LiveSensorView()
    : m_manager(InspMgrTask::Instance()),
      m_camera(CamTask::Instance()),
      m_errors(SystemError::Instance()),
      m_hal(CamHal::Instance()),
      m_controller(CpApex::Instance())
{
}

bool LiveSensorView::counters(PlcCounters& out)
{
    return m_manager->GetMiscDataNoWait(out.inspection, out.pass, out.fail, out.missed);
}

uint8_t LiveSensorView::ledMask()
{
    // The mask starts at 0, so a call that leaves it unwritten reports no LED as lit.
    unsigned char mask = 0;
    m_controller->getLedMaskNoSem(mask);
    return mask;
}

uint16_t LiveSensorView::ioPinState()
{
    return m_hal != nullptr ? m_hal->GetIOPinState() : 0;
}

bool LiveSensorView::inspectionExecuting()
{
    bool executing = false;
    m_manager->is_inspection_executing(executing);
    return executing;
}

uint32_t LiveSensorView::errorCount()
{
    int32_t count = 0;
    m_errors->get_system_error_count(count);
    // The record counts in a signed type while the interface promises an unsigned one, so the
    // value is converted here.
    return static_cast<uint32_t>(count);
}

uint32_t LiveSensorView::frameCount()
{
    uint32_t frame = 0;
    m_camera->get_frame_number_no_sem(frame);
    return frame;
}

}  // namespace lmsx
