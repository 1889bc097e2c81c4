#pragma once
// CommPortSerial: the transport of the serial ports COM1 ("/tyCo/0") and COM2
// ("/tyCo/1"). The device is opened and set up by connect_blocking and closed
// by disconnect_blocking; the constructor only takes the record.
#include <atomic>

#include "runtime/portstead/CommPort.h"

namespace lmsx {

class CommPortSerial : public CommPort {
public:
    static constexpr const char* DEVICE_NAMES[] = {"/tyCo/0", "/tyCo/1"};

    // Copies the record; state 1.
    explicit CommPortSerial(const CommPortConfigDataSerial& config);
    // Flushes and closes an open device.
    ~CommPortSerial() override;

    int send_blocking(const char* buffer, int length) override;
    int send_nonblocking(const char* buffer, int length) override;
    // Stores a zero byte after the data: the buffer holds size + 1 bytes.
    int receive_blocking(char* buffer, int size, int& count) override;
    int receive_blocking(char* buffer, int size) override;
    int receive_nonblocking(char* buffer, int size, int& count) override;
    int receive_nonblocking(char* buffer, int size) override;
    // Either connection type opens and sets up the device: 8 when connected,
    // 10 when the set-up failed (the device is closed again), else the result
    // of reset().
    int connect_blocking(TY_PORT_CONNECTION_TYPE type) override;
    int connect_nonblocking(TY_PORT_CONNECTION_TYPE type) override;
    int disconnect_blocking() override;
    int disconnect_nonblocking() override;
    const CommPortConfigData* get_configuration() const override { return &m_config; }
    int override_configuration(const CommPortConfigData* config) override;
    // Flushes the device and cancels blocked reads and writes; 13 on failure.
    int reset() override;
    // As reset; 15 on failure.
    int kill_port() override;
    int get_num_bytes_available(int& count) override;
    int configure_port() override;

    // Opens the device and applies the record's settings, raising a system
    // error for each step that fails. 0 on success, 1 on failure.
    int setup_port();

private:
    bool flush_and_cancel();

    std::atomic<int> m_fd{-1};  // -1 while closed; read by tasks that kill the port
    CommPortConfigDataSerial m_config;
};

}  // namespace lmsx
