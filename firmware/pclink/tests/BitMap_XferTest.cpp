// The playback and record link against a python PC of its own codec: the
// control messages, an upload of an ImageMagick BMP split into many pieces
// and decoded into the camera task, an image the camera task refuses
// reported as a system error, an upload longer than the buffer refused
// without harm, a recorded frame equal to the acquired image (by
// ImageMagick), and a record whose link is missing or broken reported as
// not sent; the traces of a lost and a rebuilt connection and of the record
// transfer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PcLinkTestSupport.h"
#include "acquisition/tests/ImageServicesTestSupport.h"
#include "pclink/BitMap_Xfer.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "storage/tests/StorageTestSupport.h"
#include "storage/tests/TrackingLogState.h"
#include "vxworks/console.h"

namespace lmsx::bitmap_xfer_test {

using test::image_services_support::ImageServicesTest;
using test::pclink_support::PeerRun;
using test::pclink_support::runPeerScript;
using test::pclink_support::startTask;

// The camera task as the link sees it: the images put in and the commands
// posted to it.
class PlaybackCamera : public ImageBufferCamera, public BaseTask {
public:
    PlaybackCamera() { registerTask(TASK_CAMTASK); }
    ~PlaybackCamera() override { TaskList::Instance()->SetTask(TASK_CAMTASK, nullptr); }
    void get_gain(int32_t& value) override { value = 0; }
    void get_exposure_time(int32_t& value) override { value = 0; }
    void getCurrentFov(tagRECT& value) override { value = {}; }
    void get_frame_number(uint32_t& value) override { value = 0; }
    bool putImage(const char* pixels, unsigned int width, unsigned int height) override
    {
        std::lock_guard<std::mutex> hold(lock);
        put.assign(pixels, pixels + size_t{width} * height);
        putWidth = width;
        putHeight = height;
        return refuse;
    }
    int putQueue(CMF_Command_VAR* command) override
    {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(command->messageType);
        return 0;
    }

    std::mutex lock;
    std::vector<char> put;
    unsigned int putWidth = 0;
    unsigned int putHeight = 0;
    std::vector<uint32_t> posted;
    bool refuse = false;  // answers every image with failure
};

class BitMapXferTest : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        referenceSettings();
        BitMap_Xfer::DeleteInstance();
        camera = std::make_unique<PlaybackCamera>();
        // The link's tasks print to the console of the task that starts them.
        traces = std::make_unique<ConsoleCapture>();
        TrackingLogAddTypeMask(TRACK_INFO);
        link = BitMap_Xfer::Instance();
        link->listenOn(INADDR_LOOPBACK, 0);
        ASSERT_TRUE(startTask(*link));
        ASSERT_TRUE(test::waitUntil([this] { return link->listeningPort() != 0; }));
        port = link->listeningPort();
    }
    void TearDown() override
    {
        BitMap_Xfer::DeleteInstance();
        camera.reset();
        traces.reset();
        ImageServicesTest::TearDown();
    }

    // A tracking-log entry of the link: the place it names and its text.
    struct Trace {
        const char* label;
        std::string text;
    };
    // Waits until the traces hold these entries whole, in this order.
    bool traced(std::initializer_list<Trace> expected)
    {
        const bool found = test::waitUntil([&] {
            const std::string text = traces->text();
            size_t at = 0;
            for (const Trace& t : expected) {
                at = text.find(std::string("} ") + t.label + "\n  " + t.text + "\n", at);
                if (at == std::string::npos) {
                    return false;
                }
                ++at;
            }
            return true;
        });
        EXPECT_TRUE(found) << traces->text();
        return found;
    }

    // A grey BMP of random pixels made by ImageMagick: its host path, or
    // empty (and a failure that says why) when that failed.
    std::string makeBmp(const std::string& folder, int width, int height)
    {
        const std::string path = folder + "/source.bmp";
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " xc: -seed 5 +noise Random -colorspace Gray -depth 8 -type Palette -compress none BMP3:" + path;
        const storagetest::CommandRun run = storagetest::runCapturing(command);
        if (!run.ok()) {
            ADD_FAILURE() << run.report(command);
            return std::string();
        }
        return path;
    }

    // The BMP's grey pixels as ImageMagick reads them.
    static std::vector<char> greyPixels(const std::string& bmp)
    {
        const std::string command = "convert " + bmp + " -depth 8 gray:-";
        const storagetest::CommandRun run = storagetest::runCapturing(command);
        if (!run.ok()) {
            ADD_FAILURE() << run.report(command);
            return {};
        }
        return std::vector<char>(run.output.begin(), run.output.end());
    }

    std::future<PeerRun> pcAsync(const std::string& scenario, const std::string& arguments)
    {
        return std::async(std::launch::async, [this, scenario, arguments] {
            return runPeerScript("playback_peer.py", std::to_string(port) + " " + scenario + " " + arguments);
        });
    }

    static void expectPassed(std::future<PeerRun>& pc)
    {
        ASSERT_EQ(pc.wait_for(test::pclink_support::kPeerRunWait), std::future_status::ready);
        const PeerRun run = pc.get();
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }

    // The acquired image (level 0) as a PGM file for the PC to compare with.
    std::string levelZeroAsPgm()
    {
        const auto now = level(0);
        const std::string path = root.path() + "/acquired.pgm";
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << now.width << " " << now.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(now.pixels.data()), static_cast<std::streamsize>(now.pixels.size()));
        return out && !now.pixels.empty() ? path : std::string();
    }

    // A record transfer that must end, unsent, by itself. One that waits
    // instead is released by a PC that gives the permission (1264).
    void expectRecordFails()
    {
        auto record = std::async(std::launch::async, [this] { return recordHere(); });
        if (record.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the record transfer waits for a PC";
            test::TcpClient releaser(port);
            releaser.send(std::string("\x00\x00\x04\xF0\x00\x00\x00\x00", 8));
            ASSERT_EQ(record.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }
        EXPECT_EQ(record.get(), 0);
    }

    bool pcConnected() const { return link->Is_comms_port_ready(0); }

    // A record transfer whose traces go to the capture, from any thread.
    int recordHere()
    {
        consoleSet(0, traces.get());
        const int sent = link->RecordToClient();
        consoleSet(0, nullptr);
        return sent;
    }

    // The address of the acquired image as the record transfer traces it.
    static std::string levelZeroTrace()
    {
        uint32_t width = 0;
        uint32_t height = 0;
        const unsigned char* pixels = Decimator::getNativeInstance()->getDecimatedImage(0, width, height);
        return "ptr=" + std::to_string(reinterpret_cast<uintptr_t>(pixels)) + ",w=" + std::to_string(width) +
               ",h=" + std::to_string(height);
    }

    // Stands in for a failing accept: the link's listening socket stops
    // listening under it.
    void stopListening() const
    {
        for (int fd = 0; fd < 4096; ++fd) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            int listening = 0;
            socklen_t size = sizeof listening;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
                ntohs(local.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
                listening != 0) {
                shutdown(fd, SHUT_RDWR);
                return;
            }
        }
        ADD_FAILURE() << "no socket listens on " << port;
    }

    TrackingLogState trackingLog;
    std::unique_ptr<ConsoleCapture> traces;
    std::unique_ptr<PlaybackCamera> camera;
    BitMap_Xfer* link = nullptr;
    int port = 0;
};

TEST_F(BitMapXferTest, ControlMessagesAreAnsweredOneByOneAlsoWhenTheyArriveTogether)
{
    // The second PC comes after the first has left: the link listens again.
    for (int pcs = 0; pcs < 2; ++pcs) {
        auto pc = pcAsync("control", "");
        expectPassed(pc);
    }
}

TEST_F(BitMapXferTest, AnUploadInManyPiecesBecomesTheCameraTasksNextImage)
{
    const std::string bmp = makeBmp(root.path(), 640, 480);
    ASSERT_FALSE(bmp.empty());
    const std::vector<char> expected = greyPixels(bmp);
    ASSERT_EQ(expected.size(), 640u * 480u);
    auto pc = pcAsync("playback", bmp + " 640 480 97");
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    // The camera task's snap in playback mode.
    link->BitMap_Xfer_put_on_Send_Q_accessor(0, 0);
    expectPassed(pc);
    ASSERT_TRUE(test::waitUntil([this] {
        std::lock_guard<std::mutex> hold(camera->lock);
        return !camera->posted.empty();
    }));
    std::lock_guard<std::mutex> hold(camera->lock);
    EXPECT_EQ(camera->putWidth, 640u);
    EXPECT_EQ(camera->putHeight, 480u);
    EXPECT_TRUE(camera->put == expected);
    EXPECT_EQ(camera->posted, std::vector<uint32_t>{BitMap_Xfer::kImageReady});
}

TEST_F(BitMapXferTest, AnImageTheCameraTaskRefusesRaisesItsSystemErrorAndIsNotAnnounced)
{
    camera->refuse = true;
    test::clearRaisedErrors();
    const std::string bmp = makeBmp(root.path(), 64, 48);
    ASSERT_FALSE(bmp.empty());
    auto pc = pcAsync("playback", bmp + " 64 48 1");
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    link->BitMap_Xfer_put_on_Send_Q_accessor(0, 0);
    // The PC's control message after the upload is answered only once the
    // upload has been handled.
    expectPassed(pc);
    {
        std::lock_guard<std::mutex> hold(camera->lock);
        EXPECT_EQ(camera->putWidth, 64u);
        EXPECT_TRUE(camera->posted.empty());
    }
    EXPECT_EQ(test::raisedErrors(), std::vector<int>{909});
}

TEST_F(BitMapXferTest, AnUploadLongerThanTheBufferIsDroppedAndTheLinkGoesOn)
{
    const uint32_t tooLong = link->bufferSize() - 8 + 1;
    auto pc = pcAsync("oversized", std::to_string(tooLong));
    expectPassed(pc);
    std::lock_guard<std::mutex> hold(camera->lock);
    EXPECT_TRUE(camera->put.empty());
    EXPECT_TRUE(camera->posted.empty());
}

TEST_F(BitMapXferTest, AHeaderAnnouncingAllOfFourGigabytesIsDroppedUntilThePcLeaves)
{
    for (const char* length : {"\xFF\xFF\xFF\xF8", "\xFF\xFF\xFF\xFF"}) {
        {
            test::TcpClient pc(port);
            ASSERT_TRUE(pc.connected());
            // The control message after the header lies inside what is dropped.
            ASSERT_TRUE(pc.send(std::string("\x00\x00\x00\x1D", 4) + std::string(length, 4) +
                                std::string("\x00\x00\x04\xE2\x00\x00\x00\x00", 8)));
            EXPECT_TRUE(pc.receive(8, std::chrono::milliseconds(300)).empty());
        }
        // The link reads on until the PC has gone, then serves the next one.
        auto pc = pcAsync("control", "");
        expectPassed(pc);
    }
    std::lock_guard<std::mutex> hold(camera->lock);
    EXPECT_TRUE(camera->put.empty());
}

TEST_F(BitMapXferTest, ARecordedFrameEqualsTheImageAcquired)
{
    newFrame();
    const std::string acquired = levelZeroAsPgm();
    ASSERT_FALSE(acquired.empty());
    auto pc = pcAsync("record", acquired + " -1");
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    EXPECT_EQ(link->RecordToClient(), 1);
    expectPassed(pc);
    EXPECT_FALSE(link->isRecordActive());
    traced({{"BitMap_Xfer::RecordToClient()", "Processing RECORD_IMAGE_TO_PC"},
            {"bitMap_XFer::BitMap_Xfer_RecordToClient()", "Calling Decimator::getNativeInstance()"},
            {"bitMap_XFer::BitMap_Xfer_RecordToClient()", levelZeroTrace()},
            {"bitMap_XFer::RecordedToClient()", "RECORD_IMAGE_TO_PC Successful"}});
}

TEST_F(BitMapXferTest, ARecordWhileAnotherWaitsForThePcSendsNothing)
{
    newFrame();
    test::TcpClient pc(port);
    ASSERT_TRUE(pc.connected());
    auto first = std::async(std::launch::async, [this] { return link->RecordToClient(); });
    ASSERT_EQ(pc.receive(14).size(), 14u);
    EXPECT_EQ(link->RecordToClient(), 0);
    traced({{"BitMap_Xfer::RecordToClient()", "Re-Entrant Situation Detected"}});
    // The first goes on once the PC is ready, and its image follows.
    ASSERT_TRUE(pc.send(std::string("\x00\x00\x04\xF0\x00\x00\x00\x00", 8)));
    EXPECT_EQ(pc.receive(8 + 58 + 640 * 480).size(), 8u + 58u + 640u * 480u);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(first.get(), 1);
}

TEST_F(BitMapXferTest, ARecordWithoutAWorkingLinkReportsFailure)
{
    newFrame();
    // No PC yet.
    expectRecordFails();
    traced({{"bitMap_XFer::RecordToClient()", "Error when sending ready to send message."}});
    // A PC that takes the announcement and leaves.
    auto pc = pcAsync("record-and-leave", "-1");
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    expectRecordFails();
    expectPassed(pc);
    EXPECT_FALSE(link->isRecordActive());
}

// The receive task stops at a lost PC; the control loop waits for the next
// one and lets the receive task go on, and the camera task hears of it.
TEST_F(BitMapXferTest, ALostPcIsWaitedForAndTheNextOneResumesTheReceiveTask)
{
    {
        test::TcpClient first(port);
        ASSERT_TRUE(first.connected());
        ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    }
    traced({{"bitMap_XFer::BitMap_Comms_Control_Recv_Error_Hndlr()", "Handling Socket Read Error (-1)"},
            {"bitMap_XFer::bitmap_Comms_Control-Recv_Error_Hndlr()", "Suspending Receive Task"}});
    traced({{"bitMap_XFer::BitMap_Comms_Control_Recv_Error_Hndlr()", "Handling Socket Read Error (-1)"},
            {"bitMap_XFer::connect_Init_and-Setup()", "Server Lost Connection"},
            {"bitMap_Comms_Control::Bitmap_reconnect_socket()", "Listen Successfull, Waiting On Client Connection"}});
    auto pc = pcAsync("control", "");
    expectPassed(pc);
    traced({{"bitMap_Comms_Control::Bitmap_reconnect_socket()", "Re-Connect Successfull Resuming Send & Receive Tasks"},
            {"bitMap_Comms_Control::Bitmap_reconnect_socket()", "Receive Task Resumed"},
            {"bitMap_XFer::connect_Init_and-Setup()", "Server Connection Re-Established"},
            {"bitMap_XFer::connect_Init_and-Setup()", "Queing Reconnected Message To CamTask"}});
    std::lock_guard<std::mutex> hold(camera->lock);
    EXPECT_EQ(camera->posted, std::vector<uint32_t>{BitMap_Xfer::kReconnected});
}

// A PC's own lost-connection message finds no socket that failed: nothing
// is reconnected and the link goes on.
TEST_F(BitMapXferTest, ALostConnectionMessageWithoutAFailedSocketReconnectsNothing)
{
    test::TcpClient pc(port);
    ASSERT_TRUE(pc.connected());
    ASSERT_TRUE(pc.send(std::string("\x00\x00\x04\xFF\x00\x00\x00\x00", 8) +
                        std::string("\x00\x00\x04\xE2\x00\x00\x00\x00", 8)));
    EXPECT_EQ(pc.receive(8), std::string("\x00\x00\x04\xE4\x00\x00\x00\x00", 8));
    traced({{"bitMap_XFer::connect_Init_and-Setup()", "Server Lost Connection"},
            {"bitMap_XFer::connect_Init_and-Setup()", "No Server Connections Established (Errors On All Sockets)"}});
    EXPECT_EQ(traces->text().find("Server Connection Re-Established"), std::string::npos);
}

// Waiting for the next PC fails: the listening socket is torn down, made
// again (on a new port here, as the tests let the kernel choose) and the
// next PC is served.
TEST_F(BitMapXferTest, AFailedAcceptRebuildsTheListeningSocket)
{
    {
        test::TcpClient first(port);
        ASSERT_TRUE(first.connected());
        ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    }
    ASSERT_TRUE(traced({{"bitMap_Comms_Control::Bitmap_reconnect_socket()",
                         "Listen Successfull, Waiting On Client Connection"}}));
    stopListening();
    ASSERT_TRUE(traced({{"bitMap_Comms_Control::Bitmap_reconnect_socket()",
                         "Re-Connect Accept Failed, Tearing Down & Rebuilding"},
                        {"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Starting Socket Tear Down & Rebuild"}}));
    ASSERT_TRUE(test::waitUntil([this] { return link->listeningPort() != 0; }, std::chrono::seconds(30)));
    port = link->listeningPort();
    auto pc = pcAsync("control", "");
    expectPassed(pc);
    traced({{"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Starting Socket Tear Down & Rebuild"},
            {"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Socket Tear Down Complete...Rebuilding Now"},
            {"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Re-Attempting Set Socket Options"},
            {"bitMap_Comms_Control::Bitmap_reconnect_socket()", "Re-Connect Successfull Resuming Send & Receive Tasks"},
            {"bitMap_Comms_Control::Bitmap_reconnect_socket()", "Receive Task Resumed"},
            {"bitMap_XFer::connect_Init_and-Setup()", "Server Connection Re-Established"}});
}

// A PC that leaves inside a message: the next PC's messages are read from
// the start of the buffer, not after the bytes left behind.
TEST_F(BitMapXferTest, APcThatLeavesInsideAMessageLeavesNothingForTheNext)
{
    const struct {
        const char* what;
        std::string sent;
    } cases[] = {
        {"part of a header", std::string("\x00\x00\x04", 3)},
        {"a header and part of its upload",
         std::string("\x00\x00\x00\x1D\x00\x00\x00\x64", 8) + std::string(10, '\x01')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            test::TcpClient leaving(port);
            ASSERT_TRUE(leaving.connected());
            ASSERT_TRUE(leaving.send(c.sent));
        }
        test::TcpClient next(port);
        ASSERT_TRUE(next.connected());
        ASSERT_TRUE(next.send(std::string("\x00\x00\x04\xE2\x00\x00\x00\x00", 8)));
        EXPECT_EQ(next.receive(8), std::string("\x00\x00\x04\xE4\x00\x00\x00\x00", 8));
    }
}

// The socket rebuilt on request: the PC that comes next takes the place of
// the one connected, whose unfinished message is dropped, and no connection
// counts as lost. There is nothing to rebuild before the first PC, nor for a
// socket the link does not have.
TEST_F(BitMapXferTest, ASocketRebuiltOnRequestServesTheNextPcInPlaceOfTheOneConnected)
{
    EXPECT_EQ(link->Socket_Tear_Down_Rebuild(0), ERROR);
    test::TcpClient first(port);
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    EXPECT_EQ(link->Socket_Tear_Down_Rebuild(1), ERROR);
    ASSERT_TRUE(first.send(std::string("\x00\x00\x04", 3)));
    auto rebuilt = std::async(std::launch::async, [this] {
        consoleSet(0, traces.get());
        const int result = link->Socket_Tear_Down_Rebuild(0);
        consoleSet(0, nullptr);
        return result;
    });
    ASSERT_TRUE(traced({{"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Starting Socket Tear Down & Rebuild"},
                        {"bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()", "Re-Attempting Set Socket Options"}}));
    ASSERT_TRUE(test::waitUntil([this] { return link->listeningPort() != 0; }, std::chrono::seconds(30)));
    test::TcpClient second(link->listeningPort());
    ASSERT_TRUE(second.connected());
    ASSERT_EQ(rebuilt.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(rebuilt.get(), 0);
    EXPECT_TRUE(first.closedByPeer());
    ASSERT_TRUE(second.send(std::string("\x00\x00\x04\xE2\x00\x00\x00\x00", 8)));
    EXPECT_EQ(second.receive(8), std::string("\x00\x00\x04\xE4\x00\x00\x00\x00", 8));
    EXPECT_EQ(traces->text().find("Server Lost Connection"), std::string::npos) << traces->text();
}

}  // namespace lmsx::bitmap_xfer_test
