// The shared video buffers: the fresh state, the transfer hand-over, the
// focus buffers, copies into the processing and reference buffers that
// outlive their source, and reference images through BMP files checked with
// ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AcquisitionTestSupport.h"
#include "acquisition/RasterBLOCK.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/tests/StorageTestSupport.h"

namespace lmsx::video_buf_test {

namespace fs = std::filesystem;
using test::acquisition_support::AcquisitionTest;

// The reference-image test runs this program by its absolute path, so the search path plays no
// part, and skips itself when the path is not executable.
constexpr const char* kConvert = "/usr/local/bin/convert";

// Makes a repeatable grey image, stored row after row with no padding between rows. The caller's
// seed shifts every byte by 7, so images of one size made with seeds 1 and 2 differ at every
// pixel, and a stale or shared buffer cannot pass for the right one.
std::vector<unsigned char> pattern(int32_t width, int32_t height, int seed)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The row number adds 13 per row, and the sum wraps at 256. With width 33 and seed 1,
        // pixel 0 is 7, and pixel 33, the first of row 1, is 957 + 7 + 13 = 977, stored as 209.
        pixels[i] = static_cast<unsigned char>((i * 29 + seed * 7 + i / width * 13) % 256);
    }
    return pixels;
}

// The command's standard output, or "" when it failed.
std::string output(const std::string& command)
{
    // Starts as a failure, so the text counts only once a status of 0 has been reported.
    int status = -1;
    const std::string text = storagetest::runCommand(command + " 2>/dev/null", &status);
    return status == 0 ? text : "";
}

class VideoBufTest : public AcquisitionTest {
protected:
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        // The facade comes up before a test first asks for the buffers; the 640 by 480 that the
        // fresh state is checked for is this imager's size.
        bringUpFacade(SONY_CCD_640_480_IMAGER);
    }

    // As its users create it: under the class mutex.
    static VideoBuf* videoBuf()
    {
        // Held over both the check and the creation, so two tasks calling at once cannot each make
        // an object.
        MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
        if (VideoBuf::mInstance_ == nullptr) {
            VideoBuf::mInstance_ = new VideoBuf();
        }
        return VideoBuf::mInstance_;
    }
};

TEST_F(VideoBufTest, FreshBuffers)
{
    VideoBuf* buffers = videoBuf();
    int32_t width = 0;
    int32_t height = 0;
    // Starting at -1 shows that the call itself writes the zeros expected for the frame and the
    // reserved value.
    int32_t frame = -1;
    int32_t reserved = -1;
    const unsigned char* pixels = buffers->getProcImageInfo(width, height, frame, reserved);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(reserved, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::count(pixels, pixels + 640 * 480, 0), 640 * 480);
    buffers->GetRefBufSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(buffers->GetFocusRowBuf(), nullptr);
    EXPECT_EQ(buffers->GetFocusColBuf(), nullptr);
    EXPECT_NE(buffers->getXferImagePointer(), nullptr);
}

// The transfer task sleeps until the first offer, although the lock is free from the start.
TEST_F(VideoBufTest, TransferHandOver)
{
    VideoBuf* buffers = videoBuf();
    std::atomic<int32_t> received{-1};
    std::thread transferTask([&] {
        buffers->transferReady().Take();
        buffers->transferLock().Take();
        // Packs both results into one number: pixel 7 and frame 3 give 7 + 3000 = 3007. The pixel
        // is read under the transfer lock, which the producer holds while writing it.
        received = buffers->getXferImagePointer()[0] + 1000 * buffers->GetXferBufFrameNumber();
        buffers->transferLock().Give();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Still -1 means the task is asleep on the ready semaphore; had that started out given, the
    // task would have stored a value by now.
    EXPECT_EQ(received.load(), -1);

    // TakeAvailable does not wait: it returns 0 when it got the lock and -1 when the lock is busy.
    ASSERT_EQ(buffers->transferLock().TakeAvailable(), 0);
    buffers->getXferImagePointer()[0] = 7;
    buffers->transferLock().Give();
    buffers->SetXferBufFrameNumber(3);
    const tagRECT fov{10, 20, 329, 259};
    buffers->SetXferBufFov(fov);
    buffers->SetXferBufDecimationLevel(1);
    // Given last, after the pixel, frame number, field of view and decimation level are set,
    // because it wakes the task that reads them.
    buffers->transferReady().Give();
    transferTask.join();
    EXPECT_EQ(received.load(), 3007);

    const tagRECT back = buffers->GetXferBufFov();
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.right, 329);
    EXPECT_EQ(back.bottom, 259);
    EXPECT_EQ(buffers->GetXferBufDecimationLevel(), 1);
    // A busy lock makes the producer skip the frame.
    ASSERT_EQ(buffers->transferLock().TakeAvailable(), 0);
    // The same thread already holds the lock and is still refused, so the lock does not nest.
    EXPECT_EQ(buffers->transferLock().TakeAvailable(), -1);
    buffers->transferLock().Give();
}

TEST_F(VideoBufTest, FocusBuffers)
{
    VideoBuf* buffers = videoBuf();
    const unsigned char data[] = {10, 11, 12, 13, 14, 15, 16, 17};
    // The column buffer takes every second byte: a length of 4 reads data[0], [2], [4] and [6], so
    // the source must reach further than the length says. The row buffer below copies its bytes
    // one for one.
    buffers->SetFocusColumnBuf(data, 4);
    ASSERT_NE(buffers->GetFocusColBuf(), nullptr);
    EXPECT_EQ(std::vector<unsigned char>(buffers->GetFocusColBuf(), buffers->GetFocusColBuf() + 4),
              (std::vector<unsigned char>{10, 12, 14, 16}));
    buffers->SetFocusRowBuf(data, 8);
    EXPECT_EQ(std::vector<unsigned char>(buffers->GetFocusRowBuf(), buffers->GetFocusRowBuf() + 8),
              std::vector<unsigned char>(data, data + 8));
}

// The processing and reference buffers keep their pixels when the raster
// they were given from is loaded again or destroyed.
TEST_F(VideoBufTest, CopiesOutliveTheirSource)
{
    VideoBuf* buffers = videoBuf();
    std::vector<unsigned char> first = pattern(33, 17, 1);
    auto source = std::make_unique<RasterBLOCK>(first.data(), true, RasterBLOCK::kDepth, 33, 17);
    buffers->copyToProcBuf(source.get());
    buffers->copyToRefBuf(source.get());
    std::vector<unsigned char> second = pattern(33, 17, 2);
    // Reloading the raster with different pixels and then destroying it exposes a buffer that only
    // kept a pointer into it. The vector first stays alive and unchanged as the reference for the
    // comparisons.
    source->setup(second.data(), true, RasterBLOCK::kDepth, 33, 17);
    source.reset();

    int32_t width = 0;
    int32_t height = 0;
    int32_t frame = 0;
    int32_t reserved = 0;
    const unsigned char* proc = buffers->getProcImageInfo(width, height, frame, reserved);
    // The size follows the copied raster, replacing the initial 640 by 480.
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 17);
    EXPECT_EQ(std::vector<unsigned char>(proc, proc + first.size()), first);
    const unsigned char* ref = buffers->getRefImagePointer();
    EXPECT_EQ(std::vector<unsigned char>(ref, ref + first.size()), first);
    buffers->GetRefBufSize(width, height);
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 17);
}

TEST_F(VideoBufTest, ReferenceImagesAsBmpFiles)
{
    if (access(kConvert, X_OK) != 0) {
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
    }
    VideoBuf* buffers = videoBuf();
    // ImageMagick writes the file from a grey map of known bytes.
    const std::vector<unsigned char> pixels = pattern(45, 23, 3);
    const std::string pgm = root.path() + "/ref.pgm";
    {
        std::ofstream out(pgm, std::ios::binary);
        // A binary grey map: the P5 mark, width and height, the largest grey value, then 45 * 23 =
        // 1035 raw bytes. Binary mode keeps those bytes unaltered.
        out << "P5\n45 23\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    // Turns the device name into the host's path, so that ImageMagick and loadRefImage work on the
    // same file.
    const std::string bmp = volumeResolve("/Tffs0/ref.bmp").value();
    // The conversion itself prints nothing, so the echoed ok tells success from the empty text of
    // a failure.
    ASSERT_EQ(output(std::string(kConvert) + " '" + pgm + "' -type Grayscale BMP3:'" + bmp + "' && echo ok"), "ok\n");
    ASSERT_TRUE(buffers->loadRefImage("/Tffs0/ref.bmp"));
    int32_t width = 0;
    int32_t height = 0;
    buffers->GetRefBufSize(width, height);
    EXPECT_EQ(width, 45);
    EXPECT_EQ(height, 23);
    const unsigned char* ref = buffers->getRefImagePointer();
    // BMP pads each row to a multiple of four bytes, here 45 to 48, and usually stores the bottom
    // row first. Equality with the unpadded, top-down pattern shows that loading undoes both.
    EXPECT_EQ(std::vector<unsigned char>(ref, ref + pixels.size()), pixels);

    // Saved, it reads back in ImageMagick as the same grey map.
    EXPECT_EQ(buffers->saveRefBuf("/RamDisk0/saved.bmp"), 23);
    const std::string saved = volumeResolve("/RamDisk0/saved.bmp").value();
    // The gray format is bare pixel bytes without a header, so the output can be compared with the
    // pattern directly, length included.
    const std::string back = output(std::string(kConvert) + " '" + saved + "' -depth 8 gray:-");
    EXPECT_EQ(back, std::string(pixels.begin(), pixels.end()));

    // No BMP, or a name off the volumes: refused, the buffer as it was.
    std::ofstream(volumeResolve("/Tffs0/text.bmp").value()) << "not an image";
    ConsoleCapture quiet;
    EXPECT_FALSE(buffers->loadRefImage("/Tffs0/text.bmp"));
    EXPECT_FALSE(buffers->loadRefImage("/Tffs0/../../ref.bmp"));
    // Here the name itself is too long, at 300 characters after the volume.
    EXPECT_FALSE(buffers->loadRefImage(("/Tffs0/" + std::string(300, 'r')).c_str()));
    EXPECT_EQ(buffers->saveRefBuf("/RamDisk0/../../escape.bmp"), 0);
    // The return value alone would not show a file written outside the volume, so the host
    // directory is checked too.
    EXPECT_FALSE(fs::exists(root.path() + "/../escape.bmp"));
    buffers->GetRefBufSize(width, height);
    EXPECT_EQ(width, 45);
    // Reads through the pointer fetched before the refused loads, so these must neither change the
    // pixels nor replace the buffer's memory.
    EXPECT_EQ(std::vector<unsigned char>(ref, ref + pixels.size()), pixels);
}

}  // namespace lmsx::video_buf_test
