/*
 * Checks how area regions break down into pixel runs, how masks are cut out of them, how boundary
 * pixels are collected and how all this is drawn. A region made of hand-written runs feeds the run
 * and boundary code with chosen shapes, while rectangles and ellipses cover rasterised shapes, the
 * cache and cloning. Longer boundaries are compared with a slow reference worked out from the same
 * runs. The drawing tests turn the image into text, one letter per pixel, and compare it with a
 * picture in the source.
 */
#include "vision/ImageProcessing/ROI/AreaROI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/PlotAreaROIOnImage.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::area_roi_test {
namespace {

using Runs = std::vector<ROISegment>;
using Pixels = std::vector<ImagePoint>;

// An area region made of given runs, to reach shapes no rasteriser makes.
class RunListROI : public AreaROI {
public:
    explicit RunListROI(Runs runs) : myRuns(std::move(runs)) {}
    void applyTransform(const PointTransform&) override {}
    bool fitsWithinFOV(int32_t, int32_t, int32_t, int32_t) const override { return true; }
    AreaROI* clone() const override
    {
        RunListROI* copy = new RunListROI(myRuns);
        // The constructor takes runs alone, so a clone without this step would lose its masks.
        copyMasksTo(*copy);
        return copy;
    }
    void printSummary() const override {}
    using AreaROI::computeSegments;
    // Hands out the stored runs, then lets subtractMasks derive the masked runs and area from
    // them. The using declaration above keeps the base class's other overloads visible, which this
    // override would otherwise hide.
    void computeSegments(Runs& segments, Runs& maskedSegments, uint32_t& area,
                         uint32_t& maskedArea) const override
    {
        segments = myRuns;
        area = 0;
        for (const ROISegment& s : myRuns)
            area += static_cast<uint32_t>(s.toColumn - s.fromColumn + 1);
        subtractMasks(segments, maskedSegments, area, maskedArea);
    }

private:
    Runs myRuns;
};

uint32_t pixelCount(const Runs& runs)
{
    // Both ends of a run belong to it, so columns 3 to 5 make 5 - 3 + 1 = 3 pixels.
    uint32_t n = 0;
    for (const ROISegment& s : runs)
        n += static_cast<uint32_t>(s.toColumn - s.fromColumn + 1);
    return n;
}

TEST(AreaROI, ApplyMaskToSegments)
{
    struct Case {
        const char* name;
        Runs region, mask, expected;
    };
    // In the row with several cuts, 21 pixels lose 2, 3 and 6 (columns 15 to 20 of the last cut),
    // which leaves 10 in three runs. Rows ascend in each list, and columns within a row; a new
    // case should keep that order.
    const Case cases[] = {
        {"disjoint", {{0, 0, 9}, {1, 0, 9}}, {{0, 20, 30}, {2, 0, 9}}, {{0, 0, 9}, {1, 0, 9}}},
        {"covers all", {{0, 2, 5}, {1, 2, 5}}, {{0, 0, 9}, {1, 2, 5}}, {}},
        {"strictly inside", {{0, 0, 9}}, {{0, 3, 5}}, {{0, 0, 2}, {0, 6, 9}}},
        {"left part", {{0, 2, 9}}, {{0, 0, 4}}, {{0, 5, 9}}},
        {"right part", {{0, 2, 9}}, {{0, 7, 12}}, {{0, 2, 6}}},
        {"several cuts of one run", {{0, 0, 20}}, {{0, 2, 3}, {0, 6, 8}, {0, 15, 25}},
         {{0, 0, 1}, {0, 4, 5}, {0, 9, 14}}},
        {"one cut across two runs", {{0, 0, 5}, {0, 10, 15}}, {{0, 3, 12}}, {{0, 0, 2}, {0, 13, 15}}},
        {"mask rows before, between and after", {{1, 0, 4}, {3, 0, 4}},
         {{0, 0, 9}, {2, 0, 9}, {3, 4, 4}, {4, 0, 9}}, {{1, 0, 4}, {3, 0, 3}}},
        {"touching ends only", {{0, 5, 9}}, {{0, 0, 5}, {0, 9, 12}}, {{0, 6, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunListROI mask(c.mask);
        Runs runs = c.region;
        uint32_t area = pixelCount(runs);
        // Runs and area are changed in place, so area has to start as the pixel count of the uncut
        // runs.
        AreaROI::applyMaskToSegments(mask, runs, area);
        EXPECT_EQ(c.expected, runs);
        EXPECT_EQ(pixelCount(c.expected), area);
    }
}

TEST(AreaROI, MaskedAreaFollowsAddMask)
{
    RectangularROI region({0, 0}, {9, 9});
    EXPECT_EQ(100u, region.getMaskedArea());

    RectangularROI* mask = new RectangularROI({2, 2}, {4, 4});
    region.addMask(*mask);
    delete mask;  // the region keeps its own clone
    EXPECT_EQ(91u, region.getMaskedArea());
    EXPECT_EQ(100u, region.getArea());
    EXPECT_EQ(10u, region.getSegments().size());
    ASSERT_EQ(1u, region.getMasks().size());

    region.addMask(EllipticalROI(FloatCartesianEllipse({20, 20}, 2, 2, 0)));  // no overlap
    EXPECT_EQ(91u, region.getMaskedArea());
    // Ten rows, of which the three crossed by the first mask are split in two: 7 + 3 * 2 = 13
    // runs.
    EXPECT_EQ(13u, region.getMaskedSegments().size());
}

TEST(AreaROI, MasksOfAMaskGiveNothingBack)
{
    RectangularROI mask({2, 0}, {7, 0});
    mask.addMask(RectangularROI({4, 0}, {5, 0}));
    EXPECT_EQ(4u, mask.getMaskedArea());

    RunListROI region({{0, 0, 9}});
    region.addMask(mask);
    // The region loses columns 2 to 7 whole. If the mask's own hole at 4 and 5 counted, those two
    // pixels would come back and the area would be 6.
    EXPECT_EQ((Runs{{0, 0, 1}, {0, 8, 9}}), region.getMaskedSegments());
    EXPECT_EQ(4u, region.getMaskedArea());
}

TEST(AreaROI, CacheFlagAndDirectReads)
{
    RectangularROI region({0, 0}, {3, 1});
    // The flag tells whether the runs and areas stored in the region are current. Direct reads
    // such as myArea need computeSegments first; getMaskedArea recomputes by itself after addMask
    // has cleared the flag.
    EXPECT_EQ(0, region.mySegmentsValid);
    region.computeSegments();
    EXPECT_EQ(1, region.mySegmentsValid);
    EXPECT_EQ(8u, region.myArea);
    region.addMask(RectangularROI({0, 0}, {0, 0}));
    EXPECT_EQ(0, region.mySegmentsValid);
    EXPECT_EQ(7u, region.getMaskedArea());
    EXPECT_EQ(1, region.mySegmentsValid);
}

TEST(AreaROI, CloneCarriesMasks)
{
    auto region = std::make_unique<RectangularROI>(FloatCartesianPoint(0, 0),
                                                   FloatCartesianPoint(9, 9), 0.3f);
    region->addMask(RectangularROI({3, 3}, {5, 5}));
    std::unique_ptr<AreaROI> copy(region->clone());
    const Runs expected = region->getMaskedSegments();
    // The original goes first, so the copy has to live on masks of its own.
    region.reset();
    EXPECT_EQ(expected, copy->getMaskedSegments());
    EXPECT_EQ(1u, copy->getMasks().size());
}

// The boundary by its definition: the ends of every run and each inner pixel
// not covered both directly above and directly below, run by run.
Pixels referenceBoundary(const Runs& runs)
{
    // Searches the whole list for each query: slow, but free of assumptions about the order of the
    // runs.
    auto covered = [&](int32_t row, int32_t column) {
        for (const ROISegment& s : runs)
            if (s.row == row && s.fromColumn <= column && column <= s.toColumn)
                return true;
        return false;
    };
    Pixels pixels;
    for (const ROISegment& s : runs) {
        // Both ends are pushed without a check, so a run of one pixel appears twice in the list.
        pixels.push_back({s.fromColumn, s.row});
        for (int32_t c = s.fromColumn + 1; c < s.toColumn; ++c)
            if (!covered(s.row - 1, c) || !covered(s.row + 1, c))
                pixels.push_back({c, s.row});
        pixels.push_back({s.toColumn, s.row});
    }
    return pixels;
}

TEST(AreaROI, BoundaryPixels)
{
    struct Case {
        const char* name;
        Runs runs;
        Pixels expected;  // empty: compare with the reference
    };
    // In the diagonal case, pixel (1, 2) has nothing directly below it, only (0, 3) diagonally, so
    // it still counts as boundary. In the square, the centre (1, 1) is covered above and below and
    // drops out.
    const Case cases[] = {
        {"one pixel counts twice", {{4, 7, 7}}, {{7, 4}, {7, 4}}},
        {"one row", {{0, 2, 5}}, {{2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {"3 x 3 square", {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"diagonal neighbours play no part", {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 0}}, {}},
        {"several runs per row",
         {{0, 0, 20}, {1, 0, 3}, {1, 5, 12}, {1, 14, 20}, {2, 1, 8}, {2, 10, 19}, {3, 0, 20}},
         {}},
        {"runs shifted between rows",
         {{0, 5, 15}, {1, 0, 9}, {1, 11, 30}, {2, 3, 25}, {3, 8, 9}, {3, 12, 22}, {4, 0, 40}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunListROI region(c.runs);
        Pixels pixels;
        region.getUnmaskedBoundaryPixelsInto(pixels);
        EXPECT_EQ(c.expected.empty() ? referenceBoundary(c.runs) : c.expected, pixels);
    }
}

TEST(AreaROI, BoundaryOfShapesAndMasks)
{
    EllipticalROI ellipse(FloatCartesianEllipse({20, 15}, 9, 5, 0.4));
    ellipse.addMask(RectangularROI({17, 12}, {22, 16}, 0.7f));
    RectangularROI rotated({5, 5}, {25, 14}, 0.35f);
    rotated.addMask(EllipticalROI(FloatCartesianEllipse({15, 10}, 3, 2, 0)));
    for (const AreaROI* region : {static_cast<const AreaROI*>(&ellipse),
                                  static_cast<const AreaROI*>(&rotated)}) {
        Pixels unmasked;
        region->getUnmaskedBoundaryPixelsInto(unmasked);
        EXPECT_EQ(referenceBoundary(region->getSegments()), unmasked);
        Pixels masked;
        region->getMaskedBoundaryPixelsInto(masked);
        EXPECT_EQ(referenceBoundary(region->getMaskedSegments()), masked);
        EXPECT_GT(masked.size(), unmasked.size());  // the hole adds an inner edge
    }
}

TEST(AreaROI, BoundaryAppendsToExistingList)
{
    const RunListROI empty({});
    Pixels pixels = {{99, 99}};
    empty.getMaskedBoundaryPixelsInto(pixels);
    EXPECT_EQ((Pixels{{99, 99}}), pixels);

    const RunListROI square({{0, 0, 1}, {1, 0, 1}});
    square.getMaskedBoundaryPixelsInto(pixels);
    EXPECT_EQ((Pixels{{99, 99}, {0, 0}, {1, 0}, {0, 1}, {1, 1}}), pixels);
    // Plain appending that doubles the capacity would stop at 8 for these five entries, so ten
    // calls for space reserved ahead.
    EXPECT_GE(pixels.capacity(), 10u);
}

// Renders an overlay image as one letter per pixel.
std::string render(const Image<RGBPixel>& image)
{
    std::string text;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // Rows follow each other without gaps. A colour outside the palette stays '?', so it
            // shows up in the comparison.
            const RGBPixel& p = image.pixels[y * image.width + x];
            char letter = '?';
            if (p == RGB_BLACK)
                letter = '.';
            else if (p == RGB_BLUE)
                letter = 'B';
            else if (p == RGB_WHITE)
                letter = 'W';
            else if (p == RGB_RED)
                letter = 'R';
            else if (p == RGB_GREEN)
                letter = 'G';
            else if (p == RGB_MEDIUM_GRAY)
                letter = 'g';
            text += letter;
        }
        text += '\n';
    }
    return text;
}

TEST(PlotAreaROIOnImage, DrawsInOrderWithMaskPalette)
{
    RectangularROI region({1, 1}, {6, 5});
    RectangularROI mask({3, 2}, {4, 3});
    mask.addMask(RectangularROI({3, 2}, {3, 2}));  // a mask's own masks are not drawn
    region.addMask(mask);

    struct Case {
        const char* name;
        bool segments, boundary, box, masks, maskColours;
        const char* expected;
    };
    // The box runs one pixel past the region: columns 1 to 6 put its right edge at column 7, rows
    // 1 to 5 its lower edge at row 6. The boundary covers the box where they meet, at column 1 and
    // row 1. The fill leaves the mask's pixels black, and the boundary ignores the hole. Drawn
    // masks bring their own box, here at columns 3 to 5 and rows 2 to 4.
    const Case cases[] = {
        {"everything", true, true, true, true, false,
         "..........\n"
         ".RRRRRRB..\n"
         ".RWGGBRB..\n"
         ".RWGGBRB..\n"
         ".RWBBBRB..\n"
         ".RRRRRRB..\n"
         ".BBBBBBB..\n"
         "..........\n"},
        {"segments only", true, false, false, false, false,
         "..........\n"
         ".WWWWWW...\n"
         ".WW..WW...\n"
         ".WW..WW...\n"
         ".WWWWWW...\n"
         ".WWWWWW...\n"
         "..........\n"
         "..........\n"},
        {"mask palette", true, true, false, false, true,
         "..........\n"
         ".GGGGGG...\n"
         ".Gg..gG...\n"
         ".Gg..gG...\n"
         ".GggggG...\n"
         ".GGGGGG...\n"
         "..........\n"
         "..........\n"},
        {"masks without fill", false, false, true, true, false,
         "..........\n"
         ".BBBBBBB..\n"
         ".B.BBB.B..\n"
         ".B.B.B.B..\n"
         ".B.BBB.B..\n"
         ".B.....B..\n"
         ".BBBBBBB..\n"
         "..........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image per case, since drawings would otherwise pile up; untouched pixels are
        // expected to be black.
        Image<RGBPixel> image(10, 8);
        plotAreaROIOnImage(region, image, c.segments, c.boundary, c.box, c.masks, c.maskColours);
        EXPECT_EQ(c.expected, render(image));
    }
}

TEST(PlotAreaROIOnImage, ClipsToTheImage)
{
    struct Case {
        const char* name;
        FloatCartesianPoint upperLeft, lowerRight;
        const char* expected;
    };
    // In the first case the box's left and top edges lie off the image, but its right and lower
    // ones show at column 3 and row 3. The last region spans the image's columns but lies far
    // below its rows, so nothing may be drawn.
    const Case cases[] = {
        {"over the upper left corner", {-3, -3}, {2, 2},
         "WWRB..\n"
         "WWRB..\n"
         "RRRB..\n"
         "BBBB..\n"
         "......\n"},
        {"over the lower right corner", {4, 3}, {9, 9},
         "......\n"
         "......\n"
         "......\n"
         "....RR\n"
         "....RW\n"},
        {"far outside", {-5000, 2000}, {5000, 3000},
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<RGBPixel> image(6, 5);
        plotAreaROIOnImage(RectangularROI(c.upperLeft, c.lowerRight), image, true, true, true,
                           false, false);
        EXPECT_EQ(c.expected, render(image));
    }
}

}  // namespace
}  // namespace lmsx::area_roi_test
