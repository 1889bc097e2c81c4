// The image buffer: the per-frame transfer offer and its skips, and the
// synchronised copy from start to stop, where the held image and its
// settings go back to the camera task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ImageServicesTestSupport.h"
#include "acquisition/VideoBufAccess.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx::image_buffer_test {

using test::camhal_support::makePicture;
using test::image_services_support::Frame;
using test::image_services_support::ImageServicesTest;

// The camera task as the image buffer sees it: its settings, the images put
// back, and the commands posted to it.
class FakeCamera : public ImageBufferCamera, public BaseTask {
public:
    // The fake owns the commands posted to it. A command's array is released separately, before
    // the command itself.
    ~FakeCamera() override
    {
        for (CMF_Command_VAR* command : commands) {
            command->getParam1().deleteArray();
            delete command;
        }
    }
    void get_gain(int32_t& value) override { value = gain; }
    void get_exposure_time(int32_t& value) override { value = exposure; }
    void getCurrentFov(tagRECT& value) override { value = fov; }
    void get_frame_number(uint32_t& value) override { value = frame; }
    // Copies the pixels, so they can be compared after the image buffer has moved on. They are
    // recorded even when failPut makes the call report a refusal, for which the return value is
    // true.
    bool putImage(const char* pixels, unsigned int width, unsigned int height) override
    {
        putWidth = width;
        putHeight = height;
        put.assign(pixels, pixels + size_t{width} * height);
        return failPut;
    }
    // Only records the command, on the caller's thread; no task loop runs behind the fake, so
    // tests can look at the list straight after the call.
    int putQueue(CMF_Command_VAR* command) override
    {
        commands.push_back(command);
        return 0;
    }

    // The six values of the last 1117.
    std::vector<int32_t> restored() const
    {
        // Searches from the newest command back. The tag is checked before the union is read as
        // signed values, and the result is empty if nothing matches, so a missing command fails a
        // comparison instead of crashing. The order is gain, exposure, left, top, right, bottom.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            CMF_Variant& v = (*it)->getParam1();
            if ((*it)->messageType == ImageBuffer::kMessageRestoreSettings && v.tag == VT_ARRAY_I4) {
                return std::vector<int32_t>(v.value.i32s, v.value.i32s + v.count);
            }
        }
        return {};
    }

    // Gain 33 and exposure 777 differ from the 40 and 500 that offerNext() passes, so restored
    // settings reveal whether they came from the offered frame or from the camera.
    int32_t gain = 33;
    int32_t exposure = 777;
    tagRECT fov{0, 0, 639, 479};
    uint32_t frame = 9;
    bool failPut = false;
    std::vector<char> put;
    unsigned int putWidth = 0;
    unsigned int putHeight = 0;
    std::vector<CMF_Command_VAR*> commands;
};

// Drives the image buffer directly, with FakeCamera in place of the camera task. offerNext() plays
// the camera's part for a new frame, while transferSignalled() and stats() show what the buffer
// did with it.
class ImageBufferTest : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        referenceSettings();
        // Pictures from different seeds make successive frames distinguishable; otherwise putting
        // back the wrong frame would go unnoticed.
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            // Appended piecewise: GCC 12 warns falsely on "literal" + std::string in Release.
            std::string name = "i";
            name += std::to_string(seed);
            name += ".bmp";
            addImage(name, makePicture(640, 480, true, seed));
        }
        camera = std::make_unique<FakeCamera>();
        // The fake is entered under both of its interfaces: as the ImageBufferCamera here and as
        // the task listed under TASK_CAMTASK on the next line.
        ImageBuffer::registerCamera(camera.get());
        TaskList::Instance()->SetTask(TASK_CAMTASK, camera.get());
        buffer = ImageBuffer::Instance();
        videoBuf = videoBufInstance();
        // Without a connection offers are skipped, so the tests start with one.
        SysStat::Instance()->SetBackXferConnection(true);
    }
    void TearDown() override
    {
        // Both references to the fake are withdrawn before it is destroyed, and it outlives the
        // base TearDown, which deletes the image buffer.
        TaskList::Instance()->SetTask(TASK_CAMTASK, nullptr);
        ImageBuffer::registerCamera(nullptr);
        ImageServicesTest::TearDown();
        camera.reset();
    }

    // A new frame offered as the camera task offers it; its level 0.
    Frame offerNext(uint32_t frame, uint16_t decimation = 0)
    {
        // The frame must exist and its number and decimation level be set before
        // update_image_buffer(), which takes no arguments for them.
        newFrame();
        buffer->m_frame_number = frame;
        buffer->m_decimation_level = decimation;
        buffer->update_image_buffer(40, 500, tagRECT{0, 0, 639, 479});
        return level(0);
    }

    // Whether transfer-ready was given since the last call.
    bool transferSignalled() { return videoBuf->transferReady().TakeAvailable() == 0; }

    struct Stats {
        bool active = false;
        bool newImage = false;
        bool held = false;
        bool operator==(const Stats&) const = default;
    };
    Stats stats()
    {
        Stats s;
        // The query itself answers kDone even while no copy is active; the flags alone tell the
        // state.
        EXPECT_EQ(buffer->get_sync_image_buffer_stats(s.active, s.newImage, s.held), ImageBuffer::kDone);
        return s;
    }

    std::unique_ptr<FakeCamera> camera;
    ImageBuffer* buffer = nullptr;
    VideoBuf* videoBuf = nullptr;
};

TEST_F(ImageBufferTest, OfferFillsTheTransferBufferAndSignals)
{
    EXPECT_EQ(buffer->m_frame_number, 1u);
    offerNext(5, 1);
    // Level 1 halves each side, 640 x 480 to 320 x 240, while the field of view below stays in
    // full-resolution coordinates.
    const Frame expected = level(1);
    ASSERT_TRUE(transferSignalled());
    EXPECT_EQ(videoBuf->GetXferBufFrameNumber(), 5);
    EXPECT_EQ(videoBuf->GetXferBufDecimationLevel(), 1);
    EXPECT_EQ(videoBuf->GetXferBufWidth(), 320);
    EXPECT_EQ(videoBuf->GetXferBufHeight(), 240);
    EXPECT_EQ(videoBuf->GetXferBufFov().right, 639);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), videoBuf->getXferImagePointer()));
}

TEST_F(ImageBufferTest, OfferSkipsWithoutAConnectionOrWhileTheTransferRuns)
{
    SysStat::Instance()->SetBackXferConnection(false);
    offerNext(5);
    EXPECT_FALSE(transferSignalled());
    SysStat::Instance()->SetBackXferConnection(true);
    // Holding the lock plays a transfer in progress, during which the buffer must not be
    // overwritten.
    ASSERT_EQ(videoBuf->transferLock().TakeAvailable(), 0);
    offerNext(6);
    EXPECT_FALSE(transferSignalled());
    videoBuf->transferLock().Give();
    // Still 0, so neither frame 5 nor frame 6 was written, rather than merely not signalled.
    EXPECT_EQ(videoBuf->GetXferBufFrameNumber(), 0);
    offerNext(7);
    EXPECT_TRUE(transferSignalled());
    EXPECT_EQ(videoBuf->GetXferBufFrameNumber(), 7);
}

TEST_F(ImageBufferTest, InactiveCopyAnswersTwo)
{
    EXPECT_EQ(stats(), Stats{});
    EXPECT_EQ(buffer->reset_sync_image_buffer(), ImageBuffer::kInactive);
    EXPECT_EQ(buffer->update_sync_image_buffer(), ImageBuffer::kInactive);
    EXPECT_EQ(buffer->update_sync_image_buffer_from_sram(), ImageBuffer::kInactive);
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kInactive);
    EXPECT_TRUE(camera->commands.empty());
}

TEST_F(ImageBufferTest, CollectedFrameIsTakenOverAndPutBackAtStop)
{
    ASSERT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(stats(), (Stats{true, false, false}));
    const Frame first = offerNext(2);
    EXPECT_TRUE(transferSignalled());
    EXPECT_EQ(stats(), (Stats{true, true, false}));

    // Until it is taken over, further frames are neither sent nor collected.
    offerNext(3);
    EXPECT_FALSE(transferSignalled());
    EXPECT_EQ(videoBuf->GetXferBufFrameNumber(), 2);

    // The first call turns the collected frame into the held one, which lets collecting resume;
    // the second finds nothing new.
    EXPECT_EQ(buffer->update_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(buffer->update_sync_image_buffer(), ImageBuffer::kNothing);
    EXPECT_EQ(stats(), (Stats{true, false, true}));
    offerNext(4);
    EXPECT_TRUE(transferSignalled());
    EXPECT_EQ(stats(), (Stats{true, true, true}));

    // Frame 4 has been collected but not taken over, so frame 2, the held one, goes back. Both
    // were offered with the same settings, so only the pixel comparison tells them apart.
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(camera->restored(), (std::vector<int32_t>{40, 500, 0, 0, 639, 479}));
    EXPECT_EQ(camera->putWidth, 640u);
    EXPECT_EQ(camera->putHeight, 480u);
    EXPECT_TRUE(std::equal(first.pixels.begin(), first.pixels.end(),
                           reinterpret_cast<const unsigned char*>(camera->put.data())));
    EXPECT_EQ(stats(), Stats{});
}

TEST_F(ImageBufferTest, ResetAndRestartForgetWithoutPuttingBack)
{
    ASSERT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    offerNext(2);
    EXPECT_EQ(buffer->reset_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(stats(), (Stats{true, false, false}));
    // Frame 2 was collected but never taken over. Had the reset not dropped it, frame 3 would be
    // skipped.
    offerNext(3);
    EXPECT_EQ(videoBuf->GetXferBufFrameNumber(), 3);
    EXPECT_EQ(buffer->update_sync_image_buffer(), ImageBuffer::kDone);

    // Starting again while active drops the held frame 3, so the stop has nothing to put back and
    // still answers kDone.
    EXPECT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(stats(), (Stats{true, false, false}));
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_TRUE(camera->commands.empty());
    EXPECT_TRUE(camera->put.empty());
}

TEST_F(ImageBufferTest, CurrentFrameBecomesTheHeldImage)
{
    newFrame();
    const Frame current = level(0);
    ASSERT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    // Takes the current frame without an offer, so gain, exposure and field of view are asked of
    // the camera: 33 and 777 come back at the stop.
    EXPECT_EQ(buffer->update_sync_image_buffer_from_sram(), ImageBuffer::kDone);
    EXPECT_EQ(stats(), (Stats{true, false, true}));
    camera->failPut = true;
    // The camera refused the image: status 1, the copy stops all the same.
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kNothing);
    EXPECT_EQ(camera->restored(), (std::vector<int32_t>{33, 777, 0, 0, 639, 479}));
    EXPECT_EQ(camera->putWidth, 640u);
    EXPECT_TRUE(std::equal(current.pixels.begin(), current.pixels.end(),
                           reinterpret_cast<const unsigned char*>(camera->put.data())));
    EXPECT_EQ(stats(), Stats{});

    // A field of view larger than the held pixels is never put back.
    camera->fov = tagRECT{0, 0, 1279, 1023};
    // failPut is still set, so kNothing alone would not tell a refused image from one never sent;
    // the emptied vector does. The field of view asks for 1280 x 1024 pixels, but only 640 x 480
    // are held.
    camera->put.clear();
    ASSERT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(buffer->update_sync_image_buffer_from_sram(), ImageBuffer::kDone);
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kNothing);
    EXPECT_TRUE(camera->put.empty());

    // With no camera to ask for settings, the current frame cannot be held, and the stop then has
    // nothing to put back.
    ImageBuffer::registerCamera(nullptr);
    ASSERT_EQ(buffer->start_sync_image_buffer(), ImageBuffer::kDone);
    EXPECT_EQ(buffer->update_sync_image_buffer_from_sram(), ImageBuffer::kNothing);
    EXPECT_EQ(buffer->stop_sync_image_buffer(), ImageBuffer::kDone);
}

}  // namespace lmsx::image_buffer_test
