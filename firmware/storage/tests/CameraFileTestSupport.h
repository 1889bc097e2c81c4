#pragma once
// A fresh data root and camera-file object per test, with the statics that
// shape the object and its saves put back to their load-time values.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace camtest {

inline void resetCameraFileStatics()
{
    lmsx::CameraFileIO::m_system_init_complete_flag1 = 0;
    lmsx::CameraFileIO::m_system_init_complete_flag2 = 0;
    lmsx::LMSXFileIO::SetSaveInspNames(false);
    lmsx::LMSXFileIO::SetNumInspNamesToSave(12);
    lmsx::LMSXFileIO::SetDefaultMaxPixels(640, 480);
}

inline std::string goldenDefaults()
{
    return storagetest::readHostFile(LMSX_SOURCE_DIR "/firmware/storage/tests/data/lmsx_defaults.cam");
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The first line that begins with the text, or "" when none does.
inline std::string lineStartingWith(const std::string& text, const std::string& start)
{
    for (const auto& line : lines(text)) {
        if (line.compare(0, start.size(), start) == 0) {
            return line;
        }
    }
    return "";
}

class CameraFileTest : public ::testing::Test {
protected:
    CameraFileTest() { resetCameraFileStatics(); }
    ~CameraFileTest() override { resetCameraFileStatics(); }

    static std::string camPath() { return storagetest::hostPath(lmsx::LMSXFileIO::FILE_PATH); }
    static void writeCam(const std::string& text) { storagetest::writeHostFile(camPath(), text); }
    static std::string readCam() { return storagetest::readHostFile(camPath()); }
    static bool camExists() { return std::filesystem::exists(camPath()); }

    static void enableSaving()
    {
        lmsx::CameraFileIO::m_system_init_complete_flag1 = 1;
        lmsx::CameraFileIO::m_system_init_complete_flag2 = 1;
    }

    // What the object writes now (a forced save).
    static std::string savedText(lmsx::LMSXFileIO& file)
    {
        EXPECT_EQ(file.Save(true), 1);
        return readCam();
    }

    // A new object loaded from the text; result gets Load's result.
    static std::unique_ptr<lmsx::LMSXFileIO> loaded(const std::string& text, int* result = nullptr)
    {
        writeCam(text);
        auto file = std::make_unique<lmsx::LMSXFileIO>();
        const int loadResult = file->Load();
        if (result != nullptr) {
            *result = loadResult;
        }
        return file;
    }

    TempDataRoot root;
};

}  // namespace camtest
