#include "barcode/DotPitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lmsx::barcode {
namespace {

constexpr int kSmallestDot = 2;
constexpr int kLargestDot = 64;
// Fewer dots than this are no mark (a 10 x 10 DataMatrix has more).
constexpr size_t kFewestDots = 12;
// Three in four dots lie within this share of the median size.
constexpr double kSizeTolerance = 0.3;
// Dots beyond this many are not measured (a 144 x 144 symbol has fewer).
constexpr size_t kMostDots = 20000;

// The level that best splits the image into two groups (Otsu).
int splitLevel(const GreyImage& image)
{
    std::array<int64_t, 256> histogram{};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            ++histogram[image.at(x, y)];
        }
    }
    const int64_t total = static_cast<int64_t>(image.width) * image.height;
    int64_t sumAll = 0;
    for (int v = 0; v < 256; ++v) {
        sumAll += v * histogram[static_cast<size_t>(v)];
    }
    int64_t below = 0;
    int64_t sumBelow = 0;
    double best = -1.0;
    int level = 128;
    for (int v = 0; v < 255; ++v) {
        below += histogram[static_cast<size_t>(v)];
        sumBelow += v * histogram[static_cast<size_t>(v)];
        const int64_t above = total - below;
        if (below == 0 || above == 0) {
            continue;
        }
        const double meanBelow = static_cast<double>(sumBelow) / static_cast<double>(below);
        const double meanAbove = static_cast<double>(sumAll - sumBelow) / static_cast<double>(above);
        const double spread = static_cast<double>(below) * static_cast<double>(above) *
                              (meanAbove - meanBelow) * (meanAbove - meanBelow);
        if (spread > best) {
            best = spread;
            level = v;
        }
    }
    return level;
}

struct Dot {
    double x;
    double y;
    double size;
};

// A stretch of marked pixels on one row, and the spot it belongs to.
struct Run {
    int from;
    int to;  // inclusive
    int row;
    size_t parent;
};

size_t rootOf(std::vector<Run>& runs, size_t i)
{
    while (runs[i].parent != i) {
        runs[i].parent = runs[runs[i].parent].parent;
        i = runs[i].parent;
    }
    return i;
}

// The round, separate spots of marked pixels (4-connected), found as runs
// along the rows joined to the runs they touch on the row above.
std::vector<Dot> dotsOf(const GreyImage& image, int level, bool darkDots)
{
    auto marked = [&](int x, int y) { return darkDots ? image.at(x, y) <= level : image.at(x, y) > level; };
    std::vector<Run> runs;
    size_t above = 0;  // the first run of the row above
    for (int y = 0; y < image.height; ++y) {
        const size_t first = runs.size();
        size_t a = above;  // runs of both rows go left to right
        for (int x = 0; x < image.width;) {
            if (!marked(x, y)) {
                ++x;
                continue;
            }
            Run run{x, x, y, runs.size()};
            while (run.to + 1 < image.width && marked(run.to + 1, y)) {
                ++run.to;
            }
            x = run.to + 1;
            runs.push_back(run);
            while (a < first && runs[a].to < run.from) {
                ++a;
            }
            for (size_t t = a; t < first && runs[t].from <= run.to; ++t) {
                runs[rootOf(runs, t)].parent = rootOf(runs, runs.size() - 1);
            }
        }
        above = first;
    }
    struct Spot {
        int left, right, top, bottom;
        int64_t area;
    };
    std::vector<Spot> spots(runs.size(), Spot{0, -1, 0, -1, 0});
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        Spot& s = spots[rootOf(runs, i)];
        if (s.area == 0) {
            s = {r.from, r.to, r.row, r.row, 0};
        }
        s = {std::min(s.left, r.from), std::max(s.right, r.to), std::min(s.top, r.row), std::max(s.bottom, r.row),
             s.area + (r.to - r.from + 1)};
    }
    std::vector<Dot> dots;
    for (const Spot& s : spots) {
        const int w = s.right - s.left + 1;
        const int h = s.bottom - s.top + 1;
        const bool dotSized = s.area > 0 && std::min(w, h) >= kSmallestDot && std::max(w, h) <= kLargestDot;
        const bool round = 5 * std::max(w, h) <= 8 * std::min(w, h) && 2 * s.area >= static_cast<int64_t>(w) * h;
        if (dotSized && round && dots.size() < kMostDots) {
            dots.push_back({(s.left + s.right) / 2.0, (s.top + s.bottom) / 2.0, (w + h) / 2.0});
        }
    }
    return dots;
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The distance from each dot to its nearest neighbour, found through a grid
// of buckets as wide as the largest dot.
std::vector<double> nearestDistances(const std::vector<Dot>& dots, int width, int height)
{
    const int columns = width / kLargestDot + 1;
    const int rows = height / kLargestDot + 1;
    std::vector<std::vector<size_t>> buckets(static_cast<size_t>(columns) * rows);
    auto bucketOf = [&](const Dot& d) {
        return std::pair{static_cast<int>(d.x) / kLargestDot, static_cast<int>(d.y) / kLargestDot};
    };
    for (size_t i = 0; i < dots.size(); ++i) {
        const auto [c, r] = bucketOf(dots[i]);
        buckets[static_cast<size_t>(r) * columns + c].push_back(i);
    }
    std::vector<double> distances;
    for (size_t i = 0; i < dots.size(); ++i) {
        const auto [c, r] = bucketOf(dots[i]);
        double nearest = 2.0 * kLargestDot;
        for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, rows - 1); ++nr) {
            for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, columns - 1); ++nc) {
                for (size_t j : buckets[static_cast<size_t>(nr) * columns + nc]) {
                    if (j != i) {
                        nearest = std::min(nearest, std::hypot(dots[j].x - dots[i].x, dots[j].y - dots[i].y));
                    }
                }
            }
        }
        if (nearest < kLargestDot) {
            distances.push_back(nearest);
        }
    }
    return distances;
}

// Chamfer distances (3 along a row or column, 4 along a diagonal) from
// every pixel to the nearest set pixel of the mask, in one pass down and
// one pass up.
constexpr int kStraight = 3;
constexpr int kDiagonal = 4;

std::vector<int> chamferDistances(const std::vector<uint8_t>& mask, int w, int h)
{
    const int far = kStraight * (w + h);
    std::vector<int> distance(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) {
        distance[i] = mask[i] != 0 ? 0 : far;
    }
    auto relax = [&](int x, int y, int nx, int ny, int step) {
        if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
            int& d = distance[static_cast<size_t>(y) * w + x];
            d = std::min(d, distance[static_cast<size_t>(ny) * w + nx] + step);
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            relax(x, y, x - 1, y, kStraight);
            relax(x, y, x - 1, y - 1, kDiagonal);
            relax(x, y, x, y - 1, kStraight);
            relax(x, y, x + 1, y - 1, kDiagonal);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            relax(x, y, x + 1, y, kStraight);
            relax(x, y, x + 1, y + 1, kDiagonal);
            relax(x, y, x, y + 1, kStraight);
            relax(x, y, x - 1, y + 1, kDiagonal);
        }
    }
    return distance;
}

}  // namespace

DotPitch measureDots(const GreyImage& image, bool darkDots)
{
    DotPitch result;
    if (image.empty()) {
        return result;
    }
    result.level = splitLevel(image);
    const std::vector<Dot> dots = dotsOf(image, result.level, darkDots);
    if (dots.size() < kFewestDots) {
        return result;
    }
    const std::vector<double> distances = nearestDistances(dots, image.width, image.height);
    if (distances.size() < kFewestDots) {
        return result;
    }
    std::vector<double> sizes;
    for (const Dot& d : dots) {
        sizes.push_back(d.size);
    }
    result.diameter = median(sizes);
    result.pitch = median(distances);
    // A peened mark's dots are alike; the spots between the bars of a
    // PDF417 or the strokes of text are not.
    const auto alike = std::count_if(sizes.begin(), sizes.end(), [&](double size) {
        return std::abs(size - result.diameter) <= kSizeTolerance * result.diameter;
    });
    result.found = 4 * alike >= 3 * static_cast<std::ptrdiff_t>(sizes.size());
    return result;
}

GreyImage grownDots(const GreyImage& image, const DotPitch& dots, bool darkDots)
{
    if (image.empty()) {
        return GreyImage{};
    }
    const int w = image.width;
    const int h = image.height;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool dot = darkDots ? image.at(x, y) <= dots.level : image.at(x, y) > dots.level;
            mask[static_cast<size_t>(y) * w + x] = dot ? 1 : 0;
        }
    }
    // Each dot grows by half the gap and by a closing radius beyond it;
    // then the marks shrink by the closing radius again. The closing fills
    // the scallops between the dots of a row, so that the mark's edges run
    // straight, and keeps the gap that a missing dot leaves.
    const double closing = dots.pitch / 4 + 1;
    const int grow = static_cast<int>(std::lround(kStraight * (dots.gap() / 2 + closing)));
    const int shrink = static_cast<int>(std::lround(kStraight * closing));
    const std::vector<int> toDots = chamferDistances(mask, w, h);
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = toDots[i] <= grow ? 0 : 1;  // now the ground around the grown marks
    }
    const std::vector<int> toGround = chamferDistances(mask, w, h);
    GreyImage out = packedImage(w, h);
    for (size_t i = 0; i < mask.size(); ++i) {
        out.owned[i] = toGround[i] > shrink ? 0 : 255;
    }
    return out;
}

}  // namespace lmsx::barcode
