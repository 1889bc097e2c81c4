// The end of an iteration in record mode hands the acquired frame to the
// playback and record link: the python PC (playback_peer.py) receives it and
// finds it equal to the BMP the imager took, and the record filter decides
// by the verdict which iterations are sent.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <future>
#include <string>

#include "ScriptCycleSupport.h"
#include "messaging/ByteOrder.h"
#include "pclink/BitMap_Xfer.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"

namespace lmsx::record_cycle_test {

using test::device;
using test::camtask_support::command;
using test::inspection_cycle::ScriptCycleTest;
using test::pclink_support::PeerRun;
using test::pclink_support::runPeerScript;

constexpr uint32_t kInspection = 6;
constexpr uint32_t kRecordMode = 1259;
constexpr uint32_t kFilterBase = 1269;  // pass, fail, always, remote, ..., none (1275)
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Passes while input pin 0 is high at the trigger.
constexpr const char* kScript =
    "camera cam\n"
    "test check {param_input1 signal_input1 param_contribute true}\n"
    "inspmgr theinspmgr {param_max_iterations 0}\n"
    "while {[cam]} {\n"
    "    check\n"
    "    if {![theinspmgr]} break\n"
    "}\n";

class RecordCycleTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        addImage("a.bmp", test::inspection_cycle::makePicture(kWidth, kHeight, true, 11));
        startSensor();
        BitMap_Xfer::DeleteInstance();
        link = BitMap_Xfer::Instance();
        link->listenOn(INADDR_LOOPBACK, 0);
        ASSERT_TRUE(test::pclink_support::startTask(*link));
        ASSERT_TRUE(ktest::eventually([this] { return link->listeningPort() != 0; }));
        // The camera task keeps this command: the PC link posts a fixed one.
        ASSERT_EQ(cam->putQueue(&recordMode), 0);
        ASSERT_TRUE(drained(cam, new CMF_Command_VAR(1070)));
    }

    void TearDown() override
    {
        shutDownSensor();
        BitMap_Xfer::DeleteInstance();
        ScriptCycleTest::TearDown();
    }

    void recordFilter(uint32_t filter) { postCamera(command(kFilterBase + filter, VT_EMPTY, 0)); }

    bool pcConnected() const { return link->Is_comms_port_ready(0); }

    bool iterationEnded(int32_t before) { return iterations() > before && (cam->get_waiting_for_trigger() || !executing()); }

    BitMap_Xfer* link = nullptr;
    CMF_Command_VAR recordMode{kRecordMode};
};

TEST_F(RecordCycleTest, ARecordedIterationReachesThePcAsTheImageTaken)
{
    recordFilter(2);  // every iteration
    startInspection(kInspection, kScript);
    auto pc = std::async(std::launch::async, [this] {
        return runPeerScript("playback_peer.py", std::to_string(link->listeningPort()) + " record " +
                                                     imagesFolder() + "/a.bmp " + std::to_string(kInspection));
    });
    ASSERT_TRUE(ktest::eventually([this] { return pcConnected(); }));
    device().setPinInput(0, true);
    trigger();
    ASSERT_EQ(pc.wait_for(test::pclink_support::kPeerRunWait), std::future_status::ready);
    const PeerRun run = pc.get();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(link->isRecordActive());
    int32_t pass = 0;
    int32_t fail = 0;
    counts(pass, fail);
    EXPECT_EQ(pass, 1);
}

TEST_F(RecordCycleTest, TheFilterChoosesTheIterationsSentByTheirVerdict)
{
    struct Case {
        uint32_t filter;
        bool passes;
        bool recorded;
        bool remoteTeach = false;  // the iteration runs in remote teach
    };
    const Case cases[] = {
        {0, true, true},   {0, false, false},  // pass
        {1, true, false},  {1, false, true},   // fail
        {2, false, true},                      // always
        {3, true, false},                      // remote teach only
        // The filter reads the mode after the iteration has returned it to
        // inspect: a remote-teach iteration is no longer remote there.
        {3, true, false, true}, {4, true, false, true}, {5, false, false, true},
        {2, true, true, true},
        {6, true, false},  {6, false, false},  // none
    };
    startInspection(kInspection, kScript);
    test::TcpClient pc(link->listeningPort());
    ASSERT_TRUE(pc.connected());
    ASSERT_TRUE(ktest::eventually([this] { return pcConnected(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE("filter " + std::to_string(c.filter) + (c.passes ? ", passing" : ", failing") +
                     (c.remoteTeach ? ", remote teach" : ""));
        recordFilter(c.filter);
        device().setPinInput(0, c.passes);
        if (c.remoteTeach) {
            manager->set_inspection_mode(INSPECT_MODE_REMOTE_TEACH, false);
        }
        const int32_t before = iterations();
        ASSERT_TRUE(device().triggerEdge(200));
        // A recorded iteration ends only after the PC has taken its image.
        bool announced = false;
        std::string image;
        ASSERT_TRUE(ktest::eventually([&] {
            if (!announced && !pc.receive(1, std::chrono::milliseconds(20)).empty()) {
                announced = true;
                // The rest of the announcement (1266, tag 3, the inspection), then the permission.
                const std::string rest = pc.receive(13);
                EXPECT_EQ(rest.size(), 13u);
                if (rest.size() == 13u) {
                    EXPECT_EQ(loadBE32(reinterpret_cast<const uint8_t*>(rest.data()) + 9), kInspection);
                }
                EXPECT_TRUE(pc.send(std::string("\x00\x00\x04\xF0\x00\x00\x00\x00", 8)));
                image = pc.receive(66 + kWidth * kHeight);
            }
            return iterationEnded(before);
        }));
        EXPECT_EQ(announced, c.recorded);
        if (c.recorded) {
            ASSERT_EQ(image.size(), 66u + kWidth * kHeight);
            EXPECT_EQ(loadBE32(reinterpret_cast<const uint8_t*>(image.data())), 29u);
        }
    }
}

}  // namespace lmsx::record_cycle_test
