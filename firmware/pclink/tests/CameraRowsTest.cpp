// The camera rows of the sensor's table over the command port, checked by
// the python PC client, with the inspection manager over the simulated
// device and a post log in the camera task's, the manager's and the
// idle-calculation task's slots; what the camera file keeps is read back as
// the next start reads it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "pclink/tests/PcPostLogTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::camera_rows_test {

using Posts = std::vector<std::string>;

class CameraRowsTest : public pc_post_log::PostLogTest {
protected:
    std::vector<std::pair<TASK_ID, std::string>> slots() const override
    {
        return {{TASK_CAMTASK, "cam"}, {TASK_INSPMGR, "mgr"}, {TASK_IDLECALC, "idle"}};
    }
    void SetUp() override
    {
        PostLogTest::SetUp();
        savedBootParams = sysBootParams;
        savedHostName = netHostNameGet();
        ifAddrGet(kNetInterfaceName, savedAddress);
        // The real server takes the reply recorder's slot.
        replies.reset();
        server = std::make_unique<CcpSvr>();
        server->listenOn(INADDR_LOOPBACK, 0);
        dispatcher = std::make_unique<CommsMgr>();
        ASSERT_TRUE(pclink_support::startTask(*server));
        ASSERT_TRUE(pclink_support::startTask(*dispatcher));
        port = server->listeningPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        dispatcher.reset();
        server.reset();
        TaskList::Instance()->SetTask(TASK_COMMSMGR, comms.get());
        sysBootParams = savedBootParams;
        netHostNameSet(savedHostName.c_str());
        ifAddrSet(kNetInterfaceName, savedAddress);
        PostLogTest::TearDown();
    }
    void peer(const std::string& scenario, const std::string& arguments = "")
    {
        const pclink_support::PeerRun run = pclink_support::runPeer(port, scenario, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // Whether the log holds `sequence` as consecutive entries.
    bool posted(const Posts& sequence) const
    {
        const Posts all = posts->entries();
        return std::search(all.begin(), all.end(), sequence.begin(), sequence.end()) != all.end();
    }

    BOOT_PARAMS savedBootParams{};
    std::string savedHostName;
    char savedAddress[INET_ADDRSTRLEN] = "127.0.0.1";
    std::unique_ptr<CcpSvr> server;
    std::unique_ptr<CommsMgr> dispatcher;
    int port = 0;
};

std::string joined(std::initializer_list<long> values)
{
    std::string text;
    for (long v : values) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(v);
    }
    return text;
}

TEST_F(CameraRowsTest, IdleRowsAnswerAndKeepTheirSettingsAcrossARestart)
{
    const uint8_t mac[6] = {0x00, 0x0a, 0x8b, 0x01, 0x02, 0x03};
    ASSERT_EQ(sysEnetAddrSet(0, mac), OK);
    // 1351 tells the sensor's identity now, not the boot line's (here one left
    // from before the boot line was made to name the sensor's address).
    ASSERT_EQ(netHostNameSet("lumisight-7"), OK);
    ASSERT_EQ(ifAddrSet(kNetInterfaceName, "127.0.0.9"), OK);
    std::snprintf(sysBootParams.targetName, sizeof sysBootParams.targetName, "%s", "lmsx");
    std::snprintf(sysBootParams.ead, sizeof sysBootParams.ead, "%s", "192.168.0.10:ffffff00");
    tagRECT maxFov;
    CamTask::Instance()->getMaxFov(maxFov);
    uint32_t minWidth = 0;
    uint32_t minHeight = 0;
    CamTask::Instance()->getMinFov(minWidth, minHeight);

    peer("camera_rows", "lumisight-7 127.0.0.9 000a8b010203 " +
                            joined({maxFov.left, maxFov.top, maxFov.right, maxFov.bottom}) + " " +
                            joined({static_cast<long>(minWidth), static_cast<long>(minHeight)}));

    // What the rows told the other tasks.
    EXPECT_TRUE(posted({"cam:1007(7)"}));
    EXPECT_TRUE(posted({"cam:81(12345)"}));
    EXPECT_TRUE(posted({"cam:1208(10,20,330,250)"}));
    EXPECT_TRUE(posted({"cam:1289(100,120,140)"}));
    EXPECT_TRUE(posted({"idle:1293"}));
    EXPECT_TRUE(posted({"idle:1284(1,2,3,4)"}));
    EXPECT_TRUE(posted({"idle:1043(30,40,50,60)"}));
    EXPECT_TRUE(posted({"mgr:1125", "cam:61", "mgr:1122(0)", "cam:84(0)", "cam:85(0)"}));
    EXPECT_TRUE(posted({"cam:61", "mgr:1126(0)", "mgr:1197"}));
    const Posts all = posts->entries();
    EXPECT_EQ(std::count(all.begin(), all.end(), "cam:1007(5)"), 0);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.rfind("cam:82", 0) == 0; }), 0);

    // The camera file as the next start reads it.
    const std::unique_ptr<LMSXFileIO> restarted = reloadCameraFile();
    int32_t gain = 0;
    int32_t exposure = 0;
    tagRECT fov;
    restarted->get_current_gain(gain);
    restarted->get_current_exposure(exposure);
    restarted->get_current_fov(fov);
    EXPECT_EQ(gain, 7);
    EXPECT_EQ(exposure, 12345);
    EXPECT_EQ((std::vector<int32_t>{fov.left, fov.top, fov.right, fov.bottom}),
              (std::vector<int32_t>{10, 20, 330, 250}));
    uint32_t whiteBalance[3] = {};
    restarted->GetWhiteBalanceValues(whiteBalance);
    EXPECT_EQ((std::vector<uint32_t>(whiteBalance, whiteBalance + 3)), (std::vector<uint32_t>{100, 120, 140}));
    EXPECT_EQ(restarted->GetCompressType(), FILEIO_COMPRESS_ZIP);
    EXPECT_EQ(restarted->GetCompressLevel(), 75);
}

TEST_F(CameraRowsTest, IdleOnlyRowsAreRefusedWhileInspecting)
{
    setInspectMode(INSPECT_MODE_INSPECT);
    posts->clear();
    peer("camera_rows_busy");
    const Posts all = posts->entries();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.rfind("cam:", 0) == 0; }), 0);
    setInspectMode(INSPECT_MODE_IDLE);
}

}  // namespace lmsx::test::camera_rows_test
