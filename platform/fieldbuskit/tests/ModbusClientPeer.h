#pragma once
// libmodbus as the PLC of the Modbus tests: a client connected to a server on
// the loopback address, every answer wait bounded.
#include <modbus/modbus.h>

#include <cstdint>
#include <vector>

#include "vxworks/tests/KernelTestSupport.h"

namespace modbus_client_peer {

using ModbusBytes = std::vector<uint8_t>;

class ModbusPeer {
public:
    explicit ModbusPeer(uint16_t port) : context_(modbus_new_tcp("127.0.0.1", port))
    {
        modbus_set_response_timeout(context_, static_cast<uint32_t>(ktest::kPatience.count()), 0);
        connected_ = modbus_connect(context_) == 0;
    }
    ~ModbusPeer()
    {
        modbus_close(context_);
        modbus_free(context_);
    }
    ModbusPeer(const ModbusPeer&) = delete;
    ModbusPeer& operator=(const ModbusPeer&) = delete;

    bool connected() const { return connected_; }
    modbus_t* get() { return context_; }

    // Sends a raw PDU (unit id first) and returns the answer's PDU, or nothing.
    ModbusBytes raw(const ModbusBytes& request)
    {
        if (modbus_send_raw_request(context_, request.data(), static_cast<int>(request.size())) < 0) {
            return {};
        }
        uint8_t answer[MODBUS_TCP_MAX_ADU_LENGTH];
        const int size = modbus_receive_confirmation(context_, answer);
        return size > 7 ? ModbusBytes(answer + 7, answer + size) : ModbusBytes();
    }

private:
    modbus_t* context_;
    bool connected_ = false;
};

}  // namespace modbus_client_peer
