#pragma once
// A check for the programs that run the tools over a product module's
// decoder-kit stubs (the current set, or the oldest platform's).
#include <gtest/gtest.h>

#include <string>

#include "tools/inspection/L_Types_LX8.h"

namespace lmsx::test {

// The linear-decoder glue over the stubs connects nothing: each connect
// prints the stub line and answers 0, as the stubs do, and a disconnect has
// nothing to release.
inline void expectLinearGlueConnectsNothing()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Connect_L_Decoder_LX8(640, 480), 0) << attempt;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Barcode Decoder Stub\n") << attempt;
    }
    testing::internal::CaptureStdout();
    Disconnect_L_Decoder_LX8();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace lmsx::test
