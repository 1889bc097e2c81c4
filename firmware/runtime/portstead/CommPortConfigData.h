#pragma once
// Configuration records of the comm ports, the value sets they use and the
// result codes of every comm-port operation.
//
// A record is a plain value: the handler keeps one per port, each transport a
// private copy. Records of different classes are never compared.
#include <cstdint>

#include "storage/CommPortId.h"

namespace lmsx {

// Slots of the handler's tables: ids 0..16 are ports, 17 never gets one.
constexpr int COMM_PORT_TABLE_SIZE = 18;

// Results of the comm-port classes; 0 is success.
enum TY_COMM_RESULT : int {
    COMM_OK = 0,
    COMM_ERR_REFUSED = 2,           // flow-control value refused; a server proxy offers no receive
    COMM_ERR_VALUE = 3,             // value refused by an IP setter
    COMM_ERR_REF_COUNT = 5,         // reference count at its maximum, or already 0
    COMM_ERR_PORT_IN_USE = 6,       // reference count not 0
    COMM_ERR_NOT_CONNECTED = 7,     // also: a server proxy without client
    COMM_ERR_ALREADY_CONNECTED = 8,
    COMM_ERR_NOT_OFFERED = 9,       // operation not offered by this transport or proxy
    COMM_ERR_CONNECT = 10,
    COMM_ERR_SEND = 11,
    COMM_ERR_RECEIVE = 12,          // peer closed, or the read failed
    COMM_ERR_RESET = 13,
    COMM_ERR_BYTES_AVAILABLE = 14,
    COMM_ERR_KILL = 15,
    COMM_ERR_DISCONNECT = 16,
    COMM_ERR_NO_PORT = 17,          // port, proxy or record missing, or port not initialised
    COMM_ERR_ALREADY_INITIALIZED = 18,
    COMM_ERR_INVALID_PORT_ID = 19,  // id 18 or more
};

enum TY_COMM_PROTOCOL : int32_t {
    COMM_PROTOCOL_TCP = 0,
    COMM_PROTOCOL_UDP = 1,
    COMM_PROTOCOL_SERIAL = 2,
};

enum TY_COMM_STRATEGY_TYPE : int32_t {
    COMM_STRATEGY_SERVER = 0,
    COMM_STRATEGY_PSEUDO_SERVER = 1,
    COMM_STRATEGY_CLIENT = 2,
    COMM_STRATEGY_UNKNOWN = 3,  // no proxy is built for it
};

// Keep-alive settings in the units of the sensor's network stack (see CommPortTCP).
struct TY_IP_KEEPALIVE_DATA {
    int32_t keepinit;   // connection-establishment time
    int32_t keepidle;   // idle time before the first probe
    int32_t keepintvl;  // interval between probes
    int32_t keepcnt;    // probes before the connection is dropped
};

enum TY_SER_BAUD_RATE : int32_t {
    SER_BAUD_110 = 0,
    SER_BAUD_300 = 1,
    SER_BAUD_1200 = 2,
    SER_BAUD_2400 = 3,
    SER_BAUD_4800 = 4,
    SER_BAUD_9600 = 5,
    SER_BAUD_19200 = 6,
    SER_BAUD_38400 = 7,
    SER_BAUD_57600 = 8,
    SER_BAUD_115200 = 9,
};

enum TY_SER_DATA_BITS : int32_t {
    SER_DATA_BITS_5 = 0,
    SER_DATA_BITS_6 = 1,
    SER_DATA_BITS_7 = 2,
    SER_DATA_BITS_8 = 3,
};

enum TY_SER_PARITY : int32_t {
    SER_PARITY_EVEN = 0,
    SER_PARITY_ODD = 1,
    SER_PARITY_NONE = 2,
    SER_PARITY_MARK = 3,
    SER_PARITY_SPACE = 4,
};

enum TY_SER_STOP_BITS : int32_t {
    SER_STOP_BITS_1 = 0,
    SER_STOP_BITS_1_5 = 1,
    SER_STOP_BITS_2 = 2,
};

// Hardware flow control is refused by the setter, so a record never holds it.
enum TY_SER_FLOW_CONTROL : int32_t {
    SER_FLOW_NONE = 0,
    SER_FLOW_SOFTWARE = 1,  // XON/XOFF
    SER_FLOW_HARDWARE = 2,
};

class CommPortConfigData {
public:
    CommPortConfigData() = default;
    CommPortConfigData(const CommPortConfigData& other) { copy_to(other); }
    CommPortConfigData& operator=(const CommPortConfigData& other) {
        copy_to(other);
        return *this;
    }
    virtual ~CommPortConfigData() = default;

    bool operator==(const CommPortConfigData& other) const { return is_same(other); }
    bool operator!=(const CommPortConfigData& other) const { return !is_same(other); }

    // Copies every field of other into this record (nothing for itself).
    void copy_to(const CommPortConfigData& other);
    bool is_same(const CommPortConfigData& other) const;

    // Store unchecked; 0.
    int set_port_id(TY_COMM_PORT_ID id);
    int set_comm_protocol(TY_COMM_PROTOCOL protocol);
    int set_strategy_type(TY_COMM_STRATEGY_TYPE strategy);
    int set_ref_count_max(int32_t max);

    TY_COMM_PORT_ID get_port_id() const { return m_port_id; }
    TY_COMM_PROTOCOL get_comm_protocol() const { return m_protocol; }
    TY_COMM_STRATEGY_TYPE get_strategy_type() const { return m_strategy; }
    int32_t get_ref_count_max() const { return m_ref_count_max; }

private:
    TY_COMM_PORT_ID m_port_id = IP1;
    TY_COMM_PROTOCOL m_protocol = COMM_PROTOCOL_TCP;
    TY_COMM_STRATEGY_TYPE m_strategy = COMM_STRATEGY_SERVER;
    int32_t m_ref_count_max = 1;  // users that may hold the port at once
};

class CommPortConfigDataIP : public CommPortConfigData {
public:
    static constexpr int IP_TEXT_SIZE = 16;  // 15 characters and a terminator
    static constexpr int MIN_PORT_NUMBER = 1024;
    static constexpr int MAX_PORT_NUMBER = 49152;
    static constexpr int MIN_BUF_SIZE = 1024;
    static constexpr int MAX_BUF_SIZE = 65536;
    static constexpr int DEFAULT_PORT_NUMBER = 20000;

    CommPortConfigDataIP();
    CommPortConfigDataIP(const CommPortConfigDataIP& other) : CommPortConfigDataIP() { copy_to(other); }
    CommPortConfigDataIP& operator=(const CommPortConfigDataIP& other) {
        copy_to(other);
        return *this;
    }
    bool operator==(const CommPortConfigDataIP& other) const { return is_same(other); }
    bool operator!=(const CommPortConfigDataIP& other) const { return !is_same(other); }

    void copy_to(const CommPortConfigDataIP& other);
    bool is_same(const CommPortConfigDataIP& other) const;

    // 3, leaving the field alone, for a null text or one over 15 characters.
    // The form of the text is not checked.
    int set_ip_address(const char* address);
    int set_net_mask(const char* mask);
    // 1024..49152 inclusive, else 3.
    int set_port_number(int number);
    // 1024..65536 bytes inclusive, else 3.
    int set_snd_buf_size(int size);
    int set_rcv_buf_size(int size);
    int set_tcp_no_delay_enabled(bool enabled);
    int set_keep_alive(bool enabled, TY_IP_KEEPALIVE_DATA data);
    int set_linger_time(int seconds);

    const char* get_ip_address() const { return m_ip_address; }
    const char* get_net_mask() const { return m_net_mask; }
    const TY_IP_KEEPALIVE_DATA* get_keep_alive_data() const { return &m_keep_alive_data; }
    int get_port_number() const { return m_port_number; }
    int get_snd_buf_size() const { return m_snd_buf_size; }
    int get_rcv_buf_size() const { return m_rcv_buf_size; }
    bool get_tcp_no_delay_enabled() const { return m_tcp_no_delay != 0; }
    bool get_keep_alive_enabled() const { return m_keep_alive != 0; }
    int get_linger_time() const { return m_linger_time; }

private:
    // Stored and compared, but no transport uses them: ports listen on every address.
    char m_ip_address[IP_TEXT_SIZE];
    char m_net_mask[IP_TEXT_SIZE];
    int32_t m_port_number = DEFAULT_PORT_NUMBER;
    int32_t m_snd_buf_size = 51200;
    int32_t m_rcv_buf_size = 1024;
    int32_t m_tcp_no_delay = 1;
    int32_t m_keep_alive = 1;
    TY_IP_KEEPALIVE_DATA m_keep_alive_data = {40, 120, 14, 10};
    int32_t m_linger_time = 0;
};

class CommPortConfigDataSerial : public CommPortConfigData {
public:
    CommPortConfigDataSerial() = default;
    CommPortConfigDataSerial(const CommPortConfigDataSerial& other) : CommPortConfigDataSerial() {
        copy_to(other);
    }
    CommPortConfigDataSerial& operator=(const CommPortConfigDataSerial& other) {
        copy_to(other);
        return *this;
    }
    bool operator==(const CommPortConfigDataSerial& other) const { return is_same(other); }
    bool operator!=(const CommPortConfigDataSerial& other) const { return !is_same(other); }

    void copy_to(const CommPortConfigDataSerial& other);
    bool is_same(const CommPortConfigDataSerial& other) const;

    // Store unchecked (the transport checks the codes when it opens the device); 0.
    int set_baud_rate(TY_SER_BAUD_RATE rate);
    int set_data_bits(TY_SER_DATA_BITS bits);
    int set_parity(TY_SER_PARITY parity);
    int set_stop_bits(TY_SER_STOP_BITS bits);
    // A code above 1 is refused with 2 and the field keeps its value.
    int set_flow_control(TY_SER_FLOW_CONTROL flow);

    TY_SER_BAUD_RATE get_baud_rate() const { return m_baud_rate; }
    TY_SER_DATA_BITS get_data_bits() const { return m_data_bits; }
    TY_SER_PARITY get_parity() const { return m_parity; }
    TY_SER_STOP_BITS get_stop_bits() const { return m_stop_bits; }
    TY_SER_FLOW_CONTROL get_flow_control() const { return m_flow_control; }

private:
    TY_SER_BAUD_RATE m_baud_rate = SER_BAUD_115200;
    TY_SER_DATA_BITS m_data_bits = SER_DATA_BITS_8;
    TY_SER_PARITY m_parity = SER_PARITY_NONE;
    TY_SER_STOP_BITS m_stop_bits = SER_STOP_BITS_1;
    TY_SER_FLOW_CONTROL m_flow_control = SER_FLOW_NONE;
};

}  // namespace lmsx
