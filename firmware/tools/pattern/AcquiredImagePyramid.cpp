/*
 * Holds what the geometric search needs of the acquired image, level by level, each level half the
 * size of the one before. The constructor takes the image buffers from the tool pool and the
 * destructor gives them back. setupDimensions must run before setup, because setup reads each
 * level's region to prepare it and find its edges. Setup then picks the start level from how edge
 * density falls up the pyramid and swaps that level's edges for a grid of start positions.
 * Failures show as a false return with a code in status.
 */
#include "tools/pattern/AcquiredImagePyramid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "vision/ImageProcessing/EdgeSegmentFinder.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A buffer's address as a 32-bit word for the summary: its bus address where
// the engine can reach it, else the low half of the pointer.
uint32_t addressWord(const void* buffer)
{
    const uint32_t bus = sysBusAddress(buffer);
    return bus != 0 ? bus : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
}

}  // namespace

// Level 0, or any level where the hardware cannot decimate, is read straight from the CPU image
// and leaves holder untouched. Otherwise the result points into holder, so it lasts only until
// holder is resized or destroyed. Test the pointer and not the dimensions: if the image transfer
// fails, width and height may already be set.
const uint8_t* currentGreyLevel(int32_t level, uint32_t& width, uint32_t& height, std::vector<uint8_t>& holder)
{
    width = 0;
    height = 0;
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr || level < 0 || level >= CamHal::kLevels) {
        return nullptr;
    }
    if (hal->getDecimatedFov(static_cast<uint32_t>(level), width, height) != 0) {
        return nullptr;
    }
    if (level == 0 || !hal->isHwDecimationAvailable()) {
        return hal->getCpuImagePtr(level);
    }
    holder.resize(static_cast<size_t>(width) * height + 8);
    if (hal->getDecimateImage(level, holder.data(), width, height) != 0) {
        return nullptr;
    }
    return holder.data();
}

AcquiredImagePyramid::AcquiredImagePyramid(TY_GEO_SEARCH_PARAMETERS& p) : params(&p)
{
    uint32_t w = 0;
    uint32_t h = 0;
    if (CamHal* hal = CamHal::Instance()) {
        hal->getCurrentFov(w, h);
    }
    ToolImagePool::getInstance();
    // Sizes halve with each step, so 1280 by 1024 at level 0 gives 640 by 512 at level 1.
    // Magnitudes are 16 bits wide and take two bytes per pixel, the other two images one. The
    // floor of 16 keeps requests above zero at tiny levels and when there is no facade and the
    // field of view is 0 by 0. Null results are not caught here but by buffersValid.
    for (AcquiredImage& level : levels) {
        level.fovWidth = w;
        level.fovHeight = h;
        level.fovPixels = w * h;
        const uint32_t bytes = std::max(level.fovPixels, 16u);
        level.magnitude = static_cast<int16_t*>(ToolImagePool::getImageBuffer(2 * bytes));
        level.distanceMap = static_cast<uint8_t*>(ToolImagePool::getImageBuffer(bytes));
        level.directions = static_cast<uint8_t*>(ToolImagePool::getImageBuffer(bytes));
        w /= 2;
        h /= 2;
    }
    startLevel = p.top_search_level;
}

AcquiredImagePyramid::~AcquiredImagePyramid()
{
    for (AcquiredImage& level : levels) {
        ToolImagePool::returnImageBuffer(level.magnitude);
        ToolImagePool::returnImageBuffer(level.distanceMap);
        ToolImagePool::returnImageBuffer(level.directions);
    }
}

bool AcquiredImagePyramid::buffersValid() const
{
    // Only levels the search can use are checked, so a failed request above top_search_level does
    // not stop the tool.
    for (int32_t l = 0; l <= std::min(params->top_search_level, LEVELS - 1); ++l) {
        const AcquiredImage& level = levels[l];
        if (level.magnitude == nullptr || level.distanceMap == nullptr || level.directions == nullptr) {
            return false;
        }
    }
    return true;
}

// Each region derives from the one below it, so the levels must be done in ascending order.
// Without a facade w stays 0, the test of right against w then fails, and any search with more
// than level 0 is refused.
bool AcquiredImagePyramid::setupDimensions()
{
    CamHal* hal = CamHal::Instance();
    const GeoRectangularROI& s = params->search_roi;
    levels[0].region.initialize(s.left, s.top, s.right, s.bottom);
    if (levels[0].region.width <= 2 || levels[0].region.height <= 2) {
        conPrintf("AcquiredImagePyramid::setupDimensions failed because level 0 is %d by %d\n",
                  levels[0].region.width, levels[0].region.height);
        status = 128;
        return false;
    }
    for (int32_t l = 1; l <= params->top_search_level && l < LEVELS; ++l) {
        uint32_t w = 0;
        uint32_t h = 0;
        if (hal != nullptr) {
            hal->getDecimatedFov(static_cast<uint32_t>(l), w, h);
        }
        levels[l].region.decimateFrom(levels[l - 1].region, w, h);
        if (levels[l].region.width <= 2 || levels[l].region.height <= 2 || levels[l].region.right >= w) {
            conPrintf("AcquiredImagePyramid::setupDimensions failed because level %d is %d by %d\n", l,
                      levels[l].region.width, levels[l].region.height);
            status = 128;
            return false;
        }
    }
    return true;
}

bool AcquiredImagePyramid::setup(GeoSearchBasicTools& tools)
{
    for (AcquiredImage& level : levels) {
        level.edges.clear();
    }
    if (!buffersValid() || !tools.buffersValid()) {
        status = 128;
        return false;
    }
    TY_GEO_SEARCH_PARAMETERS& p = *params;
    if (tools.hal != nullptr) {
        tools.hal->decimate(p.top_search_level, false);
    }
    int32_t level0Mean = 0;
    for (int32_t l = 0; l <= p.top_search_level && l < LEVELS; ++l) {
        AcquiredImage& level = levels[l];
        const GeoRectangularROI& r = level.region;
        if (!tools.prepareLevel(l, r, p, p.edge_mean)) {
            status = 128;
            return false;
        }
        const auto w = static_cast<int32_t>(r.width);
        const auto h = static_cast<int32_t>(r.height);
        // prepareLevel comes first and edgeThinning after, since thinning takes edge_mean through
        // p. The lower of the two means at level 0 is then used for every level: with an edge_mean
        // of 40 and a reference of 30, all levels thin with 30.
        if (p.use_reference_edge_mean != 0) {
            if (l == 0) {
                p.edge_mean = std::min(p.edge_mean, p.reference_edge_mean);
                level0Mean = p.edge_mean;
            } else {
                p.edge_mean = level0Mean;
            }
        }
        tools.edgeThinning(l, p, w, h, level.directions, level.magnitude, level.edges);
        // This mode returns from inside the first pass of the loop, so only level 0 is prepared
        // and no start grid is built. The finder wants segments longer than its argument, hence
        // minimum - 1: a minimum of 10 passes 9.
        if (p.edge_image_only != 0) {
            const EdgeSegmentFinder finder(1, true);
            EdgeSegmentList segments;
            const int32_t minimum = p.min_reference_edge_length;
            finder.findEdgeSegmentsLongerThan(level.edges, segments,
                                              minimum > 0 ? static_cast<uint32_t>(minimum - 1) : 0u);
            segmentCount = static_cast<int32_t>(segments.size());
            longestSegment = 0;
            for (const EdgeSegment& segment : segments) {
                longestSegment = std::max(longestSegment, static_cast<int32_t>(segment.size()));
            }
            startLevel = 0;
            p.search_start_level = 0;
            ready = 1;
            return true;
        }
        const uint32_t edges = static_cast<uint32_t>(level.edges.size());
        // Edges per thousand pixels. Integer division would turn 5 edges in 10000 pixels into 0,
        // so any level with edges is raised to at least 1, and 0 means that there are none.
        level.edgeDensity = r.pixels != 0 ? static_cast<int32_t>(edges * 1000 / r.pixels) : 0;
        if (level.edgeDensity == 0 && edges > 0) {
            level.edgeDensity = 1;
        }
    }
    int32_t top = p.top_search_level;
    if (levels[0].edgeDensity == 0) {
        top = 0;
        status = 32;
    } else {
        for (int32_t l = 1; l <= p.top_search_level; ++l) {
            // Climbing stops where density falls below half of the level beneath, or where four or
            // fewer edges remain. From 80 to 40 gives 50 and goes on; from 80 to 39 gives 48 and
            // stops. The divisor cannot be 0: level 0 was tested above, and a level of density 0
            // ends the loop before it is divided by.
            if (100 * levels[l].edgeDensity / levels[l - 1].edgeDensity <= 49 || levels[l].edges.size() <= 4) {
                top = l - 1;
                break;
            }
        }
        if (top == 0) {
            status = 64;
        }
    }
    startLevel = top;
    p.search_start_level = top;
    if (top == 0) {
        return false;
    }
    AcquiredImage& level = levels[top];
    const auto w = static_cast<int32_t>(level.region.width);
    const auto h = static_cast<int32_t>(level.region.height);
    const ReferencePattern& pattern = p.reference_pyramid_ptr->level(top);
    std::unordered_set<int32_t> seen;
    std::vector<SimpleEdgePoint> grid;
    grid.reserve(level.edges.size() / 2);
    for (const SimpleEdgePoint& e : level.edges) {
        // Edges fall into 4 by 4 cells, and each cell's middle is shifted by the pattern centre.
        // With centre_x 20, x from 36 to 39 all give 36 - 18 = 18, so neighbouring edges share one
        // start. Clamping keeps x within the row, which makes y * w + x a unique key.
        int32_t x = (e.x & ~3) - (pattern.centre_x - 2);
        int32_t y = (e.y & ~3) - (pattern.centre_y - 2);
        x = x < 0 ? 0 : (x > w - 1 ? w - 2 : x);
        y = y < 0 ? 0 : (y > h - 1 ? h - 2 : y);
        if (seen.insert(y * w + x).second) {
            SimpleEdgePoint q;
            q.x = x;
            q.y = y;
            q.direction = e.direction;
            grid.push_back(q);
        }
    }
    // From here on this level's edges are start positions, which chooseTopLevelStartingPoints
    // reads. The image centre is appended without the duplicate test, so the list is never empty.
    level.edges.swap(grid);
    SimpleEdgePoint centre;
    centre.x = static_cast<int32_t>(static_cast<uint32_t>(w) / 2);
    centre.y = static_cast<int32_t>(static_cast<uint32_t>(h) / 2);
    centre.direction = 0;
    level.edges.push_back(centre);
    ready = 1;
    return true;
}

// Drops level 0 edges in segments shorter than min_reference_edge_length by zeroing their
// magnitude; the edge list itself keeps them. Needs a successful setup, after which level 0 still
// holds real edges, as the grid replaces only a higher level. Both images are indexed with the
// region's width as row length.
void AcquiredImagePyramid::filterAcqEdgeImage()
{
    AcquiredImage& level = levels[0];
    const auto w = static_cast<int32_t>(level.region.width);
    for (SimpleEdgePoint& e : level.edges) {
        e.direction = level.directions[e.y * w + e.x];
    }
    const EdgeSegmentFinder finder(1, true);
    EdgeSegmentList segments;
    finder.findEdgeSegments(level.edges, segments);
    for (const EdgeSegment& segment : segments) {
        if (!segment.empty() && static_cast<int32_t>(segment.size()) < params->min_reference_edge_length) {
            for (const SimpleEdgePoint& e : segment) {
                level.magnitude[e.y * w + e.x] = 0;
            }
        }
    }
}

void AcquiredImagePyramid::printSummary() const
{
    uint32_t w = 0;
    uint32_t h = 0;
    if (CamHal* hal = CamHal::Instance()) {
        hal->getCurrentFov(w, h);
    }
    conPrintf("FOV (according to HAL) %d x %d\n", w, h);
    for (int32_t l = 0; l < LEVELS; ++l) {
        const AcquiredImage& level = levels[l];
        conPrintf("%d %4d %4d %7d 0x%08x 0x%08x 0x%08x 0x%08x %d\n", l, level.fovWidth, level.fovHeight,
                  level.fovPixels, addressWord(level.magnitude), addressWord(level.directions),
                  addressWord(level.distanceMap), addressWord(&level.edges), static_cast<int>(level.edges.size()));
    }
}

}  // namespace lmsx
