/*
 * Serves the PC's requests on I/O pins, system lines, the inspection-select inputs and the
 * external strobe. A handler checks what it needs, acts through the hardware layer or the camera
 * task, and answers through CommsMgr. requestBytes and halOr answer a failure themselves, so a
 * handler that gets null from them must return without a second reply. Pin and system-line
 * settings reach LMSXFileIO only after the hardware layer has accepted them.
 */
#include "pclink/DiscreteLines.h"

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::pclink {

namespace {

constexpr uint32_t kCamSetStrobe = 1142;

// The first `count` bytes of a 0x2011 request, or null with status 1 answered.
const uint8_t* requestBytes(CommsMgr& comms, int32_t count)
{
    const uint8_t* bytes = comms.param().elementsOf<uint8_t>(VT_ARRAY_UI1, count);
    if (bytes == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
    }
    return bytes;
}

// Status 2 answered when the hardware layer is not up.
CamHal* halOr(CommsMgr& comms)
{
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
    }
    return hal;
}

}  // namespace

void configureIoLine(CommsMgr& comms)
{
    const uint8_t* bytes = requestBytes(comms, 3);
    if (bytes == nullptr) {
        return;
    }
    // Checked before the hardware layer is touched, so a request made during an inspection changes
    // neither the pins nor the stored configuration.
    if (!inspectionIsIdle()) {
        comms.setStatus(CommsMgr::kRefused);
        comms.reply();
        return;
    }
    CamHal* hal = halOr(comms);
    if (hal == nullptr) {
        return;
    }
    // The request bytes map in order: {4, 1, 2} means pin 4, physical type 1, function 2. In the
    // condition below, || stops at a hardware refusal, so the file keeps its previous
    // configuration.
    IO_CONFIG_STRUCT config{bytes[0], static_cast<IO_PHYSICAL_TYPE>(bytes[1]), static_cast<IO_TYPE>(bytes[2])};
    // A refusal is the PC's to see, not only the hardware layer's system error.
    if (hal->configure_io_line(config) != 1 || !LMSXFileIO::Instance()->set_io_configuration(config)) {
        comms.setStatus(CommsMgr::kFailed);
    }
    comms.reply();
}

void getIoConfiguration(CommsMgr& comms)
{
    CamHal* hal = halOr(comms);
    if (hal == nullptr) {
        return;
    }
    IO_CONFIG_STRUCT pins[NUM_IO_PINS] = {};
    hal->get_all_io_configuration(pins);
    // Two bytes a pin, physical type first: pin 2 fills bytes 4 and 5.
    uint8_t bytes[2 * NUM_IO_PINS];
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        bytes[2 * pin] = static_cast<uint8_t>(pins[pin].physicalType);
        bytes[2 * pin + 1] = static_cast<uint8_t>(pins[pin].ioType);
    }
    replyArray(comms, VT_ARRAY_UI1, bytes, 2 * NUM_IO_PINS);
}

void setSystemLine(CommsMgr& comms)
{
    const uint8_t* bytes = requestBytes(comms, 2);
    if (bytes == nullptr) {
        return;
    }
    CamHal* hal = halOr(comms);
    if (hal == nullptr) {
        return;
    }
    const auto line = static_cast<IO_TYPE>(bytes[0]);
    const auto type = static_cast<IO_PHYSICAL_TYPE>(bytes[1]);
    if (hal->set_system_line_configuration(line, type)) {
        if (line == IO_TRIGGER_LINE) {
            LMSXFileIO::Instance()->set_trigger_port_physical_type(type);
        } else if (line == IO_PRODUCT_SELECT_LINE) {
            LMSXFileIO::Instance()->set_product_port_physical_type(type);
        }
    }
    comms.reply();
}

void getSystemLine(CommsMgr& comms)
{
    // Sent as the value even when the status reports a failure. halOr is not used here because it
    // would answer without a value, and this handler replies once, at its end, with a VT_UI1.
    IO_PHYSICAL_TYPE type = IO_NPN;
    if (comms.param().tag != VT_UI1) {
        comms.setStatus(CommsMgr::kWrongType);
    } else {
        CamHal* hal = CamHal::Instance();
        CpApex* apex = hal != nullptr ? hal->getCpApex() : nullptr;
        if (apex != nullptr) {
            apex->getSystemLineConfiguration(static_cast<IO_TYPE>(comms.param().value.u8), type);
        } else {
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    comms.reply(scalarVariant(VT_UI1, static_cast<uint32_t>(type) & 0xFFu));
}

void getInspectionSelect(CommsMgr& comms)
{
    if (CamHal* hal = halOr(comms)) {
        comms.reply(scalarVariant(VT_UI2, hal->get_current_inspection_select()));
    }
}

void setExternalStrobe(CommsMgr& comms)
{
    if (!acceptTag(comms, VT_UI1)) {
        return;
    }
    const uint8_t function = comms.param().value.u8;
    // The camera task gets the function as a message and the file gets its own copy;
    // getExternalStrobe reads it back from the camera task, not from the file.
    postNew(comms, TASK_CAMTASK, kCamSetStrobe, scalarVariant(VT_UI1, function));
    LMSXFileIO::Instance()->set_external_strobe_function(static_cast<EXTERNAL_STROBE_FUNCTION>(function));
    comms.reply();
}

void getExternalStrobe(CommsMgr& comms)
{
    unsigned char function = 0;
    CamTask::Instance()->get_external_strobe(function);
    comms.reply(scalarVariant(VT_UI1, function));
}

}  // namespace lmsx::pclink
