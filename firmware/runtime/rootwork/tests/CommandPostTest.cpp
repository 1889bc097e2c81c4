// New commands posted to a task: the receiver owns what it queued; what it
// refused, or what had no receiver, is freed with its payload (the
// sanitizer's leak check sees any that is not).
#include "runtime/rootwork/CommandPost.h"

#include <gtest/gtest.h>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {
namespace {

// Keeps the one command it accepts, or refuses every command.
class PostTarget : public BaseTask {
public:
    explicit PostTarget(bool accepts) : m_accepts(accepts) {}
    ~PostTarget() override
    {
        if (kept != nullptr) {
            kept->getParam1().deleteArray();
            delete kept;
        }
    }
    int putQueue(CMF_Command_VAR* command) override
    {
        if (!m_accepts) {
            return 1;
        }
        kept = command;
        return 0;
    }

    CMF_Command_VAR* kept = nullptr;

private:
    bool m_accepts;
};

const uint32_t kPostedValues[] = {7, 8, 9};

TEST(CommandPostTest, QueuedCommandCarriesMessageAndValue)
{
    PostTarget target(true);
    ASSERT_EQ(postNewCommand(&target, 1289, CMF_Variant::ofU32Array(kPostedValues, 3)), 0);
    ASSERT_NE(target.kept, nullptr);
    EXPECT_EQ(target.kept->messageType, 1289u);
    const CMF_Variant& value = target.kept->getParam1();
    ASSERT_EQ(value.tag, VT_ARRAY_UI4);
    ASSERT_EQ(value.count, 3);
    EXPECT_EQ(value.value.u32s[2], 9u);
}

TEST(CommandPostTest, UnqueuedCommandIsFreedWithItsPayload)
{
    PostTarget refusing(false);
    EXPECT_NE(postNewCommand(&refusing, 1289, CMF_Variant::ofU32Array(kPostedValues, 3)), 0);
    EXPECT_NE(postNewCommand(nullptr, 1289, CMF_Variant::ofU32Array(kPostedValues, 3)), 0);
    EXPECT_NE(postNewCommand(nullptr, 1125), 0);
}

}  // namespace
}  // namespace lmsx
