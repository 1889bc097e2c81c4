// The remote command channel's configuration, and COM1 following it between
// server and pseudo-server.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>

#include "CommPortTestSupport.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/RCCHandler.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/kernelCore.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx {
namespace {

using test::FakeRemoteCommandTask;
using test::waitUntil;
using testing::ElementsAre;
using testing::HasSubstr;

// Changes the remote command channel through its handler and checks which port the channel then
// belongs to and what COM1 becomes. A test takes the stored configuration, alters the enabled flag
// and the port, and writes it back. COM1 is expected to be a server only while an enabled channel
// names it, and a pseudo-server otherwise. The handlers are singletons, so the fixture resets them
// before and after each test. Tests that expect an enabled channel to be accepted bring up the
// ports first.
class RCCHandlerTest : public testing::Test {
protected:
    // The members are built before this body runs, so the temporary data root and the fake command
    // task already exist when the singletons are reset.
    RCCHandlerTest() {
        ttyDevsCreate();
        test::setBootLine("");
        test::resetCommSingletons();
        test::useFreeIpPortNumbers();
    }
    // This body runs before the members are destroyed, so the singletons are reset while the data
    // root and the fake task still exist.
    ~RCCHandlerTest() override { test::resetCommSingletons(); }

    static RCCHandler& rcc() { return *RCCHandler::Instance(); }
    static CommPortHandler& ports() { return *CommPortHandler::Instance(); }

    // A failed read marks the test as failed without stopping it. The struct starts zeroed, so the
    // caller never sees indeterminate fields.
    static TY_FILEIO_RCC_CONFIG stored() {
        TY_FILEIO_RCC_CONFIG config{};
        EXPECT_EQ(rcc().get_rcc_configuration(FILEIO_RCC0, config), 1);
        return config;
    }
    // Starts from the stored configuration, so the fields not set here, such as endText, go back
    // unchanged.
    static TY_FILEIO_RCC_CONFIG channel(bool enabled, TY_COMM_PORT_ID port) {
        TY_FILEIO_RCC_CONFIG config = stored();
        config.enabled = enabled ? 1 : 0;
        config.port = port;
        return config;
    }
    static TY_COMM_STRATEGY_TYPE com1Strategy() {
        const CommPortConfigData* config = nullptr;
        EXPECT_EQ(ports().get_port_configuration(COM1, config), COMM_OK);
        // A null configuration becomes UNKNOWN, so the caller's comparison fails instead of the
        // test crashing.
        return config != nullptr ? config->get_strategy_type() : COMM_STRATEGY_UNKNOWN;
    }

    TempDataRoot root_;
    FakeRemoteCommandTask rcmd_;
};

TEST_F(RCCHandlerTest, DefaultChannelIsOnNoPort) {
    EXPECT_EQ(rcc().initialize_rcc(), 1);
    EXPECT_FALSE(rcc().is_rcc_enabled());
    // The stored default names IP9, yet no id may claim the channel: the stored port counts only
    // once the channel is enabled.
    for (int id = 0; id < COMM_PORT_TABLE_SIZE; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rcc().is_port_rcc(static_cast<TY_COMM_PORT_ID>(id)));
        EXPECT_EQ(rcc().get_rcc_id_by_port(static_cast<TY_COMM_PORT_ID>(id)), -1);
    }
    EXPECT_EQ(stored().port, IP9);
    EXPECT_STREQ(stored().endText, "\\x0D\\x0A");
}

TEST_F(RCCHandlerTest, EnabledChannelNamesItsPort) {
    ports().initialize_all_ports();
    const TY_FILEIO_RCC_CONFIG on = channel(true, IP4);
    ASSERT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &on), 1);
    EXPECT_TRUE(rcc().is_rcc_enabled());
    EXPECT_TRUE(rcc().is_port_rcc(IP4));
    // 0 is a real channel id and -1 means none, so the result must not be tested as a truth value.
    EXPECT_EQ(rcc().get_rcc_id_by_port(IP4), 0);
    EXPECT_FALSE(rcc().is_port_rcc(IP9));
}

TEST_F(RCCHandlerTest, RefusesUnknownChannelsAndPortsWithoutConfiguration) {
    ports().initialize_all_ports();
    const TY_FILEIO_RCC_CONFIG on = channel(true, IP1);
    EXPECT_EQ(rcc().set_rcc_configuration(static_cast<TY_FILEIO_RCC_ID>(1), &on), 0);
    EXPECT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, nullptr), 0);
    const TY_FILEIO_RCC_CONFIG com2 = channel(true, COM2);
    EXPECT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &com2), 0);
    EXPECT_FALSE(rcc().is_rcc_enabled());
}

TEST_F(RCCHandlerTest, ChangesToADisabledChannelAreStored) {
    // No ports are brought up here, and a disabled channel is stored all the same.
    TY_FILEIO_RCC_CONFIG off = channel(false, IP2);
    std::strcpy(off.endText, "\\x03");
    EXPECT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &off), 1);
    EXPECT_STREQ(stored().endText, "\\x03");
    EXPECT_EQ(stored().port, IP2);
    EXPECT_FALSE(rcc().is_rcc_enabled());
}

TEST_F(RCCHandlerTest, Com1BecomesAServerWhileItCarriesTheChannel) {
    ports().initialize_all_ports();
    ASSERT_EQ(com1Strategy(), COMM_STRATEGY_PSEUDO_SERVER);

    // COM1's reading task reads the channel as soon as it starts, to announce
    // its client: the channel must be stored before COM1 is rebuilt. While
    // this test holds the camera file's write lock, the change stops at its
    // first store; COM1 may be a server by then only on the stored channel.
    const TY_FILEIO_RCC_CONFIG on = channel(true, COM1);
    // 0 means the changing thread has not yet published its task id. It is atomic because two
    // threads use it.
    std::atomic<int> changer{0};
    semTake(CameraFileIO::m_sync_fileio_wf, WAIT_FOREVER);
    auto enabled = std::async(std::launch::async, [&] {
        changer = taskIdSelf();
        return rcc().set_rcc_configuration(FILEIO_RCC0, &on);
    });
    // Seeing the task pended shows that the change is blocked, so the next check does not merely
    // run too early.
    EXPECT_TRUE(waitUntil([&] { return changer != 0 && vxk::taskIsPendedForTest(changer); }));
    EXPECT_TRUE(com1Strategy() != COMM_STRATEGY_SERVER || rcc().is_port_rcc(COM1))
        << "COM1 rebuilt as a server before the channel was stored";
    // This line must be reached even after a failed check, hence EXPECT above. An early return
    // would keep the lock, and the future's destructor would wait for the change for ever.
    semGive(CameraFileIO::m_sync_fileio_wf);
    ASSERT_EQ(enabled.get(), 1);
    EXPECT_EQ(com1Strategy(), COMM_STRATEGY_SERVER);
    // The server opens the device at once and frames what a terminal sends.
    ASSERT_TRUE(waitUntil([] { return taskNameToId("DListen0") != ERROR; }));
    const int peer = open(ttyPeerPath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(peer, 0);
    // The client's announcement must arrive before anything is written, so that it is message 0
    // and the text is message 1.
    ASSERT_TRUE(rcmd_.waitForCount(1));
    // CR LF is the default end text, so of these four bytes only "AB" is delivered.
    ASSERT_EQ(write(peer, "AB\r\n", 4), 4);
    ASSERT_TRUE(rcmd_.waitForCount(2));
    EXPECT_EQ(rcmd_.messages()[0].id, RCC_MSG_CLIENT_CONNECTED);
    EXPECT_THAT(rcmd_.texts(), ElementsAre("AB"));
    EXPECT_EQ(rcmd_.messages()[1].port, COM1);
    close(peer);

    const TY_FILEIO_RCC_CONFIG off = channel(false, COM1);
    ASSERT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &off), 1);
    EXPECT_EQ(com1Strategy(), COMM_STRATEGY_PSEUDO_SERVER);
    // No waiting here: the listening task must be gone when the call returns.
    EXPECT_EQ(taskNameToId("DListen0"), ERROR);
    EXPECT_FALSE(rcc().is_rcc_enabled());
}

TEST_F(RCCHandlerTest, MovingTheChannelAwayFromCom1MakesItAPseudoServerAgain) {
    ports().initialize_all_ports();
    const TY_FILEIO_RCC_CONFIG onCom1 = channel(true, COM1);
    ASSERT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &onCom1), 1);
    ASSERT_EQ(com1Strategy(), COMM_STRATEGY_SERVER);

    // This configuration does not mention COM1, so the handler has to undo the role COM1 got from
    // the previous one.
    const TY_FILEIO_RCC_CONFIG onIp = channel(true, IP1);
    ASSERT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &onIp), 1);
    EXPECT_EQ(com1Strategy(), COMM_STRATEGY_PSEUDO_SERVER);
    EXPECT_TRUE(rcc().is_port_rcc(IP1));
    EXPECT_FALSE(rcc().is_port_rcc(COM1));
}

TEST_F(RCCHandlerTest, Com1ThatCannotBeRebuiltIsReportedAndNothingIsStored) {
    ports().initialize_all_ports();
    CommPortProxy* held = nullptr;
    ASSERT_EQ(ports().get_port_proxy(COM1, held), COMM_OK);  // a tool holds COM1

    const TY_FILEIO_RCC_CONFIG on = channel(true, COM1);
    ConsoleCapture console;
    EXPECT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &on), 0);
    EXPECT_THAT(console.text(),
                HasSubstr("RCCHandler::set_rcc_configuration() ERROR - COM1 not rebuilt as server (6)"));
    EXPECT_FALSE(rcc().is_rcc_enabled());
    EXPECT_EQ(com1Strategy(), COMM_STRATEGY_PSEUDO_SERVER);

    // The same call succeeds once the proxy is released, so the refusal must leave nothing behind
    // that blocks a retry.
    ports().release_port_proxy(COM1);
    EXPECT_EQ(rcc().set_rcc_configuration(FILEIO_RCC0, &on), 1);
    EXPECT_TRUE(rcc().is_port_rcc(COM1));
}

}  // namespace
}  // namespace lmsx
