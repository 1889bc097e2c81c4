// The shim's readers and writers of region, point, threshold and result
// list texts.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bindings/Shim.h"
#include "bindings/TCLWrapper.h"

namespace {

using namespace lmsx;

// The text of a writer, freed.
std::string taken(char* text)
{
    // The writers hand over an array that the caller must free with delete[], which this pointer
    // does on return. A null result becomes a visible word, because building a std::string from
    // null is undefined.
    std::unique_ptr<char[]> owned(text);
    return owned != nullptr ? std::string(owned.get()) : std::string("<null>");
}

Tcl_Region makeRegion(int32_t shape, int32_t a, int32_t b, int32_t c, int32_t d)
{
    // The reals are left as the type sets them up. That is enough here, since RegionCompare
    // ignores them.
    Tcl_Region region;
    region.shape = shape;
    region.ints[0] = a;
    region.ints[1] = b;
    region.ints[2] = c;
    region.ints[3] = d;
    return region;
}

// The elements of a list written without separators ("{..}{..}"), each
// without its braces.
std::vector<std::string> unseparated(const std::string& text)
{
    std::vector<std::string> elements;
    size_t open = 0;
    // Tcl does not accept a list in which a closing brace is followed directly by another
    // character, so TclList cannot split such texts. This scan stops at the first character that
    // is not an opening brace.
    while (open < text.size() && text[open] == '{') {
        // The next closing brace is taken as the end of the element, so this works for flat
        // elements without inner braces.
        const size_t close = text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        elements.push_back(text.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return elements;
}

struct RegionCase {
    const char* text;
    int32_t shape;
    int32_t ints[4];
    float reals[3];
};

TEST(ShimParseRegion, ReadsShapeIntegersAndRealsOrLeavesAZeroRectangle)
{
    // The shape word is matched in any case. Numbers that are missing or cannot be read become 0,
    // and 1.9 is cut to 1 where an integer is due. An unknown shape word or a text that is no
    // valid list discards the whole region, giving a rectangle of zeros.
    const RegionCase cases[] = {
        {"rectangle 10 20 110 220 0.00 0.00 12.5", TCL_RECTANGLE, {10, 20, 110, 220}, {0.0f, 0.0f, 12.5f}},
        {"RECTANGLE 1 2 3 4 5.5 6.5 7.5", TCL_RECTANGLE, {1, 2, 3, 4}, {5.5f, 6.5f, 7.5f}},
        {"Ellipse 100 80 40 20 1 2 -30", TCL_ELLIPSE, {100, 80, 40, 20}, {1.0f, 2.0f, -30.0f}},
        {"circle 5 6 7", TCL_CIRCLE, {5, 6, 7, 0}, {0.0f, 0.0f, 0.0f}},
        {"circle 1.9 x -3 4 y 0 z", TCL_CIRCLE, {1, 0, -3, 4}, {0.0f, 0.0f, 0.0f}},
        {"square 1 2 3 4 5 6 7", TCL_RECTANGLE, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {"rectangle {1 2", TCL_RECTANGLE, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {"", TCL_RECTANGLE, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The region starts out as a circle of nines, so a field that ParseROI left alone would be
        // noticed.
        Tcl_Region region = makeRegion(TCL_CIRCLE, 9, 9, 9, 9);
        // The answer is 0 for refused texts too, so a caller cannot tell from it whether the text
        // was understood.
        EXPECT_EQ(Shim::ParseROI(nullptr, c.text, region), 0);
        EXPECT_EQ(region.shape, c.shape);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(region.ints[i], c.ints[i]) << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(region.reals[i], c.reals[i]) << i;
        }
    }
}

TEST(ShimParseRegion, RasterisesIntoARegionAndSubtractsMasks)
{
    ROIData region(tagRECT{0, 0, 640, 480});
    Shim::ParseROI(nullptr, "RECTANGLE 10 10 50 50 0 0 0", region);
    EXPECT_TRUE(region.isPointContained(20, 20));
    EXPECT_FALSE(region.isPointContained(60, 20));

    // The masks: a rectangle, an ellipse and a word that is skipped.
    Shim::ParseMasks(nullptr, "{rectangle 12 12 18 18 0 0 0} {circle 40 40 6 6 0 0 0} {square 20 20 30 30 0 0 0}",
                     region);
    // (15, 15) lies in the rectangle mask and (40, 40) is the centre of the circle mask. (25, 25)
    // would be masked by the square if its unknown word did not make the reader pass over it.
    EXPECT_FALSE(region.isPointContained(15, 15));
    EXPECT_FALSE(region.isPointContained(40, 40));
    EXPECT_TRUE(region.isPointContained(25, 25));

    // Another word leaves the region as it was.
    Shim::ParseROI(nullptr, "square 100 100 200 200 0 0 0", region);
    // (25, 25) is still set from the first region, and (150, 150), the middle of the refused
    // square, was not added.
    EXPECT_TRUE(region.isPointContained(25, 25));
    EXPECT_FALSE(region.isPointContained(150, 150));
}

TEST(ShimParseRegion, MaskListsAppendAndPointsReadTwoReals)
{
    // The list already holds one region, so three afterwards means that ParseMasks adds to the
    // list and does not clear it.
    std::list<Tcl_Region> masks{makeRegion(TCL_CIRCLE, 1, 1, 1, 1)};
    Shim::ParseMasks(nullptr, "{rectangle 1 2 3 4 0 0 0} {ellipse 5 6 7 8 0 0 0}", masks);
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_TRUE(Shim::RegionCompare(masks.back(), makeRegion(TCL_ELLIPSE, 5, 6, 7, 8)));

    const struct {
        const char* text;
        double x;
        double y;
    } points[] = {{"12.25 -3.5", 12.25, -3.5}, {"7", 7.0, 0.0}, {"a b", 0.0, 0.0}, {"{1 2", 0.0, 0.0}};
    // The point is preset to 99, which shows that both coordinates are written in every row: a
    // missing or unreadable number gives 0, and a broken list gives 0 for both.
    for (const auto& c : points) {
        Point point{99.0, 99.0};
        EXPECT_EQ(Shim::ParsePoint(nullptr, c.text, point), 0);
        EXPECT_EQ(point.x, c.x) << c.text;
        EXPECT_EQ(point.y, c.y) << c.text;
    }
}

TEST(ShimWriteRegion, WritesTheShapeAndFourIntegersThenABlank)
{
    EXPECT_EQ(taken(Shim::Region2String(makeRegion(TCL_CIRCLE, 1, 2, 3, 4))), "{circle 1 2 3 4} ");
    EXPECT_EQ(taken(Shim::Region2String(makeRegion(TCL_RECTANGLE, -5, 0, 640, 480))), "{rectangle -5 0 640 480} ");
    EXPECT_EQ(taken(Shim::Region2String(makeRegion(TCL_ELLIPSE, 1, 2, 3, 4))), "{ellipse 1 2 3 4} ");
    EXPECT_EQ(taken(Shim::Region2String(makeRegion(7, 1, 2, 3, 4))), "{");

    // Read back, the text gives the same region.
    const Tcl_Region original = makeRegion(TCL_ELLIPSE, 320, 240, 100, 60);
    const std::string text = taken(Shim::Region2String(original));
    Tcl_Region back;
    // The written text is a single list element in braces. ParseROI expects the shape word as the
    // first element, so text(0) has to take off the braces first.
    Shim::ParseROI(nullptr, TclList(text.c_str()).text(0).c_str(), back);
    EXPECT_TRUE(Shim::RegionCompare(back, original));
}

TEST(ShimWriteMasks, ConcatenatesEveryRegion)
{
    // No masks give an empty text, not a null pointer.
    EXPECT_EQ(taken(Shim::Masks2String({})), "");
    EXPECT_EQ(taken(Shim::Masks2String({makeRegion(TCL_RECTANGLE, 1, 2, 3, 4), makeRegion(TCL_CIRCLE, 5, 6, 7, 8)})),
              "{rectangle 1 2 3 4} {circle 5 6 7 8} ");
    // A long mask list read back keeps every region, in order.
    std::list<Tcl_Region> many;
    // Forty regions make a text of more than 1200 characters, and the numbers change with i, so a
    // lost or swapped region would be found.
    for (int i = 0; i < 40; ++i) {
        many.push_back(makeRegion(i % 3, 1000 + i, -2000 - i, 30000 + i, 40000 + i));
    }
    std::list<Tcl_Region> back;
    EXPECT_EQ(Shim::ParseMasks(nullptr, taken(Shim::Masks2String(many)).c_str(), back), 0);
    ASSERT_EQ(back.size(), many.size());
    // Both lists are walked in step. The size check above must come first, as it keeps this
    // iterator from running past the end.
    auto original = many.begin();
    for (const Tcl_Region& region : back) {
        EXPECT_TRUE(Shim::RegionCompare(region, *original++));
    }
}

TEST(ShimWritePoints, PointsAndPointArrays)
{
    // The double nearest to 2.505 lies slightly below it, so two decimals give 2.50 and not 2.51.
    EXPECT_EQ(taken(Shim::Point2String(Point{1.0, 2.505})), "{1.00 2.50}");
    EXPECT_EQ(taken(Shim::Point2String(Point{-0.004, 1e6})), "{-0.00 1000000.00}");
    // Written out with two decimals, 1e300 alone takes more than 300 characters; the text of a
    // point is held to 256.
    EXPECT_LE(taken(Shim::Point2String(Point{1e300, -1e300})).size(), 256u);

    const Point points[] = {{1.0, 2.0}, {3.5, -4.25}};
    EXPECT_EQ(taken(Shim::PointArray2String(points, 2)), "{1.00 2.00} {3.50 -4.25}");
    EXPECT_EQ(taken(Shim::PointArray2String(points, 0)), "");

    // However many points: every one, whole.
    std::vector<Point> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(Point{123.45 + i, -678.9 - i});
    }
    const TclList list(taken(Shim::PointArray2String(many.data(), static_cast<int>(many.size()))).c_str());
    ASSERT_EQ(list.size(), 40);
    for (int i = 0; i < list.size(); ++i) {
        const TclList point(list.text(i).c_str());
        ASSERT_EQ(point.size(), 2) << i;
        // Rounding to two decimals moves a coordinate by up to 0.005, so the allowed difference is
        // a little above that.
        EXPECT_NEAR(point.toDouble(0), many[static_cast<size_t>(i)].x, 0.006) << i;
        EXPECT_NEAR(point.toDouble(1), many[static_cast<size_t>(i)].y, 0.006) << i;
    }
}

TEST(ShimWriteNumbers, IntegerArraysAndThresholds)
{
    const int three[] = {7, -8, 9};
    EXPECT_EQ(taken(Shim::Array2String(three, 3)), "7 -8 9");
    EXPECT_EQ(taken(Shim::Array2String(three, 0)), "");
    // Forty 5-digit numbers: every one.
    const std::vector<int> forty(40, 12345);
    // Forty numbers of five digits and 39 blanks come to 239 characters; reading the last number
    // back shows that the text was not cut.
    const TclList numbers(taken(Shim::Array2String(forty.data(), 40)).c_str());
    ASSERT_EQ(numbers.size(), 40);
    EXPECT_EQ(numbers.toInt(39), 12345);

    // The third number selects the word: 0 is dark and 1 is bright. Any other value, as 2 here,
    // adds no word, but the blank before it stays.
    const struct {
        TY_THRESHOLD threshold;
        const char* text;
    } cases[] = {{{10, 200, 0}, "10 200 dark"}, {{0, 255, 1}, "0 255 bright"}, {{5, 6, 2}, "5 6 "}};
    for (const auto& c : cases) {
        EXPECT_EQ(taken(Shim::Thresh2String(c.threshold)), c.text);
    }
}

TEST(ShimWriteVectors, EachRecordKindHasItsForm)
{
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<unsigned char>{})), "");
    // Bytes are written as decimal numbers, not as characters.
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<unsigned char>{0, 128, 255})), "0 128 255");
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<short>{-3, 4})), "-3 4");
    // Edge elements are separated by a blank. 5.125 is exact in binary, so it is a tie at two
    // decimals and goes to the even digit, 5.12.
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<TY_EDGE_ELEMENT>{{1, 2.5f, 3.0f}, {-1, 4.0f, 5.125f}})),
              "{1 2.50 3.00} {-1 4.00 5.12}");
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<TY_OBJECT_ELEMENT>{{1, 2.0f, 3.0f, 4.0f}})),
              "{1 2.00 3.00 4.00}");
    // From here on some kinds follow each other without a blank, so their texts cannot be read as
    // a Tcl list of records.
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<NGC_POINT_F>{{1.0f, 2.0f, 3.0f, 4.0f}, {5.0f, 6.0f, 7.0f, 8.0f}})),
              "{1.00 2.00 3.00 4.00}{5.00 6.00 7.00 8.00}");
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<GEO_MATCH_POINT>{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6, 7, 8, 9}})),
              "{1.00 2.00 3.00 4.00 5.00 6 7 8 9}");
    // The two box values that are not set come out as 0.00, so a record has nine numbers whatever
    // was filled in.
    TY_BLOB_DATA blob;
    blob.area = 42;
    blob.location = Point{1.5, 2.5};
    blob.boundingBox[0] = 1.0f;
    blob.boundingBox[3] = 4.0f;
    blob.perimeter = 30.0f;
    blob.compactness = 0.75f;
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<TY_BLOB_DATA>{blob, blob})),
              "{42 1.50 2.50 1.00 0.00 0.00 4.00 30.00 0.75}{42 1.50 2.50 1.00 0.00 0.00 4.00 30.00 0.75}");
    EXPECT_EQ(taken(Shim::Vector2String(std::vector<TY_BLOB_DATA>{})), "");
}

TEST(ShimWriteVectors, LongListsKeepEveryElementWhole)
{
    // The text is 20999 characters long: 3000 numbers of six characters and 2999 blanks.
    const TclList shorts(taken(Shim::Vector2String(std::vector<short>(3000, -12345))).c_str());
    ASSERT_EQ(shorts.size(), 3000);
    EXPECT_EQ(shorts.toInt(2999), -12345);

    // Blobs follow each other without a separator, each one whole, even
    // with numbers longer than any usual element.
    TY_BLOB_DATA wide;
    wide.area = -2147483647;
    wide.location = Point{-1e300, 1e300};
    wide.perimeter = -3e38f;
    std::vector<TY_BLOB_DATA> blobs(100, TY_BLOB_DATA{});
    // The widest record goes last, where a text buffer sized for usual numbers would run out.
    blobs.back() = wide;
    const std::vector<std::string> blobList = unseparated(taken(Shim::Vector2String(blobs)));
    ASSERT_EQ(blobList.size(), 100u);
    const TclList last(blobList.back().c_str());
    ASSERT_EQ(last.size(), 9);
    EXPECT_EQ(last.toInt(0), -2147483647);
    // Two decimals still print all the digits of 1e300, so the same double is read back. Unlike
    // the text of a single point, a blob record is not shortened.
    EXPECT_EQ(last.toDouble(2), 1e300);

    const std::vector<TY_EDGE_ELEMENT> edges(500, TY_EDGE_ELEMENT{1, 639.5f, 479.25f});
    EXPECT_EQ(TclList(taken(Shim::Vector2String(edges)).c_str()).size(), 500);
    const std::vector<GEO_MATCH_POINT> matches(200, GEO_MATCH_POINT{1e30f, 2.0f, 3.0f, 4.0f, 5.0f, 6, 7, 8, 9});
    const std::vector<std::string> matchList = unseparated(taken(Shim::Vector2String(matches)));
    ASSERT_EQ(matchList.size(), 200u);
    EXPECT_EQ(TclList(matchList.back().c_str()).size(), 9);
}

}  // namespace
