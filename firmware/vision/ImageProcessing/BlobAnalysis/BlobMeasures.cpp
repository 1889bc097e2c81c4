#include "vision/ImageProcessing/BlobAnalysis/BlobMeasures.h"

#include <cmath>

namespace lmsx::detail {

namespace {

// The second moment of a unit pixel square about its centre.
constexpr float kPixelMoment = 0.083333f;
constexpr double kAxisScale = 2.828427;

// atan2 of +0 over a negative number: the doubled angle of a blob without
// mixed moment that is taller than wide.
const double kHalfTurn = std::atan2(0.0, -1.0);

inline void perimeterFromCounts(Blob& b, const uint32_t (&counts)[PERIMETER_CLASSES])
{
    float perimeter = static_cast<float>(counts[ONE_SIDE]) + static_cast<float>(counts[CORNER]) * 1.41421f;
    perimeter = perimeter + static_cast<float>(counts[OPPOSITE] + counts[OPPOSITE]);
    perimeter = perimeter + static_cast<float>(counts[THREE_SIDES]) * 2.570796f;
    perimeter = perimeter + static_cast<float>(counts[FOUR_SIDES]) * 3.14159f;
    b.perimeter = perimeter;
    b.compactness =
        perimeter > 0.0f ? (static_cast<float>(b.area) * 12.5663f) / (perimeter * perimeter) : 0.0f;
}

inline void ellipseFromMoments(Blob& b)
{
    const uint32_t n = b.momentShift >= 32 ? 0 : b.area >> b.momentShift;
    const float count = n == 0 ? 1.0f : static_cast<float>(n);
    // Only the pure moments get a pixel square's own 1/12: the mixed moment
    // of a square about its centre is 0.
    const float uxy = static_cast<float>(b.momentXY) / count;
    const float uxx = static_cast<float>(b.momentXX) / count + kPixelMoment;
    const float uyy = static_cast<float>(b.momentYY) / count + kPixelMoment;

    const float sum = uxx + uyy;
    const float difference = uxx - uyy;
    const float root =
        static_cast<float>(std::sqrt(static_cast<double>(difference * difference + 4.0f * (uxy * uxy))));
    // Every eigenvalue of a union of pixel squares is at least 1/12; rounding
    // must not push the smaller one below that (a thin blob would get a zero
    // or NaN minor axis and an infinite eccentricity).
    const float smaller = std::max(sum - root, 2.0f * kPixelMoment);
    b.majorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(sum + root)) * kAxisScale);
    b.minorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(smaller)) * kAxisScale);
    // Without a mixed moment atan2 answers +0 or a half turn; most small
    // blobs have none, and atan2 costs more than the rest of the ellipse.
    const double doubled = b.momentXY == 0
                               ? (difference < 0.0f ? kHalfTurn : 0.0)
                               : std::atan2(static_cast<double>(2.0f * uxy), static_cast<double>(difference));
    b.majorAxisAngle = static_cast<float>(0.5 * doubled);
    b.eccentricity = b.majorAxisLength / b.minorAxisLength;
}

// Half a pixel toward or away from the centroid in -1, 0 or +1 steps,
// worked out in integers: written as choices, the compiler jumps.
inline void radiiFromPoints(Blob& b)
{
    if (b.minRadiusPoint == kNoPoint || b.maxRadiusPoint == kNoPoint) {
        b.minRadius = 0.0f;
        b.maxRadius = 0.0f;
        return;
    }
    // The closest pixel's corner or edge midpoint: its side code says which
    // of its sides are open (1 left, 2 right, 3 above, 4 below). Beyond the
    // centroid the open side toward it counts first, else the one away.
    const int k = b.minRadiusSides;
    const int left = (k & 1) != 0 ? 1 : 0;
    const int right = (k & 2) != 0 ? 1 : 0;
    const int up = (k & 3) != 0 ? 1 : 0;
    const int down = (k & 4) != 0 ? 1 : 0;
    float x = static_cast<float>(b.minRadiusPoint.x) + 0.5f;
    float y = static_cast<float>(b.minRadiusPoint.y) + 0.5f;
    const int beyondX = x > b.centroidX ? 1 : 0;
    const int beyondY = y > b.centroidY ? 1 : 0;
    const int stepX = beyondX * ((1 - left) * right - left) + (1 - beyondX) * (right - (1 - right) * left);
    const int stepY = beyondY * ((1 - up) * down - up) + (1 - beyondY) * (down - (1 - down) * up);
    x += static_cast<float>(stepX) * 0.5f;
    y += static_cast<float>(stepY) * 0.5f;
    float dx = x - b.centroidX;
    float dy = y - b.centroidY;
    b.minRadius = std::sqrt(dx * dx + dy * dy);

    x = static_cast<float>(b.maxRadiusPoint.x) + 0.5f;
    y = static_cast<float>(b.maxRadiusPoint.y) + 0.5f;
    x += x > b.centroidX ? 0.5f : -0.5f;
    y += y > b.centroidY ? 0.5f : -0.5f;
    dx = x - b.centroidX;
    dy = y - b.centroidY;
    b.maxRadius = std::sqrt(dx * dx + dy * dy);
}

bool pixelIsSet(const RunBitmap& pixels, int32_t row, int32_t column)
{
    const int64_t at = int64_t{column} - pixels.origin();
    return (pixels.row(row)[at >> 6] >> (at & 63)) & 1;
}

// The side code of boundary pixel p of run s.
uint8_t sidesOf(const Streak& s, const RunBitmap& pixels, const ImagePoint& p)
{
    const uint8_t base = static_cast<uint8_t>((p.x == s.first ? 1 : 0) | (p.x == s.last ? 2 : 0));
    const bool openAbove = !pixelIsSet(pixels, p.y - 1, p.x);
    const bool openBelow = !pixelIsSet(pixels, p.y + 1, p.x);
    return static_cast<uint8_t>((openAbove ? 3 : base) | (openBelow ? 4 : 0));
}

// What a run's two end pixels add to the class counts (packed as in
// measureOne), by whether the run is one pixel long and by the open sides
// above and below of its first and of its last pixel. A table rather than
// arithmetic with tests: the compiler may turn those into jumps.
struct EndCounts {
    uint64_t oneOpposite;
    uint64_t cornerThree;
    uint32_t fourSides;
};

constexpr EndCounts endCountsOf(size_t single, size_t leftOpen, size_t rightOpen)
{
    if (single != 0) {
        // Open left and right: opposite sides, a third or all four.
        return {leftOpen == 0 ? uint64_t{1} << 32 : 0, leftOpen == 1 ? uint64_t{1} << 32 : 0,
                leftOpen == 2 ? 1u : 0u};
    }
    const auto one = [](size_t open) { return uint64_t{open == 0 ? 1u : 0u}; };
    const auto corner = [](size_t open) { return uint64_t{open == 1 ? 1u : 0u}; };
    const auto three = [](size_t open) { return uint64_t{open == 2 ? 1u : 0u} << 32; };
    return {one(leftOpen) + one(rightOpen),
            corner(leftOpen) + corner(rightOpen) + three(leftOpen) + three(rightOpen), 0u};
}

constexpr EndCounts kEndCounts[2][3][3] = {
    {{endCountsOf(0, 0, 0), endCountsOf(0, 0, 1), endCountsOf(0, 0, 2)},
     {endCountsOf(0, 1, 0), endCountsOf(0, 1, 1), endCountsOf(0, 1, 2)},
     {endCountsOf(0, 2, 0), endCountsOf(0, 2, 1), endCountsOf(0, 2, 2)}},
    {{endCountsOf(1, 0, 0), endCountsOf(1, 0, 1), endCountsOf(1, 0, 2)},
     {endCountsOf(1, 1, 0), endCountsOf(1, 1, 1), endCountsOf(1, 1, 2)},
     {endCountsOf(1, 2, 0), endCountsOf(1, 2, 1), endCountsOf(1, 2, 2)}},
};

inline int32_t squaredDistance(int64_t dx, int64_t dy)
{
    return static_cast<int32_t>(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX));
}

// One blob from its runs and the map: moments; the open sides of every
// pixel for each 64-pixel word, counted by population count, with the
// run's two end pixels classed apart; the boundary pixels written to `out`
// in scan order (up to four of a word at once, without a loop, with room
// for three more after the last); then the closest and farthest of them,
// the first of equals winning.
[[gnu::always_inline]] inline size_t measureOne(Blob& blob, const RunBitmap& pixels, ImagePoint* out)
{
    constexpr uint64_t kStop = uint64_t{1} << 63;
    const int32_t cx = blob.centroidColumn;
    const int32_t cy = blob.centroidRow;
    const int64_t origin = pixels.origin();
    MomentSums moments;
    // One-side and opposite counts share a word, corner and three-side
    // counts another: a count never reaches 2^32.
    uint64_t oneOpposite = 0;
    uint64_t cornerThree = 0;
    uint32_t fourSides = 0;
    size_t n = 0;
    for (const Streak& s : blob.streaks) {
        moments.addRun(s, cx, cy);
        const uint64_t* above = pixels.row(s.row - 1);
        const uint64_t* below = pixels.row(s.row + 1);
        const int64_t f = int64_t{s.first} - origin;
        const int64_t l = int64_t{s.last} - origin;
        const int64_t kf = f >> 6;
        const int64_t kl = l >> 6;
        const uint64_t leftBit = uint64_t{1} << (f & 63);
        const uint64_t rightBit = uint64_t{1} << (l & 63);

        // The ends: open to the side(s), and maybe above and below.
        const size_t leftOpen = ((above[kf] & leftBit) == 0 ? 1 : 0) + ((below[kf] & leftBit) == 0 ? 1 : 0);
        const size_t rightOpen = ((above[kl] & rightBit) == 0 ? 1 : 0) + ((below[kl] & rightBit) == 0 ? 1 : 0);
        const EndCounts& ends = kEndCounts[f == l ? 1 : 0][leftOpen][rightOpen];
        oneOpposite += ends.oneOpposite;
        cornerThree += ends.cornerThree;
        fourSides += ends.fourSides;

        for (int64_t k = kf; k <= kl; ++k) {
            uint64_t run = ~uint64_t{0};
            uint64_t ends = 0;
            if (k == kf) {
                run &= ~(leftBit - 1);
                ends |= leftBit;
            }
            if (k == kl) {
                run &= rightBit | (rightBit - 1);
                ends |= rightBit;
            }
            const uint64_t inner = run & ~ends;
            const uint64_t openAbove = ~above[k];
            const uint64_t openBelow = ~below[k];
            oneOpposite += static_cast<uint64_t>(__builtin_popcountll((openAbove ^ openBelow) & inner)) +
                           (static_cast<uint64_t>(__builtin_popcountll(openAbove & openBelow & inner)) << 32);
            uint64_t boundary = ((openAbove | openBelow) & inner) | ends;
            const int32_t wordStart = static_cast<int32_t>(origin + k * 64);
            const size_t found = static_cast<size_t>(__builtin_popcountll(boundary));
            for (size_t i = 0; i < 4; ++i) {
                out[n + i] = ImagePoint{wordStart + __builtin_ctzll(boundary | kStop), s.row};
                boundary &= boundary - 1;
            }
            for (size_t i = n + 4; boundary != 0; ++i) {
                out[i] = ImagePoint{wordStart + __builtin_ctzll(boundary), s.row};
                boundary &= boundary - 1;
            }
            n += found;
        }
    }
    moments.storeInto(blob);
    const uint32_t counts[PERIMETER_CLASSES] = {
        static_cast<uint32_t>(oneOpposite), static_cast<uint32_t>(cornerThree),
        static_cast<uint32_t>(oneOpposite >> 32), static_cast<uint32_t>(cornerThree >> 32), fourSides};
    perimeterFromCounts(blob, counts);

    // The distance in the high half and the position in the low half: the
    // smallest key is the closest pixel and, of equals, the first; so is
    // the largest with the position's complement for the farthest. Plain
    // minimum and maximum, which compile to conditional moves.
    constexpr uint64_t kNoClosest = (uint64_t{kNoRadiusYet} << 32) - 1;
    uint64_t closest = kNoClosest;
    uint64_t farthest = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t d = static_cast<uint32_t>(squaredDistance(int64_t{out[i].x} - cx, int64_t{out[i].y} - cy));
        closest = std::min(closest, (d << 32) | i);
        farthest = std::max(farthest, (d << 32) | (0xFFFFFFFFu - i));
    }
    blob.minSquaredRadius = kNoRadiusYet;
    blob.maxSquaredRadius = 0;
    blob.minRadiusPoint = kNoPoint;
    blob.maxRadiusPoint = kNoPoint;
    if (closest != kNoClosest) {
        const ImagePoint& p = out[closest & 0xFFFFFFFFu];
        blob.minSquaredRadius = static_cast<int32_t>(closest >> 32);
        blob.minRadiusPoint = p;
        for (const Streak& s : blob.streaks) {
            if (s.row == p.y && s.first <= p.x && p.x <= s.last) {
                blob.minRadiusSides = sidesOf(s, pixels, p);
                break;
            }
        }
    }
    if (farthest != 0) {
        blob.maxSquaredRadius = static_cast<int32_t>(farthest >> 32);
        blob.maxRadiusPoint = out[0xFFFFFFFFu - (farthest & 0xFFFFFFFFu)];
    }
    blob.perimeterPoints.lend(out, n, n);
    return n;
}

// The shape of a blob whose box is at most 8 x 8, as the bits of its pixels
// (bit 8 row + column, relative to the box), or 0 for a larger blob.
inline uint64_t shapeOf(const Blob& blob)
{
    if (blob.maxColumn - blob.minColumn >= 8 || blob.maxRow - blob.minRow >= 8)
        return 0;
    uint64_t shape = 0;
    for (const Streak& s : blob.streaks) {
        const int32_t column = s.first - blob.minColumn;
        const uint64_t bits = (uint64_t{2} << (s.last - s.first)) - 1;
        shape |= bits << (8 * (s.row - blob.minRow) + column);
    }
    return shape;
}

// Everything measureOne and the ellipse give a small blob, relative to its
// box: a pure function of its shape and of where its rounded centroid lies.
struct ShapeMeasures {
    uint64_t shape;
    uint32_t where;  // centroid column and row in the box, each + 1 (0: entry unused)
    int32_t momentXY;
    int32_t momentXX;
    int32_t momentYY;
    int32_t momentShift;
    float perimeter;
    float compactness;
    float majorAxisLength;
    float minorAxisLength;
    float majorAxisAngle;
    float eccentricity;
    int32_t minSquaredRadius;
    int32_t maxSquaredRadius;
    uint8_t minRadiusSides;
    uint8_t minRadiusPlace;  // 8 row + column in the box
    uint8_t maxRadiusPlace;
    uint64_t boundary;  // the boundary pixels as the shape's bits: their scan order
};

// The measures a small blob and its memo entry share, from one to the other.
template <class From, class To>
void copyMeasures(const From& from, To& to)
{
    to.momentXY = from.momentXY;
    to.momentXX = from.momentXX;
    to.momentYY = from.momentYY;
    to.momentShift = from.momentShift;
    to.perimeter = from.perimeter;
    to.compactness = from.compactness;
    to.majorAxisLength = from.majorAxisLength;
    to.minorAxisLength = from.minorAxisLength;
    to.majorAxisAngle = from.majorAxisAngle;
    to.eccentricity = from.eccentricity;
    to.minSquaredRadius = from.minSquaredRadius;
    to.maxSquaredRadius = from.maxSquaredRadius;
    to.minRadiusSides = from.minRadiusSides;
}

inline uint8_t boxPlace(const Blob& b, const ImagePoint& p)
{
    return static_cast<uint8_t>(8 * (p.y - b.minRow) + (p.x - b.minColumn));
}

inline ImagePoint placeInBox(const Blob& b, uint8_t place)
{
    return ImagePoint{b.minColumn + (place & 7), b.minRow + (place >> 3)};
}

}  // namespace

// Small blobs repeat their shapes many times in a picture of small
// objects or noise; their measures are looked up instead of recomputed.
struct ShapeMemo {
    static constexpr size_t kEntries = 4096;
    ShapeMeasures entries[kEntries] = {};
};

ShapeMemoHandle::ShapeMemoHandle() = default;
ShapeMemoHandle::~ShapeMemoHandle() { delete myMemo; }

namespace {

inline size_t memoSlot(uint64_t shape, uint32_t where)
{
    uint64_t h = (shape ^ (uint64_t{where} << 58)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 52) & (ShapeMemo::kEntries - 1);
}

void remember(ShapeMeasures& e, const Blob& b, uint64_t shape, uint32_t where)
{
    e.shape = shape;
    e.where = where;
    copyMeasures(b, e);
    e.minRadiusPlace = boxPlace(b, b.minRadiusPoint);
    e.maxRadiusPlace = boxPlace(b, b.maxRadiusPoint);
    e.boundary = 0;
    for (const ImagePoint& p : b.perimeterPoints)
        e.boundary |= uint64_t{1} << boxPlace(b, p);
}

size_t recall(const ShapeMeasures& e, Blob& b, ImagePoint* out)
{
    copyMeasures(e, b);
    b.minRadiusPoint = placeInBox(b, e.minRadiusPlace);
    b.maxRadiusPoint = placeInBox(b, e.maxRadiusPlace);
    size_t n = 0;
    for (uint64_t bits = e.boundary; bits != 0; bits &= bits - 1)
        out[n++] = placeInBox(b, static_cast<uint8_t>(__builtin_ctzll(bits)));
    b.perimeterPoints.lend(out, n, n);
    return n;
}

[[gnu::always_inline]] inline size_t measureAll(Blob* const* blobs, size_t count,
                                                const RunBitmap& pixels, ImagePoint* points,
                                                ShapeMemo& memo)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        Blob* b = blobs[i];
        if (b == nullptr)
            continue;
        ImagePoint* out = points + written;
        const uint64_t shape = shapeOf(*b);
        if (shape == 0) {
            written += measureOne(*b, pixels, out);
            ellipseFromMoments(*b);
        } else {
            const uint32_t where = static_cast<uint32_t>(((b->centroidColumn - b->minColumn + 1) << 8) |
                                                         (b->centroidRow - b->minRow + 1));
            ShapeMeasures& e = memo.entries[memoSlot(shape, where)];
            if (e.shape == shape && e.where == where) {
                written += recall(e, *b, out);
            } else {
                written += measureOne(*b, pixels, out);
                ellipseFromMoments(*b);
                remember(e, *b, shape, where);
            }
        }
        // The radii need the float centroid, which a shape does not fix;
        // taken while the blob is at hand.
        radiiFromPoints(*b);
    }
    return written;
}

// The same loop with the processor's population count instruction, for
// processors that have it (the baseline instruction set lacks it).
[[gnu::target("popcnt")]] size_t measureAllWithPopcnt(Blob* const* blobs, size_t count,
                                                      const RunBitmap& pixels, ImagePoint* points,
                                                      ShapeMemo& memo)
{
    return measureAll(blobs, count, pixels, points, memo);
}

size_t measureAllPortable(Blob* const* blobs, size_t count, const RunBitmap& pixels,
                          ImagePoint* points, ShapeMemo& memo)
{
    return measureAll(blobs, count, pixels, points, memo);
}

}  // namespace

bool processorHasPopcnt()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}

void setPerimeter(Blob& b, const uint32_t (&counts)[PERIMETER_CLASSES]) { perimeterFromCounts(b, counts); }

void setEquivalentEllipse(Blob& b) { ellipseFromMoments(b); }

void setRadii(Blob& b) { radiiFromPoints(b); }

bool RunBitmap::reset(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn,
                      size_t wordLimit)
{
    if (lastRow < firstRow || lastColumn < firstColumn)
        return false;
    // Word boundaries fall on multiples of 64 columns (also below 0).
    const int64_t origin = int64_t{firstColumn} & ~int64_t{63};
    const uint64_t wordsPerRow = static_cast<uint64_t>((int64_t{lastColumn} - origin) / 64 + 1);
    const uint64_t rows = static_cast<uint64_t>(int64_t{lastRow} - firstRow + 3);
    if (wordsPerRow > wordLimit || rows > wordLimit || wordsPerRow * rows > wordLimit)
        return false;
    myFirstRow = firstRow;
    myOrigin = static_cast<int32_t>(origin);
    myWordsPerRow = static_cast<size_t>(wordsPerRow);
    myWords.assign(static_cast<size_t>(wordsPerRow * rows), 0);
    return true;
}

size_t measureBlobs(Blob* const* blobs, size_t count, const RunBitmap& pixels, ImagePoint* points,
                    ShapeMemoHandle& memo)
{
    if (memo.myMemo == nullptr)
        memo.myMemo = new ShapeMemo;
    return processorHasPopcnt() ? measureAllWithPopcnt(blobs, count, pixels, points, *memo.myMemo)
                                : measureAllPortable(blobs, count, pixels, points, *memo.myMemo);
}

}  // namespace lmsx::detail
