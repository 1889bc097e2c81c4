// Blob finding over image regions: labels, areas, boxes and centroids
// against a reference labelling, pixel selection, edge blobs, limits, run
// extraction and run differences.
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "BlobTestSupport.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {
namespace {

using blobtest::BlobList;
using blobtest::Picture;
using blobtest::greyImageOf;

// Draws small pictures as rows of characters, turns them into images, runs a blob search over a
// region and checks the blobs handed back. The expected answers come from fixed tables, from a
// breadth-first flood fill written here, or from values worked out by hand. Searches start from
// brightBlobs(), which lets everything above mid grey through, and then change the setting under
// test. Partitions are compared through the label that lies under a blob's runs, so those checks
// do not depend on the order of the blobs. The last test leaves images aside and subtracts one
// list of runs from another.
constexpr uint32_t kAllMemory = 0xFFFFFFFFu;

// Both corners belong to the region, hence the - 1: for an 8 x 1 image they are (0, 0) and (7, 0),
// and all eight columns are searched.
RectangularROI wholeImage(int32_t w, int32_t h)
{
    return RectangularROI(FloatCartesianPoint(0, 0),
                          FloatCartesianPoint(static_cast<float>(w - 1), static_cast<float>(h - 1)));
}

// A parameter set that rejects nothing by size: the maximum of 1000000 is far above the 131 x 97 =
// 12707 pixels of the largest picture here. upperThreshold keeps its constructed value.
BlobFinderParameters brightBlobs(bool keepEdgeBlobs = true)
{
    BlobFinderParameters p;
    // The threshold itself is not selected: grey 127 is dark and 128 is the first bright value.
    p.threshold = 127;
    p.brightBlobs = 1;
    p.minBlobSize = 0;
    p.maxBlobSize = 1000000;
    p.keepEdgeBlobs = keepEdgeBlobs;
    p.computeStatistics = true;
    // The partition checks walk over b->streaks, so the runs have to stay on the blobs.
    p.storeStreaks = true;
    return p;
}

// Components of OpenCV's connectedComponentsWithStats (connectivity 4) on
// the picture, labelled in raster order of their first pixel. Centroids are
// mean pixel indices.
struct Component {
    char label;
    uint32_t area;
    // The box counts pixels, so its last column is left + width - 1: 'c' of the first picture has
    // left 7 and width 3 and covers columns 7 to 9.
    int32_t left, top, width, height;
    double cx, cy;
};

// One drawing is both the input and the answer: the image is made from it, and its letters say
// which pixels belong together. A letter must therefore not be used for two separate components of
// the same picture.
struct Reference {
    const char* name;
    Picture labels;  // '.' background, otherwise the component's label
    std::vector<Component> components;
};

// The pictures hold the cases where connectivity matters: rings with holes, a ring inside a ring,
// and single pixels that touch by a corner and stay apart, such as 'f', 'g' and 'h' of the first
// one. The values can be checked by hand: 'a' of the second picture has 2, 2 and 3 pixels on rows
// 0, 1 and 2, so its area is 7 and its cy is (0 * 2 + 1 * 2 + 2 * 3) / 7 = 1.142857.
const Reference kReferences[] = {
    {"shapes",
     {
         "aa..b.......",
         "aa..b..ccc..",
         "....b..c.c..",
         ".d.....ccc..",
         ".d..........",
         "...eeee..f.g",
         "...e..e...h.",
         "...eeee.....",
     },
     {
         {'a', 4, 0, 0, 2, 2, 0.500000, 0.500000},
         {'b', 3, 4, 0, 1, 3, 4.000000, 1.000000},
         {'c', 8, 7, 1, 3, 3, 8.000000, 2.000000},
         {'d', 2, 1, 3, 1, 2, 1.000000, 3.500000},
         {'e', 10, 3, 5, 4, 3, 4.500000, 6.000000},
         {'f', 1, 9, 5, 1, 1, 9.000000, 5.000000},
         {'g', 1, 11, 5, 1, 1, 11.000000, 5.000000},
         {'h', 1, 10, 6, 1, 1, 10.000000, 6.000000},
     }},
    {"nested and joined",
     {
         "a.a..bbb.cc",
         "a.a..b...c.",
         "aaa..bbb.cc",
         "...........",
         "ddddddd....",
         "d.....d.e.f",
         "d.ggg.d..h.",
         "d.g.g.d.i.j",
         "d.ggg.d....",
         "d.....d.kkk",
         "ddddddd.k.k",
     },
     {
         {'a', 7, 0, 0, 3, 3, 1.000000, 1.142857},
         {'b', 7, 5, 0, 3, 3, 5.857143, 1.000000},
         {'c', 5, 9, 0, 2, 3, 9.400000, 1.000000},
         {'d', 24, 0, 4, 7, 7, 3.000000, 7.000000},
         {'e', 1, 8, 5, 1, 1, 8.000000, 5.000000},
         {'f', 1, 10, 5, 1, 1, 10.000000, 5.000000},
         {'g', 8, 2, 6, 3, 3, 3.000000, 7.000000},
         {'h', 1, 9, 6, 1, 1, 9.000000, 6.000000},
         {'i', 1, 8, 7, 1, 1, 8.000000, 7.000000},
         {'j', 1, 10, 7, 1, 1, 10.000000, 7.000000},
         {'k', 5, 8, 9, 3, 2, 9.000000, 9.400000},
     }},
    {"noise",
     {
         "aa...b....c..d..e.f.",
         "..g.bb.hh.cc.d..e.ff",
         ".....b....c....i....",
         "j..k.bb..ccc...ii..l",
         "......b..c..m..ii..l",
         "nn.o..b...p.mm...q.l",
         "nn...bb..r..mm......",
         "nn.ss....rr......t.u",
         "nn.ss.r.rr.vvv.ttt.u",
         "..ss.rrrr.w.vv..t..u",
         "xx..y.rrr...vvv.t...",
         "xx.z.........v.A.B..",
         ".x...xx..C....AA.B.B",
         ".xxxxx.DD...EE...BBB",
     },
     {
         {'a', 2, 0, 0, 2, 1, 0.500000, 0.000000},    {'b', 10, 4, 0, 3, 7, 5.300000, 3.100000},
         {'c', 8, 9, 0, 3, 5, 10.000000, 2.125000},   {'d', 2, 13, 0, 1, 2, 13.000000, 0.500000},
         {'e', 2, 16, 0, 1, 2, 16.000000, 0.500000},  {'f', 3, 18, 0, 2, 2, 18.333333, 0.666667},
         {'g', 1, 2, 1, 1, 1, 2.000000, 1.000000},    {'h', 2, 7, 1, 2, 1, 7.500000, 1.000000},
         {'i', 5, 15, 2, 2, 3, 15.400000, 3.200000},  {'j', 1, 0, 3, 1, 1, 0.000000, 3.000000},
         {'k', 1, 3, 3, 1, 1, 3.000000, 3.000000},    {'l', 3, 19, 3, 1, 3, 19.000000, 4.000000},
         {'m', 5, 12, 4, 2, 3, 12.400000, 5.200000},  {'n', 8, 0, 5, 2, 4, 0.500000, 6.500000},
         {'o', 1, 3, 5, 1, 1, 3.000000, 5.000000},    {'p', 1, 10, 5, 1, 1, 10.000000, 5.000000},
         {'q', 1, 17, 5, 1, 1, 17.000000, 5.000000},  {'r', 13, 5, 6, 6, 5, 7.538462, 8.461538},
         {'s', 6, 2, 7, 3, 3, 3.166667, 8.000000},    {'t', 6, 15, 7, 3, 4, 16.166667, 8.333333},
         {'u', 3, 19, 7, 1, 3, 19.000000, 8.000000},  {'v', 9, 11, 8, 4, 4, 12.555556, 9.222222},
         {'w', 1, 10, 9, 1, 1, 10.000000, 9.000000},  {'x', 12, 0, 10, 7, 4, 2.416667, 11.916667},
         {'y', 1, 4, 10, 1, 1, 4.000000, 10.000000},  {'z', 1, 3, 11, 1, 1, 3.000000, 11.000000},
         {'A', 3, 14, 11, 2, 2, 14.666667, 11.666667}, {'B', 6, 17, 11, 3, 3, 17.833333, 12.333333},
         {'C', 1, 9, 12, 1, 1, 9.000000, 12.000000},  {'D', 2, 7, 13, 2, 1, 7.500000, 13.000000},
         {'E', 2, 12, 13, 2, 1, 12.500000, 13.000000},
     }},
};

// Every blob's runs carry one label, every labelled pixel lies in one blob.
void expectSamePartition(const Picture& labels, const std::vector<Blob*>& blobs,
                         std::map<char, const Blob*>& byLabel)
{
    // Counted from the drawing and not taken from the component table, so the partition check also
    // works for pictures without a table.
    std::map<char, uint32_t> labelPixels;
    for (const std::string& row : labels)
        for (char c : row)
            if (c != '.')
                ++labelPixels[c];
    // The first pixel of a blob names the label that its other pixels must share. A split
    // component then shows as a second blob for one label, two merged components as a foreign
    // label inside a blob, and lost pixels as a count that is too low.
    for (const Blob* b : blobs) {
        // Guards streaks[0] below. A failing ASSERT returns from the enclosing function, which
        // must be void for that; this is why the map goes out through a parameter.
        ASSERT_FALSE(b->streaks.empty());
        const char label = labels[b->streaks[0].row][b->streaks[0].first];
        EXPECT_EQ(0u, byLabel.count(label)) << "two blobs for label " << label;
        byLabel[label] = b;
        uint32_t pixels = 0;
        // Both ends of a run belong to it: first 2 and last 5 make four pixels.
        for (const Streak& s : b->streaks)
            for (int32_t x = s.first; x <= s.last; ++x, ++pixels)
                EXPECT_EQ(label, labels[s.row][x]) << "blob " << b->id << " at " << x << ", " << s.row;
        EXPECT_EQ(labelPixels[label], pixels) << "label " << label;
    }
    // Labels without a blob show up here, since the loop above sees only labels that some blob
    // covers.
    EXPECT_EQ(labelPixels.size(), byLabel.size());
}

TEST(BlobAnalysis, BlobsMatchTheReferenceLabelling)
{
    for (const Reference& ref : kReferences) {
        SCOPED_TRACE(ref.name);
        const Image<unsigned char> image = greyImageOf(ref.labels);
        const RectangularROI region = wholeImage(image.width, image.height);
        // A fresh list for each picture, because a search appends to the vector it is given.
        BlobList found;
        ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, region, brightBlobs(), found.blobs, found.smallest,
                                            found.largest, kAllMemory));
        std::map<char, const Blob*> byLabel;
        expectSamePartition(ref.labels, found.blobs, byLabel);
        for (const Component& c : ref.components) {
            SCOPED_TRACE(c.label);
            // An ASSERT that fails inside expectSamePartition leaves only that helper, not this
            // test. Without this check operator[] would insert a null pointer for a missing label,
            // and the next line would dereference it.
            ASSERT_EQ(1u, byLabel.count(c.label));
            const Blob& b = *byLabel[c.label];
            EXPECT_EQ(c.area, b.area);
            EXPECT_EQ(c.left, b.minColumn);
            EXPECT_EQ(c.top, b.minRow);
            // The blob stores its last column itself, not a width: 'e' of the first picture gives
            // 3 + 4 - 1 = 6.
            EXPECT_EQ(c.left + c.width - 1, b.maxColumn);
            EXPECT_EQ(c.top + c.height - 1, b.maxRow);
            // Our centroids are in pixel-centre coordinates.
            EXPECT_NEAR(c.cx + 0.5, b.centroidX, 1e-5);
            // The tables carry six decimals, so a small tolerance takes the place of equality. For
            // 'a' of the second picture 1.142857 becomes 1.642857.
            EXPECT_NEAR(c.cy + 0.5, b.centroidY, 1e-5);
        }
    }
}

// Labels a picture by breadth-first search over 4-neighbours.
std::vector<std::vector<int>> floodLabels(const Picture& rows, int& count)
{
    const int h = static_cast<int>(rows.size());
    // Takes the width from the first row, so the picture needs at least one row and rows of equal
    // length.
    const int w = static_cast<int>(rows[0].size());
    // -1 means not labelled yet; background cells keep it to the end.
    std::vector<std::vector<int>> label(h, std::vector<int>(w, -1));
    // Serves as the next free label while searching and as the number of components afterwards.
    count = 0;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (rows[y0][x0] == '.' || label[y0][x0] >= 0)
                continue;
            std::queue<std::pair<int, int>> open;
            open.push({x0, y0});
            // Cells are labelled when they enter the queue, not when they leave it; otherwise a
            // cell reached from two neighbours would be queued twice.
            label[y0][x0] = count;
            while (!open.empty()) {
                // Bound to a copy of the pair, because pop() destroys the element that front()
                // refers to.
                const auto [x, y] = open.front();
                open.pop();
                // Right, left, below and above; diagonal steps are left out, to match the
                // 4-connectivity of the finder.
                const int nx[] = {x + 1, x - 1, x, x};
                const int ny[] = {y, y, y + 1, y - 1};
                for (int k = 0; k < 4; ++k) {
                    // Has to come before the lookups below, which would index outside the picture
                    // for a cell on its edge.
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                        continue;
                    if (rows[ny[k]][nx[k]] == '.' || label[ny[k]][nx[k]] >= 0)
                        continue;
                    label[ny[k]][nx[k]] = count;
                    open.push({nx[k], ny[k]});
                }
            }
            ++count;
        }
    }
    return label;
}

TEST(BlobAnalysis, LargerRandomPicturesMatchAFloodFill)
{
    // The top four bits of the generator give 0 to 15, so these thresholds select about 4/16, 8/16
    // and 11/16 of the pixels: scattered specks, a half-filled picture and large ragged blobs.
    for (const unsigned threshold : {4u, 8u, 11u}) {
        SCOPED_TRACE(threshold);
        Picture rows(97, std::string(131, '.'));
        // Tied to the threshold, so each density has its own picture and that picture is the same
        // in every run.
        unsigned state = threshold * 7919u;
        for (std::string& row : rows)
            for (char& c : row) {
                // The unsigned product wraps around, as the generator needs. The pixel is decided
                // by the high bits because the low bits of such a generator repeat after short
                // periods.
                state = state * 1664525u + 1013904223u;
                c = (state >> 28) < threshold ? '#' : '.';
            }
        int count = 0;
        const std::vector<std::vector<int>> label = floodLabels(rows, count);
        const Image<unsigned char> image = greyImageOf(rows);
        BlobList found;
        ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, wholeImage(131, 97), brightBlobs(), found.blobs,
                                            found.smallest, found.largest, kAllMemory));
        // Equal counts, together with the distinct labels checked below, pair each blob with
        // exactly one component.
        ASSERT_EQ(static_cast<size_t>(count), found.blobs.size());
        std::set<int> seen;
        for (const Blob* b : found.blobs) {
            const int l = label[b->streaks[0].row][b->streaks[0].first];
            // insert() reports false for a label seen before, which would mean a component split
            // over two blobs.
            EXPECT_TRUE(seen.insert(l).second);
            uint32_t pixels = 0;
            for (const Streak& s : b->streaks)
                for (int32_t x = s.first; x <= s.last; ++x, ++pixels)
                    ASSERT_EQ(l, label[s.row][x]);
            EXPECT_EQ(pixels, b->area);
        }
    }
}

TEST(BlobAnalysis, SelectsPixelsByThresholdAndPolarity)
{
    // The greys rise from left to right, so whatever a threshold or band selects is one unbroken
    // stretch of columns, and its ends name the greys at the limits.
    const unsigned char greys[] = {0, 50, 100, 101, 150, 200, 254, 255};
    Image<unsigned char> image(8, 1, greys);
    struct Case {
        const char* name;
        int32_t bright;
        unsigned char threshold, upper;
        int32_t first, last;
    };
    // For bright blobs the band is threshold < grey <= upper: 100 and 200 select 101, 150 and 200,
    // columns 3 to 5. For dark blobs it is grey <= threshold and upper plays no part: threshold
    // 100 selects 0, 50 and 100, and threshold 255 takes everything although upper is 0.
    const Case cases[] = {
        {"bright, no upper end", 1, 100, 255, 3, 7},
        {"bright band", 1, 100, 200, 3, 5},
        {"dark", 0, 100, 150, 0, 2},
        {"any other polarity is dark", 2, 50, 255, 0, 1},
        {"dark at 255 takes all", 0, 255, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobFinderParameters p = brightBlobs();
        p.brightBlobs = c.bright;
        p.threshold = c.threshold;
        p.upperThreshold = c.upper;
        BlobList found;
        ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, wholeImage(8, 1), p, found.blobs, found.smallest,
                                            found.largest, kAllMemory));
        ASSERT_EQ(1u, found.blobs.size());
        EXPECT_EQ(c.first, found.blobs[0]->minColumn);
        EXPECT_EQ(c.last, found.blobs[0]->maxColumn);

        // The odd first entry shows that findStreaks appends and leaves earlier runs alone.
        std::vector<Streak> runs = {{9, 9, 9, 1}};
        EXPECT_EQ(BLOB_FINDER_OK, findStreaks(image, wholeImage(8, 1), p, runs));
        // The found run is expected with 0 in its last field although it lies on the region's
        // border; edge blobs are kept in this search.
        EXPECT_EQ(std::vector<Streak>({{9, 9, 9, 1}, {0, c.first, c.last, 0}}), runs);
    }
}

TEST(BlobAnalysis, EdgeBlobsAreThoseTouchingTheMaskedBoundary)
{
    const Picture rows = {
        "#.........",
        "..........",
        "...##.....",
        "...##..#..",
        "..........",
        ".........#",
    };
    const Image<unsigned char> image = greyImageOf(rows);
    // A one-pixel mask beside the right blob puts it on the region's border.
    RectangularROI region = wholeImage(10, 6);
    // The masked pixel lies directly left of the blob at (7, 3). The 2 x 2 blob ends at column 4,
    // so column 5 still separates it from the mask and it does not count as an edge blob.
    region.addMask(RectangularROI(FloatCartesianPoint(6, 3), FloatCartesianPoint(6, 3)));
    struct Case {
        bool keepEdge;
        std::vector<uint32_t> areas;
    };
    // With edge blobs kept, the areas come in hand-out order: the corner pixel, the 2 x 2 square,
    // the pixel beside the mask and the opposite corner.
    for (const Case& c : {Case{false, {4}}, Case{true, {1, 4, 1, 1}}}) {
        SCOPED_TRACE(c.keepEdge);
        BlobList found;
        ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, region, brightBlobs(c.keepEdge), found.blobs,
                                            found.smallest, found.largest, kAllMemory));
        std::vector<uint32_t> areas;
        for (const Blob* b : found.blobs)
            areas.push_back(b->area);
        EXPECT_EQ(c.areas, areas);
    }
}

TEST(BlobAnalysis, RegionsReachingPastTheImageReadOnlyTheImage)
{
    const Picture rows = {"##..", "...#", "#..#"};
    const Image<unsigned char> image = greyImageOf(rows);
    // Overlaps the 4 x 3 image on all four sides, so row segments have to be clipped at both ends
    // and whole rows skipped.
    const RectangularROI region(FloatCartesianPoint(-3, -2), FloatCartesianPoint(9, 7));
    BlobList found;
    ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, region, brightBlobs(), found.blobs, found.smallest,
                                        found.largest, kAllMemory));
    std::vector<uint32_t> areas;
    for (const Blob* b : found.blobs)
        areas.push_back(b->area);
    // The blob at the right edge starts on row 1 and so comes before the single pixel that starts
    // on row 2.
    EXPECT_EQ(std::vector<uint32_t>({2, 2, 1}), areas);
}

TEST(BlobAnalysis, ReportsEmptyRegionsAndLimitsWithoutBlobs)
{
    // Three columns of ten rows: 30 runs, 3 blobs. One run per 224 bytes
    // and one blob per 1120; the blob limit refuses any run once reached.
    const Image<unsigned char> image = greyImageOf(Picture(10, "#.#.#."));
    RectangularROI masked = wholeImage(6, 10);
    // A mask of the region's own size leaves no pixel to search.
    masked.addMask(wholeImage(6, 10));
    struct Case {
        const char* name;
        // Held by reference, so both regions must outlive the table; they are declared before it.
        const AreaROI& region;
        uint32_t freeMemory;
        int32_t status;
    };
    const RectangularROI whole = wholeImage(6, 10);
    // The one number limits both counts: 4 * 1120 = 4480 bytes allow 4480 / 224 = 20 runs, which
    // the 30 runs exceed while the 3 blobs stay below 4. 2 * 1120 + 1119 = 3359 bytes round down
    // to 2 blobs, and the third run of the first row is refused. 30 * 224 = 6720 bytes are just
    // enough for the 30 runs.
    const Case cases[] = {
        {"everything masked", masked, kAllMemory, BLOB_FINDER_NO_SEGMENTS},
        {"run limit (20 runs, 4 blobs)", whole, 4 * 1120, BLOB_FINDER_STREAK_LIMIT},
        {"blob limit (2 blobs)", whole, 2 * 1120 + 1119, BLOB_FINDER_BLOB_LIMIT},
        {"enough (30 runs, 6 blobs)", whole, 30 * 224, BLOB_FINDER_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobList found;
        // A planted entry, so that the size afterwards tells whether the search added to the
        // vector, replaced it or left it alone.
        found.blobs.push_back(nullptr);
        // Both pointers start on a real blob; finding them null afterwards proves that a failed
        // search clears them.
        Blob stale({0, 0, 0, 0}, 0);
        found.smallest = found.largest = &stale;
        found.results.areaFiltered = true;
        EXPECT_EQ(c.status, findBlobs(image, c.region, brightBlobs(), found.blobs, found.smallest,
                                      found.largest, BlobFinder::Filters(), found.results,
                                      c.freeMemory));
        // The flag set above must be gone whatever the status, so the results are reset even when
        // no blob is delivered.
        EXPECT_FALSE(found.results.areaFiltered);
        if (c.status != BLOB_FINDER_OK) {
            EXPECT_EQ(1u, found.blobs.size()) << "nothing delivered";
            EXPECT_EQ(nullptr, found.smallest);
            EXPECT_EQ(nullptr, found.largest);
        } else {
            // The planted entry and one blob for each of the three columns.
            EXPECT_EQ(4u, found.blobs.size());
        }
        // Takes the planted null out again, so that the list ends up with delivered blobs only.
        found.blobs.erase(found.blobs.begin());
    }
    std::vector<Streak> runs;
    EXPECT_EQ(BLOB_FINDER_NO_SEGMENTS, findStreaks(image, masked, brightBlobs(), runs));
    EXPECT_TRUE(runs.empty());
}

TEST(BlobAnalysis, BinaryBlobsSelectTruePixels)
{
    const Picture rows = kReferences[0].labels;
    // Starts all false; the loop below writes the drawing in row-major order, y * width + x.
    Image<bool> image(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), false);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            image.pixels[y * rows[y].size() + x] = rows[y][x] != '.';
    BlobFinderParameters p = brightBlobs();
    p.brightBlobs = 0;  // not read
    // In a grey search this polarity and threshold would pick the unset pixels. The partition must
    // still be that of the true ones.
    p.threshold = 0;
    BlobList found;
    ASSERT_EQ(BLOB_FINDER_OK, findBinaryBlobs(image, wholeImage(image.width, image.height), p,
                                              found.blobs, found.smallest, found.largest, kAllMemory));
    std::map<char, const Blob*> byLabel;
    expectSamePartition(rows, found.blobs, byLabel);
    // The ring 'e' has 10 pixels; the smallest blob is one of the single pixels.
    EXPECT_EQ(10u, found.largest->area);
    EXPECT_EQ(1u, found.smallest->area);
}

TEST(BlobAnalysis, StreakDifferenceKeepsWhatNoRunCovers)
{
    using Runs = std::vector<Streak>;
    struct Case {
        const char* name;
        Runs a, b, expected;
    };
    // In the expected lists a run that no cut touches keeps its last field, while the pieces of a
    // cut run have 0 there. Taking 3 to 5 out of 0 to 9 leaves 0 to 2 and 6 to 9. In the final
    // case the cut 3 to 12 ends the first run at 2 and starts the second at 13, so a cut must not
    // be dropped after the first run it meets.
    const Case cases[] = {
        {"nothing to take away", {{0, 0, 3, 1}, {1, 2, 5, 1}}, {}, {{0, 0, 3, 1}, {1, 2, 5, 1}}},
        {"the same runs", {{0, 0, 3, 1}, {1, 2, 5, 0}}, {{0, 0, 3, 0}, {1, 2, 5, 0}}, {}},
        {"strictly inside", {{0, 0, 9, 1}}, {{0, 3, 5, 0}}, {{0, 0, 2, 0}, {0, 6, 9, 0}}},
        {"left part", {{0, 2, 9, 1}}, {{0, 0, 4, 0}}, {{0, 5, 9, 0}}},
        {"right part", {{0, 2, 9, 1}}, {{0, 7, 12, 0}}, {{0, 2, 6, 0}}},
        {"several cuts", {{0, 0, 20, 1}}, {{0, 2, 3, 0}, {0, 6, 8, 0}, {0, 15, 25, 0}},
         {{0, 0, 1, 0}, {0, 4, 5, 0}, {0, 9, 14, 0}}},
        {"other rows untouched", {{1, 0, 4, 1}, {3, 0, 4, 1}}, {{0, 0, 9, 0}, {2, 0, 9, 0}, {3, 4, 4, 0}},
         {{1, 0, 4, 1}, {3, 0, 3, 0}}},
        {"one cut across two runs", {{0, 0, 5, 1}, {0, 10, 15, 1}}, {{0, 3, 12, 0}},
         {{0, 0, 2, 0}, {0, 13, 15, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content must disappear: the difference replaces the output, unlike findStreaks,
        // which appends.
        Runs out = {{7, 7, 7, 7}};
        computeStreakDifference(c.a, c.b, out);
        EXPECT_EQ(c.expected, out);
        // Input and output are the same vector here, so the result must not be written over runs
        // that are still to be read.
        Runs inPlace = c.a;
        computeStreakDifference(inPlace, c.b, inPlace);
        EXPECT_EQ(c.expected, inPlace);
    }
}

}  // namespace
}  // namespace lmsx
