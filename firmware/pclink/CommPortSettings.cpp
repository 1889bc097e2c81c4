/*
 * Changes and reports the configuration of a communication port for the PC. A change is built in a
 * separate record that starts from the present settings, and the port handler receives it only if
 * every setter accepted its value, so a refused request leaves the port as it was. A report
 * flattens the present record into words, the protocol first. Addresses travel as 32-bit numbers
 * but are kept as dotted text, and the two conversion functions translate between them.
 */
#include "pclink/CommPortSettings.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/portstead/CommPortHandler.h"

namespace lmsx::pclink {

namespace {

// Element counts: port and protocol, then address, mask and port number for IP, or five line
// settings for serial.
constexpr int32_t kIpRequest = 5;
constexpr int32_t kSerialRequest = 7;
constexpr size_t kDottedSize = 16;

void replyEmptyArray(CommsMgr& comms, int32_t status)
{
    comms.setStatus(status);
    replyArray(comms, VT_ARRAY_UI4, nullptr, 0);
}

// A new serial record from the present one when it is serial, else from defaults.
std::unique_ptr<CommPortConfigData> serialRecord(const CommPortConfigData& present, const uint32_t* v, int& result)
{
    auto record = std::make_unique<CommPortConfigDataSerial>();
    if (const auto* serial = dynamic_cast<const CommPortConfigDataSerial*>(&present)) {
        // The present record is const, so the copy runs from it into the new record, despite the
        // method's name.
        record->copy_to(*serial);
    }
    // The codes are added up and the caller compares the sum with COMM_OK, so a refusal does not
    // stop the later setters and which one refused is not kept.
    result += record->set_baud_rate(static_cast<TY_SER_BAUD_RATE>(v[2]));
    result += record->set_data_bits(static_cast<TY_SER_DATA_BITS>(v[3]));
    result += record->set_parity(static_cast<TY_SER_PARITY>(v[4]));
    result += record->set_stop_bits(static_cast<TY_SER_STOP_BITS>(v[5]));
    result += record->set_flow_control(static_cast<TY_SER_FLOW_CONTROL>(v[6]));
    return record;
}

std::unique_ptr<CommPortConfigData> ipRecord(const CommPortConfigData& present, const uint32_t* v, int& result)
{
    auto record = std::make_unique<CommPortConfigDataIP>();
    if (const auto* ip = dynamic_cast<const CommPortConfigDataIP*>(&present)) {
        record->copy_to(*ip);
    }
    char text[kDottedSize];
    result += record->set_comm_protocol(static_cast<TY_COMM_PROTOCOL>(v[1]));
    dottedText(v[2], text, sizeof text);
    result += record->set_ip_address(text);
    dottedText(v[3], text, sizeof text);
    result += record->set_net_mask(text);
    // A number beyond int is out of any port range, as the setter then says.
    result += record->set_port_number(v[4] > INT32_MAX ? -1 : static_cast<int>(v[4]));
    return record;
}

}  // namespace

// The highest byte comes first: 0xC0A8000A gives 192.168.0.10. A buffer that is too small gets cut
// text, still terminated.
void dottedText(uint32_t address, char* text, size_t size)
{
    std::snprintf(text, size, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu, (address >> 8) & 0xFFu,
                  address & 0xFFu);
}

// The reverse of dottedText, lenient with short text: parts that are missing count as 0, so "10.1"
// gives 0x0A010000 and null or empty text gives 0.
uint32_t dottedValue(const char* text)
{
    uint32_t value = 0;
    const char* at = text;
    for (int part = 0; part < 4; ++part) {
        uint32_t number = 0;
        if (at != nullptr && *at != '\0') {
            char* end = nullptr;
            // Only the low eight bits of a part count, so 256 becomes 0 and can't spill into the
            // part before it.
            number = static_cast<uint32_t>(std::strtoul(at, &end, 10)) & 0xFFu;
            at = *end == '.' ? end + 1 : nullptr;
        }
        value = value << 8 | number;
    }
    return value;
}

void set_comm_port_configuration(CommsMgr& comms)
{
    const uint32_t* v = comms.param().elementsOf<uint32_t>(VT_ARRAY_UI4, kIpRequest);
    // The protocol word decides how long the request must be. Five elements do for IP, but a
    // serial record reads up to v[6], so seven are required before it is built.
    const bool serial = v != nullptr && v[1] == COMM_PROTOCOL_SERIAL;
    if (v == nullptr || (serial && comms.param().count < kSerialRequest)) {
        comms.setStatus(CommsMgr::kWrongType);
    } else if (!inspectionIsIdle()) {
        comms.setStatus(CommsMgr::kRefused);
    } else {
        const auto port = static_cast<TY_COMM_PORT_ID>(v[0]);
        CommPortHandler* handler = CommPortHandler::Instance();
        const CommPortConfigData* present = nullptr;
        // A port id beyond int would turn negative in the cast, so it is refused without asking
        // the handler. In that case present stays null; it is dereferenced below only after
        // COMM_OK.
        int result = v[0] > INT32_MAX ? COMM_ERR_VALUE : handler->get_port_configuration(port, present);
        std::unique_ptr<CommPortConfigData> record;
        if (result == COMM_OK) {
            if (serial) {
                record = serialRecord(*present, v, result);
            } else if (v[1] == COMM_PROTOCOL_TCP || v[1] == COMM_PROTOCOL_UDP) {
                record = ipRecord(*present, v, result);
            } else {
                result = COMM_ERR_VALUE;
            }
        }
        if (result == COMM_OK) {
            // The record stays owned here and is deleted when this block ends.
            result = handler->set_port_configuration(port, record.get());
        }
        if (result != COMM_OK) {
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    // Every path ends in this one reply; the branches above differ only in the status they set.
    comms.reply();
}

void get_comm_port_configuration(CommsMgr& comms)
{
    if (comms.param().tag != VT_UI1) {
        replyEmptyArray(comms, CommsMgr::kWrongType);
        return;
    }
    const CommPortConfigData* present = nullptr;
    if (CommPortHandler::Instance()->get_port_configuration(static_cast<TY_COMM_PORT_ID>(comms.param().value.u8),
                                                            present) != COMM_OK) {
        replyEmptyArray(comms, CommsMgr::kFailed);
        return;
    }
    // The count starts at 1, so a configuration that is neither serial nor IP is answered with its
    // protocol alone.
    uint32_t record[6] = {static_cast<uint32_t>(present->get_comm_protocol())};
    int32_t count = 1;
    if (const auto* serial = dynamic_cast<const CommPortConfigDataSerial*>(present)) {
        const uint32_t values[] = {static_cast<uint32_t>(serial->get_baud_rate()),
                                   static_cast<uint32_t>(serial->get_data_bits()),
                                   static_cast<uint32_t>(serial->get_parity()),
                                   static_cast<uint32_t>(serial->get_stop_bits()),
                                   static_cast<uint32_t>(serial->get_flow_control())};
        std::copy(values, values + 5, record + 1);
        count = 6;
    } else if (const auto* ip = dynamic_cast<const CommPortConfigDataIP*>(present)) {
        record[1] = dottedValue(ip->get_ip_address());
        record[2] = dottedValue(ip->get_net_mask());
        record[3] = static_cast<uint32_t>(ip->get_port_number());
        count = 4;
    }
    // The reply leaves out the port id, so word n here matches word n + 1 of the request that sets
    // the configuration. Serial answers six words, IP four.
    replyArray(comms, VT_ARRAY_UI4, record, count);
}

}  // namespace lmsx::pclink
