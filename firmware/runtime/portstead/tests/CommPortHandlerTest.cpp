// The comm-port handler over a camera file: the seventeen ports, lending
// proxies, reconfiguration and the mapping to and from the camera file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/CommPortProxyServer.h"
#include "runtime/portstead/RCCLog.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/kernelCore.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx {
namespace {

using namespace std::chrono_literals;
using test::TcpClient;
using test::waitUntil;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The console shows the warning, or nothing when it is empty.
void expectWarning(const ConsoleCapture& console, const char* warning) {
    // An empty warning demands complete silence, so an unexpected message fails the row too.
    // Otherwise a part of the text is enough, and what surrounds the warning is left open.
    if (*warning == '\0') {
        EXPECT_THAT(console.text(), IsEmpty());
    } else {
        EXPECT_THAT(console.text(), HasSubstr(warning));
    }
}

// Gives each test a data directory, a boot line and comm singletons of its own. The members are
// built before the constructor body runs and destroyed after the destructor body, so the directory
// exists for as long as the singletons are in use. Tests reach the ports through handler() and
// look behind it at the stored records through file().
class CommPortHandlerTest : public testing::Test {
protected:
    // The empty boot line makes COM1 a comm port. The IP ports get free TCP numbers because the
    // tests really bind and connect to them.
    CommPortHandlerTest() {
        ttyDevsCreate();
        test::setBootLine("");
        test::resetCommSingletons();
        numbers_ = test::useFreeIpPortNumbers();
        test::clearRaisedErrors();
        // This flag is static and outlives a test. Two tests check whether a store set it, so it
        // has to start from 0.
        CameraFileIO::m_system_init_complete_flag1 = 0;
    }
    // Runs before root_ is destroyed, so the singletons are reset while their data directory is
    // still there.
    ~CommPortHandlerTest() override { test::resetCommSingletons(); }

    static CommPortHandler& handler() { return *CommPortHandler::Instance(); }
    static LMSXFileIO& file() { return *LMSXFileIO::Instance(); }

    // The camera file counts its IP ports from 0, user and system ports in one row: IP1 (id 2)
    // becomes 0 and SIP1 (id 12) becomes 10. A COM id would give a negative index, so pass IP and
    // SIP ids here.
    static TY_FILEIO_IP_PORT_CONFIG fileIp(TY_COMM_PORT_ID id) {
        TY_FILEIO_IP_PORT_CONFIG config{};
        file().get_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1), config);
        return config;
    }
    // Writes past the handler, which does not notice: a port already built keeps the record it was
    // built from. Call this before the port is initialized, or to plant a value that a later store
    // would overwrite.
    static void setFileIp(TY_COMM_PORT_ID id, const TY_FILEIO_IP_PORT_CONFIG& config) {
        file().set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1), &config);
    }
    static TY_FILEIO_SER_PORT_CONFIG fileSerial() {
        TY_FILEIO_SER_PORT_CONFIG config{};
        file().get_ser_comm_port_config(FILEIO_COM1, config);
        return config;
    }

    // A copy of the port's current IP record.
    static CommPortConfigDataIP ipRecord(TY_COMM_PORT_ID id) {
        // The copy can be changed and handed back to set_port_configuration() without touching the
        // handler's own record. The cast gives null for a serial record as well as for a missing
        // one, and the caller then gets a default record beside the failed expectation.
        const CommPortConfigData* config = nullptr;
        EXPECT_EQ(handler().get_port_configuration(id, config), COMM_OK);
        auto* ip = dynamic_cast<const CommPortConfigDataIP*>(config);
        return ip != nullptr ? *ip : CommPortConfigDataIP();
    }

    // Ends a death test's process without running its destructors: tasks
    // may still hold what they would free. A failure is told on stderr.
    [[noreturn]] void leave(const char* failure = nullptr) {
        if (failure != nullptr) {
            std::fprintf(stderr, "%s\n", failure);
        }
        // _Exit skips the destructor of root_, so the directory is removed by hand. With an error
        // code passed in, a failed removal does not throw and the exit code stays the one chosen
        // below.
        std::error_code ignored;
        std::filesystem::remove_all(root_.path(), ignored);
        // _Exit need not write out buffered output, so it is flushed first.
        std::fflush(nullptr);
        std::_Exit(failure != nullptr ? 1 : 0);
    }

    // Runs rebuild from a task that holds the channel's log while the reading
    // task of the channel's port (reader) waits for it with a byte that send
    // gave it to log; leaves when the rebuild has finished, or failed to in
    // time.
    [[noreturn]] void rebuildWithTheLogLocked(const char* readerName, const std::function<bool()>& send,
                                              const std::function<bool()>& rebuild) {
        // Looked up before the rebuild, which is to delete this task. The rebuilt port may start a
        // task of the same name, so a lookup afterwards could find the wrong one.
        const int reader = taskNameToId(readerName);
        // Two signals fix the order: the log is locked, then the reader blocks on it, then the
        // rebuild starts. In any other order the reader might not be waiting when it is deleted,
        // and the test would prove nothing.
        std::promise<void> locked;
        std::promise<void> readerWaits;
        // Lock, rebuild and unlock happen in one thread, because the case under test is a task
        // that changes the port while it holds the log itself.
        auto rebuilt = std::async(std::launch::async, [&] {
            RCCLog* log = RCCLog::getInstance();
            log->lockLog();
            locked.set_value();
            readerWaits.get_future().wait();
            const bool done = rebuild();
            log->unlockLog();
            return done;
        });
        // The byte must not be sent before the log is locked, or the reader could log it at once
        // and never wait.
        locked.get_future().wait();
        if (!send() || !waitUntil([&] { return vxk::taskIsPendedForTest(reader); })) {
            leave("reader not waiting for the log");
        }
        readerWaits.set_value();
        // A deadlock shows as a timeout. leave() is the way out, as returning would run the
        // destructor of the future, which waits for the blocked thread.
        if (rebuilt.wait_for(10s) != std::future_status::ready) {
            leave("rebuild deadlocked: the reader cannot be deleted while it waits for the log");
        }
        if (!rebuilt.get()) {
            leave("rebuild failed");
        }
        // A finished rebuild is not enough: the old reading task must be gone as well. A null
        // failure text ends the process with 0, the code the death test expects.
        leave(taskIdVerify(reader) == OK ? "old reader still alive" : nullptr);
    }

    // IP1 carries the channel and gets a new configuration.
    [[noreturn]] void changeIp1WithTheLogLocked() {
        // The channel is assigned to IP1 before the port is built, and the build is skipped when
        // the assignment fails.
        test::FakeRemoteCommandTask rcmd;
        if (!test::setChannel(true, IP1) || handler().initialize_port(IP1) != COMM_OK) {
            leave("channel port not built");
        }
        // Waiting for the announcement makes sure the connection has been taken up before the
        // reading task is looked up by name and given a byte.
        TcpClient client(numbers_[IP1]);
        if (!rcmd.waitForCount(1)) {
            leave("client not announced");
        }
        // The number in the task name is the port id, 2 for IP1. The new buffer size matters: a
        // record equal to the current one would be answered with COMM_OK without any rebuild.
        rebuildWithTheLogLocked(
            "DListen2", [&] { return client.send("AB\r\n"); },
            [] {
                CommPortConfigDataIP changed = ipRecord(IP1);
                changed.set_rcv_buf_size(4096);
                return handler().set_port_configuration(IP1, &changed) == COMM_OK;
            });
    }

    // COM1 carries the channel, which is disabled: COM1 becomes a
    // pseudo-server again.
    [[noreturn]] void disableTheChannelOnCom1WithTheLogLocked() {
        test::FakeRemoteCommandTask rcmd;
        TY_FILEIO_RCC_CONFIG channel{};
        // The current settings are read first, so that enabled and port are the two fields that
        // change.
        file().get_rcc_config(FILEIO_RCC0, channel);
        channel.enabled = 1;
        channel.port = COM1;
        handler().initialize_all_ports();
        if (RCCHandler::Instance()->set_rcc_configuration(FILEIO_RCC0, &channel) != 1) {
            leave("channel port not built");
        }
        // Opens the far end of the serial line, where a terminal would sit. O_NOCTTY keeps it from
        // becoming the controlling terminal of the process. It stays open until the process ends,
        // since the byte is written to it later.
        const int terminal = open(ttyPeerPath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || !rcmd.waitForCount(1)) {
            leave("terminal not announced");
        }
        // The rebuild lambda takes channel by reference, so it hands over the record as changed
        // here.
        channel.enabled = 0;
        rebuildWithTheLogLocked(
            "DListen0", [&] { return write(terminal, "AB\r\n", 4) == 4; },
            [&] { return RCCHandler::Instance()->set_rcc_configuration(FILEIO_RCC0, &channel) == 1; });
    }

    TempDataRoot root_;
    // Indexed by port id, not by IP port: the number of IP1 is numbers_[2].
    std::vector<int> numbers_;
};

// Each port is borrowed, compared with its group's expected settings and given back. The overall
// result is an error even though sixteen ports are built, so the other tests that initialize all
// ports ignore it.
TEST_F(CommPortHandlerTest, BuildsTheSeventeenPortsFromTheCameraFile) {
    EXPECT_EQ(handler().initialize_all_ports(), COMM_ERR_NO_PORT) << "COM2 and slot 17 never get a port";
    struct Expected {
        TY_COMM_PORT_ID first;
        TY_COMM_PORT_ID last;
        TY_COMM_PROTOCOL protocol;
        TY_COMM_STRATEGY_TYPE strategy;
        int32_t users;
    };
    // The ids within a group are consecutive: 0 for COM1, 2 to 11 for the user IP ports and 12 to
    // 16 for the system ones. The last column is how many users may hold the proxy at once.
    const Expected groups[] = {
        {COM1, COM1, COMM_PROTOCOL_SERIAL, COMM_STRATEGY_PSEUDO_SERVER, 512},
        {IP1, IP10, COMM_PROTOCOL_TCP, COMM_STRATEGY_SERVER, 512},
        {SIP1, SIP5, COMM_PROTOCOL_TCP, COMM_STRATEGY_CLIENT, 1},
    };
    int ports = 0;
    for (const Expected& group : groups) {
        for (int id = group.first; id <= group.last; ++id, ++ports) {
            SCOPED_TRACE(id);
            const auto port = static_cast<TY_COMM_PORT_ID>(id);
            CommPortProxy* proxy = nullptr;
            ASSERT_EQ(handler().get_port_proxy(port, proxy), COMM_OK);
            EXPECT_EQ(proxy->get_port_id(), port);
            EXPECT_EQ(proxy->get_port_strategy(), group.strategy);
            const CommPortConfigData* config = proxy->get_configuration();
            EXPECT_EQ(config->get_comm_protocol(), group.protocol);
            EXPECT_EQ(config->get_ref_count_max(), group.users);
            // The cast gives null for the serial record of COM1, which has no number or address to
            // compare.
            if (auto* ip = dynamic_cast<const CommPortConfigDataIP*>(config)) {
                EXPECT_EQ(ip->get_port_number(), numbers_[id]);
                EXPECT_STREQ(ip->get_ip_address(), "192.168.0.1");
                EXPECT_STREQ(ip->get_net_mask(), "255.255.255.0");
            }
            EXPECT_EQ(handler().release_port_proxy(port), COMM_OK);
        }
    }
    // One serial port, ten user IP ports and five system ports.
    EXPECT_EQ(ports, 16);
    const CommPortConfigData* none = nullptr;
    EXPECT_EQ(handler().get_port_configuration(COM2, none), COMM_ERR_NO_PORT);
    EXPECT_EQ(handler().get_port_configuration(static_cast<TY_COMM_PORT_ID>(17), none), COMM_ERR_NO_PORT);
}

TEST_F(CommPortHandlerTest, UserIpPortsServeClients) {
    handler().initialize_all_ports();
    CommPortProxy* proxy = nullptr;
    ASSERT_EQ(handler().get_port_proxy(IP10, proxy), COMM_OK);
    auto* server = dynamic_cast<CommPortProxyServer*>(proxy);
    ASSERT_NE(server, nullptr);
    TcpClient client(numbers_[IP10]);
    // The client's connect can succeed before the server has accepted it, so the test waits until
    // the listening task is gone before it sends.
    ASSERT_TRUE(waitUntil([&] { return server->get_listen_connect_task_id() == 0; }));
    EXPECT_EQ(proxy->send("result", 6), COMM_OK);
    EXPECT_EQ(client.receive(6), "result");
    handler().release_port_proxy(IP10);
}

// The steps share one handler and run in order, each relying on the user count left by the one
// before. SIP1 allows a single user, so a second loan is refused until the first is given back,
// and a second release finds nothing to give back.
TEST_F(CommPortHandlerTest, LendsProxiesWithinTheirUserCount) {
    handler().initialize_all_ports();
    struct Step {
        const char* name;
        std::function<int()> call;
        int result;
        const char* message;  // console text, or "" for none
    };
    CommPortProxy* proxy = nullptr;
    // The ids behind the messages are 1 for COM2 and 12 for SIP1. Id 18 lies past the last slot
    // and fails without any console text, while COM2 is a valid id that has no port.
    const Step steps[] = {
        {"COM2", [&] { return handler().get_port_proxy(COM2, proxy); }, COMM_ERR_NO_PORT,
         "CommPortHandler::get_port_proxy() ERROR  - Port 1 proxy and port do not exist  \n"},
        {"id 18", [&] { return handler().get_port_proxy(static_cast<TY_COMM_PORT_ID>(18), proxy); },
         COMM_ERR_INVALID_PORT_ID, ""},
        {"SIP1", [&] { return handler().get_port_proxy(SIP1, proxy); }, COMM_OK, ""},
        {"SIP1 again", [&] { return handler().get_port_proxy(SIP1, proxy); }, COMM_ERR_REF_COUNT,
         "CommPortHandler::get_port_proxy() ERROR  - Port 12 unable to increment ref count \n"},
        {"release SIP1", [&] { return handler().release_port_proxy(SIP1); }, COMM_OK, ""},
        {"SIP1 after release", [&] { return handler().get_port_proxy(SIP1, proxy); }, COMM_OK, ""},
        {"release SIP1 once", [&] { return handler().release_port_proxy(SIP1); }, COMM_OK, ""},
        {"release SIP1 twice", [&] { return handler().release_port_proxy(SIP1); }, COMM_ERR_REF_COUNT, ""},
        {"release COM2", [&] { return handler().release_port_proxy(COM2); }, COMM_ERR_NO_PORT, ""},
        {"release id 18", [&] { return handler().release_port_proxy(static_cast<TY_COMM_PORT_ID>(18)); },
         COMM_ERR_INVALID_PORT_ID, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // rfind with position 0 looks for a prefix: "release SIP1" matches, "SIP1 after release"
        // does not and still counts as a loan.
        const bool lends = std::string(step.name).rfind("release", 0) != 0;
        // A non-null marker that is never dereferenced. It shows that a refused loan sets the
        // pointer to null instead of leaving it as it was.
        proxy = reinterpret_cast<CommPortProxy*>(1);
        // A new capture for each step keeps the comparison to the text of that one call.
        ConsoleCapture console;
        EXPECT_EQ(step.call(), step.result);
        EXPECT_EQ(console.text(), step.message);
        if (lends) {
            EXPECT_EQ(proxy == nullptr, step.result != COMM_OK);
        }
    }
}

// A second initialize_port() is refused, while reinitialize_port() is the call that works on a
// port already built. Id 18 is outside the valid ids, whereas COM2 is inside them but gets no
// port, hence the two different errors.
TEST_F(CommPortHandlerTest, PortIsBuiltOnce) {
    EXPECT_EQ(handler().initialize_port(IP2), COMM_OK);
    EXPECT_EQ(handler().initialize_port(IP2), COMM_ERR_ALREADY_INITIALIZED);
    EXPECT_EQ(handler().initialize_port(static_cast<TY_COMM_PORT_ID>(18)), COMM_ERR_INVALID_PORT_ID);
    EXPECT_EQ(handler().initialize_port(COM2), COMM_ERR_NO_PORT);
    EXPECT_EQ(handler().reinitialize_port(IP2), COMM_OK);
    EXPECT_EQ(handler().reinitialize_port(static_cast<TY_COMM_PORT_ID>(18)), COMM_ERR_INVALID_PORT_ID);
}

// COM1 becomes a comm port with an empty line or an ordinary one, but not when the line carries
// console=0 in its "o=" field, nor with the line that ends in "qq=1". Asking for the configuration
// afterwards must give the same answer as building the port.
TEST_F(CommPortHandlerTest, BootLineDecidesWhetherCom1IsACommPort) {
    const struct {
        const char* line;
        bool port;
    } cases[] = {
        {"", true},
        {"emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 u=target tn=lmsx", true},
        {"emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 o=console=0", false},
        {"emac(0,0)host:vxWorks qq=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Without a new handler for each line, COM1 would still be built from the first row and
        // initialize_port() would report that instead.
        test::resetCommSingletons();
        test::setBootLine(c.line);
        EXPECT_EQ(handler().initialize_port(COM1), c.port ? COMM_OK : COMM_ERR_NO_PORT);
        const CommPortConfigData* config = nullptr;
        EXPECT_EQ(handler().get_port_configuration(COM1, config), c.port ? COMM_OK : COMM_ERR_NO_PORT);
    }
}

// The camera file holds plain numbers where the record has enumerations, so each field is mapped
// on its own. A value that is not offered is replaced by the default for that field with a
// warning, and the call still succeeds. An unknown strategy is the exception: it is kept, and the
// warning says that the port gets no proxy.
TEST_F(CommPortHandlerTest, SerialRecordsFromTheCameraFile) {
    struct Case {
        const char* name;
        TY_FILEIO_SER_PORT_CONFIG file;
        TY_COMM_STRATEGY_TYPE strategy;
        TY_SER_BAUD_RATE baud;
        TY_SER_DATA_BITS bits;
        TY_SER_PARITY parity;
        TY_SER_STOP_BITS stop;
        TY_SER_FLOW_CONTROL flow;
        const char* warning;
    };
    const Case cases[] = {
        {"in range", {FILEIO_SERVER, 9600, 7, FILEIO_PARITY_ODD, 1.5f, FILEIO_FLOW_SOFTWARE}, COMM_STRATEGY_SERVER,
         SER_BAUD_9600, SER_DATA_BITS_7, SER_PARITY_ODD, SER_STOP_BITS_1_5, SER_FLOW_SOFTWARE, ""},
        {"slowest", {FILEIO_CLIENT, 110, 5, FILEIO_PARITY_SPACE, 2.0f, FILEIO_FLOW_NONE}, COMM_STRATEGY_CLIENT,
         SER_BAUD_110, SER_DATA_BITS_5, SER_PARITY_SPACE, SER_STOP_BITS_2, SER_FLOW_NONE, ""},
        {"baud", {FILEIO_PSEUDO_SERVER, 12345, 8, FILEIO_PARITY_NONE, 1.0f, FILEIO_FLOW_NONE},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 baud rate 12345 not offered, 115200 used"},
        {"data bits", {FILEIO_PSEUDO_SERVER, 115200, 9, FILEIO_PARITY_NONE, 1.0f, FILEIO_FLOW_NONE},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 data bits 9 not offered, 8 used"},
        {"parity", {FILEIO_PSEUDO_SERVER, 115200, 8, static_cast<TY_FILEIO_PARITY>(7), 1.0f, FILEIO_FLOW_NONE},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 parity 7 unknown, none used"},
        {"stop bits", {FILEIO_PSEUDO_SERVER, 115200, 8, FILEIO_PARITY_NONE, 3.0f, FILEIO_FLOW_NONE},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 stop bits 3 not offered, 1 used"},
        {"hardware flow control", {FILEIO_PSEUDO_SERVER, 115200, 8, FILEIO_PARITY_NONE, 1.0f, FILEIO_FLOW_HARDWARE},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 hardware flow control not offered, none used"},
        {"flow control",
         {FILEIO_PSEUDO_SERVER, 115200, 8, FILEIO_PARITY_NONE, 1.0f, static_cast<TY_FILEIO_FLOW_CONTROL>(9)},
         COMM_STRATEGY_PSEUDO_SERVER, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1,
         SER_FLOW_NONE, "Port 0 flow control 9 unknown, none used"},
        {"strategy", {FILEIO_UNKNOWN_STRATEGY, 115200, 8, FILEIO_PARITY_NONE, 1.0f, FILEIO_FLOW_NONE},
         COMM_STRATEGY_UNKNOWN, SER_BAUD_115200, SER_DATA_BITS_8, SER_PARITY_NONE, SER_STOP_BITS_1, SER_FLOW_NONE,
         "Port 0 strategy unknown, the port gets no proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file().set_ser_comm_port_config(FILEIO_COM1, &c.file);
        CommPortConfigDataSerial record;
        // Capturing starts after the file has been written, so the text comes from filling the
        // record.
        ConsoleCapture console;
        EXPECT_EQ(handler().populate_serial_config_data(COM1, &record), COMM_OK);
        EXPECT_EQ(record.get_port_id(), COM1);
        EXPECT_EQ(record.get_comm_protocol(), COMM_PROTOCOL_SERIAL);
        EXPECT_EQ(record.get_ref_count_max(), 512);
        EXPECT_EQ(record.get_strategy_type(), c.strategy);
        EXPECT_EQ(record.get_baud_rate(), c.baud);
        EXPECT_EQ(record.get_data_bits(), c.bits);
        EXPECT_EQ(record.get_parity(), c.parity);
        EXPECT_EQ(record.get_stop_bits(), c.stop);
        EXPECT_EQ(record.get_flow_control(), c.flow);
        expectWarning(console, c.warning);
    }
}

TEST_F(CommPortHandlerTest, IpRecordsFromTheCameraFile) {
    struct Case {
        const char* name;
        TY_COMM_PORT_ID id;
        TY_FILEIO_IP_PORT_CONFIG file;
        TY_COMM_PROTOCOL protocol;
        const char* address;
        const char* mask;
        int number;
        int32_t users;
        const char* warning;
    };
    // The numbers 1024 and 49152 are the accepted ends of the range. 4000000000 does not fit a
    // signed 32-bit int and would turn into -294967296, so the range check and the warning have to
    // work on the unsigned value.
    const Case cases[] = {
        {"user port", IP4, {FILEIO_SERVER, FILEIO_TCP_IP, 0x0A010203, 0xFFFF0000, 31000}, COMM_PROTOCOL_TCP,
         "10.1.2.3", "255.255.0.0", 31000, 512, ""},
        {"system port over UDP", SIP2, {FILEIO_CLIENT, FILEIO_UDP_IP, 0xC0A8FE01, 0xFFFFFF80, 1024},
         COMM_PROTOCOL_UDP, "192.168.254.1", "255.255.255.128", 1024, 1, ""},
        {"unknown protocol", IP5, {FILEIO_SERVER, static_cast<TY_FILEIO_IP_PROTOCOL>(5), 0, 0, 49152},
         COMM_PROTOCOL_TCP, "0.0.0.0", "0.0.0.0", 49152, 512, "Port 6 protocol 5 unknown, TCP used"},
        {"port number too low", IP6, {FILEIO_SERVER, FILEIO_TCP_IP, 0, 0, 80}, COMM_PROTOCOL_TCP, "0.0.0.0",
         "0.0.0.0", 20000, 512, "Port 7 port number 80 outside 1024-49152, 20000 used"},
        {"port number too high", SIP5, {FILEIO_SERVER, FILEIO_TCP_IP, 0, 0, 4000000000u}, COMM_PROTOCOL_TCP,
         "0.0.0.0", "0.0.0.0", 20000, 1, "Port 16 port number 4000000000 outside 1024-49152, 20000 used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFileIp(c.id, c.file);
        CommPortConfigDataIP record;
        ConsoleCapture console;
        // User and system ports have a function each, and the ids from SIP1 upwards belong to the
        // system ones.
        const int result = c.id >= SIP1 ? handler().populate_system_ip_config_data(c.id, &record)
                                        : handler().populate_user_ip_config_data(c.id, &record);
        EXPECT_EQ(result, COMM_OK);
        EXPECT_EQ(record.get_port_id(), c.id);
        EXPECT_EQ(record.get_comm_protocol(), c.protocol);
        EXPECT_STREQ(record.get_ip_address(), c.address);
        EXPECT_STREQ(record.get_net_mask(), c.mask);
        EXPECT_EQ(record.get_port_number(), c.number);
        EXPECT_EQ(record.get_ref_count_max(), c.users);
        expectWarning(console, c.warning);
    }
    // The user function refuses a system port's id instead of filling the record with the wrong
    // user count.
    CommPortConfigDataIP record;
    EXPECT_EQ(handler().populate_user_ip_config_data(SIP1, &record), COMM_ERR_NO_PORT);
}

// A clash is caught in two places: when the ports are built from the camera file, and when a new
// configuration is set.
TEST_F(CommPortHandlerTest, TwoPortsNeverShareANumber) {
    // IP3 (id 4) is given the number of IP1 (id 2). Ports are built in id order, so IP1 gets the
    // number and IP3 is the one left out.
    TY_FILEIO_IP_PORT_CONFIG clash = fileIp(IP3);
    clash.port = static_cast<uint32_t>(numbers_[IP1]);
    setFileIp(IP3, clash);
    ConsoleCapture console;
    handler().initialize_all_ports();
    EXPECT_THAT(console.text(), HasSubstr("CommPortHandler::initialize_port() ERROR  - Port 4 number " +
                                          std::to_string(numbers_[IP1]) + " already used by port 2"));
    CommPortProxy* proxy = nullptr;
    EXPECT_EQ(handler().get_port_proxy(IP3, proxy), COMM_ERR_NO_PORT);
    ASSERT_EQ(handler().get_port_proxy(IP1, proxy), COMM_OK);
    handler().release_port_proxy(IP1);

    // A clash in a new configuration is refused before anything changes: IP5 keeps its old record
    // and number.
    CommPortConfigDataIP moved = ipRecord(IP5);
    moved.set_port_number(numbers_[IP2]);
    EXPECT_EQ(handler().set_port_configuration(IP5, &moved), COMM_ERR_VALUE);
    EXPECT_EQ(ipRecord(IP5).get_port_number(), numbers_[IP5]);

    // The port left out gets a number of its own and is built.
    CommPortConfigDataIP fixed = ipRecord(IP3);
    // The record of IP3 can still be read although its port was not built, so correcting the
    // number is enough, and setting the configuration also builds the port.
    fixed.set_port_number(test::freeTcpPort());
    EXPECT_EQ(handler().set_port_configuration(IP3, &fixed), COMM_OK);
    EXPECT_EQ(handler().get_port_proxy(IP3, proxy), COMM_OK);
    EXPECT_EQ(fileIp(IP3).port, static_cast<uint32_t>(fixed.get_port_number()));
}

// The check for shared numbers concerns TCP ports among themselves. A UDP port neither blocks a
// number for others nor is refused one that is taken.
TEST_F(CommPortHandlerTest, UdpPortsBindNothingAndMayShareANumber) {
    TY_FILEIO_IP_PORT_CONFIG udp = fileIp(IP3);
    udp.protocol = FILEIO_UDP_IP;
    udp.port = static_cast<uint32_t>(numbers_[IP1]);
    setFileIp(IP3, udp);
    ConsoleCapture console;
    handler().initialize_all_ports();
    EXPECT_THAT(console.text(), Not(HasSubstr("already used")));
    CommPortProxy* proxy = nullptr;
    ASSERT_EQ(handler().get_port_proxy(IP3, proxy), COMM_OK) << "a UDP port on a TCP port's number";
    handler().release_port_proxy(IP3);

    // Applied in this order.
    const int fresh = test::freeTcpPort();
    // The rows build on each other. IP8 takes the fresh number over UDP, and IP6 may then have it
    // over TCP. By the last row IP2 holds its number over TCP and IP5 holds it over UDP, so the
    // search must not stop at the UDP port and miss the TCP one.
    const struct {
        const char* name;
        TY_COMM_PORT_ID id;
        TY_COMM_PROTOCOL protocol;
        int number;
        int result;
    } cases[] = {
        {"UDP on a TCP port's number", IP5, COMM_PROTOCOL_UDP, numbers_[IP2], COMM_OK},
        {"UDP on a free number", IP8, COMM_PROTOCOL_UDP, fresh, COMM_OK},
        {"TCP on a number only a UDP port has", IP6, COMM_PROTOCOL_TCP, fresh, COMM_OK},
        {"TCP on a number a TCP and a UDP port have", IP7, COMM_PROTOCOL_TCP, numbers_[IP2], COMM_ERR_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommPortConfigDataIP changed = ipRecord(c.id);
        changed.set_comm_protocol(c.protocol);
        changed.set_port_number(c.number);
        EXPECT_EQ(handler().set_port_configuration(c.id, &changed), c.result);
        // A refused port still has the number it was given at the start.
        EXPECT_EQ(ipRecord(c.id).get_port_number(), c.result == COMM_OK ? c.number : numbers_[c.id]);
    }
    // The TCP port on the UDP port's number binds it and serves.
    ASSERT_EQ(handler().get_port_proxy(IP6, proxy), COMM_OK);
    auto* server = dynamic_cast<CommPortProxyServer*>(proxy);
    ASSERT_NE(server, nullptr);
    TcpClient client(fresh);
    ASSERT_TRUE(waitUntil([&] { return server->get_listen_connect_task_id() == 0; }));
    EXPECT_EQ(proxy->send("ok", 2), COMM_OK);
    EXPECT_EQ(client.receive(2), "ok");
    handler().release_port_proxy(IP6);
}

// One change is followed through its effects: the proxy is rebuilt with the new strategy, the port
// listens on the new number, and the camera file receives the record.
TEST_F(CommPortHandlerTest, NewConfigurationRebuildsThePortAndIsStored) {
    handler().initialize_all_ports();
    const int newNumber = test::freeTcpPort();
    CommPortConfigDataIP changed = ipRecord(IP2);
    changed.set_port_number(newNumber);
    // The setters take any short text, so incomplete addresses reach the conversion for the camera
    // file. There "10" becomes 0x0A000000 and "1.2.3" becomes 0x01020300.
    changed.set_ip_address("10");
    changed.set_net_mask("1.2.3");
    changed.set_strategy_type(COMM_STRATEGY_PSEUDO_SERVER);
    changed.set_port_id(SIP4);  // the slot decides the id
    EXPECT_EQ(handler().set_port_configuration(IP2, &changed), COMM_OK);

    CommPortProxy* proxy = nullptr;
    ASSERT_EQ(handler().get_port_proxy(IP2, proxy), COMM_OK);
    EXPECT_EQ(proxy->get_port_strategy(), COMM_STRATEGY_PSEUDO_SERVER);
    EXPECT_EQ(proxy->get_port_id(), IP2);
    // connect() runs in a thread of its own so that it can wait for the client this thread creates
    // next.
    auto connected = std::async(std::launch::async, [&] { return proxy->connect(); });
    TcpClient client(newNumber);
    EXPECT_EQ(connected.get(), COMM_OK);
    proxy->disconnect();
    handler().release_port_proxy(IP2);

    const TY_FILEIO_IP_PORT_CONFIG stored = fileIp(IP2);
    EXPECT_EQ(stored.port, static_cast<uint32_t>(newNumber));
    EXPECT_EQ(stored.address, 0x0A000000u) << "missing parts count as 0";
    EXPECT_EQ(stored.mask, 0x01020300u);
    EXPECT_EQ(stored.strategy, FILEIO_PSEUDO_SERVER);
    // Storing an IP record sets the flag, which the fixture had cleared.
    EXPECT_EQ(CameraFileIO::m_system_init_complete_flag1.load(), 1);
}

// The way back from the enumerations to the camera file's plain numbers, such as SER_BAUD_38400 to
// 38400 and SER_STOP_BITS_2 to 2.0. The strategy is left alone and must come back as the
// pseudo-server it was.
TEST_F(CommPortHandlerTest, SerialConfigurationIsStoredInTheCameraFilesTerms) {
    handler().initialize_all_ports();
    const CommPortConfigData* config = nullptr;
    ASSERT_EQ(handler().get_port_configuration(COM1, config), COMM_OK);
    CommPortConfigDataSerial changed = *dynamic_cast<const CommPortConfigDataSerial*>(config);
    changed.set_baud_rate(SER_BAUD_38400);
    changed.set_data_bits(SER_DATA_BITS_6);
    changed.set_parity(SER_PARITY_MARK);
    changed.set_stop_bits(SER_STOP_BITS_2);
    changed.set_flow_control(SER_FLOW_SOFTWARE);
    ASSERT_EQ(handler().set_port_configuration(COM1, &changed), COMM_OK);
    const TY_FILEIO_SER_PORT_CONFIG stored = fileSerial();
    EXPECT_EQ(stored.strategy, FILEIO_PSEUDO_SERVER);
    EXPECT_EQ(stored.baudRate, 38400u);
    EXPECT_EQ(stored.dataBits, 6);
    EXPECT_EQ(stored.parity, FILEIO_PARITY_MARK);
    EXPECT_EQ(stored.stopBits, 2.0f);
    EXPECT_EQ(stored.flowControl, FILEIO_FLOW_SOFTWARE);
    EXPECT_EQ(CameraFileIO::m_system_init_complete_flag1.load(), 0) << "a serial store leaves the flag alone";
}

// Three outcomes are kept apart: an equal record succeeds without doing anything, a changed one is
// refused while the proxy is lent, and a record that does not fit the port is refused in any case.
TEST_F(CommPortHandlerTest, UnchangedOrRefusedConfigurationsChangeNothing) {
    handler().initialize_all_ports();
    CommPortProxy* before = nullptr;
    // The pointer is kept to be compared later, but the loan is returned at once, since a lent
    // port would refuse a change.
    ASSERT_EQ(handler().get_port_proxy(IP1, before), COMM_OK);
    handler().release_port_proxy(IP1);

    // Marks the camera record, so that a store would show.
    TY_FILEIO_IP_PORT_CONFIG marked = fileIp(IP1);
    marked.mask = 0x12345678;
    setFileIp(IP1, marked);
    const CommPortConfigDataIP same = ipRecord(IP1);
    EXPECT_EQ(handler().set_port_configuration(IP1, &same), COMM_OK);
    CommPortProxy* after = nullptr;
    ASSERT_EQ(handler().get_port_proxy(IP1, after), COMM_OK);
    EXPECT_EQ(after, before) << "not rebuilt";
    EXPECT_EQ(fileIp(IP1).mask, 0x12345678u) << "not stored";

    // The loan taken for the comparison above is still open, and that is what makes this change
    // fail. The linger time must stay at 0.
    CommPortConfigDataIP changed = same;
    changed.set_linger_time(9);
    EXPECT_EQ(handler().set_port_configuration(IP1, &changed), COMM_ERR_PORT_IN_USE);
    EXPECT_EQ(ipRecord(IP1).get_linger_time(), 0);
    handler().release_port_proxy(IP1);

    // The record's real type must suit the port: a serial record does not fit IP1, nor an IP
    // record COM1. COM2 and slot 17 have no port for either kind, and id 18 fails earlier, as an
    // invalid id.
    const CommPortConfigDataSerial serial;
    EXPECT_EQ(handler().set_port_configuration(IP1, &serial), COMM_ERR_NO_PORT) << "wrong kind of record";
    EXPECT_EQ(handler().set_port_configuration(COM1, &changed), COMM_ERR_NO_PORT);
    EXPECT_EQ(handler().set_port_configuration(COM2, &serial), COMM_ERR_NO_PORT);
    EXPECT_EQ(handler().set_port_configuration(static_cast<TY_COMM_PORT_ID>(17), &changed), COMM_ERR_NO_PORT);
    EXPECT_EQ(handler().set_port_configuration(static_cast<TY_COMM_PORT_ID>(18), &changed),
              COMM_ERR_INVALID_PORT_ID);
    EXPECT_EQ(handler().set_port_configuration(IP1, nullptr), COMM_ERR_NO_PORT);
}

// The server side closes the old connection, which can leave it lingering in TCP's closing states
// on the same number. The new listener must be able to bind that number all the same.
TEST_F(CommPortHandlerTest, RebuiltPortBindsAgainWhileItsOldConnectionCloses) {
    handler().initialize_all_ports();
    CommPortProxy* proxy = nullptr;
    ASSERT_EQ(handler().get_port_proxy(IP1, proxy), COMM_OK);
    auto* server = dynamic_cast<CommPortProxyServer*>(proxy);
    TcpClient client(numbers_[IP1]);
    ASSERT_TRUE(waitUntil([&] { return server->get_listen_connect_task_id() == 0; }));
    // The client stays connected, but the proxy has to be given back first, or the change would be
    // refused as in use.
    handler().release_port_proxy(IP1);

    CommPortConfigDataIP changed = ipRecord(IP1);
    changed.set_rcv_buf_size(4096);
    ASSERT_EQ(handler().set_port_configuration(IP1, &changed), COMM_OK);
    EXPECT_TRUE(client.closedByPeer());
    ASSERT_EQ(handler().get_port_proxy(IP1, proxy), COMM_OK) << "the rebuilt transport is set up";
    TcpClient next(numbers_[IP1]);
    // The rebuild replaced the proxy, so the server pointer is taken again from the new one before
    // it is used.
    server = dynamic_cast<CommPortProxyServer*>(proxy);
    ASSERT_TRUE(waitUntil([&] { return server->get_listen_connect_task_id() == 0; }));
    EXPECT_EQ(proxy->send("new", 3), COMM_OK);
    EXPECT_EQ(next.receive(3), "new");
    handler().release_port_proxy(IP1);
}

// The PC link holds the channel's log while it reads it; a port change it
// applies meanwhile deletes the channel port's reading task, which may be
// waiting to log a byte from a client that is sending.
TEST_F(CommPortHandlerTest, ChannelPortIsRebuiltWhileItsReaderWaitsForTheLockedLog) {
    // The threadsafe style starts the test program afresh for each death test instead of just
    // forking. A forked child has only the calling thread, so tasks running in the parent would be
    // missing there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each in a process of its own: deadlocked tasks could never be ended here.
    EXPECT_EXIT(changeIp1WithTheLogLocked(), testing::ExitedWithCode(0), "") << "IP1 given a new configuration";
    EXPECT_EXIT(disableTheChannelOnCom1WithTheLogLocked(), testing::ExitedWithCode(0), "")
        << "the channel on COM1 disabled";
}

// With an unknown strategy the record is read but no proxy is built. The record stays readable, so
// the test corrects the strategy and sets it again. The failed attempt must not keep the port
// number reserved, or the port would clash with itself.
TEST_F(CommPortHandlerTest, UnknownStrategyBuildsNoProxyAndIsRebuiltWhenFixed) {
    TY_FILEIO_IP_PORT_CONFIG odd = fileIp(IP7);
    odd.strategy = FILEIO_UNKNOWN_STRATEGY;
    setFileIp(IP7, odd);
    EXPECT_EQ(handler().initialize_port(IP7), COMM_ERR_NO_PORT);
    CommPortProxy* proxy = nullptr;
    EXPECT_EQ(handler().get_port_proxy(IP7, proxy), COMM_ERR_NO_PORT);
    CommPortConfigDataIP fixed = ipRecord(IP7);
    fixed.set_strategy_type(COMM_STRATEGY_SERVER);
    EXPECT_EQ(handler().set_port_configuration(IP7, &fixed), COMM_OK) << "the number is free again";
    EXPECT_EQ(handler().get_port_proxy(IP7, proxy), COMM_OK);
}

}  // namespace
}  // namespace lmsx
