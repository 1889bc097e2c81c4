// A product without the decoder kit: its stubs are loaded ahead of the
// firmware as a product module is, and no barcode tool initialises.
#include <gtest/gtest.h>

#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/inspection/tests/LinearGlueOnStubs.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace barcode_stub_tool_test {

TEST(BarcodeToolOnStubsTest, NoBarcodeToolInitialises)
{
    TempDataRoot root;
    inspection_test_support::GreyImageSource images(64, 48);
    ActiveImageSource::setCurrent(&images);
    for (TY_BARCODE_TYPE type : {BARCODE_DATAMATRIX, BARCODE_PDF417, BARCODE_CODE128, BARCODE_ANY}) {
        BarcodeTool tool("bcr");
        TY_BARCODE_TOOL_PARAMS p;
        p.right = 63;
        p.bottom = 47;
        p.typeCount = 1;
        p.types = {type};
        EXPECT_FALSE(tool.initialize(p)) << type;
        EXPECT_FALSE(tool.execute(nullptr));
        EXPECT_EQ(tool.get_results_ptr()->status.GetGenericCode(), STATREP_NOT_INITIALIZED);
        EXPECT_EQ(BarcodeTool::decoderReferences(0) + BarcodeTool::decoderReferences(1) +
                      BarcodeTool::decoderReferences(2),
                  0);
    }
    ActiveImageSource::setCurrent(nullptr);
}

// The tools' own linear-decoder glue over the stubs answers as the stub
// set's stand-ins of the same names would, but for the disconnect's line.
TEST(BarcodeToolOnStubsTest, LinearDecoderGlueConnectsNothing)
{
    test::expectLinearGlueConnectsNothing();
}

}  // namespace barcode_stub_tool_test
}  // namespace lmsx
