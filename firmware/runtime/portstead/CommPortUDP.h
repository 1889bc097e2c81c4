#pragma once
// CommPortUDP: a UDP port is accepted as a setting, but offers no operation:
// every operation answers 9.
#include "runtime/portstead/CommPort.h"

namespace lmsx {

class CommPortUDP : public CommPort {
public:
    // Copies the record; state 1.
    explicit CommPortUDP(const CommPortConfigDataIP& config);

    int send_blocking(const char* buffer, int length) override;
    int send_nonblocking(const char* buffer, int length) override;
    int receive_blocking(char* buffer, int size, int& count) override;
    int receive_blocking(char* buffer, int size) override;
    int receive_nonblocking(char* buffer, int size, int& count) override;
    int receive_nonblocking(char* buffer, int size) override;
    int connect_blocking(TY_PORT_CONNECTION_TYPE type) override;
    int connect_nonblocking(TY_PORT_CONNECTION_TYPE type) override;
    int disconnect_blocking() override;
    int disconnect_nonblocking() override;
    const CommPortConfigData* get_configuration() const override { return &m_config; }
    int override_configuration(const CommPortConfigData* config) override;
    int reset() override;
    int kill_port() override;
    // Sets count to 0 and answers 9.
    int get_num_bytes_available(int& count) override;
    int configure_port() override;

private:
    CommPortConfigDataIP m_config;
};

}  // namespace lmsx
