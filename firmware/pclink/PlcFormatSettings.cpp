// The PLC data format rows over the fieldbus object's settings.
#include "pclink/PlcFormatSettings.h"

#include "fieldbus/EthernetIP.h"

namespace lmsx::pclink {

namespace {

// On null the failure has already been answered, so callers just return without replying again.
EthernetIP* fieldbusOr(CommsMgr& comms)
{
    EthernetIP* fieldbus = EthernetIP::Instance();
    if (fieldbus == nullptr) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
    }
    return fieldbus;
}

// Answers one setting as a scalar of `tag`.
template <class Read>
void answerSetting(CommsMgr& comms, uint16_t tag, Read read)
{
    // The null test keeps the reader from running without the object; its refusal is then the one
    // reply sent.
    if (EthernetIP* fieldbus = fieldbusOr(comms)) {
        // The cast keeps the bits of a signed setting: -1 travels as 0xFFFFFFFF under the caller's
        // tag.
        comms.reply(scalarVariant(tag, static_cast<uint32_t>(read(*fieldbus))));
    }
}

// Stores the request's scalar of `tag` through `store`.
template <class Store>
void storeSetting(CommsMgr& comms, uint16_t tag, Store store)
{
    // The tag is checked before the value is read, since the tag says which member of the value is
    // filled. A wrong tag is therefore answered as such even when there is no fieldbus object.
    if (!acceptTag(comms, tag)) {
        return;
    }
    if (EthernetIP* fieldbus = fieldbusOr(comms)) {
        // The setter runs before the success reply, so the PC hears back after the call has
        // returned.
        store(*fieldbus, comms.param().value);
        comms.reply();
    }
}

}  // namespace

void get_plc_protocol(CommsMgr& comms)
{
    answerSetting(comms, VT_I4, [](EthernetIP& fieldbus) { return fieldbus.GetPlcProtocol(); });
}

void set_plc_protocol(CommsMgr& comms)
{
    storeSetting(comms, VT_I4, [](EthernetIP& fieldbus, const CMF_VariantValue& v) { fieldbus.SetPlcProtocol(v.i32); });
}

void get_plc_32bit_format(CommsMgr& comms)
{
    answerSetting(comms, VT_I4, [](EthernetIP& fieldbus) { return fieldbus.GetPlc32BitFormat(); });
}

void set_plc_32bit_format(CommsMgr& comms)
{
    storeSetting(comms, VT_I4,
                 [](EthernetIP& fieldbus, const CMF_VariantValue& v) { fieldbus.SetPlc32BitFormat(v.i32); });
}

void get_eip_string_byte_order(CommsMgr& comms)
{
    answerSetting(comms, VT_UI2, [](EthernetIP& fieldbus) { return fieldbus.GetEIPStringByteOrderLowHigh() ? 1 : 0; });
}

void set_eip_string_byte_order(CommsMgr& comms)
{
    storeSetting(comms, VT_UI2, [](EthernetIP& fieldbus, const CMF_VariantValue& v) {
        // Any nonzero word means true, so 1 and 256 select the same order.
        fieldbus.SetEIPStringByteOrderLowHigh(v.u16 != 0);
    });
}

}  // namespace lmsx::pclink
