// The shim's region, mask and point readers. List elements convert as the
// interpreter's lindex answers would, with the bindings' number rules: a
// missing element or one that is no number (infinities and NaN included)
// reads 0.
#include "bindings/Shim.h"

#include "bindings/TCLWrapper.h"

namespace lmsx {

namespace {

// Element 0 is the shape word, 1 to 4 are the integers and 5 to 7 the reals. A word that is no
// shape ends the reading at once, and the answer is a default-constructed region whatever numbers
// follow.
Tcl_Region regionOf(const TclList& list)
{
    Tcl_Region region;
    const int shape = tclRegionShape(list.text(0));
    if (shape < 0) {
        return region;
    }
    region.shape = shape;
    for (int i = 0; i < 4; ++i) {
        region.ints[i] = list.toInt(1 + i);
    }
    for (int i = 0; i < 3; ++i) {
        region.reals[i] = static_cast<float>(list.toDouble(5 + i));
    }
    return region;
}

// For this shape the four integers are edges: "rectangle 10 20 110 80" has its left at 10, top at
// 20, right at 110 and bottom at 80. The reals are the pivot and the angle.
ROIData::RECTANGLE rectangleOf(const Tcl_Region& region)
{
    ROIData::RECTANGLE rectangle;
    rectangle.left = region.ints[0];
    rectangle.top = region.ints[1];
    rectangle.right = region.ints[2];
    rectangle.bottom = region.ints[3];
    rectangle.pivot_x = region.reals[0];
    rectangle.pivot_y = region.reals[1];
    rectangle.angle = region.reals[2];
    return rectangle;
}

// The same four integers mean centre and size here, not edges. Circles take this path too, with
// both width and height read from the list.
ROIData::ELLIPSE ellipseOf(const Tcl_Region& region)
{
    ROIData::ELLIPSE ellipse;
    ellipse.center_x = region.ints[0];
    ellipse.center_y = region.ints[1];
    ellipse.width = region.ints[2];
    ellipse.height = region.ints[3];
    ellipse.pivot_x = region.reals[0];
    ellipse.pivot_y = region.reals[1];
    ellipse.angle = region.reals[2];
    return ellipse;
}

}  // namespace

// Answers 0 for any text; the region is overwritten even when the shape word is unknown.
int Shim::ParseROI(Tcl_Interp*, const char* list, Tcl_Region& region)
{
    region = regionOf(TclList(list));
    return 0;
}

// The shape is asked of the word again because regionOf does not report an unknown one. In that
// case neither branch runs and the caller's region keeps what it had.
int Shim::ParseROI(Tcl_Interp*, const char* list, ROIData& region)
{
    const TclList elements(list);
    const int shape = tclRegionShape(elements.text(0));
    const Tcl_Region parsed = regionOf(elements);
    if (shape == TCL_RECTANGLE) {
        ROIData::RECTANGLE rectangle = rectangleOf(parsed);
        region.SetROI(&rectangle);
    } else if (shape == TCL_ELLIPSE || shape == TCL_CIRCLE) {
        ROIData::ELLIPSE ellipse = ellipseOf(parsed);
        region.SetROI(&ellipse);
    }
    return 0;
}

// Each outer element is itself a region list. Masks are added behind those already in the list,
// which is not cleared, and an element with an unknown shape still adds a default region, so
// positions match the script's.
int Shim::ParseMasks(Tcl_Interp*, const char* list, std::list<Tcl_Region>& masks)
{
    const TclList elements(list);
    for (int i = 0; i < elements.size(); ++i) {
        masks.push_back(regionOf(TclList(elements.text(i).c_str())));
    }
    return 0;
}

// Here an element with an unknown shape is skipped and adds no mask, unlike in the overload that
// fills a list.
int Shim::ParseMasks(Tcl_Interp*, const char* list, ROIData& region)
{
    const TclList elements(list);
    for (int i = 0; i < elements.size(); ++i) {
        const TclList mask(elements.text(i).c_str());
        const int shape = tclRegionShape(mask.text(0));
        const Tcl_Region parsed = regionOf(mask);
        if (shape == TCL_RECTANGLE) {
            ROIData::RECTANGLE rectangle = rectangleOf(parsed);
            region.AddMask(&rectangle);
        } else if (shape == TCL_ELLIPSE || shape == TCL_CIRCLE) {
            ROIData::ELLIPSE ellipse = ellipseOf(parsed);
            region.AddMask(&ellipse);
        }
    }
    return 0;
}

// "3.5 7" gives x 3.5 and y 7; elements after the second are ignored.
int Shim::ParsePoint(Tcl_Interp*, const char* list, Point& point)
{
    const TclList elements(list);
    point.x = elements.toDouble(0);
    point.y = elements.toDouble(1);
    return 0;
}

}  // namespace lmsx
