/*
 * Carries out the PC's requests for trigger, output and system settings. A setter takes its value
 * from the request in comms, hands it to the camera task, the system status or the camera file,
 * and then replies; a getter reads it back from one of these. Camera commands are queued while the
 * camera file object is changed directly, so a getter asked straight after a set may still see the
 * camera's earlier value. Output settings also go to the hardware layer, and are accepted only
 * while the inspection is idle.
 */
#include "pclink/TriggerOutputSettings.h"

#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "pclink/PlaybackRecordControl.h"
#include "runtime/rootwork/BaseTask.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/tickLib.h"
#include "vxworks/taskLib.h"

namespace lmsx::pclink {

namespace {

// Camera-task commands.
constexpr uint32_t kCamSetTriggerMode = 76;
// The PC sends divide, delay and polarity as VT_UI2, but their commands carry VT_UI4; width and
// software period go on in the PC's own VT_I4 variant.
constexpr uint32_t kCamSetDivide = 78;
constexpr uint32_t kCamSetDelay = 79;
constexpr uint32_t kCamSetPolarity = 80;
constexpr uint32_t kCamSetWidth = 89;
constexpr uint32_t kCamSetSoftPeriod = 1238;
// The running script's teach text, through the Tcl task's queue.
constexpr uint32_t kTeachText = 1128;
// Includes the terminator, so 199 characters is the longest text that add2Teach passes on.
constexpr size_t kTeachBufferSize = 200;
// Counts one output's settings without the output id: a set request has 1 + 5 elements, a get
// reply 5.
constexpr int kOutputSettingsFields = 5;

void replyScalar(CommsMgr& comms, uint16_t tag, uint32_t value) { comms.reply(scalarVariant(tag, value)); }

CamTask* camera() { return CamTask::Instance(); }
LMSXFileIO* cameraFile() { return LMSXFileIO::Instance(); }

// Has a result for every code: 2101 gives TRIGGER_IMMEDIATE, 2099 TRIGGER_SOFT_TRIGGERED, and any
// other number, 0 included, TRIGGER_TRIGGERED.
TY_TRIGGER_MODE triggerModeOf(uint16_t code)
{
    if (code == kTriggerTypeContinuous) {
        return TRIGGER_IMMEDIATE;
    }
    return code == kTriggerTypeTimed ? TRIGGER_SOFT_TRIGGERED : TRIGGER_TRIGGERED;
}

// The imager's bounds, or status 2 and no values when the hardware is not up.
Imager* imagerOr(CommsMgr& comms)
{
    CamHal* hal = CamHal::Instance();
    Imager* imager = hal != nullptr ? hal->getImager() : nullptr;
    // The reply is sent here, so a caller that gets null must return without answering again.
    if (imager == nullptr) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
    }
    return imager;
}

// The pins of these I/O types take their configuration again after the
// outputs are cleared: their state is the system's, not an inspection's.
bool keepsSystemState(IO_TYPE type) { return type == IO_SYSERR || type == IO_READY || type == IO_ONLINE; }

}  // namespace

void setTriggerType(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    const uint16_t code = comms.param().value.u16;
    // The status keeps the PC's code as sent, while the camera task and the camera file get the
    // mode derived from it.
    SysStat::Instance()->SetTriggerType(code);
    const TY_TRIGGER_MODE mode = triggerModeOf(code);
    postNew(comms, TASK_CAMTASK, kCamSetTriggerMode, scalarVariant(VT_UI2, static_cast<uint32_t>(mode)));
    cameraFile()->set_trigger_mode(mode);
    setBMP_Mode_Active(comms, false);
    comms.reply();
}

void getTriggerType(CommsMgr& comms)
{
    TY_TRIGGER_MODE mode = TRIGGER_IMMEDIATE;
    camera()->get_trigger_mode(mode);
    replyScalar(comms, VT_UI2, mode == TRIGGER_SOFT_TRIGGERED ? kTriggerTypeTimed : kTriggerTypeContinuous);
}

void setHardwareDivide(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    const uint16_t divide = comms.param().value.u16;
    postNew(comms, TASK_CAMTASK, kCamSetDivide, scalarVariant(VT_UI4, divide));
    cameraFile()->set_trigger_divide(divide);
    comms.reply();
}

void getHardwareDivide(CommsMgr& comms)
{
    int32_t divide = 0;
    camera()->get_trigger_divide(divide);
    // A divide set through setHardwareDivide is at most 65535, so it passes this mask unchanged.
    replyScalar(comms, VT_UI2, static_cast<uint32_t>(divide) & 0xFFFFu);
}

void setHardwareDelay(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    const uint16_t delay = comms.param().value.u16;
    postNew(comms, TASK_CAMTASK, kCamSetDelay, scalarVariant(VT_UI4, delay));
    cameraFile()->set_trigger_delay(delay);
    comms.reply();
}

void getHardwareDelay(CommsMgr& comms)
{
    int32_t delay = 0;
    camera()->get_trigger_delay(delay);
    replyScalar(comms, VT_UI2, static_cast<uint32_t>(delay) & 0xFFFFu);
}

void setHardwarePolarity(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    // Only 1 is positive; 0 and every other number mean negative. The enum value, not the PC's
    // number, is what is posted and stored.
    const TY_TRIGGER_POLARITY polarity = comms.param().value.u16 == 1 ? TRIGGER_POSITIVE : TRIGGER_NEGATIVE;
    postNew(comms, TASK_CAMTASK, kCamSetPolarity, scalarVariant(VT_UI4, static_cast<uint32_t>(polarity)));
    cameraFile()->set_trigger_polarity(polarity);
    comms.reply();
}

void getHardwarePolarity(CommsMgr& comms)
{
    TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
    camera()->get_trigger_polarity(polarity);
    replyScalar(comms, VT_UI2, polarity == TRIGGER_NEGATIVE ? 0 : 1);
}

void setTriggerWidth(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_I4)) {
        return;
    }
    postNew(comms, TASK_CAMTASK, kCamSetWidth, comms.param());
    cameraFile()->set_trigger_width(comms.param().value.i32);
    comms.reply();
}

void getTriggerWidth(CommsMgr& comms)
{
    int32_t width = 0;
    camera()->get_trigger_width(width);
    replyScalar(comms, VT_I4, static_cast<uint32_t>(width));
}

void setSoftTriggerPeriod(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_I4)) {
        return;
    }
    postNew(comms, TASK_CAMTASK, kCamSetSoftPeriod, comms.param());
    cameraFile()->set_soft_trigger_period(comms.param().value.i32);
    comms.reply();
}

void getSoftTriggerPeriod(CommsMgr& comms)
{
    int32_t period = 0;
    camera()->get_soft_trigger_period(period);
    replyScalar(comms, VT_I4, static_cast<uint32_t>(period));
}

void setTriggerEnOverride(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    // Exactly 1 switches the override on; 2 switches it off.
    SysStat::Instance()->SetTriggerEnOverride(comms.param().value.u16 == 1);
    comms.reply();
}

void getTriggerEnOverride(CommsMgr& comms)
{
    replyScalar(comms, VT_UI2, SysStat::Instance()->GetTriggerEnOverride() ? 1 : 0);
}

void setFailHoldTime(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_I4)) {
        return;
    }
    // A direct call on the camera task object, not a command through its queue.
    camera()->SetFailHoldTime(comms.param().value.i32);
    comms.reply();
}

void getFailHoldTime(CommsMgr& comms)
{
    replyScalar(comms, VT_I4, static_cast<uint32_t>(camera()->GetFailHoldTime()));
}

void setLineSpeed(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_R4)) {
        return;
    }
    LMSXFileIO* file = cameraFile();
    // No task is sent this value; it goes to the camera file object, which getLineSpeed reads, and
    // is saved at once.
    file->SetLineSpeed(static_cast<double>(comms.param().value.f32));
    file->Save(false);
    comms.reply();
}

void getLineSpeed(CommsMgr& comms)
{
    CMF_Variant speed;
    speed.tag = VT_R4;
    speed.value.f32 = static_cast<float>(cameraFile()->GetLineSpeed());
    comms.reply(speed);
}

void forceOutput(CommsMgr& comms)
{
    const uint16_t* values = comms.param().elementsOf<uint16_t>(VT_ARRAY_UI2, 2);
    CamHal* hal = CamHal::Instance();
    // Either failure ends without a status or a reply, in keeping with PcReply::None in the row of
    // 1051.
    if (values == nullptr || hal == nullptr) {
        return;
    }
    // The request holds the output first and the state second. Any state but 2220 drives the
    // output on, 0 included.
    hal->setDigOut(values[1] != kForcedOutputOff, values[0]);
}

void getInputState(CommsMgr& comms)
{
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
        return;
    }
    replyScalar(comms, VT_UI1, hal->get_current_input());
}

void setOutputProperty(CommsMgr& comms)
{
    const uint16_t* values = comms.param().elementsOf<uint16_t>(VT_ARRAY_UI2, 1 + kOutputSettingsFields);
    if (values == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
    } else if (!inspectionIsIdle()) {
        // Refused before the file is touched, so a request during a running inspection leaves the
        // stored and the active settings as they were.
        comms.setStatus(CommsMgr::kRefused);
    } else {
        const uint16_t output = values[0];
        const _OutputSettings settings{values[1], values[2], values[3], values[4], values[5]};
        LMSXFileIO* file = cameraFile();
        file->SetOutputProperty(output, settings);
        file->Save(false);
        // Without the hardware layer the settings are still stored and the status stays good; only
        // their application is skipped.
        if (CamHal* hal = CamHal::Instance()) {
            hal->set_open_close_map(settings.contact == kContactNormallyClosed, output);
            // Comes after the contact map, so that the outputs are switched off under the new
            // contact type, and before the pin loop, whose work it would otherwise undo.
            Stq::Instance()->ClearAllOutputs();
            IO_CONFIG_STRUCT pins[NUM_IO_PINS];
            hal->get_all_io_configuration(pins);
            for (const IO_CONFIG_STRUCT& pin : pins) {
                if (keepsSystemState(pin.ioType)) {
                    hal->update_io_port(pin.pinId);
                }
            }
        }
    }
    comms.reply();
}

void getOutputProperty(CommsMgr& comms)
{
    uint16_t fields[kOutputSettingsFields] = {};
    if (comms.param().tag == VT_UI2) {
        const _OutputSettings settings = cameraFile()->GetOutputProperty(comms.param().value.u16);
        const uint16_t read[kOutputSettingsFields] = {settings.contact, settings.delayType, settings.delay,
                                                     settings.durationType, settings.duration};
        std::memcpy(fields, read, sizeof fields);
    } else {
        comms.setStatus(CommsMgr::kWrongType);
    }
    replyArray(comms, VT_ARRAY_UI2, fields, kOutputSettingsFields);
}

void getGainBounds(CommsMgr& comms)
{
    if (Imager* imager = imagerOr(comms)) {
        int32_t bounds[] = {static_cast<int32_t>(imager->getMinGain()), static_cast<int32_t>(imager->getMaxGain())};
        replyArray(comms, VT_ARRAY_I4, bounds, 2);
    }
}

void getExpBounds(CommsMgr& comms)
{
    if (Imager* imager = imagerOr(comms)) {
        int32_t bounds[] = {static_cast<int32_t>(imager->getMinExposureMicrosec()),
                            static_cast<int32_t>(imager->getMaxExposureMicrosec()),
                            static_cast<int32_t>(imager->getExposureTimeResolution())};
        replyArray(comms, VT_ARRAY_I4, bounds, 3);
    }
}

void getCameraMiniHeadVersion(CommsMgr& comms)
{
    CamHal* hal = CamHal::Instance();
    // Without the hardware layer the answer is 0, the same as for a head whose two versions
    // differ.
    const bool expected = hal != nullptr && hal->getHwCameraHeadVersion() == hal->getSwCameraHeadVersion();
    replyScalar(comms, VT_UI2, expected ? 1 : 0);
}

void add2Teach(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_LPSTR)) {
        return;
    }
    const CMF_Variant& text = comms.param();
    // The count bounds the search for a terminator, so a text that lacks one is not read past its
    // stated length.
    const size_t length = text.value.str == nullptr ? 0 : strnlen(text.value.str, static_cast<size_t>(text.count));
    if (length >= kTeachBufferSize) {
        // The script reads a 200-byte text; a longer one is refused, not cut.
        comms.setStatus(CommsMgr::kWrongType);
    } else {
        // The command gets a buffer of its own instead of the request's. It has the full 200 bytes
        // whatever the length, and as it starts zero-filled and takes at most 199 characters, the
        // text stays terminated.
        CMF_Variant copy = text;
        copy.value.str = new char[kTeachBufferSize]();
        std::memcpy(copy.value.str, text.value.str, length);
        copy.count = static_cast<int32_t>(length);
        postNew(comms, TASK_TCLTASK, kTeachText, copy);
    }
    comms.reply();
}

void runSelfTest(CommsMgr& comms)
{
    comms.setStatus(CommsMgr::kRefused);
    comms.reply();
}

void systemReset(CommsMgr& comms)
{
    // With 60 ticks a second, the wait below is 60 / 2 + 1 = 31 ticks, the extra one covering the
    // part of the current tick that has already passed.
    comms.reply();
    // The answer leaves before the restart cuts the connection.
    taskDelay(sysClkRateGet() / 2 + 1);
    if (BaseTask* monitor = TaskList::Instance()->GetTask(TASK_BACKMON)) {
        monitor->Kill_Task();
    }
}

}  // namespace lmsx::pclink
