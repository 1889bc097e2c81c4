// The PLC data map: once per poll cycle the control bits of input word 0 are
// acted on by their edges, then the output area's status words, counters and
// the communication tools' table are refreshed.
#include <cstring>

#include "fieldbus/EthernetIP.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "tools/output/PlcTableSequence.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Input words of the string data, for both layouts.
constexpr size_t kStringFirstWord = 39;
constexpr size_t kStringWords = 200;
constexpr size_t kUpdateWord = 2;
constexpr size_t kProductWord = 1;
// Modbus layout: a 16-bit length, then the characters high byte first.
constexpr size_t kModbusLengthWord = 39;
constexpr size_t kModbusMaskLengthWord = 139;
// AB layout: a 32-bit length, then the characters low byte first.
constexpr size_t kABLengthWord = 39;
constexpr size_t kABMaskLengthWord = 139;
// Each field ends where the next begins, so a string may not run over the
// mask's length or past the string data: 198 characters from byte 80 up to
// word 139, 196 from word 41 up to word 139; masks likewise up to word 239.
constexpr int32_t kModbusFieldCharacters = 198;
constexpr int32_t kABFieldCharacters = 196;

// Output words.
constexpr size_t kStatusWord = 0;
constexpr size_t kAckWord = 1;
constexpr size_t kInspectionWord = 2;
constexpr size_t kErrorCountWord = 3;
constexpr size_t kFrameCountWord = 4;
constexpr size_t kPassWord = 6;
constexpr size_t kFailWord = 8;
constexpr size_t kMissedWord = 10;
constexpr size_t kTotalWord = 12;
constexpr uint16_t kLedStatusBits = 0x0017;  // pass, fail, error, ready
constexpr uint16_t kExecutingBit = 0x0008;
constexpr uint16_t kPinBits = 0x3F00;
// A table copy that keeps colliding with tool runs is left for the next cycle.
constexpr int kTableCopyAttempts = 4;

bool isModbusLayout(int protocol) { return protocol == 0 || protocol == 2; }

// Byte `index` of the area counted from `firstWord`, byte 2n being the high
// byte of word n.
uint8_t areaByte(const uint16_t* area, size_t firstWord, size_t index)
{
    const uint16_t word = area[firstWord + index / 2];
    return static_cast<uint8_t>(index % 2 == 0 ? word >> 8 : word);
}

// `count` characters of the layout from the given word: Modbus in order,
// high byte first from `firstWord`; AB two per word, low byte first.
void copyCharacters(const uint16_t* area, size_t firstWord, int32_t count, bool modbus, char* out)
{
    for (int32_t i = 0; i < count; ++i) {
        const size_t index = modbus ? static_cast<size_t>(i) : static_cast<size_t>(i ^ 1);
        out[i] = static_cast<char>(areaByte(area, firstWord, index));
    }
}

}  // namespace

void EthernetIP::AssemblyProcess()
{
    CheckBcrStrChange();
    CheckStringInputChange();
    DoRemoteTeach();
    uint16_t trigger = 0;
    if (BitSet(kTriggerBit, trigger) != 0) {
        if (trigger != 0) {
            TriggerSystem();
        } else {
            ReleaseTrigger();
        }
    }
    if (ProductSelectChanged()) {
        DoProductSelect();
    }
    GetInspMgrData();
    CopyPlcTable();
}

int EthernetIP::BitSet(uint16_t mask, uint16_t& value)
{
    value = static_cast<uint16_t>(m_input[0] & mask);
    if ((m_previousInput[0] & mask) == value) {
        return 0;
    }
    m_previousInput[0] = static_cast<uint16_t>((m_previousInput[0] & ~mask) | value);
    return 1;
}

void EthernetIP::CheckBcrStrChange()
{
    uint16_t bit = 0;
    if (BitSet(kBarcodeStringBit, bit) != 0 && bit != 0) {
        DoBcrStrChange();
    }
}

void EthernetIP::DoBcrStrChange()
{
    if (isModbusLayout(GetPlcProtocol())) {
        DoBcrStrChangeModbus();
    } else {
        DoBcrStrChangeAB();
    }
}

void EthernetIP::DoBcrStrChangeModbus()
{
    TakeBarcodeString(m_input[kModbusLengthWord], m_input[kModbusMaskLengthWord], true);
}

void EthernetIP::DoBcrStrChangeAB()
{
    TakeBarcodeString(ReadABLength(kABLengthWord), ReadABLength(kABMaskLengthWord), false);
}

int32_t EthernetIP::ReadABLength(size_t word) const
{
    const uint16_t first = m_input[word];
    const uint16_t second = m_input[word + 1];
    const uint32_t value = GetPlc32BitFormat() == 1 ? (uint32_t(second) << 16 | first) : (uint32_t(first) << 16 | second);
    return static_cast<int32_t>(value);
}

void EthernetIP::TakeBarcodeString(int32_t length, int32_t maskLength, bool modbus)
{
    const int32_t field = modbus ? kModbusFieldCharacters : kABFieldCharacters;
    if (length <= 0 || length > field) {
        conPrintf("EIP Error - BCR String Size invalid: %d \n", static_cast<int>(length));
        return;
    }
    // String data from byte 80 (Modbus) or word 41 (AB); masks 200 bytes on.
    const size_t textWord = modbus ? kModbusLengthWord + 1 : kABLengthWord + 2;
    const size_t maskWord = modbus ? kModbusMaskLengthWord + 1 : kABMaskLengthWord + 2;
    MutexHold hold(m_handOverLock);
    std::memset(m_barcode.text, 0, sizeof m_barcode.text);
    copyCharacters(m_input, textWord, length, modbus, m_barcode.text);
    m_barcode.length = length;
    m_barcode.maskLength = maskLength;
    m_barcode.changed = 1;
    m_barcode.maskInUse = 1;
    if (maskLength != length) {
        m_barcode.maskInUse = 0;
        return;
    }
    std::memset(m_barcode.mask, 0, sizeof m_barcode.mask);
    copyCharacters(m_input, maskWord, maskLength, modbus, m_barcode.mask);
    for (int32_t i = 0; i < maskLength; ++i) {
        if (m_barcode.mask[i] != '0' && m_barcode.mask[i] != '1') {
            m_barcode.maskInUse = 0;
            break;
        }
    }
}

void EthernetIP::CheckStringInputChange()
{
    uint16_t bit = 0;
    if (BitSet(kStringInputBit, bit) != 0 && bit != 0) {
        DoStringInputChange();
    }
}

void EthernetIP::DoStringInputChange()
{
    MutexHold hold(m_handOverLock);
    for (size_t i = 0; i < StringInputParams_t::DATA_SIZE; ++i) {
        m_strings.data[i] = areaByte(m_input, kStringFirstWord, i);
    }
    static_assert(2 * kStringWords == StringInputParams_t::DATA_SIZE);
    m_strings.length = static_cast<int32_t>(StringInputParams_t::DATA_SIZE);
    m_strings.updateFlags = m_input[kUpdateWord];
    m_strings.changed = 1;
}

void EthernetIP::DoRemoteTeach()
{
    uint16_t bit = 0;
    if (BitSet(kRemoteTeachBit, bit) != 0 && bit != 0) {
        post(TASK_INSPMGR, m_teachCommand);
    }
}

void EthernetIP::TriggerSystem() { post(TASK_TRIGGERTASK, m_triggerCommand); }

void EthernetIP::ReleaseTrigger() { post(TASK_TRIGGERTASK, m_releaseCommand); }

bool EthernetIP::ProductSelectChanged()
{
    uint16_t bit = 0;
    return BitSet(kProductSelectBit, bit) != 0 && bit != 0;
}

void EthernetIP::DoProductSelect()
{
    const uint16_t product = m_input[kProductWord];
    const uint16_t candidate = product != m_output[kInspectionWord] ? product : 0;
    if (candidate > kLastProduct) {
        conPrintf("EIP - ERROR:  Product Select Value: %d > %d selected over Ethernet/IP, ignoring value...\n",
                  static_cast<int>(candidate), static_cast<int>(kLastProduct));
        return;
    }
    auto* command = new CMF_Command_VAR(kProductSelect, CMF_Variant::ofU16(product));
    if (TaskList::Instance()->PostCommand(TASK_INSPMGR, command) != 0) {
        delete command;
    }
}

void EthernetIP::FormatDword(uint32_t value, uint16_t* words) const
{
    const uint16_t high = static_cast<uint16_t>(value >> 16);
    const uint16_t low = static_cast<uint16_t>(value);
    const bool lowFirst = GetPlc32BitFormat() == 1;
    words[0] = lowFirst ? low : high;
    words[1] = lowFirst ? high : low;
}

void EthernetIP::GetInspMgrData()
{
    PlcCounters counters;
    if (!m_sensor->counters(counters)) {
        return;  // the manager is busy: words 0 to 13 keep their values
    }
    m_output[kInspectionWord] = counters.inspection;
    FormatDword(counters.pass, &m_output[kPassWord]);
    FormatDword(counters.fail, &m_output[kFailWord]);
    FormatDword(counters.missed, &m_output[kMissedWord]);
    FormatDword(counters.pass + counters.fail + counters.missed, &m_output[kTotalWord]);
    GetOflags();
    GetErrCount();
    GetFrameCount();
}

void EthernetIP::GetOflags()
{
    uint16_t status = m_output[kStatusWord];
    const uint8_t leds = m_sensor->ledMask();
    if (leds != m_oldLedBits) {
        m_oldLedBits = leds;
        status = static_cast<uint16_t>((status & ~kLedStatusBits) | (leds & kLedStatusBits));
    }
    const uint16_t pins = static_cast<uint16_t>((m_sensor->ioPinState() & 0x3F) << 8);
    status = static_cast<uint16_t>((status & ~kPinBits) | pins);
    status = m_sensor->inspectionExecuting() ? (status | kExecutingBit) : (status & ~kExecutingBit);
    m_output[kStatusWord] = status;

    m_output[kAckWord] = static_cast<uint16_t>((m_output[kAckWord] & ~kAcknowledgedBits) | m_nextAckFlags);
    m_nextAckFlags = static_cast<uint16_t>(m_input[0] & kAcknowledgedBits);
}

void EthernetIP::GetErrCount() { m_output[kErrorCountWord] = static_cast<uint16_t>(m_sensor->errorCount()); }

void EthernetIP::GetFrameCount() { FormatDword(m_sensor->frameCount(), &m_output[kFrameCountWord]); }

void EthernetIP::CopyPlcTable()
{
    alignas(4) uint8_t copy[sizeof m_plcTable];
    if (!PlcTableSequence::copyConsistent(m_plcTable, copy, sizeof copy, kTableCopyAttempts)) {
        return;
    }
    for (size_t word = 0; word < kPlcTableWords; ++word) {
        m_output[kPlcTableFirstWord + word] = static_cast<uint16_t>(copy[2 * word] << 8 | copy[2 * word + 1]);
    }
}

}  // namespace lmsx
