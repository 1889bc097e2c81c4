// Rows of the identity and camera group whose work the playback, record,
// capability and reference-image handlers do; the group's other rows are in
// IdentityAndCameraRows.cpp.
#include "pclink/InspSlotRows.h"
#include "pclink/NetworkCalibrationSettings.h"
#include "pclink/PlaybackRecordControl.h"
#include "pclink/TriggerOutputSettings.h"

namespace lmsx {

namespace {

using namespace pclink;

void playbackOn(CommsMgr& comms) { setBMP_Mode_Active(comms, true); }
void recordOn(CommsMgr& comms) { setBMP_Record_Mode_Active(comms, true); }

// One row per filter: the id's distance from 1269 is the filter.
template <TY_BMP_RECORD_INSP_RESULT filter>
void recordFilter(CommsMgr& comms)
{
    setBMP_Record_Mode_Filter(comms, filter);
}

constexpr PcMessageRow kPlaybackAndSettingsRows[] = {
    {1286, GetImageFormat, PcReply::Handler, 0},
    {1233, get_abilities_flag, PcReply::Handler, 0},
    {1305, isHeadLowSpeed, PcReply::Handler, 0},
    {1347, getCameraMiniHeadVersion, PcReply::Handler, 0},
    {1295, getUsableFlashBytesFree, PcReply::Handler, 0},
    {1117, sramLoadInspImage, PcReply::Handler, 0},
    {1253, playbackOn, PcReply::Handler, 0},
    {1259, recordOn, PcReply::Handler, 0},
    {1269, recordFilter<BMP_RECORD_PASS>, PcReply::None, 0},
    {1270, recordFilter<BMP_RECORD_FAIL>, PcReply::None, 0},
    {1271, recordFilter<BMP_RECORD_DONT_CARE>, PcReply::None, 0},
    {1272, recordFilter<BMP_RECORD_REMOTE_TEACH>, PcReply::None, 0},
    {1273, recordFilter<BMP_RECORD_REMOTE_TEACH_PASS>, PcReply::None, 0},
    {1274, recordFilter<BMP_RECORD_REMOTE_TEACH_FAIL>, PcReply::None, 0},
    {1275, recordFilter<BMP_RECORD_NONE>, PcReply::None, 0},
};

}  // namespace

std::span<const PcMessageRow> playbackAndSettingsRows() { return kPlaybackAndSettingsRows; }

}  // namespace lmsx
