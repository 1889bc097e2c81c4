// Comm-port configuration records: defaults, the setters' ranges, copying and
// comparing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/portstead/CommPortConfigData.h"

namespace lmsx {
namespace {

// The other tests in this file lean on these defaults: a refused setter must leave them in place,
// and the equality tests pick values that differ from them. A changed default may need new values
// there too.
TEST(CommPortConfigData, DefaultIpRecord) {
    const CommPortConfigDataIP ip;
    EXPECT_EQ(ip.get_port_id(), IP1);
    EXPECT_EQ(ip.get_comm_protocol(), COMM_PROTOCOL_TCP);
    EXPECT_EQ(ip.get_strategy_type(), COMM_STRATEGY_SERVER);
    EXPECT_EQ(ip.get_ref_count_max(), 1);
    EXPECT_STREQ(ip.get_ip_address(), "192.168.0.1");
    EXPECT_STREQ(ip.get_net_mask(), "255.255.255.0");
    EXPECT_EQ(ip.get_port_number(), 20000);
    EXPECT_EQ(ip.get_snd_buf_size(), 51200);
    EXPECT_EQ(ip.get_rcv_buf_size(), 1024);
    EXPECT_TRUE(ip.get_tcp_no_delay_enabled());
    EXPECT_TRUE(ip.get_keep_alive_enabled());
    const TY_IP_KEEPALIVE_DATA* keep = ip.get_keep_alive_data();
    EXPECT_EQ(keep->keepinit, 40);
    EXPECT_EQ(keep->keepidle, 120);
    EXPECT_EQ(keep->keepintvl, 14);
    EXPECT_EQ(keep->keepcnt, 10);
    EXPECT_EQ(ip.get_linger_time(), 0);
}

// The fields shared with the IP record start out the same, IP1 and TCP included, so whoever fills
// a serial record has to set its port id and protocol as well as the line settings.
TEST(CommPortConfigData, DefaultSerialRecord) {
    const CommPortConfigDataSerial serial;
    EXPECT_EQ(serial.get_port_id(), IP1);
    EXPECT_EQ(serial.get_comm_protocol(), COMM_PROTOCOL_TCP);
    EXPECT_EQ(serial.get_strategy_type(), COMM_STRATEGY_SERVER);
    EXPECT_EQ(serial.get_ref_count_max(), 1);
    EXPECT_EQ(serial.get_baud_rate(), SER_BAUD_115200);
    EXPECT_EQ(serial.get_data_bits(), SER_DATA_BITS_8);
    EXPECT_EQ(serial.get_parity(), SER_PARITY_NONE);
    EXPECT_EQ(serial.get_stop_bits(), SER_STOP_BITS_1);
    EXPECT_EQ(serial.get_flow_control(), SER_FLOW_NONE);
}

// One row pairs a setter with the getter that reads the same field back. The member pointers fix
// the signature, so a setter whose parameter is not an int cannot go into the table.
struct IntSetterCase {
    const char* name;
    int (CommPortConfigDataIP::*set)(int);
    int (CommPortConfigDataIP::*get)() const;
    int value;
    bool accepted;
};

// The limits are inclusive and tried from both sides: 1024 to 49152 for the port number, up to
// 65536 for the buffers. The row with -30000 catches a cut to 16 bits before the range check,
// since that would turn it into 35536, which lies in range. A negative linger time is accepted.
TEST(CommPortConfigData, IpNumberSettersKeepTheirRange) {
    const IntSetterCase cases[] = {
        {"port", &CommPortConfigDataIP::set_port_number, &CommPortConfigDataIP::get_port_number, 1023, false},
        {"port", &CommPortConfigDataIP::set_port_number, &CommPortConfigDataIP::get_port_number, 1024, true},
        {"port", &CommPortConfigDataIP::set_port_number, &CommPortConfigDataIP::get_port_number, 49152, true},
        {"port", &CommPortConfigDataIP::set_port_number, &CommPortConfigDataIP::get_port_number, 49153, false},
        {"port", &CommPortConfigDataIP::set_port_number, &CommPortConfigDataIP::get_port_number, -30000, false},
        {"send", &CommPortConfigDataIP::set_snd_buf_size, &CommPortConfigDataIP::get_snd_buf_size, 1023, false},
        {"send", &CommPortConfigDataIP::set_snd_buf_size, &CommPortConfigDataIP::get_snd_buf_size, 1024, true},
        {"send", &CommPortConfigDataIP::set_snd_buf_size, &CommPortConfigDataIP::get_snd_buf_size, 65536, true},
        {"send", &CommPortConfigDataIP::set_snd_buf_size, &CommPortConfigDataIP::get_snd_buf_size, 65537, false},
        {"rcv", &CommPortConfigDataIP::set_rcv_buf_size, &CommPortConfigDataIP::get_rcv_buf_size, 1023, false},
        {"rcv", &CommPortConfigDataIP::set_rcv_buf_size, &CommPortConfigDataIP::get_rcv_buf_size, 65536, true},
        {"rcv", &CommPortConfigDataIP::set_rcv_buf_size, &CommPortConfigDataIP::get_rcv_buf_size, 65537, false},
        {"linger", &CommPortConfigDataIP::set_linger_time, &CommPortConfigDataIP::get_linger_time, -7, true},
    };
    for (const IntSetterCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // A fresh record for each row makes the value before the call the default. After the
        // refused 1023, for instance, the port number must still read 20000.
        CommPortConfigDataIP ip;
        const int before = (ip.*c.get)();
        // The parentheses around ip.*c.set are required, because a call binds tighter than the .*
        // operator.
        EXPECT_EQ((ip.*c.set)(c.value), c.accepted ? COMM_OK : COMM_ERR_VALUE);
        EXPECT_EQ((ip.*c.get)(), c.accepted ? c.value : before);
    }
}

TEST(CommPortConfigData, AddressTextsUpToFifteenCharacters) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"255.255.255.255", true}, {"255.255.255.2550", false}, {"", true}, {"no dots at all", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CommPortConfigDataIP ip;
        EXPECT_EQ(ip.set_ip_address(c.text), c.accepted ? COMM_OK : COMM_ERR_VALUE);
        EXPECT_STREQ(ip.get_ip_address(), c.accepted ? c.text : "192.168.0.1");
        EXPECT_EQ(ip.set_net_mask(c.text), c.accepted ? COMM_OK : COMM_ERR_VALUE);
        EXPECT_STREQ(ip.get_net_mask(), c.accepted ? c.text : "255.255.255.0");
    }
    // A null pointer gets the same result code as a text that is too long.
    CommPortConfigDataIP ip;
    EXPECT_EQ(ip.set_ip_address(nullptr), COMM_ERR_VALUE);
}

// Software flow control is set first because the default is none: a refused call that fell back to
// the default would otherwise go unnoticed.
TEST(CommPortConfigData, HardwareFlowControlIsRefused) {
    CommPortConfigDataSerial serial;
    ASSERT_EQ(serial.set_flow_control(SER_FLOW_SOFTWARE), COMM_OK);
    EXPECT_EQ(serial.set_flow_control(SER_FLOW_HARDWARE), COMM_ERR_REFUSED);
    EXPECT_EQ(serial.get_flow_control(), SER_FLOW_SOFTWARE);
    EXPECT_EQ(serial.set_flow_control(static_cast<TY_SER_FLOW_CONTROL>(7)), COMM_ERR_REFUSED);
    EXPECT_EQ(serial.get_flow_control(), SER_FLOW_SOFTWARE);
}

// Each entry moves one setting away from its default, so a field missing from the comparison fails
// at its own entry. Keep-alive has three entries: one for the flag and two for single numbers in
// its data.
TEST(CommPortConfigData, EveryIpFieldTakesPartInEquality) {
    const std::function<void(CommPortConfigDataIP&)> changes[] = {
        [](CommPortConfigDataIP& r) { r.set_port_id(SIP1); },
        [](CommPortConfigDataIP& r) { r.set_comm_protocol(COMM_PROTOCOL_UDP); },
        [](CommPortConfigDataIP& r) { r.set_strategy_type(COMM_STRATEGY_CLIENT); },
        [](CommPortConfigDataIP& r) { r.set_ref_count_max(512); },
        [](CommPortConfigDataIP& r) { r.set_ip_address("10.0.0.1"); },
        [](CommPortConfigDataIP& r) { r.set_net_mask("255.0.0.0"); },
        [](CommPortConfigDataIP& r) { r.set_port_number(30000); },
        [](CommPortConfigDataIP& r) { r.set_snd_buf_size(2048); },
        [](CommPortConfigDataIP& r) { r.set_rcv_buf_size(2048); },
        [](CommPortConfigDataIP& r) { r.set_tcp_no_delay_enabled(false); },
        [](CommPortConfigDataIP& r) { r.set_keep_alive(false, {40, 120, 14, 10}); },
        [](CommPortConfigDataIP& r) { r.set_keep_alive(true, {41, 120, 14, 10}); },
        [](CommPortConfigDataIP& r) { r.set_keep_alive(true, {40, 120, 14, 11}); },
        [](CommPortConfigDataIP& r) { r.set_linger_time(3); },
    };
    int index = 0;
    for (const auto& change : changes) {
        // The lambdas have no names, so a failure is traced by position, counted from 0: entry 4
        // is the IP address and entry 13 the linger time.
        SCOPED_TRACE(index++);
        CommPortConfigDataIP a;
        CommPortConfigDataIP b;
        change(b);
        EXPECT_TRUE(a != b);
        EXPECT_FALSE(a == b);
        // The order matters: the lines above have shown that the comparison sees the changed
        // field, so equality after the assignment proves that the field was copied.
        a = b;
        EXPECT_TRUE(a == b);
        const CommPortConfigDataIP copy(b);
        EXPECT_TRUE(copy == b);
    }
}

// Works like the IP test above. Flow control is changed to software because the setter refuses
// hardware, which would leave both records equal and fail the first check.
TEST(CommPortConfigData, EverySerialFieldTakesPartInEquality) {
    const std::function<void(CommPortConfigDataSerial&)> changes[] = {
        [](CommPortConfigDataSerial& r) { r.set_port_id(COM2); },
        [](CommPortConfigDataSerial& r) { r.set_comm_protocol(COMM_PROTOCOL_SERIAL); },
        [](CommPortConfigDataSerial& r) { r.set_strategy_type(COMM_STRATEGY_PSEUDO_SERVER); },
        [](CommPortConfigDataSerial& r) { r.set_ref_count_max(512); },
        [](CommPortConfigDataSerial& r) { r.set_baud_rate(SER_BAUD_9600); },
        [](CommPortConfigDataSerial& r) { r.set_data_bits(SER_DATA_BITS_7); },
        [](CommPortConfigDataSerial& r) { r.set_parity(SER_PARITY_EVEN); },
        [](CommPortConfigDataSerial& r) { r.set_stop_bits(SER_STOP_BITS_2); },
        [](CommPortConfigDataSerial& r) { r.set_flow_control(SER_FLOW_SOFTWARE); },
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        CommPortConfigDataSerial a;
        CommPortConfigDataSerial b;
        change(b);
        EXPECT_TRUE(a != b);
        a = b;
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(CommPortConfigDataSerial(b) == b);
    }
}

// The values differ from the defaults, so an assignment that cleared its target before copying
// would show. Going through a reference keeps compilers from warning about a plain ip = ip.
TEST(CommPortConfigData, AssigningARecordToItselfKeepsIt) {
    CommPortConfigDataIP ip;
    ip.set_ip_address("10.1.2.3");
    ip.set_port_number(30001);
    CommPortConfigDataIP& same = ip;
    ip = same;
    EXPECT_STREQ(ip.get_ip_address(), "10.1.2.3");
    EXPECT_EQ(ip.get_port_number(), 30001);
    EXPECT_TRUE(ip == same);
}

}  // namespace
}  // namespace lmsx
