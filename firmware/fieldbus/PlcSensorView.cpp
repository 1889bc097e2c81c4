// The output refresh's reads from the sensor's own singletons.
#include "fieldbus/PlcSensorView.h"

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/SystemError.h"

namespace lmsx {

LiveSensorView::LiveSensorView()
{
    InspMgrTask::Instance();
    CamTask::Instance();
    SystemError::Instance();
    CamHal::Instance();
}

bool LiveSensorView::counters(PlcCounters& out)
{
    return InspMgrTask::Instance()->GetMiscDataNoWait(out.inspection, out.pass, out.fail, out.missed);
}

uint8_t LiveSensorView::ledMask()
{
    unsigned char mask = 0;
    CpApex::Instance()->getLedMaskNoSem(mask);
    return mask;
}

uint16_t LiveSensorView::ioPinState()
{
    CamHal* hal = CamHal::Instance();
    return hal != nullptr ? hal->GetIOPinState() : 0;
}

bool LiveSensorView::inspectionExecuting()
{
    bool executing = false;
    InspMgrTask::Instance()->is_inspection_executing(executing);
    return executing;
}

uint32_t LiveSensorView::errorCount()
{
    int32_t count = 0;
    SystemError::Instance()->get_system_error_count(count);
    return static_cast<uint32_t>(count);
}

uint32_t LiveSensorView::frameCount()
{
    uint32_t frame = 0;
    CamTask::Instance()->get_frame_number_no_sem(frame);
    return frame;
}

}  // namespace lmsx
