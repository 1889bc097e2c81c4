// The image channel against a python PC of its own codec: the image message
// and its pixels (checked against the source BMP by ImageMagick), the
// keep-alive, a PC that leaves, the PC link's reset, and a send buffer the
// port refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "PcLinkTestSupport.h"
#include "acquisition/VideoBufAccess.h"
#include "acquisition/tests/ImageServicesTestSupport.h"
#include "pclink/BackXfer.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "storage/tests/StorageTestSupport.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"

namespace lmsx::backxfer_test {

using test::image_services_support::ImageServicesTest;
using test::pclink_support::PeerRun;
using test::pclink_support::runPeerScript;
using test::pclink_support::startTask;

class BackXferTest : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        port = test::freeTcpPort();
        TY_FILEIO_IP_PORT_CONFIG config{FILEIO_PSEUDO_SERVER, FILEIO_TCP_IP, 0x7F000001, 0xFF000000,
                                        static_cast<uint32_t>(port)};
        ASSERT_TRUE(LMSXFileIO::Instance()->set_ip_comm_port_config(FILEIO_SIP1, &config));
        ASSERT_EQ(CommPortHandler::Instance()->initialize_port(SIP1), 0);
    }
    void TearDown() override
    {
        stopChannel();
        {
            MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
            delete CommPortHandler::m_comm_port_handler_ptr;
            CommPortHandler::m_comm_port_handler_ptr = nullptr;
        }
        sendBufSize = 20;
        ImageServicesTest::TearDown();
    }

    // Deletes the channel's task wherever it waits, between PCs too, where
    // it holds the port lock that keeps it safe from deletion.
    void stopChannel()
    {
        if (!channel) {
            return;
        }
        auto stopped = std::async(std::launch::async, [this] { channel.reset(); });
        if (stopped.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "the image channel's task cannot be deleted\n");
            std::abort();
        }
    }

    void start()
    {
        channel = std::make_unique<BackXfer>();
        ASSERT_TRUE(startTask(*channel));
    }

    // A grey BMP of random pixels made by ImageMagick on the RAM disk: its
    // sensor name, or empty (and a failure that says why) when that failed.
    std::string makeBmp(int width, int height)
    {
        const std::string name = "/RamDisk0/source-" + std::to_string(width) + ".bmp";
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " xc: -seed 11 +noise Random -colorspace Gray -depth 8 BMP3:" +
                                    hostPath(name.c_str());
        const storagetest::CommandRun run = storagetest::runCapturing(command);
        if (!run.ok()) {
            ADD_FAILURE() << run.report(command);
            return std::string();
        }
        return name;
    }

    // Puts the image in the transfer buffer as the acquisition side does.
    void offer(const Image<unsigned char>& image, int32_t frame, int32_t level, tagRECT fov)
    {
        VideoBuf* buffers = videoBufInstance();
        ASSERT_EQ(buffers->transferLock().TakeAvailable(), 0);
        std::copy(image.pixels, image.pixels + size_t(image.width) * image.height, buffers->getXferImagePointer());
        buffers->SetXferBufWidth(image.width);
        buffers->SetXferBufHeight(image.height);
        buffers->transferLock().Give();
        buffers->SetXferBufFrameNumber(frame);
        buffers->SetXferBufDecimationLevel(level);
        buffers->SetXferBufFov(fov);
        buffers->transferReady().Give();
    }

    static bool pcConnected()
    {
        CommPortProxy* proxy = nullptr;
        if (CommPortHandler::Instance()->get_port_proxy(SIP1, proxy) != COMM_OK) {
            return false;
        }
        const bool connected = proxy->is_connected();
        CommPortHandler::Instance()->release_port_proxy(SIP1);
        return connected;
    }

    // Runs a scenario of the PC while the test does `whileConnected` once the
    // channel has taken the PC (after the previous PC, if any, was let go).
    void withPc(const std::string& scenario, const std::string& arguments,
                const std::function<void()>& whileConnected = [] {})
    {
        ASSERT_TRUE(test::waitUntil([] { return !pcConnected(); }, std::chrono::seconds(20)));
        auto pc = std::async(std::launch::async, [this, scenario, arguments] {
            return runPeerScript("image_channel_peer.py", std::to_string(port) + " " + scenario + " " + arguments);
        });
        EXPECT_TRUE(test::waitUntil(pcConnected, std::chrono::seconds(20)));
        whileConnected();
        ASSERT_EQ(pc.wait_for(test::pclink_support::kPeerRunWait), std::future_status::ready);
        const PeerRun run = pc.get();
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }

    int port = 0;
    std::unique_ptr<BackXfer> channel;
};

TEST_F(BackXferTest, ImagesArriveWholeWithTheirParametersAndPixels)
{
    struct Case {
        int width;
        int height;
        int32_t level;
        tagRECT fov;
    };
    const Case cases[] = {
        {640, 480, 0, {0, 0, 639, 479}},   // the whole field: 307,258 bytes announced
        {160, 120, 2, {16, 8, 655, 487}},  // a decimated level of a shifted field of view
        {33, 7, 0, {3, 5, 35, 11}},        // odd sizes: nothing pads the rows
    };
    start();
    int32_t frame = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string bmp = makeBmp(c.width, c.height);
        ASSERT_FALSE(bmp.empty());
        Image<unsigned char> image;
        ASSERT_EQ(readImageFromFile(image, bmp.c_str(), IMAGE_FILE_BMP), 0);
        ++frame;
        withPc("image",
               hostPath(bmp.c_str()) + " " + std::to_string(frame) + " " + std::to_string(c.level) + " " +
                   std::to_string(c.fov.left) + " " + std::to_string(c.fov.top) + " " +
                   std::to_string(c.fov.right) + " " + std::to_string(c.fov.bottom),
               [&] { offer(image, frame, c.level, c.fov); });
    }
}

TEST_F(BackXferTest, AnIdleChannelSendsKeepAlivesAndServesTheNextPcAfterOneLeaves)
{
    start();
    withPc("keep-alive", "3");
    withPc("keep-alive", "1");
}

TEST_F(BackXferTest, TheLinksResetClosesTheConnection)
{
    start();
    // The PC must see the channel close well within this; a reset that the
    // channel missed would leave it open, sending keep-alives, for ever.
    withPc("dropped", "30", [] {
        // The channel marks the PC taken only after the connection is up; a
        // reset before that would be overwritten by it.
        ASSERT_TRUE(test::waitUntil([] { return SysStat::Instance()->IsBackXferConnection(); },
                                    std::chrono::seconds(20)));
        // What the PC link's reset does: clear the flag and wake the send
        // loop. The loop need not be waiting yet (it may still be on its way
        // from the connection to its first wait), nor at any later time.
        VideoBuf* buffers = videoBufInstance();
        SysStat::Instance()->SetBackXferConnection(false);
        buffers->transferReady().Give();
        buffers->transferReady().Give();
        buffers->transferReady().TakeAvailable();
    });
}

TEST_F(BackXferTest, ASendBufferOutsideTheSettersRangeLeavesThePortClosed)
{
    for (int32_t segments : {0, 45}) {
        SCOPED_TRACE(segments);
        sendBufSize = segments;
        start();
        const PeerRun run = runPeerScript("image_channel_peer.py", std::to_string(port) + " refused");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        channel.reset();
    }
}

TEST_F(BackXferTest, AChannelWaitingForAPcIsDeletedWithoutOne)
{
    start();
    ASSERT_TRUE(test::waitUntil([this] {
        const int listener = test::findListenSocket(port);
        return listener >= 0 && test::intOption(listener, SOL_SOCKET, SO_ACCEPTCONN) == 1;
    }));
    stopChannel();
    EXPECT_FALSE(channel);
}

}  // namespace lmsx::backxfer_test
