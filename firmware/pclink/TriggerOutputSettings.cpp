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
constexpr uint32_t kCamSetDivide = 78;
constexpr uint32_t kCamSetDelay = 79;
constexpr uint32_t kCamSetPolarity = 80;
constexpr uint32_t kCamSetWidth = 89;
constexpr uint32_t kCamSetSoftPeriod = 1238;
// The running script's teach text, through the Tcl task's queue.
constexpr uint32_t kTeachText = 1128;
constexpr size_t kTeachBufferSize = 200;
constexpr int kOutputSettingsFields = 5;

// False, with status 1 answered, when the request carries another tag.
bool acceptTag(PcHandlerRequest& request, uint16_t tag)
{
    if (request.hasTag(tag)) {
        return true;
    }
    request.status = PC_WRONG_TYPE;
    request.reply();
    return false;
}

void replyScalar(PcHandlerRequest& request, uint16_t tag, uint32_t value) { request.reply(scalarVariant(tag, value)); }

void replyI32Array(PcHandlerRequest& request, int32_t* values, int32_t count)
{
    CMF_Variant variant;
    variant.tag = VT_ARRAY_I4;
    variant.count = count;
    variant.value.i32s = values;
    request.reply(variant);
}

CamTask* camera() { return CamTask::Instance(); }
LMSXFileIO* cameraFile() { return LMSXFileIO::Instance(); }

TY_TRIGGER_MODE triggerModeOf(uint16_t code)
{
    if (code == kTriggerTypeContinuous) {
        return TRIGGER_IMMEDIATE;
    }
    return code == kTriggerTypeTimed ? TRIGGER_SOFT_TRIGGERED : TRIGGER_TRIGGERED;
}

// The imager's bounds, or status 2 and no values when the hardware is not up.
Imager* imagerOr(PcHandlerRequest& request)
{
    CamHal* hal = CamHal::Instance();
    Imager* imager = hal != nullptr ? hal->getImager() : nullptr;
    if (imager == nullptr) {
        request.status = PC_FAILED;
        request.reply();
    }
    return imager;
}

// The pins of these I/O types take their configuration again after the
// outputs are cleared: their state is the system's, not an inspection's.
bool keepsSystemState(IO_TYPE type) { return type == IO_SYSERR || type == IO_READY || type == IO_ONLINE; }

}  // namespace

void setTriggerType(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_UI2)) {
        return;
    }
    const uint16_t code = request.value().value.u16;
    SysStat::Instance()->SetTriggerType(code);
    const TY_TRIGGER_MODE mode = triggerModeOf(code);
    postNew(TASK_CAMTASK, kCamSetTriggerMode, scalarVariant(VT_UI2, static_cast<uint32_t>(mode)));
    cameraFile()->set_trigger_mode(mode);
    setBMP_Mode_Active(request, false);
    request.reply();
}

void getTriggerType(PcHandlerRequest& request)
{
    TY_TRIGGER_MODE mode = TRIGGER_IMMEDIATE;
    camera()->get_trigger_mode(mode);
    replyScalar(request, VT_UI2, mode == TRIGGER_SOFT_TRIGGERED ? kTriggerTypeTimed : kTriggerTypeContinuous);
}

void setHardwareDivide(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_UI2)) {
        return;
    }
    const uint16_t divide = request.value().value.u16;
    postNew(TASK_CAMTASK, kCamSetDivide, scalarVariant(VT_UI4, divide));
    cameraFile()->set_trigger_divide(divide);
    request.reply();
}

void getHardwareDivide(PcHandlerRequest& request)
{
    int32_t divide = 0;
    camera()->get_trigger_divide(divide);
    replyScalar(request, VT_UI2, static_cast<uint32_t>(divide) & 0xFFFFu);
}

void setHardwareDelay(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_UI2)) {
        return;
    }
    const uint16_t delay = request.value().value.u16;
    postNew(TASK_CAMTASK, kCamSetDelay, scalarVariant(VT_UI4, delay));
    cameraFile()->set_trigger_delay(delay);
    request.reply();
}

void getHardwareDelay(PcHandlerRequest& request)
{
    int32_t delay = 0;
    camera()->get_trigger_delay(delay);
    replyScalar(request, VT_UI2, static_cast<uint32_t>(delay) & 0xFFFFu);
}

void setHardwarePolarity(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_UI2)) {
        return;
    }
    const TY_TRIGGER_POLARITY polarity = request.value().value.u16 == 1 ? TRIGGER_POSITIVE : TRIGGER_NEGATIVE;
    postNew(TASK_CAMTASK, kCamSetPolarity, scalarVariant(VT_UI4, static_cast<uint32_t>(polarity)));
    cameraFile()->set_trigger_polarity(polarity);
    request.reply();
}

void getHardwarePolarity(PcHandlerRequest& request)
{
    TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
    camera()->get_trigger_polarity(polarity);
    replyScalar(request, VT_UI2, polarity == TRIGGER_NEGATIVE ? 0 : 1);
}

void setTriggerWidth(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_I4)) {
        return;
    }
    postNew(TASK_CAMTASK, kCamSetWidth, request.value());
    cameraFile()->set_trigger_width(request.value().value.i32);
    request.reply();
}

void getTriggerWidth(PcHandlerRequest& request)
{
    int32_t width = 0;
    camera()->get_trigger_width(width);
    replyScalar(request, VT_I4, static_cast<uint32_t>(width));
}

void setSoftTriggerPeriod(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_I4)) {
        return;
    }
    postNew(TASK_CAMTASK, kCamSetSoftPeriod, request.value());
    cameraFile()->set_soft_trigger_period(request.value().value.i32);
    request.reply();
}

void getSoftTriggerPeriod(PcHandlerRequest& request)
{
    int32_t period = 0;
    camera()->get_soft_trigger_period(period);
    replyScalar(request, VT_I4, static_cast<uint32_t>(period));
}

void setTriggerEnOverride(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_UI2)) {
        return;
    }
    SysStat::Instance()->SetTriggerEnOverride(request.value().value.u16 == 1);
    request.reply();
}

void getTriggerEnOverride(PcHandlerRequest& request)
{
    replyScalar(request, VT_UI2, SysStat::Instance()->GetTriggerEnOverride() ? 1 : 0);
}

void setFailHoldTime(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_I4)) {
        return;
    }
    camera()->SetFailHoldTime(request.value().value.i32);
    request.reply();
}

void getFailHoldTime(PcHandlerRequest& request)
{
    replyScalar(request, VT_I4, static_cast<uint32_t>(camera()->GetFailHoldTime()));
}

void setLineSpeed(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_R4)) {
        return;
    }
    LMSXFileIO* file = cameraFile();
    file->SetLineSpeed(static_cast<double>(request.value().value.f32));
    file->Save(false);
    request.reply();
}

void getLineSpeed(PcHandlerRequest& request)
{
    CMF_Variant speed;
    speed.tag = VT_R4;
    speed.value.f32 = static_cast<float>(cameraFile()->GetLineSpeed());
    request.reply(speed);
}

void forceOutput(PcHandlerRequest& request)
{
    const uint16_t* values = request.value().elementsOf<uint16_t>(VT_ARRAY_UI2, 2);
    CamHal* hal = CamHal::Instance();
    if (values == nullptr || hal == nullptr) {
        return;
    }
    hal->setDigOut(values[1] != kForcedOutputOff, values[0]);
}

void getInputState(PcHandlerRequest& request)
{
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        request.status = PC_FAILED;
        request.reply();
        return;
    }
    replyScalar(request, VT_UI1, hal->get_current_input());
}

void setOutputProperty(PcHandlerRequest& request)
{
    const uint16_t* values = request.value().elementsOf<uint16_t>(VT_ARRAY_UI2, 1 + kOutputSettingsFields);
    if (values == nullptr) {
        request.status = PC_WRONG_TYPE;
    } else if (!inspectionIsIdle()) {
        request.status = PC_REFUSED;
    } else {
        const uint16_t output = values[0];
        const _OutputSettings settings{values[1], values[2], values[3], values[4], values[5]};
        LMSXFileIO* file = cameraFile();
        file->SetOutputProperty(output, settings);
        file->Save(false);
        if (CamHal* hal = CamHal::Instance()) {
            hal->set_open_close_map(settings.contact == kContactNormallyClosed, output);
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
    request.reply();
}

void getOutputProperty(PcHandlerRequest& request)
{
    uint16_t fields[kOutputSettingsFields] = {};
    if (request.hasTag(VT_UI2)) {
        const _OutputSettings settings = cameraFile()->GetOutputProperty(request.value().value.u16);
        const uint16_t read[kOutputSettingsFields] = {settings.contact, settings.delayType, settings.delay,
                                                     settings.durationType, settings.duration};
        std::memcpy(fields, read, sizeof fields);
    } else {
        request.status = PC_WRONG_TYPE;
    }
    CMF_Variant variant;
    variant.tag = VT_ARRAY_UI2;
    variant.count = kOutputSettingsFields;
    variant.value.u16s = fields;
    request.reply(variant);
}

void getGainBounds(PcHandlerRequest& request)
{
    if (Imager* imager = imagerOr(request)) {
        int32_t bounds[] = {static_cast<int32_t>(imager->getMinGain()), static_cast<int32_t>(imager->getMaxGain())};
        replyI32Array(request, bounds, 2);
    }
}

void getExpBounds(PcHandlerRequest& request)
{
    if (Imager* imager = imagerOr(request)) {
        int32_t bounds[] = {static_cast<int32_t>(imager->getMinExposureMicrosec()),
                            static_cast<int32_t>(imager->getMaxExposureMicrosec()),
                            static_cast<int32_t>(imager->getExposureTimeResolution())};
        replyI32Array(request, bounds, 3);
    }
}

void getCameraMiniHeadVersion(PcHandlerRequest& request)
{
    CamHal* hal = CamHal::Instance();
    const bool expected = hal != nullptr && hal->getHwCameraHeadVersion() == hal->getSwCameraHeadVersion();
    replyScalar(request, VT_UI2, expected ? 1 : 0);
}

void add2Teach(PcHandlerRequest& request)
{
    if (!acceptTag(request, VT_LPSTR)) {
        return;
    }
    const CMF_Variant& text = request.value();
    const size_t length = text.value.str == nullptr ? 0 : strnlen(text.value.str, static_cast<size_t>(text.count));
    if (length >= kTeachBufferSize) {
        // The script reads a 200-byte text; a longer one is refused, not cut.
        request.status = PC_WRONG_TYPE;
    } else {
        CMF_Variant copy = text;
        copy.value.str = new char[kTeachBufferSize]();
        std::memcpy(copy.value.str, text.value.str, length);
        copy.count = static_cast<int32_t>(length);
        postNew(TASK_TCLTASK, kTeachText, copy);
    }
    request.reply();
}

void runSelfTest(PcHandlerRequest& request)
{
    request.status = PC_REFUSED;
    request.reply();
}

void systemReset(PcHandlerRequest& request)
{
    request.reply();
    // The answer leaves before the restart cuts the connection.
    taskDelay(sysClkRateGet() / 2 + 1);
    if (BaseTask* monitor = TaskList::Instance()->GetTask(TASK_BACKMON)) {
        monitor->Kill_Task();
    }
}

}  // namespace lmsx::pclink
