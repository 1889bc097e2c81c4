// Configuration records of the comm ports.
#include "runtime/portstead/CommPortConfigData.h"

#include <cstring>

namespace lmsx {

namespace {

// Copies, compares and checks the values held in the comm-port records. Each derived copy_to and
// is_same leaves the shared fields to the base version and then handles its own, so a new field
// has to be added to both methods. CommPortHandler relies on is_same to decide whether a port is
// rebuilt. Setters answer with a result code, and those that check their value leave the field as
// it was when they refuse.
constexpr const char* kDefaultAddress = "192.168.0.1";
constexpr const char* kDefaultMaskText = "255.255.255.0";

int setIpText(char (&field)[CommPortConfigDataIP::IP_TEXT_SIZE], const char* text) {
    if (text == nullptr || std::strlen(text) >= CommPortConfigDataIP::IP_TEXT_SIZE) {
        return COMM_ERR_VALUE;
    }
    // strncpy fills the rest of the field with zeros, and the length check above leaves room for
    // at least one, so the stored text is terminated.
    std::strncpy(field, text, CommPortConfigDataIP::IP_TEXT_SIZE);
    return COMM_OK;
}

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// --- CommPortConfigData ---

void CommPortConfigData::copy_to(const CommPortConfigData& other) {
    if (&other == this) {
        return;
    }
    // The method is not virtual: a call through a base reference copies these four fields alone,
    // even between two IP or two serial records.
    m_port_id = other.m_port_id;
    m_protocol = other.m_protocol;
    m_strategy = other.m_strategy;
    m_ref_count_max = other.m_ref_count_max;
}

bool CommPortConfigData::is_same(const CommPortConfigData& other) const {
    if (&other == this) {
        return true;
    }
    // The port id counts too, so equal settings for two ports compare as different; the handler
    // sets the id before it compares.
    return m_port_id == other.m_port_id && m_protocol == other.m_protocol &&
           m_strategy == other.m_strategy && m_ref_count_max == other.m_ref_count_max;
}

int CommPortConfigData::set_port_id(TY_COMM_PORT_ID id) {
    m_port_id = id;
    return COMM_OK;
}

int CommPortConfigData::set_comm_protocol(TY_COMM_PROTOCOL protocol) {
    m_protocol = protocol;
    return COMM_OK;
}

int CommPortConfigData::set_strategy_type(TY_COMM_STRATEGY_TYPE strategy) {
    m_strategy = strategy;
    return COMM_OK;
}

// This is the limit that CommPort::incr_ref_count tests against; with 0 or less nobody can take
// the port.
int CommPortConfigData::set_ref_count_max(int32_t max) {
    m_ref_count_max = max;
    return COMM_OK;
}

// --- CommPortConfigDataIP ---

CommPortConfigDataIP::CommPortConfigDataIP() {
    // The two text fields have no initialiser in the class, so they are filled here; the copy
    // constructor runs this constructor first as well.
    setIpText(m_ip_address, kDefaultAddress);
    setIpText(m_net_mask, kDefaultMaskText);
}

void CommPortConfigDataIP::copy_to(const CommPortConfigDataIP& other) {
    if (&other == this) {
        return;
    }
    CommPortConfigData::copy_to(other);
    std::strncpy(m_ip_address, other.m_ip_address, IP_TEXT_SIZE);
    std::strncpy(m_net_mask, other.m_net_mask, IP_TEXT_SIZE);
    m_port_number = other.m_port_number;
    m_snd_buf_size = other.m_snd_buf_size;
    m_rcv_buf_size = other.m_rcv_buf_size;
    m_tcp_no_delay = other.m_tcp_no_delay;
    m_keep_alive = other.m_keep_alive;
    m_keep_alive_data = other.m_keep_alive_data;
    m_linger_time = other.m_linger_time;
}

bool CommPortConfigDataIP::is_same(const CommPortConfigDataIP& other) const {
    if (&other == this) {
        return true;
    }
    const TY_IP_KEEPALIVE_DATA& a = m_keep_alive_data;
    const TY_IP_KEEPALIVE_DATA& b = other.m_keep_alive_data;
    // The keep-alive times are compared even while keep-alive is off, so changing an unused time
    // still makes two records differ.
    return CommPortConfigData::is_same(other) &&
           std::strncmp(m_ip_address, other.m_ip_address, IP_TEXT_SIZE) == 0 &&
           std::strncmp(m_net_mask, other.m_net_mask, IP_TEXT_SIZE) == 0 &&
           m_port_number == other.m_port_number && m_snd_buf_size == other.m_snd_buf_size &&
           m_rcv_buf_size == other.m_rcv_buf_size && m_tcp_no_delay == other.m_tcp_no_delay &&
           m_keep_alive == other.m_keep_alive && a.keepinit == b.keepinit && a.keepidle == b.keepidle &&
           a.keepintvl == b.keepintvl && a.keepcnt == b.keepcnt && m_linger_time == other.m_linger_time;
}

int CommPortConfigDataIP::set_ip_address(const char* address) { return setIpText(m_ip_address, address); }

int CommPortConfigDataIP::set_net_mask(const char* mask) { return setIpText(m_net_mask, mask); }

int CommPortConfigDataIP::set_port_number(int number) {
    // Both ends are allowed: 1024 and 49152 pass, while 1023 and 49153 give 3 and keep the old
    // number.
    if (!inRange(number, MIN_PORT_NUMBER, MAX_PORT_NUMBER)) {
        return COMM_ERR_VALUE;
    }
    m_port_number = number;
    return COMM_OK;
}

int CommPortConfigDataIP::set_snd_buf_size(int size) {
    if (!inRange(size, MIN_BUF_SIZE, MAX_BUF_SIZE)) {
        return COMM_ERR_VALUE;
    }
    m_snd_buf_size = size;
    return COMM_OK;
}

int CommPortConfigDataIP::set_rcv_buf_size(int size) {
    if (!inRange(size, MIN_BUF_SIZE, MAX_BUF_SIZE)) {
        return COMM_ERR_VALUE;
    }
    m_rcv_buf_size = size;
    return COMM_OK;
}

int CommPortConfigDataIP::set_tcp_no_delay_enabled(bool enabled) {
    m_tcp_no_delay = enabled ? 1 : 0;
    return COMM_OK;
}

int CommPortConfigDataIP::set_keep_alive(bool enabled, TY_IP_KEEPALIVE_DATA data) {
    // The times are stored even when enabled is false, so get_keep_alive_data returns the latest
    // ones either way.
    m_keep_alive = enabled ? 1 : 0;
    m_keep_alive_data = data;
    return COMM_OK;
}

int CommPortConfigDataIP::set_linger_time(int seconds) {
    m_linger_time = seconds;
    return COMM_OK;
}

// --- CommPortConfigDataSerial ---

void CommPortConfigDataSerial::copy_to(const CommPortConfigDataSerial& other) {
    if (&other == this) {
        return;
    }
    CommPortConfigData::copy_to(other);
    m_baud_rate = other.m_baud_rate;
    m_data_bits = other.m_data_bits;
    m_parity = other.m_parity;
    m_stop_bits = other.m_stop_bits;
    m_flow_control = other.m_flow_control;
}

bool CommPortConfigDataSerial::is_same(const CommPortConfigDataSerial& other) const {
    if (&other == this) {
        return true;
    }
    // A difference in one field, such as parity alone, is enough to make the handler rebuild the
    // port.
    return CommPortConfigData::is_same(other) && m_baud_rate == other.m_baud_rate &&
           m_data_bits == other.m_data_bits && m_parity == other.m_parity &&
           m_stop_bits == other.m_stop_bits && m_flow_control == other.m_flow_control;
}

int CommPortConfigDataSerial::set_baud_rate(TY_SER_BAUD_RATE rate) {
    m_baud_rate = rate;
    return COMM_OK;
}

int CommPortConfigDataSerial::set_data_bits(TY_SER_DATA_BITS bits) {
    m_data_bits = bits;
    return COMM_OK;
}

int CommPortConfigDataSerial::set_parity(TY_SER_PARITY parity) {
    m_parity = parity;
    return COMM_OK;
}

int CommPortConfigDataSerial::set_stop_bits(TY_SER_STOP_BITS bits) {
    m_stop_bits = bits;
    return COMM_OK;
}

int CommPortConfigDataSerial::set_flow_control(TY_SER_FLOW_CONTROL flow) {
    // Relies on the order of the enum: software is 1 and hardware 2, so the comparison refuses
    // hardware and any higher code.
    if (flow > SER_FLOW_SOFTWARE) {
        return COMM_ERR_REFUSED;
    }
    m_flow_control = flow;
    return COMM_OK;
}

}  // namespace lmsx
