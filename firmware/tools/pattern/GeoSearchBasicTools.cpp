// The work object's buffers, deadline and edge extraction.
#include "tools/pattern/GeoSearchBasicTools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hal/CamHal.h"
#include "runtime/portstead/SystemUptime.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoImagePool.h"

namespace lmsx {

namespace {

// Start value of the distance map and therefore its ceiling, since relaxing only ever lowers a
// cell.
constexpr uint8_t kBorderDistance = 250;

// Sorts a gradient into eight sectors, numbered from 0 at +y through 2 at +x, 4 at -y and 6 at -x,
// with the diagonals on the odd codes. An axis wins when its component is at least twice the
// other: (30, 50) fails both tests and gives 1, while (20, 50) gives 0.
uint8_t directionCode(int32_t gx, int32_t gy)
{
    const int32_t ax = std::abs(gx);
    const int32_t ay = std::abs(gy);
    if (ay >= 2 * ax) {
        return gy >= 0 ? 0 : 4;
    }
    if (ax >= 2 * ay) {
        return gx > 0 ? 2 : 6;
    }
    if (gx >= 0) {
        return gy >= 0 ? 1 : 3;
    }
    return gy >= 0 ? 7 : 5;
}

}  // namespace

GeoSearchBasicTools::GeoSearchBasicTools() : hal(CamHal::Instance()), uptime(SystemUptime::Instance())
{
    uint32_t w = 0;
    uint32_t h = 0;
    if (hal != nullptr) {
        hal->getCurrentFov(w, h);
    }
    resize(w, h);
}

GeoSearchBasicTools::~GeoSearchBasicTools()
{
    GeoImagePool::returnImageBuffer(greyImage);
    GeoImagePool::returnImageBuffer(gradientBuffer);
    GeoImagePool::returnImageBuffer(edgeImage);
    GeoImagePool::returnImageBuffer(greyMask);
}

// Capacity only grows; a smaller request keeps the present buffers. Growing hands the old buffers
// back to the pool, so their contents and any pointers to them are lost. Check buffersValid
// afterwards, because the pool may lend less than was asked for.
void GeoSearchBasicTools::resize(uint32_t w, uint32_t h)
{
    // Rounds the pixel count up to a multiple of four: 641 x 481 is 308321 and becomes 308324.
    int32_t n = static_cast<int32_t>((w * h + 3) & ~3u);
    n = std::max(n, 4000);
    if (n <= workCapacity) {
        return;
    }
    GeoImagePool::getInstance();
    GeoImagePool::returnImageBuffer(greyImage);
    GeoImagePool::returnImageBuffer(gradientBuffer);
    GeoImagePool::returnImageBuffer(edgeImage);
    GeoImagePool::returnImageBuffer(greyMask);
    workCapacity = n;
    const auto un = static_cast<uint32_t>(n);
    greyImage = static_cast<uint8_t*>(GeoImagePool::getAlignedImageBuffer(32, un + 16));
    // Holds two 16-bit planes of n entries each, with gradientY starting two entries past the
    // first. The same memory serves as scratch, where dt needs (w + 2) * (h + 2) bytes.
    gradientBuffer = static_cast<int16_t*>(GeoImagePool::getAlignedImageBuffer(32, 4 * un + 32));
    edgeImage = static_cast<int16_t*>(GeoImagePool::getAlignedImageBuffer(32, 2 * un + 16));
    greyMask = static_cast<uint8_t*>(GeoImagePool::getImageBuffer(un + 2));
}

bool GeoSearchBasicTools::buffersValid() const
{
    return greyImage != nullptr && gradientBuffer != nullptr && edgeImage != nullptr && greyMask != nullptr;
}

void GeoSearchBasicTools::resetTimeoutTime()
{
    timedOut = 0;
    TY_TIMESTAMP now{};
    uptime->get_system_timestamp(now);
    auto ms = static_cast<uint32_t>(timeLimit);
    const auto maximum = static_cast<uint32_t>(SystemTimer::MAXIMUM_TIMER_MILLISECONDS);
    uint32_t high = now.upper;
    // The time stamp is two 32-bit words. Each full timer maximum in the limit is carried as one
    // step of the upper word, which keeps the count product below small.
    while (ms > maximum) {
        ms -= maximum;
        high += 1;
    }
    const uint32_t low = now.lower + ms * SystemTimer::COUNTS_PER_MILLISECOND;
    // An unsigned sum smaller than one of its terms has wrapped, so the carry goes to the upper
    // word.
    if (low < now.lower) {
        high += 1;
    }
    deadline.upper = high;
    deadline.lower = low;
}

// Once true, the answer stays true without reading the clock until resetTimeoutTime clears the
// latch. A time equal to the deadline has not expired yet.
bool GeoSearchBasicTools::hasTimedOut()
{
    if (timedOut != 0) {
        return true;
    }
    TY_TIMESTAMP now{};
    uptime->get_system_timestamp(now);
    if (now.upper > deadline.upper || (now.upper == deadline.upper && now.lower > deadline.lower)) {
        timedOut = 1;
    }
    return timedOut != 0;
}

void GeoSearchBasicTools::setupThresholdMask(int32_t w, int32_t h, int32_t lower, int32_t upper)
{
    // Limits that admit every grey value leave the mask untouched and possibly stale.
    // computeEdgeMean and edgeThinning repeat this test before reading it, so the three conditions
    // must stay alike.
    if (lower <= 0 && upper > 254) {
        return;
    }
    std::memset(greyMask, 0, static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int32_t g = greyImage[y * w + x];
            if (g <= upper && g >= lower) {
                continue;
            }
            // Masks the 5 x 5 block around an out-of-range pixel, clipped to the image, so that
            // gradients influenced by that pixel are dropped too. At x = 1 the block covers
            // columns 0 to 3.
            for (int32_t yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2); ++yy) {
                std::memset(greyMask + yy * w + std::max(0, x - 2), 1,
                            static_cast<size_t>(std::min(w - 1, x + 2) - std::max(0, x - 2) + 1));
            }
        }
    }
}

// Returns the larger of the mean absolute x and y gradients over unmasked interior pixels. It also
// zeroes the gradients under the mask, so it changes the planes edgeThinning reads later.
int32_t GeoSearchBasicTools::computeEdgeMean(int32_t w, int32_t h, int32_t lower, int32_t upper)
{
    const bool masking = !(lower <= 0 && upper > 254);
    int32_t n = (w - 2) * (h - 2);
    int64_t sumX = 0;
    int64_t sumY = 0;
    int16_t* gx = gradientX();
    int16_t* gy = gradientY();
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int32_t i = y * w + x;
            if (masking && greyMask[i] != 0) {
                gx[i] = 0;
                gy[i] = 0;
                --n;
                continue;
            }
            sumX += std::abs(gx[i]);
            sumY += std::abs(gy[i]);
        }
    }
    // No interior pixel left: no mean (the threshold is clamped anyway).
    if (n <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::max(sumX / n, sumY / n));
}

void GeoSearchBasicTools::edgeThinning(int32_t level, TY_GEO_SEARCH_PARAMETERS& params, int32_t w, int32_t h,
                                       uint8_t* directions, int16_t* magnitude, std::vector<SimpleEdgePoint>& edges)
{
    const bool masking = level <= 2 && !(params.brightness_limit_lower <= 0 && params.brightness_limit_upper > 254);
    int32_t t = 0;
    if (params.using_adaptive_threshold != 0) {
        const int32_t m = params.edge_mean;
        // The factor is 3.5 at level 0, 2.5 at levels 1 and 2, and 2 above. A mean of 20 gives 70,
        // 50 and 40; a mean of 5 at level 0 gives 17, raised to 20.
        t = level == 0 ? 3 * m + (m >> 1) : (level <= 2 ? 2 * m + (m >> 1) : 2 * m);
        t = std::min(std::max(t, 20), 240);
    } else {
        t = params.fixed_threshold;
    }
    params.edge_threshold = t;
    if (level == 0) {
        params.level0_edge_threshold = t;
    }
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::memset(magnitude, 0, pixels * sizeof(int16_t));
    std::memset(directions, NO_EDGE_DIRECTION, pixels);
    // Points are appended and the list is not cleared, so it should arrive empty: the passes below
    // look up every entry in this image's maps.
    edges.reserve(pixels / 10);
    const int16_t* gxPlane = gradientX();
    const int16_t* gyPlane = gradientY();
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int32_t i = y * w + x;
            int32_t gx = gxPlane[i];
            int32_t gy = gyPlane[i];
            const int32_t ax = std::abs(gx);
            const int32_t ay = std::abs(gy);
            bool xDominant = false;
            bool edge = false;
            int32_t strength = 0;
            // A component below the threshold is zeroed even if the other one makes the pixel an
            // edge, which steers the direction code. With a threshold of 20, (30, 19) is coded as
            // (30, 0), giving 2 instead of 1.
            if (ax < t) {
                gx = 0;
            } else if (ax > ay) {
                xDominant = true;
                // Strict on one side and not on the other, so a plateau yields one edge pixel: in
                // 30, 50, 50, 20 only the first 50 passes. The vertical test below works the same
                // way.
                if (ax > std::abs(gxPlane[i - 1]) && ax >= std::abs(gxPlane[i + 1])) {
                    edge = true;
                    strength = ax;
                } else {
                    gx = 0;
                    gy = 0;
                }
            }
            if (ay < t) {
                gy = 0;
            } else if (!xDominant) {
                if (ay > std::abs(gyPlane[i - w]) && ay >= std::abs(gyPlane[i + w])) {
                    edge = true;
                    strength = ay;
                } else {
                    gx = 0;
                    gy = 0;
                }
            }
            if (!edge || (masking && greyMask[i] != 0)) {
                continue;
            }
            SimpleEdgePoint p;
            p.x = x;
            p.y = y;
            p.direction = 0;
            edges.push_back(p);
            magnitude[i] = static_cast<int16_t>(strength);
            directions[i] = directionCode(gx, gy);
        }
    }
    // On coarser reference levels an edge whose eight neighbours all differ in direction loses its
    // code. Its magnitude and its list entry remain.
    if (params.is_ref_image != 0 && level > 1) {
        // The copy keeps the result independent of visiting order. It overwrites the gradient
        // planes, so nothing after this point may read them.
        uint8_t* copy = scratch();
        std::memcpy(copy, directions, pixels);
        for (const SimpleEdgePoint& p : edges) {
            const int32_t i = p.y * w + p.x;
            if (magnitude[i] == 0) {
                continue;
            }
            bool same = false;
            for (int32_t dy = -1; dy <= 1 && !same; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx != 0 || dy != 0) && copy[i + dy * w + dx] == copy[i]) {
                        same = true;
                        break;
                    }
                }
            }
            if (!same) {
                directions[i] = NO_EDGE_DIRECTION;
            }
        }
    }
    // Without either flag the points keep direction 0, which is also a valid code; the directions
    // map is then the one to read.
    if (params.is_ref_image != 0 || params.edge_image_only != 0) {
        for (SimpleEdgePoint& p : edges) {
            p.direction = directions[p.y * w + p.x];
        }
    }
}

// Two passes spread distances from the edge pixels, at 3 per straight step and 4 per diagonal one:
// a cell one diagonal and one straight step away gets 7. Values stop at 250, so 83 straight steps
// give 249 and 84 give 250. The work map lies in scratch, so the gradients must no longer be
// needed.
void GeoSearchBasicTools::dt(int32_t w, int32_t h, uint8_t* output)
{
    const int32_t pw = w + 2;
    const int32_t ph = h + 2;
    uint8_t* d = scratch();
    // The one-cell frame gives every image pixel a full set of neighbours; it is stripped again
    // when the rows are copied out.
    std::memset(d, kBorderDistance, static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (edgeImage[y * w + x] >= 1) {
                d[(y + 1) * pw + x + 1] = 0;
            }
        }
    }
    auto relax = [](uint8_t& value, int32_t candidate) {
        if (candidate < value) {
            value = static_cast<uint8_t>(candidate);
        }
    };
    for (int32_t y = 1; y < ph; ++y) {
        for (int32_t x = 0; x < pw; ++x) {
            uint8_t& v = d[y * pw + x];
            const uint8_t* up = d + (y - 1) * pw;
            if (x > 0) {
                relax(v, d[y * pw + x - 1] + 3);
                relax(v, up[x - 1] + 4);
            }
            relax(v, up[x] + 3);
            if (x + 1 < pw) {
                relax(v, up[x + 1] + 4);
            }
        }
    }
    // The first pass carried distances only from above and the left; this one brings in edges
    // below and to the right.
    for (int32_t y = ph - 2; y >= 0; --y) {
        for (int32_t x = pw - 1; x >= 0; --x) {
            uint8_t& v = d[y * pw + x];
            const uint8_t* down = d + (y + 1) * pw;
            if (x + 1 < pw) {
                relax(v, d[y * pw + x + 1] + 3);
                relax(v, down[x + 1] + 4);
            }
            relax(v, down[x] + 3);
            if (x > 0) {
                relax(v, down[x - 1] + 4);
            }
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(output + y * w, d + (y + 1) * pw + 1, static_cast<size_t>(w));
    }
}

void GeoSearchBasicTools::computeGradients(int32_t level, const GeoRectangularROI& region)
{
    const auto w = static_cast<int32_t>(region.width);
    const auto h = static_cast<int32_t>(region.height);
    // Both hardware filters must succeed. If the second fails, the software path recomputes both
    // planes from greyImage, which must therefore already hold the region.
    if (hal != nullptr && hal->isHwFilterAvailable()) {
        const auto x = static_cast<int32_t>(region.left);
        const auto y = static_cast<int32_t>(region.top);
        if (hal->applyImageFilterHw(CamHal::kHorizontalGradientFilter, level, x, y, w, h, gradientX()) == 0 &&
            hal->applyImageFilterHw(CamHal::kVerticalGradientFilter, level, x, y, w, h, gradientY()) == 0) {
            return;
        }
    }
    uint32_t sum = 0;
    CamHal::applyImageFilterSwAlgorithm(CamHal::kHorizontalGradientFilter, w, h, greyImage, gradientX(), sum);
    CamHal::applyImageFilterSwAlgorithm(CamHal::kVerticalGradientFilter, w, h, greyImage, gradientY(), sum);
}

// The buffers must already have room for the region. On success the caller has to store the
// returned mean in params.edge_mean before an adaptive edgeThinning, since params is const here.
// On failure edgeMean is not written.
bool GeoSearchBasicTools::prepareLevel(int32_t level, const GeoRectangularROI& region,
                                       const TY_GEO_SEARCH_PARAMETERS& params, int32_t& edgeMean)
{
    uint32_t fw = 0;
    uint32_t fh = 0;
    const uint8_t* grey = currentGreyLevel(level, fw, fh, levelHolder);
    // Region corners are inclusive, so a right column equal to the level width is already outside.
    if (grey == nullptr || region.right >= fw || region.bottom >= fh) {
        return false;
    }
    // Packs the rows tightly, making the region width the row stride of greyImage and of the steps
    // that follow.
    for (uint32_t row = 0; row < region.height; ++row) {
        std::memcpy(greyImage + row * region.width, grey + (region.top + row) * fw + region.left, region.width);
    }
    computeGradients(level, region);
    const auto w = static_cast<int32_t>(region.width);
    const auto h = static_cast<int32_t>(region.height);
    // The mask must be ready before the mean, which skips the pixels it marks.
    setupThresholdMask(w, h, params.brightness_limit_lower, params.brightness_limit_upper);
    edgeMean = computeEdgeMean(w, h, params.brightness_limit_lower, params.brightness_limit_upper);
    return true;
}

}  // namespace lmsx
