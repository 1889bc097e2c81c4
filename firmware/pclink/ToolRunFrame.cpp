/*
 * Holds the steps that tool runs share around their own work: admission of a request, the field of
 * view, the engine's template and parts of the reply. For a request with a counted list, the count
 * is read first, turned into the length the layout needs, and only then checked together with tag
 * and modes. Refusals are left in the CommsMgr status word, which later decides what reply is
 * sent.
 */
#include "pclink/ToolRunFrame.h"

#include <cstdint>

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "pclink/PcRowSupport.h"
#include "pclink/ToolRunCodec.h"
#include "vxworks/console.h"

namespace lmsx::pclink {

bool toolRunModesAllow()
{
    // Starts at a mode that refuses the run, in case the call leaves it unchanged.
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

int32_t layoutCount(const CMF_Variant& request, uint16_t tag, int32_t index)
{
    if (request.tag != tag || request.value.data == nullptr) {
        return 0;
    }
    // The sum is taken in 64 bits so that a large index cannot wrap.
    if (tag == VT_ARRAY_UI1) {
        int cursor = index;
        return request.count >= int64_t{index} + 4 ? readLong(request.value.bytes, cursor) : 0;
    }
    return request.count > index ? request.value.i32s[index] : 0;
}

int32_t countedLayoutLength(int64_t fixed, int64_t each, int64_t count)
{
    // With 10 fixed elements and 21 per entry, 3 entries need 73.
    const int64_t length = fixed + each * count;
    return count < 0 || length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

bool countedRequestAccepted(CommsMgr& comms, uint16_t tag, int32_t countIndex, int64_t fixed, int64_t each,
                            int32_t& entries)
{
    // A wrong tag gives 0 entries here and is refused by the check that follows.
    entries = layoutCount(comms.param(), tag, countIndex);
    return toolRunRequestAccepted(comms, tag, countedLayoutLength(fixed, each, entries));
}

tagRECT toolRunFieldOfView()
{
    tagRECT fov{};
    if (CamHal* hal = CamHal::Instance()) {
        hal->getCurrentFov(fov);
    }
    return fov;
}

ROIData* newFovRegion()
{
    return new ROIData(toolRunFieldOfView());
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
    // A strength of 100 is sent as 50, and -100 as the byte 206.
    for (int16_t value : strength) {
        out[cursor++] = halvedStrength(value);
    }
}

}  // namespace lmsx::pclink
