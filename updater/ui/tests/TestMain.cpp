// The windows' tests need one application object for all of them; without a
// display they run on Qt's offscreen platform, with a runtime folder, state
// and cache folders of their own.
#include <stdlib.h>

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/tests/FlashlaneTestSupport.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::string runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "flashlane-ui-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            runtime = pattern;
            qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        }
    }
    int result = 0;
    {
        // What the program records and its work folders are the tests' own.
        const flashlane_test::TempUserFolders userFolders;
        QApplication application(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!runtime.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    return result;
}
