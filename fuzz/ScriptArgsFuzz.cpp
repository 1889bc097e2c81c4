// The readers of script arguments: region, mask, point and colour texts and
// a binding's parameter list, all written by whoever wrote the script. The
// input (up to its first zero byte) is read as each of those texts and as a
// parameter list; what a reader keeps must read back the same through the
// writers, and outside text quoted for a script must come back unchanged.
#include <tcl.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "bindings/Extract.h"
#include "bindings/Shim.h"
#include "bindings/TCLWrapper.h"
#include "messaging/TagRect.h"
#include "runtime/rootwork/ROIData.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// The interpreter lives across inputs, so this one global array does too, and readAsParameterList
// has to clear it before each use.
constexpr const char* kArray = "tcl_fuzz";

// Console lines of the readers are expected; they go nowhere.
class Silent : public Console {
public:
    void write(const char*, size_t) override {}
};

// The static local is set up on the first call, and every later input gets the same interpreter.
// Variables set in it therefore last until something unsets them.
Tcl_Interp* interpreter()
{
    static Tcl_Interp* interp = [] {
        // Tcl wants this call before an interpreter is created, as it initialises the library.
        Tcl_FindExecutable(nullptr);
        return Tcl_CreateInterp();
    }();
    return interp;
}

// Takes ownership of a text from the Shim writers and releases it with delete[]. A null result
// becomes an empty string, so callers need no test of their own.
std::string taken(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned != nullptr ? std::string(owned.get()) : std::string();
}

// A parsed region, written and read again, keeps its shape and integers.
void regionRoundTrip(const char* text)
{
    Tcl_Region region;
    // The result is not looked at: whatever the region holds after a refused text must survive the
    // round trip too.
    Shim::ParseROI(interpreter(), text, region);
    const std::string written = taken(Shim::Region2String(region));
    const TclList list(written.c_str());
    fuzz::check(list.valid() && list.size() == 1, "a written region is one list element");
    Tcl_Region back;
    // The writer wraps the region as one list element, while the reader wants the bare text, so
    // text(0) takes off that outer layer.
    Shim::ParseROI(interpreter(), list.text(0).c_str(), back);
    fuzz::check(Shim::RegionCompare(region, back), "a written region reads back the same");
}

void readAsValues(const char* text)
{
    regionRoundTrip(text);
    ROIData raster(tagRECT{0, 0, 640, 480});
    Shim::ParseROI(interpreter(), text, raster);
    Shim::ParseMasks(interpreter(), text, raster);
    std::list<Tcl_Region> masks;
    Shim::ParseMasks(interpreter(), text, masks);
    // An element that is no region still has to take a place: two elements, one of them junk, must
    // give two masks.
    fuzz::check(masks.size() == static_cast<size_t>(TclList(text).size()), "one mask per element");
    taken(Shim::Masks2String(masks));
    Point point;
    Shim::ParsePoint(interpreter(), text, point);
    taken(Shim::Point2String(point));
    HSIPixel pixel{};
    if (extractHSIPixel(interpreter(), text, pixel) == 0) {
        // Hue runs from 0 to 359, so 360 must have been refused. The "hsi" seed, 359 100 255, sits
        // on the upper limits of hue and saturation.
        fuzz::check(pixel.hue >= 0 && pixel.hue < 360 && pixel.saturation <= 100, "a stored pixel is in range");
    }
    AreaROI* region = nullptr;
    if (extractSingleRegion(interpreter(), text, region) == 0) {
        fuzz::check(region != nullptr, "a region is stored");
    }
    // Runs after success and refusal alike; deleting the initial null does nothing.
    delete region;
}

void readAsParameterList(const char* text)
{
    Tcl_Interp* interp = interpreter();
    // "array set" only adds or replaces elements, so without this, parameters of an earlier input
    // would stay and a failure could not be repeated from its input alone. On the first run there
    // is nothing to unset, and that error is ignored.
    Tcl_UnsetVar(interp, kArray, 0);
    const char* words[] = {"array", "set", kArray, text};
    // Text that is no list, or has an odd number of elements such as "a 1 b", fails here and never
    // reaches the extractors.
    if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
        return;
    }
    AreaROI* region = nullptr;
    extractROIAndMasks(interp, kArray, region);
    delete region;
    Ribbon* ribbon = nullptr;
    extractCircularRibbonROI(interp, kArray, ribbon);
    extractLinearRibbonROI(interp, kArray, ribbon);
    delete ribbon;
    std::vector<Point> points;
    extractPointVector(interp, kArray, "param_points", points);
    bool flag = false;
    extractTrueFalseValue(interp, kArray, "param_enable", flag);
    ROTATIONTYPE type = ROTATION_ABSOLUTE;
    extractRotationType(interp, kArray, "param_rotation_type", type);
}

void quotedComesBack(const char* text)
{
    const std::string quoted = tclQuoteElement(text);
    fuzz::check(quoted.find_first_of("\r\n") == std::string::npos, "quoted text stays on one line");
    // The neighbours show whether the quoted text keeps to one element. Unquoted, "a b" would make
    // five elements instead of four, and an empty text only three.
    const TclList list(("param_text " + quoted + " param_next 1").c_str());
    fuzz::check(list.valid() && list.size() == 4 && list.text(1) == text, "quoted text reads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Silent silent;
    consoleSet(0, &silent);
    const std::string input = fuzz::bytesOf(data, size);
    const char* text = input.c_str();
    readAsValues(text);
    readAsParameterList(text);
    quotedComesBack(text);
    // The console must let go of silent before it goes out of scope, so a new early return above
    // would leave a dangling pointer.
    consoleDetach(&silent);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    Tcl_Region rectangle;
    rectangle.ints[0] = 10;
    rectangle.ints[1] = 20;
    rectangle.ints[2] = 300;
    rectangle.ints[3] = 200;
    Tcl_Region circle = rectangle;
    circle.shape = TCL_CIRCLE;
    Tcl_Region ellipse = rectangle;
    ellipse.shape = TCL_ELLIPSE;
    // Stored without its outer list layer, as the readers take it; the parameter list below puts
    // the braces back.
    const std::string region = TclList(taken(Shim::Region2String(rectangle)).c_str()).text(0);
    const std::string masks = taken(Shim::Masks2String({circle, ellipse}));
    const Point ends[] = {{10.0, 20.0}, {110.5, 20.25}};
    seeds.add("region", region);
    seeds.add("masks", masks);
    seeds.add("point", TclList(taken(Shim::Point2String(ends[0])).c_str()).text(0));
    seeds.add("points", taken(Shim::PointArray2String(ends, 2)));
    seeds.add("hsi", "359 100 255");
    seeds.add("area-parameters", "param_region {" + region + "} param_masks {" + masks + "} param_enable true " +
                                     "param_rotation_type relative param_points {" +
                                     taken(Shim::PointArray2String(ends, 2)) + "}");
    seeds.add("circular-ribbon", "param_start_angle 0 param_stop_angle 270 param_roi_width 12 "
                                 "param_profile_sample_rate 2 param_region {circle 100 100 80 80 0.00 0.00 0.00}");
    // Here the written points keep their outer layer, so each stays a single value in the list.
    seeds.add("linear-ribbon", "param_roi_width 8 param_profile_sample_rate 1 param_start_point " +
                                   taken(Shim::Point2String(ends[0])) + " param_end_point " +
                                   taken(Shim::Point2String(ends[1])));
    // The braces balance in number, but the closing one comes first, so simply wrapping the text
    // in braces would end the element early. The final backslash would also escape the closing
    // brace.
    seeds.add("outside-text", tclQuoteElement("}; set injected 1; {\n[x] $y \\"));
}
