// The oldest platform's linear-decoder glue over its product module's stubs
// of the older kit.
#include <gtest/gtest.h>

#include "tools/inspection/tests/LinearGlueOnStubs.h"

namespace lmsx::linear_glue_older_test {

TEST(LinearDecoderGlueOlderTest, ConnectsNothingOverTheStubs)
{
    test::expectLinearGlueConnectsNothing();
}

}  // namespace lmsx::linear_glue_older_test
