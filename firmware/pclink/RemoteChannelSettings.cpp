/*
 * Moves remote command channel records and the channel log between the PC and their keepers,
 * RCCHandler and RCCLog. A record travels as a list of nine variants whose positions are given by
 * RccVariant, both when it is read and when it is sent. Replies are built over local buffers
 * without copying the texts, so those buffers must live until the reply call returns.
 */
#include "pclink/RemoteChannelSettings.h"

#include <cstring>
#include <string>

#include "messaging/CMF_VariantArray.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCLog.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"

namespace lmsx::pclink {

namespace {

constexpr uint32_t kRecordVariants = 9;
constexpr uint32_t kCurrentPort = 1345;
constexpr size_t kLogTextSize = 33200;

// The values are list positions. Reordering them changes what the PC's records mean, and a new one
// needs kRecordVariants raised too.
enum RccVariant : uint32_t { RCC_ID, RCC_ENABLED, RCC_PORT, RCC_NAME, RCC_TYPE, RCC_START, RCC_END, RCC_CMD, RCC_RESP };

// The text of a tag 30 variant into a record field; false for another tag or
// a text that does not fit.
bool takeText(const CMF_Variant* variant, char (&field)[RCC_TEXT_SIZE])
{
    if (variant == nullptr || variant->tag != VT_LPSTR || variant->count < 0) {
        return false;
    }
    // The count bounds the scan, so a text without a terminator is not read past its stated
    // length.
    const size_t length =
        variant->value.str == nullptr ? 0 : strnlen(variant->value.str, static_cast<size_t>(variant->count));
    // One byte is kept for the terminator: a text of exactly RCC_TEXT_SIZE characters is refused,
    // one shorter fits.
    if (length >= RCC_TEXT_SIZE) {
        return false;
    }
    std::memcpy(field, variant->value.str, length);
    field[length] = '\0';
    return true;
}

// The record of a 1335 request, or false when it is not one.
bool recordOf(const CMF_Variant& request, TY_FILEIO_RCC_CONFIG& config)
{
    const CMF_VariantArray* list = request.tag == VT_ARRAY_VARIANT ? request.value.array : nullptr;
    // Checked before any item is fetched; items past the ninth are ignored.
    if (list == nullptr || list->GetSize() < kRecordVariants) {
        return false;
    }
    // Both integer tags are accepted because the value is read as 32 raw bits below, where
    // 0xFFFFFFFF becomes -1.
    for (uint32_t i : {RCC_ID, RCC_ENABLED, RCC_PORT, RCC_TYPE}) {
        const uint16_t tag = list->GetVariant(i)->tag;
        if (tag != VT_I4 && tag != VT_UI4) {
            return false;
        }
    }
    auto integer = [list](uint32_t i) { return static_cast<int32_t>(list->GetVariant(i)->value.u32); };
    config = TY_FILEIO_RCC_CONFIG{};
    config.id = integer(RCC_ID);
    config.enabled = integer(RCC_ENABLED);
    config.port = static_cast<TY_COMM_PORT_ID>(integer(RCC_PORT));
    config.protocolType = static_cast<TY_FILEIO_RCC_PROTOCOL>(integer(RCC_TYPE));
    // A text that fails leaves the record partly filled, so the caller must not use it after
    // false.
    return takeText(list->GetVariant(RCC_NAME), config.protocolName) &&
           takeText(list->GetVariant(RCC_START), config.startText) &&
           takeText(list->GetVariant(RCC_END), config.endText) &&
           takeText(list->GetVariant(RCC_CMD), config.commandDelimiter) &&
           takeText(list->GetVariant(RCC_RESP), config.responseDelimiter);
}

CMF_Variant textVariant(char* text)
{
    CMF_Variant variant;
    variant.tag = VT_LPSTR;
    // The count leaves out the terminator, so an empty text has count 0.
    variant.count = static_cast<int32_t>(std::strlen(text));
    variant.value.str = text;
    return variant;
}

}  // namespace

void set_rcc_configuration(CommsMgr& comms)
{
    // The three outcomes below set at most one status and share the single reply at the end.
    TY_FILEIO_RCC_CONFIG config{};
    if (!recordOf(comms.param(), config)) {
        comms.setStatus(CommsMgr::kWrongType);
    } else if (RCCHandler::Instance()->set_rcc_configuration(static_cast<TY_FILEIO_RCC_ID>(config.id), &config) ==
               0) {
        comms.setStatus(CommsMgr::kFailed);
    } else if (config.enabled != 0 && remoteCommandTask() != nullptr) {
        // The receiver task is told the port once the handler has accepted the record; a disabled
        // channel is stored without notifying it.
        postNew(comms, TASK_RCMDTASK, kCurrentPort, CMF_Variant::ofU32(static_cast<uint32_t>(config.port)));
    }
    comms.reply();
}

void get_rcc_configuration(CommsMgr& comms)
{
    const auto id = static_cast<TY_FILEIO_RCC_ID>(comms.param().value.u32);
    TY_FILEIO_RCC_CONFIG config{};
    if (RCCHandler::Instance()->get_rcc_configuration(id, config) == 0) {
        comms.setStatus(CommsMgr::kFailed);
        comms.reply();
        return;
    }
    // The order must match RccVariant, with the name between port and type.
    CMF_Variant items[kRecordVariants] = {
        CMF_Variant::ofU32(static_cast<uint32_t>(id)),
        CMF_Variant::ofU32(static_cast<uint32_t>(config.enabled)),
        CMF_Variant::ofU32(static_cast<uint32_t>(config.port)),
        textVariant(config.protocolName),
        CMF_Variant::ofU32(static_cast<uint32_t>(config.protocolType)),
        textVariant(config.startText),
        textVariant(config.endText),
        textVariant(config.commandDelimiter),
        textVariant(config.responseDelimiter),
    };
    // The list points at the items and frees neither them nor their texts.
    CMF_VariantArray list;
    for (CMF_Variant& item : items) {
        list.Add(&item);
    }
    CMF_Variant reply;
    reply.tag = VT_ARRAY_VARIANT;
    reply.count = static_cast<int32_t>(kRecordVariants);
    reply.value.array = &list;
    comms.reply(reply);
}

void get_rcc_log(CommsMgr& comms)
{
    RCCLog* log = RCCLog::getInstance();
    std::string text;
    // Reserved before the lock is taken, so appending up to this size does not reallocate while
    // the log is held.
    text.reserve(kLogTextSize);
    char line[RCCLog::DATA_SIZE];
    // Held over the whole loop, so the entries are read under one lock, and released before the
    // reply so that sending does not hold up the log.
    log->lockLog();
    while (log->getLogEntry(line, sizeof line) != 0) {
        text += line;
        // The log goes out as one text, with every entry ended by a line break.
        text += "\r\n";
    }
    log->unlockLog();
    comms.reply(textVariant(text.data()));
}

void clear_rcc_log(CommsMgr& comms)
{
    RCCLog::getInstance()->clearLog();
    comms.reply();
}

}  // namespace lmsx::pclink
