// The output items of the communication tool, per tool type.
#include "bindings/CommOutputItems.h"

#include "bindings/AvgGrayShim.h"
#include "bindings/BarcodeShim.h"
#include "bindings/BlobShim.h"
#include "bindings/EdgeShim.h"
#include "bindings/GeoShim.h"
#include "bindings/LocateShim.h"
#include "bindings/MeasureShim.h"
#include "bindings/ObjectShim.h"
#include "bindings/PatternFindShim.h"
#include "bindings/TestShim.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ColorMatchTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/output/CommToolDataAverageColor.h"
#include "tools/output/CommToolDataAvgGray.h"
#include "tools/output/CommToolDataBarcode.h"
#include "tools/output/CommToolDataBead.h"
#include "tools/output/CommToolDataBlob.h"
#include "tools/output/CommToolDataColorMatch.h"
#include "tools/output/CommToolDataCoordinate.h"
#include "tools/output/CommToolDataEdge.h"
#include "tools/output/CommToolDataGeo.h"
#include "tools/output/CommToolDataLocate.h"
#include "tools/output/CommToolDataMath.h"
#include "tools/output/CommToolDataMeasure.h"
#include "tools/output/CommToolDataObject.h"
#include "tools/output/CommToolDataOcr.h"
#include "tools/output/CommToolDataPattern.h"
#include "tools/output/CommToolDataProfile.h"
#include "tools/output/CommToolDataStringTool.h"
#include "tools/output/CommToolDataTest.h"

namespace lmsx {

namespace {

// An item over the records of a binding of class Binding.
template <class Binding, class Make>
CommToolData* fromBinding(Shim& shim, Make make)
{
    // The type word alone does not prove the class, so the cast checks it: a binding whose type
    // and class disagree gives null here, and make never runs on it.
    auto* binding = dynamic_cast<Binding*>(&shim);
    return binding != nullptr ? make(*binding) : nullptr;
}

// An item over the tool itself, of class Tool.
template <class Item, class Tool>
CommToolData* fromTool(Shim& shim)
{
    // GetToolPtr() may itself be null, as for a colour-match binding left without its tool. The
    // cast of a null pointer is null, so that case and a tool of another class both end without an
    // item.
    auto* tool = dynamic_cast<Tool*>(shim.GetToolPtr());
    return tool != nullptr ? new Item(tool) : nullptr;
}

}  // namespace

// Dispatches on the tool type along two routes: fromBinding hands the item pointers to the result
// and statistics records a binding exposes, fromTool hands it the tool object. Neither route
// copies a record here, so the item must not be used after the binding is gone.
// CommShim::addToolItem puts the item on the communication tool's list and then adds its
// directives.
CommToolData* makeOutputItem(Shim& shim)
{
    switch (shim.GetType()) {
    case TT_PATTERN:
        return fromBinding<PatternFindShim>(shim, [](PatternFindShim& b) {
            return new CommToolDataPattern(nullptr, b.GetResults(), b.GetStats());
        });
    case TT_BLOB:
        return fromBinding<BlobShim>(shim,
                                     [](BlobShim& b) { return new CommToolDataBlob(nullptr, b.GetResults(), b.GetStats()); });
    case TT_AVGGRAY:
        return fromBinding<AvgGrayShim>(
            shim, [](AvgGrayShim& b) { return new CommToolDataAvgGray(nullptr, b.GetResults(), b.GetStats()); });
    case TT_MEASURE:
        return fromBinding<MeasureShim>(shim, [](MeasureShim& b) {
            return new CommToolDataMeasure(b.GetParams(), b.GetResults(), b.GetStats());
        });
    case TT_TEST:
        return fromBinding<TestShim>(shim, [](TestShim& b) {
            return new CommToolDataTest(b.GetParamsPtr(), b.GetResultsPtr(), b.GetStatsPtr());
        });
    case TT_EDGE:
        return fromBinding<EdgeShim>(shim,
                                     [](EdgeShim& b) { return new CommToolDataEdge(nullptr, b.GetResults(), b.GetStats()); });
    case TT_OBJECT:
        return fromBinding<ObjectShim>(
            shim, [](ObjectShim& b) { return new CommToolDataObject(nullptr, b.GetResults(), b.GetStats()); });
    case TT_LOCATE:
        return fromBinding<LocateShim>(
            shim, [](LocateShim& b) { return new CommToolDataLocate(nullptr, b.GetResults(), b.GetStats()); });
    case TT_GEO:
        return fromBinding<GeoShim>(shim,
                                    [](GeoShim& b) { return new CommToolDataGeo(nullptr, b.GetResults(), b.GetStats()); });
    // The const_cast only fits the statistics pointer to the item's constructor; the record stays
    // the binding's own.
    case TT_BARCODE:
        return fromBinding<BarcodeShim>(shim, [](BarcodeShim& b) {
            return new CommToolDataBarcode(nullptr, b.GetResults(), const_cast<TY_BARCODE_TOOL_STATS*>(b.GetStats()));
        });
    // From here down the item is built on the tool pointer, so the class to match is that of the
    // tool and not that of the binding.
    case TT_MATH:
        return fromTool<CommToolDataMath, MathTool>(shim);
    case TT_COLORMATCH:
        return fromTool<CommToolDataColorMatch, ColorMatchTool>(shim);
    case TT_AVERAGECOLOR:
        return fromTool<CommToolDataAverageColor, AverageColorTool>(shim);
    case TT_BEAD:
        return fromTool<CommToolDataBead, BeadTool>(shim);
    case TT_OCR:
        return fromTool<CommToolDataOcr, OcrTool>(shim);
    case TT_STR:
        return fromTool<CommToolDataStringTool, StringTool>(shim);
    case TT_COORDINATE:
        return fromTool<CommToolDataCoordinate, CoordinateTool>(shim);
    // Circle and line profiles share one tool class, so one item class serves both type words.
    case TT_PROFILE_CIRCLE:
    case TT_PROFILE_LINE:
        return fromTool<CommToolDataProfile, ProfileTool>(shim);
    // For addToolItem a null is no error: it reports the name as handled, and ParseOutputList
    // steps over the directive list that follows. A new tool type without a case here therefore
    // drops out of the output with no message.
    default:
        return nullptr;
    }
}

}  // namespace lmsx
