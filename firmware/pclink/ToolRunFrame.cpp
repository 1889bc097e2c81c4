#include "pclink/ToolRunFrame.h"

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx::pclink {

bool toolRunModesAllow()
{
    TY_SNAP_MODE snap = SNAP_AUTOMATIC;
    CamTask::Instance()->get_snap_mode(snap);
    return inspectionIsIdle() && snap == SNAP_ON_REQUEST;
}

bool toolRunRequestAccepted(CommsMgr& comms, uint16_t tag, int32_t elements)
{
    const CMF_Variant& request = comms.param();
    if (request.tag != tag || request.count < elements || (elements > 0 && request.value.data == nullptr)) {
        comms.setStatus(CommsMgr::kWrongType);
        return false;
    }
    if (!toolRunModesAllow()) {
        comms.setStatus(CommsMgr::kRefused);
        return false;
    }
    return true;
}

ROIData* newFovRegion()
{
    tagRECT fov{};
    if (CamHal* hal = CamHal::Instance()) {
        hal->getCurrentFov(fov);
    }
    return new ROIData(fov);
}

void resetEngineTemplate()
{
    if (CamHal* hal = CamHal::Instance()) {
        hal->resetTemplate();
    }
}

void reportAnnotationOverflow(const char* annotationClass, uint32_t needed, uint32_t available)
{
    conPrintf("ERROR: error returned by %s.encode in CommsMgr\n", annotationClass);
    conPrintf("    Need %ld bytes to encode annotation\n", static_cast<long>(needed));
    conPrintf("    Number of bytes available: %ld\n", static_cast<long>(available));
}

void writeLineProfiles(unsigned char* out, int& cursor, const std::vector<uint8_t>& profile,
                       const std::vector<int16_t>& strength)
{
    for (uint8_t grey : profile) {
        out[cursor++] = grey;
    }
    for (int16_t value : strength) {
        out[cursor++] = halvedStrength(value);
    }
}

}  // namespace lmsx::pclink
