#pragma once
// Helpers of the facade's tests: a facade over the simulated device for
// one imager head, the FPGA image on the RAM disk, and BMP files written
// byte by byte (independently of our reader) into the data root's images
// folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HalTestSupport.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "sensorhw/ImagerHead.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx::test::camhal_support {

// A picture as a BMP file holds it: width x height RGB, red first, rows top down.
struct TestPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    uint8_t channel(int32_t x, int32_t y, int c) const
    {
        return rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 + c];
    }
};

// Pseudo-random pixels; grey pictures have equal channels. Through raw
// pointers: unoptimised, checked builds make a million-pixel picture slow otherwise.
inline TestPicture makePicture(int32_t width, int32_t height, bool grey, uint32_t seed)
{
    TestPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    uint32_t state = seed;
    uint8_t* pixel = picture.rgb.data();
    uint8_t* const end = pixel + picture.rgb.size();
    for (; pixel != end; pixel += 3) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            pixel[c] = static_cast<uint8_t>(state >> 24);
        }
        if (grey) {
            pixel[1] = pixel[0];
            pixel[2] = pixel[0];
        }
    }
    return picture;
}

inline TestPicture uniformPicture(int32_t width, int32_t height, uint8_t value)
{
    return TestPicture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, value)};
}

// A 24-bit bottom-up BMP (the format's little-endian headers, rows padded to 4 bytes).
inline void writeBmp(const std::string& path, const TestPicture& picture)
{
    const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(picture.height);
    std::vector<uint8_t> file(54 + dataBytes, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(picture.width));
    put32(22, static_cast<uint32_t>(picture.height));
    file[26] = 1;
    file[28] = 24;
    put32(34, dataBytes);
    const uint8_t* rgb = picture.rgb.data();
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = &file[54 + rowBytes * static_cast<uint32_t>(picture.height - 1 - y)];
        uint8_t* const rowEnd = row + static_cast<size_t>(picture.width) * 3;
        for (; row != rowEnd; row += 3, rgb += 3) {
            row[0] = rgb[2];
            row[1] = rgb[1];
            row[2] = rgb[0];
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

// The facade for one imager type, over the device at power-on with the
// matching head, an FPGA image on the RAM disk and an empty images folder.
// Captures end after a hundredth of their exposure and read-out time: these
// tests check what is captured, not when, and some take dozens of captures.
class CamHalTest : public HalTest {
protected:
    static constexpr double kCaptureTimeScale = 0.01;

    void SetUp() override
    {
        HalTest::SetUp();
        device().setTimeScale(kCaptureTimeScale);
        LMSXFileIO::DeleteInstance();
        std::filesystem::create_directories(imagesFolder());
    }
    void TearDown() override
    {
        delete hal;
        hal = nullptr;
        CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
        LMSXFileIO::DeleteInstance();
        HalTest::TearDown();
    }

    std::string imagesFolder() const { return root.path() + "/images"; }
    void addImage(const std::string& name, const TestPicture& picture) { writeBmp(imagesFolder() + "/" + name, picture); }

    // Adds the folder's only image, then lets the brought-up facade capture
    // until the device has decoded it: the first capture of a new file
    // decodes the file, which in a thread-sanitizer build can outlast the
    // firmware's one-second bound on a capture. The test's own captures then
    // find it decoded.
    void addOnlyImage(const std::string& name, const TestPicture& picture)
    {
        constexpr int kTries = 5;
        addImage(name, picture);
        ConsoleCapture quiet;  // "camera hung up" of a try given up
        bool captured = false;
        for (int tries = 0; tries < kTries && !captured; ++tries) {
            captured = hal->waitForNewImage();
        }
        ASSERT_TRUE(captured) << name << " never captured";
    }

    // Brings the facade up for an imager type, with its head on the device.
    CamHal* bringUp(LMSX_IMAGER_TYPE type)
    {
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
        if (sensorhw::ImagerHead::headByType(type) != nullptr) {
            sensorhw::ImagerHead::instance().setHead(type);
        }
        CamHal::m_PreInitImagerType = type;
        ConsoleCapture quiet;
        hal = new CamHal();
        return hal;
    }

    // One capture into level 0 (and the Bayer buffer on colour heads).
    std::vector<uint8_t> capture(uint32_t& width, uint32_t& height)
    {
        EXPECT_TRUE(hal->waitForNewImage());
        std::vector<uint8_t> image(1280 * 1024);
        if (hal->getNativeImagePattern() == IMAGE_PATTERN_BAYER) {
            hal->getBayerFpgaImage(image.data(), width, height);
        } else {
            hal->getFpgaImage(0, image.data(), width, height);
        }
        image.resize(size_t{width} * height);
        return image;
    }

    CamHal* hal = nullptr;
};

// The facade of the 640x480 CCD, answered by CamHal::Instance().
class CamHalInstanceTest : public CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
    }
    void TearDown() override
    {
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }
};

}  // namespace lmsx::test::camhal_support
