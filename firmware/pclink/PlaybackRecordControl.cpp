/*
 * Switches playback and recording by posting commands to the camera task and, for the outputs, to
 * TASK_STQ. Playback also sets the status of the bitmap link, and turning it off leaves the reply
 * to the caller. Recording and its filter are separate commands, so choosing a filter does not
 * start a recording.
 */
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
constexpr int32_t kBmpModePlayback = 1;
constexpr const char* kTrackLabel = "CommsMgr::setBMP_Mode_Active()";

void postOutputsEnabled(CommsMgr& comms, bool enabled)
{
    postNew(comms, TASK_STQ, kOutputsEnabled, scalarVariant(VT_UI2, enabled ? 1 : 0));
}

}  // namespace

void setBMP_Mode_Active(CommsMgr& comms, bool on)
{
    BitMap_Xfer::Instance()->SetBitMapModeActiveStatus(on);
    if (on) {
        postNew(comms, TASK_CAMTASK, kSetTriggerMode, scalarVariant(VT_UI2, TRIGGER_BITMAP_SOURCE));
        comms.reply();
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kTrackLabel, "Disabling All Outputs");
        postOutputsEnabled(comms, false);
        return;
    }
    // Turning off without playback active posts nothing, so outputs that playback did not disable
    // are left as they are.
    if (CamTask::Instance()->Get_BMP_Mode() == kBmpModePlayback) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kTrackLabel, "Re-Enabling All Outputs");
        postOutputsEnabled(comms, true);
    }
}

void setBMP_Record_Mode_Active(CommsMgr& comms, bool on)
{
    if (!on) {
        return;
    }
    // The camera task keeps no hold of it and never deletes it: one command
    // for the whole run serves every request.
    static CMF_Command_VAR recordActivate(kRecordActivate);
    comms.postFixed(TASK_CAMTASK, recordActivate);
    comms.reply();
}

void setBMP_Record_Mode_Filter(CommsMgr& comms, TY_BMP_RECORD_INSP_RESULT filter)
{
    // The clamp keeps the posted id within 1269-1275: a filter of 9 becomes 2 and posts 1271.
    if (filter < BMP_RECORD_PASS || filter > BMP_RECORD_NONE) {
        filter = BMP_RECORD_DONT_CARE;
    }
    // The id alone carries the filter and the command has no value.
    postNew(comms, TASK_CAMTASK, kRecordFilterBase + static_cast<uint32_t>(filter));
}

}  // namespace lmsx::pclink
