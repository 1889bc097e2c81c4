#include "fieldbuskit/EipPccc.h"

#include <algorithm>

namespace {

constexpr uint8_t kExecutePccc = 0x4B;
constexpr uint8_t kTypedCommand = 0x0F;
constexpr uint8_t kTypedRead = 0xA2;   // protected typed logical read, three address fields
constexpr uint8_t kTypedWrite = 0xAA;  // protected typed logical write, three address fields
constexpr uint8_t kIntegerFile = 0x89;
constexpr uint8_t kReplyBit = 0x40;

// Status bytes (DF1 protocol reference, chapter 10): STS 0x10 illegal
// command or format; STS 0xF0 carries an extended status byte.
constexpr uint8_t kIllegalCommand = 0x10;
constexpr uint8_t kExtended = 0xF0;
constexpr uint8_t kExtFieldIllegal = 0x01;
constexpr uint8_t kExtAddressUnusable = 0x06;
constexpr uint8_t kExtDataTooLarge = 0x09;
constexpr uint8_t kExtPastFileEnd = 0x0A;
constexpr uint8_t kExtAccessDenied = 0x0B;

constexpr uint16_t kMaxTransferBytes = 240;

struct IntegerFile {
    uint8_t number;
    uint16_t elements;
    bool writable;
};
constexpr IntegerFile kN7 = {7, 960, false};
constexpr IntegerFile kN14 = {14, 240, true};

// An address field: one byte, or 0xFF and a 16-bit value.
uint16_t addressField(EipReader& in)
{
    const uint8_t first = in.u8();
    return first == 0xFF ? in.u16() : first;
}

struct Transfer {
    uint16_t bytes = 0;
    uint16_t file = 0;
    uint8_t type = 0;
    uint16_t element = 0;
    uint16_t subElement = 0;
};

// Element n of a file: the assembly that holds it and the word in it.
void locate(const IntegerFile& file, uint16_t element, uint16_t& instance, uint16_t& word)
{
    if (file.writable) {
        instance = EIPS_USEROBJ_ASM_O2T_INST_TAB[0];
        word = element;
    } else {
        instance = static_cast<uint16_t>(EIPS_USEROBJ_ASM_T2O_INST_TAB[1] + element / 240);
        word = element % 240;
    }
}

// 0 when the transfer addresses whole elements of a known file.
uint8_t check(const Transfer& transfer, bool writing, const IntegerFile*& file)
{
    file = transfer.file == kN7.number ? &kN7 : transfer.file == kN14.number ? &kN14 : nullptr;
    if (file == nullptr || transfer.type != kIntegerFile || transfer.subElement != 0 ||
        transfer.element >= file->elements) {
        return kExtAddressUnusable;
    }
    if (transfer.bytes == 0 || transfer.bytes % 2 != 0) {
        return kExtFieldIllegal;
    }
    if (transfer.bytes > kMaxTransferBytes) {
        return kExtDataTooLarge;
    }
    if (transfer.element + transfer.bytes / 2 > file->elements) {
        return kExtPastFileEnd;
    }
    return writing && !file->writable ? kExtAccessDenied : 0;
}

// Serves one PCCC command; returns its STS and EXT STS (0 for none).
uint8_t serveCommand(uint8_t function, EipReader& in, EipAssemblies& assemblies, EipHost& host, EipWriter& data,
                     uint8_t& extended)
{
    if (function != kTypedRead && function != kTypedWrite) {
        return kIllegalCommand;
    }
    Transfer transfer;
    transfer.bytes = in.u8();
    transfer.file = addressField(in);
    transfer.type = in.u8();
    transfer.element = addressField(in);
    transfer.subElement = addressField(in);
    const bool writing = function == kTypedWrite;
    const uint8_t* values = writing ? in.bytes(transfer.bytes) : nullptr;
    if (!in.good()) {
        return kIllegalCommand;
    }
    const IntegerFile* file = nullptr;
    extended = check(transfer, writing, file);
    if (extended != 0) {
        return kExtended;
    }
    if (!writing) {
        host.pcccReading();
    }
    // Element by element, so a transfer may cross from one assembly to the next.
    for (uint16_t i = 0; i < transfer.bytes / 2; ++i) {
        uint16_t instance = 0;
        uint16_t word = 0;
        locate(*file, static_cast<uint16_t>(transfer.element + i), instance, word);
        if (writing) {
            assemblies.write(instance, word, values + 2 * i, 1);
        } else {
            assemblies.read(instance, word, 1, data);
        }
    }
    if (writing) {
        host.pcccWritten(transfer.element, transfer.bytes / 2);
    }
    return 0;
}

}  // namespace

void eipServePccc(const EipCipRequest& request, EipAssemblies& assemblies, EipHost& host, EipCipAnswer& answer)
{
    if (!request.path.hasInstance || request.path.instance != 1) {
        answer.fail(kCipPathUnknown);
        return;
    }
    if (request.service != kExecutePccc) {
        answer.fail(kCipServiceNotSupported);
        return;
    }
    EipReader in(request.data, request.dataSize);
    const uint8_t idLength = in.u8();
    const uint8_t* requestor = in.bytes(idLength >= 1 ? idLength - 1u : 0u);
    const uint8_t command = in.u8();
    in.u8();  // STS of a request is 0
    const uint16_t transaction = in.u16();
    const uint8_t function = in.u8();
    if (!in.good() || idLength < 7) {
        answer.fail(kCipNotEnoughData);
        return;
    }
    uint8_t payload[kMaxTransferBytes];
    EipWriter data(payload, sizeof payload);
    uint8_t extended = 0;
    const uint8_t status =
        command == kTypedCommand ? serveCommand(function, in, assemblies, host, data, extended) : kIllegalCommand;
    answer.data.u8(idLength);
    answer.data.bytes(requestor, idLength - 1u);
    answer.data.u8(static_cast<uint8_t>(command | kReplyBit));
    answer.data.u8(status);
    answer.data.u16(transaction);
    if (status == kExtended) {
        answer.data.u8(extended);
    } else if (status == 0) {
        answer.data.bytes(payload, data.size());
    }
}
