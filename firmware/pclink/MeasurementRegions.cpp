/*
 * Connects the PC to measurements that another task makes in the background. Region setters copy
 * the rectangle out of the request and post it to the idle-calculation task. Result getters select
 * a measurement in the system status and answer at once with the value held there, so nothing here
 * waits for a calculation. After a switch of measurement, the first answer can therefore date from
 * before the switch.
 */
#include "pclink/MeasurementRegions.h"

#include <algorithm>
#include <iterator>

#include "acquisition/SysStat.h"

namespace lmsx::pclink {

namespace {

// A measurement is selected by the number of the PC request that reads its result.
constexpr uint32_t kMeasurementRegionsFocus = 1006;
constexpr uint32_t kBrightness = 1013;
constexpr uint32_t kMeasurementRegionsBackIllumination = 1044;
// The messages to the idle-calculation task carry the same numbers as the PC requests that cause
// them.
constexpr uint32_t kSetFocusRegion = 1005;
constexpr uint32_t kStartBrightness = 1011;
constexpr uint32_t kSetBackIllRegion = 1043;
constexpr int kRegionValues = 4;

// A new copy of the request's region (the receiver owns it), or an empty
// variant after answering status 1.
CMF_Variant regionCopyOr(CommsMgr& comms)
{
    const uint16_t* region = comms.param().elementsOf<uint16_t>(VT_ARRAY_UI2, kRegionValues);
    if (region == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return CMF_Variant{};
    }
    CMF_Variant copy;
    copy.tag = VT_ARRAY_UI2;
    copy.count = kRegionValues;
    copy.value.u16s = new uint16_t[kRegionValues];
    std::copy(region, region + kRegionValues, copy.value.u16s);
    return copy;
}

void replyRegion(CommsMgr& comms, void (SysStat::*get)(uint16_t*, uint16_t*, uint16_t*, uint16_t*))
{
    uint16_t region[kRegionValues] = {};
    (SysStat::Instance()->*get)(&region[0], &region[1], &region[2], &region[3]);
    replyArray(comms, VT_ARRAY_UI2, region, kRegionValues);
}

void selectAndReply(CommsMgr& comms, uint16_t measurement, int32_t (SysStat::*last)())
{
    SysStat* status = SysStat::Instance();
    status->SetCurrentIdleCalc(measurement);
    // The cast keeps the bits: -1 is passed as 4294967295, and the VT_I4 tag makes it read as -1
    // again.
    comms.reply(scalarVariant(VT_I4, static_cast<uint32_t>((status->*last)())));
}

}  // namespace

void setFocusRoi(CommsMgr& comms)
{
    const CMF_Variant region = regionCopyOr(comms);
    // An empty tag means regionCopyOr has already replied; going on would send a second answer and
    // post a message without a region.
    if (region.tag == VT_EMPTY) {
        return;
    }
    postNew(comms, TASK_IDLECALC, kSetFocusRegion, region);
    comms.reply();
}

void getFocusRoi(CommsMgr& comms) { replyRegion(comms, &SysStat::getFocusRoi); }

void getFocusResult(CommsMgr& comms) { selectAndReply(comms, kMeasurementRegionsFocus, &SysStat::GetLastFocusValue); }

void startBrigtness(CommsMgr& comms)
{
    postNew(comms, TASK_IDLECALC, kStartBrightness);
    comms.reply();
}

void getBrightnessResult(CommsMgr& comms)
{
    SysStat* status = SysStat::Instance();
    status->SetCurrentIdleCalc(kBrightness);
    int32_t values[3] = {status->GetAutoExpState(), status->GetGain(), status->GetExposureTime()};
    replyArray(comms, VT_ARRAY_I4, values, static_cast<int32_t>(std::size(values)));
}

void setBackIllRoi(CommsMgr& comms)
{
    const CMF_Variant region = regionCopyOr(comms);
    if (region.tag == VT_EMPTY) {
        return;
    }
    // The region has to be read before it is posted: from then on the array belongs to the
    // receiver, and v must not be used.
    const uint16_t* v = region.value.u16s;
    SysStat::Instance()->setBackIllRoi(v[0], v[1], v[2], v[3]);
    postNew(comms, TASK_IDLECALC, kSetBackIllRegion, region);
    comms.reply();
}

void getBackIllRoi(CommsMgr& comms) { replyRegion(comms, &SysStat::getBackIllRoi); }

void getBackIllResult(CommsMgr& comms) { selectAndReply(comms, kMeasurementRegionsBackIllumination, &SysStat::GetLastBackIllValue); }

}  // namespace lmsx::pclink
