// The sensor's own rows over the command port, driven by the python PC
// client (a codec of its own): reply bytes of each message group, wrong
// tags, silent rows, ids not built here, and the settings the camera file
// and the PC's INI file keep across a restart.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <memory>
#include <set>
#include <string>

#include "boot/product/ProductManager.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/tests/FieldbusTestSupport.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "pclink/PcIniFile.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::pc_rows_link_test {

// Runs a real command-port server and its dispatcher against an outside client, then looks at what
// the client's requests left behind. SetUp() starts both tasks on a loopback port, peer() runs one
// named scenario and fails the test on a non-zero exit, and TearDown() takes the tasks down again.
// The tests read the settings back through a newly loaded camera file, so a value held only in
// memory does not pass. The slots of the task list are shared with the base fixture, so the order
// of starting and stopping matters.
class PcRowsLinkTest : public pchandler_support::PcHandlerTest {
protected:
    void SetUp() override
    {
        PcHandlerTest::SetUp();
        pclink::PcIniFile::Instance().forget();
        // The server takes the reply recorder's slot; what the rows post to
        // the manager is taken and freed by a recorder.
        replies.reset();
        managerQueue = std::make_unique<inspmgr_support::RecorderTask>(
            TASK_INSPMGR, std::set<uint32_t>{1060, 1062, 1064, 1068, 1085, 1123, 1178, 1180, 1182, 1186, 1194, 1296,
                                             1316, 1321, 1322});
        server = std::make_unique<CcpSvr>();
        // Port 0 lets the system pick a free port; its number is read back after both tasks have
        // started.
        server->listenOn(INADDR_LOOPBACK, 0);
        dispatcher = std::make_unique<CommsMgr>();
        ASSERT_TRUE(pclink_support::startTask(*server));
        ASSERT_TRUE(pclink_support::startTask(*dispatcher));
        port = server->listeningPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // The dispatcher and the server go before the recorder, since they may still post to it
        // while they run.
        dispatcher.reset();
        server.reset();
        managerQueue.reset();
        // The base fixture's own objects go back into the two slots before its TearDown() runs, so
        // neither slot points at a destroyed task.
        TaskList::Instance()->SetTask(TASK_INSPMGR, manager);
        TaskList::Instance()->SetTask(TASK_COMMSMGR, comms.get());
        pclink::PcIniFile::Instance().forget();
        // The file goes too, so the next test does not start with settings this one stored.
        ioRemove("/Tffs0/pc_link.ini");
        PcHandlerTest::TearDown();
    }

    void peer(const std::string& scenario)
    {
        const pclink_support::PeerRun run = pclink_support::runPeer(port, scenario);
        // A failed scenario does not stop the test here, so the checks after it still run and the
        // client's output is shown.
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }

    std::unique_ptr<inspmgr_support::RecorderTask> managerQueue;
    std::unique_ptr<CcpSvr> server;
    std::unique_ptr<CommsMgr> dispatcher;
    int port = 0;
};

TEST_F(PcRowsLinkTest, TriggerLineAndLogRowsAnswerAndTheirSettingsSurviveARestart)
{
    peer("trigger-rows");
    const std::unique_ptr<LMSXFileIO> restarted = reloadCameraFile();
    // Each variable starts with, or still holds, a value other than the one expected next, so a
    // getter that leaves it alone fails: 3 is still in value when 250 is due.
    TY_TRIGGER_MODE mode = TRIGGER_IMMEDIATE;
    restarted->get_trigger_mode(mode);
    EXPECT_EQ(mode, TRIGGER_SOFT_TRIGGERED);
    int32_t value = -1;
    restarted->get_trigger_divide(value);
    EXPECT_EQ(value, 3);
    restarted->get_trigger_delay(value);
    EXPECT_EQ(value, 250);
    restarted->get_trigger_width(value);
    EXPECT_EQ(value, 7);
    restarted->get_soft_trigger_period(value);
    EXPECT_EQ(value, 100);
    TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
    restarted->get_trigger_polarity(polarity);
    EXPECT_EQ(polarity, TRIGGER_NEGATIVE);
    EXTERNAL_STROBE_FUNCTION strobe = STROBE_DISABLED;
    restarted->get_external_strobe_function(strobe);
    EXPECT_EQ(strobe, STROBE_IMAGE_DEPENDENT);
    EXPECT_TRUE(restarted->GetSetupModeSelected());
    EXPECT_DOUBLE_EQ(restarted->GetLineSpeed(), 12.5);
    EXPECT_EQ(restarted->GetOutputProperty(3).duration, 40);
}

TEST_F(PcRowsLinkTest, SystemAndCommunicationRowsAnswerAndTheIniFileSurvivesARestart)
{
    SystemError::Instance()->clear_system_error_log();
    ioRemove(ProductManager::CatastrophicSystemErrorLogFullPath);
    ioRemove("/Tffs0/pc_link.ini");
    peer("system-rows");
    EXPECT_FLOAT_EQ(reloadCameraFile()->GetRwcConverter().getPixelCount(), 50.0f);
    // Dropping the INI settings held in memory takes the place of a restart, so the second
    // scenario depends on what the file kept.
    pclink::PcIniFile::Instance().forget();
    peer("ini-after-restart");
}

TEST_F(PcRowsLinkTest, PlcFormatRowsSetTheFieldbusObjectAndTheCameraFile)
{
    fieldbus_support::SensorFacts facts;
    EthernetIP fieldbus(std::make_unique<fieldbus_support::FakeSensorView>(facts));
    // The object starts with 0, 1 and false and must end with 2, 0 and true, so all three values
    // have to change.
    fieldbus.SetPlcProtocol(0);
    fieldbus.SetPlc32BitFormat(1);
    fieldbus.SetEIPStringByteOrderLowHigh(false);
    peer("plc-formats");
    EXPECT_EQ(fieldbus.GetPlcProtocol(), 2);
    EXPECT_EQ(fieldbus.GetPlc32BitFormat(), 0);
    EXPECT_TRUE(fieldbus.GetEIPStringByteOrderLowHigh());
    const std::unique_ptr<LMSXFileIO> restarted = reloadCameraFile();
    int32_t value = -1;
    restarted->GetPlcProtocol(value);
    EXPECT_EQ(value, 2);
    restarted->GetPlc32BitFormat(value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(restarted->GetEIPStringByteOrderLowHigh());
}

TEST_F(PcRowsLinkTest, PlaybackAndCapabilityRowsAnswer) { peer("playback-rows"); }

}  // namespace lmsx::test::pc_rows_link_test
