// The oldest platform's module carries the older kit's stubs: every entry
// point prints the stub line once and answers 0 or null.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "barcodestub/TL_Options.h"

namespace r7_vorn_stub_test {

const std::string kStubLine = "Barcode Decoder Stub\n";

TEST(R7VornStubTest, EveryOlderEntryPointPrintsTheStubLine)
{
    // Shared by reference between the calls below: the constructor entry sets it, the later
    // entries use it and the destructor entry frees it, so the order of the table matters.
    TL_Options* options = nullptr;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Connect_L_Decoder", [] { EXPECT_EQ(Connect_L_Decoder(640, 480), 0); }},
        {"constructor", [&] { options = new TL_Options(TL_OptMode{}); }},
        {"fill_lq", [&] { options->fill_lq(1, nullptr, nullptr, nullptr); }},
        {"fill_sl", [&] { options->fill_sl(1, nullptr); }},
        {"initSL", [&] { options->initSL(4); }},
        {"initLQ", [&] { options->initLQ(4); }},
        {"DecodeBits", [&] { EXPECT_EQ(options->DecodeBits(1, 1, nullptr), 0); }},
        {"GetL_ImageInfo", [&] { EXPECT_EQ(options->GetL_ImageInfo(), nullptr); }},
        {"GetL_Info", [&] { EXPECT_EQ(options->GetL_Info(0), nullptr); }},
        {"destructor", [&] { delete options; }},
        {"Disconnect_L_Decoder", [] { Disconnect_L_Decoder(); }},
    };
    // Each call gets a capture of its own, so a missing or doubled line fails under that call's
    // name. An EXPECT failing inside the call prints its message to the captured output too, so
    // the text comparison then fails as well.
    for (const auto& [name, call] : calls) {
        testing::internal::CaptureStdout();
        call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kStubLine) << name;
    }
}

}  // namespace r7_vorn_stub_test
