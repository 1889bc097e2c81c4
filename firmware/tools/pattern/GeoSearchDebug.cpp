// Debugging aids of the geometric search: error maps of the chamfer assist
// and images of distance maps and matches, written to the boot host. The
// search never calls them.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "storage/TrackingTimer.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/ChamferMismatchMinimizer.h"
#include "tools/pattern/GeoImagePool.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "tools/pattern/TwoDMap.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/Utility/HashTable.h"
#include "vxworks/console.h"

namespace lmsx {

int saveErrorMapCallCount = 0;
int GeoDebugImageCount = 0;

namespace {

constexpr const char* kHost = "host:";

std::string hostName(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    char name[128];
    std::snprintf(name, sizeof name, format, a, b, c, d, e);
    return std::string(kHost) + name;
}

// The map as grey, 255 where it is 0 (an edge pixel).
Image<RGBPixel> greyOfMap(const uint8_t* map, int32_t width, int32_t height)
{
    Image<RGBPixel> image(width, height);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t g = map[i] == 0 ? 255 : map[i];
        image.pixels[i].red = image.pixels[i].green = image.pixels[i].blue = g;
    }
    return image;
}

}  // namespace

int HardwareCMM::saveErrorMap(int32_t angle, int32_t scaleIndex, const ReferencePattern& pattern,
                              const AcquiredImage& image, const HAL_Dist_Addr& map)
{
    TrackingTimer timer;
    timer.RestartTimer();
    const ScaledReferencePattern& scaled = pattern.getScaledPattern(scaleIndex);
    conPrintf("Computing error map with a scale of %f\n", static_cast<double>(scaled.scale));
    const auto width = static_cast<int32_t>(image.region.width);
    const auto height = static_cast<int32_t>(image.region.height);
    const auto n = static_cast<uint32_t>(pattern.edges.size());
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    std::vector<uint32_t> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint32_t maximum = 0;
    for (int32_t y = 0; y < height; ++y) {
        if (y != 0 && y % 100 == 0) {
            conPrintf("row %d of %d...\n", y, height);
        }
        for (int32_t x = 0; x < width; ++x) {
            hal->formatComferrSearchLocation(x, y, table->sin(angle), table->cos(angle), locationWords[0],
                                             locationWords[1]);
            if (comferrHwRetryWrapper(pattern.single_address_mode != 0, pattern.fpga_address, n, scaled.scale,
                                      map.fpgaAddress, map.sizeWord, locationWords.data(), 1,
                                      comferrResults.data()) != 0) {
                return 1;
            }
            values[static_cast<size_t>(y * width + x)] = comferrResults[0].score;
            maximum = std::max(maximum, comferrResults[0].score);
        }
    }
    conPrintf("**************** max error=%d\n", maximum);
    conPrintf("**************** %10.3fms to compute all errors\n", timer.GetAsMilliSeconds());
    // Each position's lowest 3 x 3 neighbour (itself included, the first in
    // row-major order on ties), followed to a fixed point.
    std::vector<int32_t> next(values.size());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t best = -1;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t px = x + dx;
                    const int32_t py = y + dy;
                    if (px < 0 || py < 0 || px >= width || py >= height) {
                        continue;
                    }
                    const int32_t i = py * width + px;
                    if (best < 0 || values[static_cast<size_t>(i)] < values[static_cast<size_t>(best)]) {
                        best = i;
                    }
                }
            }
            next[static_cast<size_t>(y * width + x)] = best;
        }
    }
    auto basin = [&next](int32_t i) {
        int32_t root = i;
        while (next[static_cast<size_t>(root)] != root) {
            root = next[static_cast<size_t>(root)];
        }
        while (next[static_cast<size_t>(i)] != root) {
            const int32_t up = next[static_cast<size_t>(i)];
            next[static_cast<size_t>(i)] = root;
            i = up;
        }
        return root;
    };
    ++saveErrorMapCallCount;
    const double limit = 10.0 * n;
    Image<unsigned char> grey(width, height);
    Image<RGBPixel> basins(width, height);
    HashTable colours(4096);
    for (int32_t i = 0; i < width * height; ++i) {
        const double v = values[static_cast<size_t>(i)];
        grey.pixels[i] = static_cast<unsigned char>(v > limit ? (maximum > 0 ? v / maximum * 255.0 : 0.0)
                                                              : (limit > 0 ? v / limit * 255.0 : 0.0));
        const int32_t root = basin(i);
        uint32_t c = 0xFFFFFFFFu;
        if (root != i) {
            if (!colours.getInto(static_cast<uint32_t>(root), c)) {
                c = static_cast<uint32_t>(std::rand()) << 16 ^ static_cast<uint32_t>(std::rand());
                colours.set(static_cast<uint32_t>(root), c);
            }
        }
        uint32_t bytes[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
        if (v > limit) {
            for (uint32_t& b : bytes) {
                b = (b + 384) >> 2;
            }
        }
        basins.pixels[i].red = static_cast<unsigned char>(bytes[0]);
        basins.pixels[i].green = static_cast<unsigned char>(bytes[1]);
        basins.pixels[i].blue = static_cast<unsigned char>(bytes[2]);
    }
    writeImageToFile(grey, hostName("error_map_%d.bmp", saveErrorMapCallCount).c_str(), IMAGE_FILE_BMP);
    writeImageToFile(basins, hostName("error_basins_%d.bmp", saveErrorMapCallCount).c_str(), IMAGE_FILE_BMP);
    return 0;
}

void AcquiredImagePyramid::saveDebugDistanceMap(int32_t level, const uint8_t* map, int32_t width,
                                                int32_t height) const
{
    static int calls = 0;
    const Image<RGBPixel> image = greyOfMap(map, width, height);
    writeImageToFile(image, hostName("%04d_decimated_search_roi_level_%d.bmp", calls++, level).c_str(),
                     IMAGE_FILE_BMP);
    wait(272);
}

void AcquiredImagePyramid::saveDebugDistanceMapWithEdges(int32_t level, const uint8_t* map,
                                                         const std::vector<SimpleEdgePoint>& edges, int32_t width,
                                                         int32_t height) const
{
    static int calls = 0;
    Image<RGBPixel> image = greyOfMap(map, width, height);
    for (const SimpleEdgePoint& e : edges) {
        if (e.x >= 0 && e.y >= 0 && e.x < width && e.y < height) {
            image.pixels[e.y * width + e.x].red = 255;
        }
    }
    writeImageToFile(image, hostName("%04d_decimated_search_roi_level_%d.bmp", calls++, level).c_str(),
                     IMAGE_FILE_BMP);
    wait(272);
}

void GeoSearchBasicTools::saveDebugImage(int32_t level, const MatchPoint& candidate, TY_GEO_SEARCH_PARAMETERS& params)
{
    const AcquiredImage& image = params.acquired_pyramid_ptr->levels[level];
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    const auto width = static_cast<int32_t>(image.region.width);
    const auto height = static_cast<int32_t>(image.region.height);
    Image<RGBPixel> picture(width, height);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t v = image.distanceMap[i];
        picture.pixels[i].red = picture.pixels[i].green = picture.pixels[i].blue = v;
        if (v == 0) {
            picture.pixels[i].blue = 255;
        }
    }
    std::vector<SimpleEdgePoint> placed;
    transformEdges(pattern.edges, candidate.angle, pattern.getScaledPattern(candidate.scaleIndex).scale, candidate.x,
                   candidate.y, placed, false);
    for (const SimpleEdgePoint& p : placed) {
        if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height) {
            picture.pixels[p.y * width + p.x].red = 255;
        }
    }
    writeImageToFile(picture,
                     hostName("match%04d_x%04d_y%04d_r%04d_s%03d.bmp", GeoDebugImageCount++, candidate.x, candidate.y,
                              candidate.angle, candidate.scaleIndex)
                         .c_str(),
                     IMAGE_FILE_BMP);
    conPrintf("done saving image\n");
}

void GeoSearchBasicTools::saveDebugImage(const MatchPoint& candidate, const TwoDMap& map)
{
    Image<RGBPixel> picture = greyOfMap(map.values.data(), map.cols, map.rows);
    for (size_t i = 0; i < map.flags.size(); ++i) {
        RGBPixel& p = picture.pixels[i];
        if ((map.flags[i] & OUTSIDE_IMAGE) != 0) {
            p.red = 255;
        }
        if ((map.flags[i] & NEAR_PATTERN_EDGE) != 0) {
            p.green = 255;
        }
        if ((map.flags[i] & OUTSIDE_PATTERN) != 0) {
            p.blue = 255;
        }
    }
    writeImageToFile(picture,
                     hostName("point%04d_x%04d_y%04d_r%04d_s%03d.bmp", GeoDebugImageCount++, candidate.x, candidate.y,
                              candidate.angle, candidate.scaleIndex)
                         .c_str(),
                     IMAGE_FILE_BMP);
}

}  // namespace lmsx
