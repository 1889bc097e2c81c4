// Every engine test records what it makes in state and cache folders of the
// test program's own: the user's record and work folders are never touched.
#include <gtest/gtest.h>

#include <memory>

#include "FlashlaneTestSupport.h"

namespace {

class PrivateUserFolders : public ::testing::Environment {
public:
    void SetUp() override { folders_ = std::make_unique<flashlane_test::TempUserFolders>(); }
    void TearDown() override { folders_.reset(); }

private:
    std::unique_ptr<flashlane_test::TempUserFolders> folders_;
};

const ::testing::Environment* const kPrivateUserFolders =
    ::testing::AddGlobalTestEnvironment(new PrivateUserFolders);

}  // namespace
