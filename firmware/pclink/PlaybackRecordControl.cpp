#include "pclink/PlaybackRecordControl.h"

#include "acquisition/CamTask.h"
#include "pclink/BitMap_Xfer.h"
#include "storage/TrackingLog.h"

namespace lmsx::pclink {

namespace {

constexpr uint32_t kSetTriggerMode = 76;
constexpr uint32_t kOutputsEnabled = 1151;
constexpr uint32_t kRecordActivate = 1259;
constexpr uint32_t kRecordFilterBase = 1269;
constexpr uint32_t kPlaybackReply = 1254;
constexpr uint32_t kRecordReply = 1261;
constexpr int32_t kBmpModePlayback = 1;
constexpr const char* kTrackLabel = "CommsMgr::setBMP_Mode_Active()";

void postOutputsEnabled(bool enabled)
{
    postNew(TASK_STQ, kOutputsEnabled, scalarVariant(VT_UI2, enabled ? 1 : 0));
}

}  // namespace

void setBMP_Mode_Active(PcHandlerRequest& request, bool on)
{
    BitMap_Xfer::Instance()->SetBitMapModeActiveStatus(on);
    if (on) {
        postNew(TASK_CAMTASK, kSetTriggerMode, scalarVariant(VT_UI2, TRIGGER_BITMAP_SOURCE));
        request.replyAs(kPlaybackReply);
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kTrackLabel, "Disabling All Outputs");
        postOutputsEnabled(false);
        return;
    }
    if (CamTask::Instance()->Get_BMP_Mode() == kBmpModePlayback) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kTrackLabel, "Re-Enabling All Outputs");
        postOutputsEnabled(true);
    }
}

void setBMP_Record_Mode_Active(PcHandlerRequest& request, bool on)
{
    if (!on) {
        return;
    }
    // The camera task keeps no hold of it and never deletes it: one command
    // for the whole run serves every request.
    static CMF_Command_VAR recordActivate(kRecordActivate);
    TaskList::Instance()->PostCommand(TASK_CAMTASK, &recordActivate);
    request.replyAs(kRecordReply);
}

void setBMP_Record_Mode_Filter(TY_BMP_RECORD_INSP_RESULT filter)
{
    if (filter < BMP_RECORD_PASS || filter > BMP_RECORD_NONE) {
        filter = BMP_RECORD_DONT_CARE;
    }
    postNew(TASK_CAMTASK, kRecordFilterBase + static_cast<uint32_t>(filter));
}

}  // namespace lmsx::pclink
