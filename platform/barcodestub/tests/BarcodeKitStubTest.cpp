// A product without the decoder kit: its stubs stand where the kit would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "barcode/BarcodeKit.h"
#include "barcodestub/BarcodeKitStub.h"

namespace lmsx {
namespace barcode_kit_stub_test {

// The printing calls run from a table with one capture each, and the silent ones follow under a
// capture of their own. The local handle holds its own address, which a stub writing null would
// overwrite, so the comparisons with it show whether a call taking it by reference changed it.
TEST(BarcodeKitStubTest, EntryPointsPrintAndAnswerNothing)
{
    // Each call prints the stub line once, except the silent linear options
    // calls; no stub touches its arguments.
    void* handle = &handle;
    TDM_Options* dm = nullptr;
    TPDF417_Options* pdf = nullptr;
    TPDF417_Options* unset = nullptr;
    // The order of the entries matters: the lambdas share dm, pdf and unset by reference, so the
    // entry that creates an object must run before those that use it, and the one deleting dm
    // after the last use of it.
    const std::pair<const char*, std::function<void()>> printing[] = {
        {"Connect_DM_Decoder", [] { EXPECT_EQ(Connect_DM_Decoder(640, 480), 0); }},
        {"TDM_Options", [&] { dm = new TDM_Options(TDM_OptMode{}); }},
        {"TDM_Options::DecodeBitsF", [&] { EXPECT_EQ(dm->DecodeBitsF(1, 1, nullptr), 0); }},
        {"TDM_Options::GetDM_ImageInfo", [&] { EXPECT_EQ(dm->GetDM_ImageInfo(), nullptr); }},
        {"TDM_Options::GetDM_Info", [&] { EXPECT_EQ(dm->GetDM_Info(0), nullptr); }},
        {"~TDM_Options", [&] { delete dm; }},
        {"Disconnect_DM_Decoder", [] { Disconnect_DM_Decoder(); }},
        {"Connect_PDF417_Decoder", [] { EXPECT_EQ(Connect_PDF417_Decoder(640, 480), 0); }},
        {"TPDF417_Options", [&] { pdf = new TPDF417_Options(TPDF417_OptMode{}); }},
        {"TPDF417_Options()", [&] { unset = new TPDF417_Options(); }},
        {"TPDF417_Options::DecodeBitsF", [&] { EXPECT_EQ(pdf->DecodeBitsF(1, 1, nullptr), 0); }},
        {"TPDF417_Options::GetPDF417_ImageInfo", [&] { EXPECT_EQ(pdf->GetPDF417_ImageInfo(), nullptr); }},
        {"TPDF417_Options::GetPDF417_Info", [&] { EXPECT_EQ(pdf->GetPDF417_Info(0), nullptr); }},
        {"Disconnect_PDF417_Decoder", [] { Disconnect_PDF417_Decoder(); }},
        {"Connect_L_Decoder", [] { EXPECT_EQ(Connect_L_Decoder(480, 640), nullptr); }},
        {"DecodeBitsF", [&] { EXPECT_EQ(DecodeBitsF(handle, 1, 1, nullptr), 0); }},
        {"GetL_ImageInfo", [&] { EXPECT_EQ(GetL_ImageInfo(handle), nullptr); }},
        {"GetL_Info", [&] { EXPECT_EQ(GetL_Info(handle, 0), nullptr); }},
        {"Disconnect_L_Decoder", [&] { Disconnect_L_Decoder(handle); }},
        {"Connect_L_Decoder_LX8", [] { EXPECT_EQ(Connect_L_Decoder_LX8(640, 480), 0); }},
        {"Disconnect_L_Decoder_LX8", [] { Disconnect_L_Decoder_LX8(); }},
    };
    for (const auto& [name, call] : printing) {
        testing::internal::CaptureStdout();
        call();
        // Exactly one line is wanted: a stub that prints twice fails just as one that prints
        // nothing, and the name tells which entry it was.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Barcode Decoder Stub\n") << name;
    }
    // This destructor is defaulted and prints nothing, unlike that of TDM_Options, so it has no
    // entry in the table.
    delete pdf;
    delete unset;
    EXPECT_EQ(handle, &handle) << "a stub changed its argument";

    testing::internal::CaptureStdout();
    EXPECT_EQ(Create_L_Options(handle, TL_OptMode{}), nullptr);
    Delete_L_Options(handle);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(handle, &handle) << "Delete_L_Options changed its argument";
}

}  // namespace barcode_kit_stub_test
}  // namespace lmsx
