// The playback and record link against a python PC of its own codec: the
// control messages, an upload of an ImageMagick BMP split into many pieces
// and decoded into the camera task, an image the camera task refuses
// reported as a system error, an upload longer than the buffer refused
// without harm, a recorded frame equal to the acquired image (by
// ImageMagick), and a record whose link is missing or broken reported as
// not sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PcLinkTestSupport.h"
#include "acquisition/tests/ImageServicesTestSupport.h"
#include "pclink/BitMap_Xfer.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "storage/tests/StorageTestSupport.h"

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
        ImageServicesTest::TearDown();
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
        auto record = std::async(std::launch::async, [this] { return link->RecordToClient(); });
        if (record.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the record transfer waits for a PC";
            test::TcpClient releaser(port);
            releaser.send(std::string("\x00\x00\x04\xF0\x00\x00\x00\x00", 8));
            ASSERT_EQ(record.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }
        EXPECT_EQ(record.get(), 0);
    }

    bool pcConnected() const { return link->Is_comms_port_ready(0); }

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
}

TEST_F(BitMapXferTest, ARecordWithoutAWorkingLinkReportsFailure)
{
    newFrame();
    // No PC yet.
    expectRecordFails();
    // A PC that takes the announcement and leaves.
    auto pc = pcAsync("record-and-leave", "-1");
    ASSERT_TRUE(test::waitUntil([this] { return pcConnected(); }));
    expectRecordFails();
    expectPassed(pc);
    EXPECT_FALSE(link->isRecordActive());
}

}  // namespace lmsx::bitmap_xfer_test
