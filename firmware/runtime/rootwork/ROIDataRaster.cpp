// ROIData: rasterising the base shape into rows and subtracting masks. The
// same pixel rule serves regions and masks, and the FPGA assist and the tools
// work on the result pixel by pixel, so every step keeps its precision:
// single-precision geometry with the margins and tolerances in double.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "runtime/rootwork/ROIData.h"
#include "runtime/rootwork/ROIDataAngles.h"
#include "vxworks/console.h"

namespace lmsx {

using roidata::trunc32;

namespace {

using Point = ROIData::CARTESIAN_POINT_FLOAT;
using Columns = std::pair<int32_t, int32_t>;

// In pixels: keeps rounding noise in the rotated corners from adding or dropping a row or column.
constexpr double kMargin = 0.0001;
// In degrees, either side of a quarter turn.
constexpr double kRightAngleTolerance = 0.01;
// In pixels: corners this close in y count as one row when sorted.
constexpr double kEqualRowTolerance = 0.001;

struct Rotation {
    float c;
    float s;
};

Rotation rotationOf(float degrees)
{
    // The conversion runs in double and is narrowed once at the end; doing it in float could shift
    // a border by a pixel.
    const float radians = static_cast<float>(static_cast<double>(degrees) * 3.14159265359 / 180.0);
    return {std::cos(radians), std::sin(radians)};
}

// A positive angle turns +x toward +y, so (10, 0) about (0, 0) by 90 degrees gives about (0, 10).
Point rotateAbout(float x, float y, float pivotX, float pivotY, Rotation r)
{
    const float dx = x - pivotX;
    const float dy = y - pivotY;
    return {dx * r.c - dy * r.s + pivotX, dy * r.c + dx * r.s + pivotY};
}

// Exchange sort into top, left, right, bottom.
void sortCorners(Point p[4])
{
    // Orders by y, and by x within one row. For an upright box from (0, 0) to (10, 5) this leaves
    // (0, 0), (10, 0), (0, 5), (10, 5); the last step then swaps the middle two, making (0, 5) the
    // left corner and (10, 0) the right.
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const bool lower = static_cast<double>(p[i].y - p[j].y) > kEqualRowTolerance;
            const bool sameRowRight =
                static_cast<double>(std::fabs(p[j].y - p[i].y)) <= kEqualRowTolerance &&
                p[i].x > p[j].x;
            if (lower || sameRowRight)
                std::swap(p[i], p[j]);
        }
    }
    if (p[1].x > p[2].x)
        std::swap(p[1], p[2]);
}

// Expects an angle already normalised to [0, 360). 359.995 is not within tolerance of any of the
// four values and takes the rotated path.
bool isUpright(float angle)
{
    for (const float k : {0.0f, 90.0f, 180.0f, 270.0f}) {
        if (static_cast<double>(std::fabs(angle - k)) < kRightAngleTolerance)
            return true;
    }
    return false;
}

// A value just below an integer counts as that integer: 10.99995 gives 11, not 10.
int32_t floorWithMargin(float v) { return trunc32(std::floor(static_cast<float>(v + kMargin))); }
// A value just above an integer counts as that integer: 20.00005 gives 20, not 21.
int32_t ceilWithMargin(float v) { return trunc32(std::ceil(static_cast<float>(v - kMargin))); }

// The extreme coordinates of the four corners. The sort above takes corners
// less than 0.001 apart in y as one row, so a rectangle a few thousandths of
// a degree short of a full turn gets a "top" corner that is not the highest
// one; reading its y would drop the first and last rows.
struct Extremes {
    float minX, minY, maxX, maxY;
};

Extremes extremesOf(const Point q[4])
{
    Extremes e{q[0].x, q[0].y, q[0].x, q[0].y};
    for (int i = 1; i < 4; ++i) {
        e.minX = std::min(e.minX, q[i].x);
        e.minY = std::min(e.minY, q[i].y);
        e.maxX = std::max(e.maxX, q[i].x);
        e.maxY = std::max(e.maxY, q[i].y);
    }
    return e;
}

// Outward-rounded box of the corners; right and bottom one past.
ROIData::TY_REGION regionOf(int32_t shape, const Point q[4])
{
    // Columns round outward but rows round inward. Corners spanning 10.4 to 20.6 both ways give
    // left 10 and right 21, but top 11 and bottom 20, so rows 11 to 19 are filled.
    const Extremes e = extremesOf(q);
    return {shape, floorWithMargin(e.minX), ceilWithMargin(e.minY), ceilWithMargin(e.maxX),
            floorWithMargin(e.maxY)};
}

// Inward-rounded rows of a mask: ceil(top) to floor(bottom) - 1.
std::pair<int32_t, int32_t> maskRows(const Point q[4])
{
    // Both rows of the pair are inclusive, unlike the region's bottom. A span of 10.4 to 20.6
    // gives 11 and 19, the same rows that regionOf yields.
    const Extremes e = extremesOf(q);
    return {ceilWithMargin(e.minY), floorWithMargin(e.maxY - 1.0f)};
}

// Keeps at least one column in a row: borders that cross, such as 5 and 4 near a tip, become 5 to
// 5.
Columns ordered(int32_t first, int32_t last) { return {first, std::max(first, last)}; }

// Pixel-centre rounding of a row's borders.
Columns roundedColumns(float left, float right)
{
    // A pixel belongs to the row when its centre lies between the borders. Left 10.4 gives 10 and
    // left 10.6 gives 11; right 20.4 gives 19 and right 20.6 gives 20. Both columns are inclusive.
    return ordered(trunc32(left + 0.5f), trunc32((right + 0.5f) - 1.0f));
}

// Row borders of a rotated rectangle, interpolated along its four edges.
class RotatedEdges {
public:
    // Takes the corners in sortCorners order. Each slope is in columns per row, so two corners at
    // the same y would divide by zero; upright rectangles are therefore handled without this
    // class.
    explicit RotatedEdges(const Point q[4])
        : myQ{q[0], q[1], q[2], q[3]}, k01((q[0].x - q[1].x) / (q[0].y - q[1].y)),
          k02((q[0].x - q[2].x) / (q[0].y - q[2].y)), k13((q[1].x - q[3].x) / (q[1].y - q[3].y)),
          k23((q[2].x - q[3].x) / (q[2].y - q[3].y))
    {
    }

    // Rows are taken at their integer coordinate, not the pixel centre.
    Columns operator()(int32_t row) const
    {
        const float y = static_cast<float>(row);
        // Each border bends at its side corner, from the upper edge to the lower one. With corners
        // (10, 0), (0, 10), (20, 10) and (10, 20), row 5 has borders 5 and 15, which round to
        // columns 5 to 14.
        const float left = y <= myQ[1].y ? myQ[1].x + k01 * (y - myQ[1].y) : myQ[3].x + k13 * (y - myQ[3].y);
        const float right = y <= myQ[2].y ? myQ[2].x + k02 * (y - myQ[2].y) : myQ[3].x + k23 * (y - myQ[3].y);
        return roundedColumns(left, right);
    }

private:
    Point myQ[4];
    float k01, k02, k13, k23;
};

// Row borders of an ellipse from its intersection coefficients.
class EllipseRows {
public:
    // The coefficients come from calc_rotated_ellipse_point. Only the message pointer is kept, so
    // the text must outlive the object, and its format must take an int and a double.
    EllipseRows(float cx, float cy, float c, float d, float e, const char* negativeTermMessage)
        : myCx(cx), myCy(cy), myC(c), myD(d), myE(e), myMessage(negativeTermMessage)
    {
    }

    Columns operator()(int32_t row) const
    {
        // Solves the ellipse equation for x at height t from the centre: (C*t -+ D*sqrt(E - t*t))
        // / E. For a circle of radius 10, C is 0 and D and E are 100; t = 6 gives a half-chord of
        // 8, so a centre x of 50 yields columns 42 to 57.
        const float t = static_cast<float>(row) - myCy;
        float q = myE - t * t;
        // The margin in the row rounding can admit a row slightly past the tip. Its root is taken
        // as zero, which leaves a single column there instead of NaN.
        if (static_cast<double>(q) < 0.0) {
            conPrintf(myMessage, row, static_cast<double>(q));
            q = 0.0f;
        }
        const float r = myD * std::sqrt(q);
        return roundedColumns((myC * t - r) / myE + myCx, (myC * t + r) / myE + myCx);
    }

private:
    float myCx, myCy, myC, myD, myE;
    const char* myMessage;
};

}  // namespace

void ROIData::calc_rotated_rect_point(CARTESIAN_POINT_FLOAT points[4], RECTANGLE* r)
{
    // Written back to the caller's rectangle; SetROI and AddMask rely on this when they call
    // isUpright afterwards.
    r->angle = roidata::normalisedAngle(r->angle);
    const Rotation rot = rotationOf(r->angle);
    const float left = static_cast<float>(r->left);
    const float top = static_cast<float>(r->top);
    // right and bottom name the last pixel, so the far edge lies one further: left 10 and right 19
    // give edges 10 and 20. The 64-bit sum keeps the largest int32_t from overflowing.
    const float right = static_cast<float>(int64_t{r->right} + 1);
    const float bottom = static_cast<float>(int64_t{r->bottom} + 1);
    points[0] = rotateAbout(left, top, r->pivot_x, r->pivot_y, rot);
    points[1] = rotateAbout(right, top, r->pivot_x, r->pivot_y, rot);
    points[2] = rotateAbout(left, bottom, r->pivot_x, r->pivot_y, rot);
    points[3] = rotateAbout(right, bottom, r->pivot_x, r->pivot_y, rot);
    sortCorners(points);
}

void ROIData::calc_rotated_ellipse_point(CARTESIAN_POINT_FLOAT points[4], ELLIPSE* e,
                                         float& center_x, float& center_y, float& C, float& D,
                                         float& E)
{
    // Written back to the caller's ellipse, as for rectangles.
    e->angle = roidata::normalisedAngle(e->angle);
    const Rotation rot = rotationOf(e->angle);
    const float a = static_cast<float>(static_cast<double>(static_cast<float>(e->width)) * 0.5);
    const float b = static_cast<float>(static_cast<double>(static_cast<float>(e->height)) * 0.5);
    const float a2 = a * a;
    const float b2 = b * b;
    // E is the square of the rotated ellipse's half-height and F of its half-width; C measures the
    // slant and D is the product of the half-axes. A 20 by 10 ellipse at 0 degrees has C = 0, D =
    // 50, E = 25 and F = 100, so its half-height is 5 and its half-width 10.
    C = ((a2 - b2) * rot.s) * rot.c;
    D = a * b;
    E = (b2 * rot.c) * rot.c + (a2 * rot.s) * rot.s;
    const float F = (a2 * rot.c) * rot.c + (b2 * rot.s) * rot.s;
    // The centre turns about the pivot too, so it moves unless the two coincide.
    const Point centre = rotateAbout(static_cast<float>(e->center_x), static_cast<float>(e->center_y),
                                     e->pivot_x, e->pivot_y, rot);
    center_x = centre.x;
    center_y = centre.y;
    const float halfHeight = std::sqrt(E);
    const float halfWidth = std::sqrt(F);
    const float topShift = std::fabs(C / halfHeight);
    const float sideShift = std::fabs(C / halfWidth);
    // The callers take only the extremes of these points. Those are set by the half-height and
    // half-width, since neither shift can exceed them.
    points[0] = {center_x - topShift, center_y - halfHeight};
    points[1] = {center_x - halfWidth, center_y - sideShift};
    points[2] = {center_x + halfWidth, center_y + sideShift};
    points[3] = {center_x + topShift, center_y + halfHeight};
}

namespace {

// Outside the field of view, or not a point at all.
bool outsideView(const Point q[4], float left, float top, float right, float bottom)
{
    // Must come before the comparisons: each of them is false for NaN, so such a corner would pass
    // as inside.
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[i].x) || !std::isfinite(q[i].y))
            return true;
    }
    const Extremes e = extremesOf(q);
    // Touching the border is allowed. A rectangle whose last column is 639 has its edge at 640 and
    // fits a view whose right is 640.
    return e.minY < top || e.minX < left || e.maxX > right || e.maxY > bottom;
}

void printCorners(const char* prefix, const Point q[4])
{
    conPrintf("%s : (%.2f, %.2f) (%.2f, %.2f) (%.2f, %.2f) (%.2f, %.2f)\n", prefix, q[0].x, q[0].y,
              q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
}

}  // namespace

void ROIData::failSetROI()
{
    // Rows go first and the code is set last, so the error stands whatever the deletion does to
    // it.
    delete_all_segments();
    m_error_code = SEGMENTS_ERROR;
}

// Builds one segment per row of m_region, in ascending row order, which the mask subtraction
// depends on. m_region must be set and the old list already freed, since m_segments is
// overwritten.
template <class RowColumns>
ROIData::segmentList* ROIData::fillRows(RowColumns columns)
{
    m_number_of_segments = static_cast<int32_t>(int64_t{m_region.bottom} - m_region.top);
    m_max_columns = static_cast<int32_t>(int64_t{m_region.right} - m_region.left);
    // A very flat shape may cover no row: a span of 10.2 to 10.8 rounds to top 11 and bottom 10.
    if (m_region.bottom <= m_region.top) {
        failSetROI();
        return nullptr;
    }
    // link addresses the pointer to fill next, first the head and then each next field, so the
    // first row needs no special case.
    segmentList** link = &m_segments;
    for (int32_t y = m_region.top; y < m_region.bottom; ++y) {
        const Columns c = columns(y);
        *link = new segmentList{y, c.first, c.second, nullptr};
        link = &(*link)->next;
    }
    m_error_code = SEGMENTS_OK;
    return m_segments;
}

ROIData::segmentList* ROIData::SetROI(RECTANGLE* r)
{
    delete_all_segments();
    // Recorded before the corners are computed, so m_shape keeps the angle as given while the
    // caller's copy is normalised. A rejected shape stays recorded as well.
    m_shape.shape = SHAPE_RECTANGLE;
    m_shape.rectangle = *r;
    m_masks.clear();
    // The edges are inclusive, so a rectangle has to span at least two pixels each way.
    if (r->right <= r->left || r->bottom <= r->top) {
        failSetROI();
        return nullptr;
    }

    Point q[4];
    calc_rotated_rect_point(q, r);
    m_width = static_cast<int32_t>(int64_t{r->right} - r->left + 1);
    m_height = static_cast<int32_t>(int64_t{r->bottom} - r->top + 1);
    m_region = regionOf(SHAPE_RECTANGLE, q);
    // Stored ahead of the view check, so the corners of a rejected rectangle can still be read.
    std::copy(q, q + 4, m_bounding_points);
    if (outsideView(q, m_fov_left, m_fov_top, m_fov_right, m_fov_bottom)) {
        conPrintf("segment ROI is out of FOV.\n");
        conPrintf("SetROI(rect) - (%d, %d, %d, %d, %.2f, %.2f, %.2f)\n", r->left, r->top, r->right,
                  r->bottom, r->pivot_x, r->pivot_y, r->angle);
        printCorners("rect p", q);
        failSetROI();
        return nullptr;
    }

    if (isUpright(r->angle)) {
        // Every row has the same columns. The region's right is exclusive, hence the -1.
        const Columns upright = ordered(m_region.left, m_region.right - 1);
        return fillRows([&](int32_t) { return upright; });
    }
    return fillRows(RotatedEdges(q));
}

ROIData::segmentList* ROIData::SetROI(ELLIPSE* e)
{
    delete_all_segments();
    m_shape.shape = SHAPE_ELLIPSE;
    m_shape.ellipse = *e;
    m_masks.clear();
    if (e->width <= 1 || e->height <= 1) {
        failSetROI();
        return nullptr;
    }
    // Cut to even sizes, 15 to 14, so that the halves are whole pixels. This changes the caller's
    // ellipse, not the copy in m_shape.
    e->width &= ~1;
    e->height &= ~1;

    // The field of view is checked with the ellipse's rotated bounding rectangle.
    RECTANGLE box;
    // Inclusive edges again: width 20 about centre 50 gives 40 to 59, and the corner calculation
    // adds one to reach 60.
    box.left = roidata::addSaturated(e->center_x, -(e->width / 2));
    box.top = roidata::addSaturated(e->center_y, -(e->height / 2));
    box.right = roidata::addSaturated(e->center_x, int64_t{e->width / 2} - 1);
    box.bottom = roidata::addSaturated(e->center_y, int64_t{e->height / 2} - 1);
    box.pivot_x = e->pivot_x;
    box.pivot_y = e->pivot_y;
    box.angle = e->angle;
    Point corners[4];
    calc_rotated_rect_point(corners, &box);
    std::copy(corners, corners + 4, m_bounding_points);
    // The test uses the box's corners, so a slanted ellipse can be refused although its own
    // outline would fit.
    if (outsideView(corners, m_fov_left, m_fov_top, m_fov_right, m_fov_bottom)) {
        conPrintf("segment ROI is out of FOV.\n");
        conPrintf("SetROI(elli) - (%d, %d, %d, %d, %.2f, %.2f, %.2f)\n", e->center_x, e->center_y,
                  e->width, e->height, e->pivot_x, e->pivot_y, e->angle);
        printCorners("elli p", corners);
        failSetROI();
        return nullptr;
    }

    Point q[4];
    float cx = 0.0f, cy = 0.0f, c = 0.0f, d = 0.0f, eCoefficient = 0.0f;
    calc_rotated_ellipse_point(q, e, cx, cy, c, d, eCoefficient);
    m_width = e->width;
    m_height = e->height;
    // The rows come from the ellipse's own extremes, not from the box used for the view check.
    m_region = regionOf(SHAPE_ELLIPSE, q);
    return fillRows(
        EllipseRows(cx, cy, c, d, eCoefficient, "SetROI (ELLIPSE*) term in sqrtf is less than zero (%d, %f).\n"));
}

// Removes the inclusive columns first..last from the segment at cursor and moves cursor on to the
// next one to examine. The segment may be kept, deleted, split or shortened.
void ROIData::update_segment(int32_t first, int32_t last, segmentList*& cursor)
{
    segmentList* s = cursor;
    if (first > s->x_end || last < s->x_start) {
        cursor = s->next;
    } else if (first <= s->x_start && last >= s->x_end) {
        if (s == m_segments) {
            m_segments = s->next;
        } else {
            // The list is singly linked, so the predecessor has to be searched for from the head.
            segmentList* before = m_segments;
            while (before->next != s)
                before = before->next;
            before->next = s->next;
        }
        // Read before the delete, as s is gone afterwards.
        cursor = s->next;
        // A saved position on this segment would otherwise dangle.
        if (m_list_pointer == s)
            m_list_pointer = nullptr;
        delete s;
        --m_number_of_segments;
    } else if (first > s->x_start && last < s->x_end) {
        // Taking 15..20 out of 10..30 leaves 10..14 and a new segment 21..30. The cursor skips
        // both, as the same range cannot touch either again.
        segmentList* right = new segmentList{s->row, last + 1, s->x_end, s->next};
        s->next = right;
        s->x_end = first - 1;
        cursor = right->next;
        ++m_number_of_segments;
    } else if (first <= s->x_start) {
        // Cut on the left: 10..30 less 5..15 leaves 16..30.
        s->x_start = last + 1;
        cursor = s->next;
    } else {
        // Cut on the right: 10..30 less 25..40 leaves 10..24.
        s->x_end = first - 1;
        cursor = s->next;
    }
}

template <class RowColumns>
void ROIData::subtractRows(int32_t firstRow, int32_t lastRow, RowColumns columns)
{
    // Only rows that hold segments are visited: masks are not confined to
    // the field of view, and their rows may lie far outside it.
    segmentList* cursor = m_segments;
    // 64 bits wide, so stepping past a last row of the largest int32_t cannot overflow.
    int64_t y = firstRow;
    while (y <= lastRow) {
        while (cursor != nullptr && cursor->row < y)
            cursor = cursor->next;
        if (cursor == nullptr)
            return;
        // Jumps straight to the next row that still has segments.
        y = std::max<int64_t>(y, cursor->row);
        if (y > lastRow)
            return;
        const Columns c = columns(static_cast<int32_t>(y));
        // A row may hold several segments after earlier masks. update_segment advances the cursor
        // each time, which ends this loop.
        while (cursor != nullptr && cursor->row == y)
            update_segment(c.first, c.second, cursor);
        ++y;
    }
}

ROIData::segmentList* ROIData::AddMask(RECTANGLE* r)
{
    // An invalid mask sets the error code but leaves the rows and the recorded masks alone.
    if (r->right <= r->left || r->bottom <= r->top) {
        m_error_code = SEGMENTS_ERROR;
        return m_segments;
    }
    ROISHAPE mask;
    mask.shape = SHAPE_RECTANGLE;
    mask.rectangle = *r;
    // Recorded even when no rows exist, and before the angle is normalised, so that moved and
    // scaled copies can repeat it.
    m_masks.push_back(mask);
    if (m_segments == nullptr)
        return nullptr;

    Point q[4];
    calc_rotated_rect_point(q, r);
    const auto [firstRow, lastRow] = maskRows(q);
    if (isUpright(r->angle)) {
        // Rounded inward, as the rows.
        const Extremes e = extremesOf(q);
        const Columns upright = ordered(ceilWithMargin(e.minX), floorWithMargin(e.maxX - 1.0f));
        subtractRows(firstRow, lastRow, [&](int32_t) { return upright; });
    } else {
        subtractRows(firstRow, lastRow, RotatedEdges(q));
    }
    // Tells a region that its masks consumed entirely from one that failed to rasterise.
    if (m_segments == nullptr)
        m_error_code = SEGMENTS_EMPTY;
    return m_segments;
}

ROIData::segmentList* ROIData::AddMask(ELLIPSE* e)
{
    if (e->width <= 1 || e->height <= 1) {
        m_error_code = SEGMENTS_ERROR;
        return m_segments;
    }
    ROISHAPE mask;
    mask.shape = SHAPE_ELLIPSE;
    mask.ellipse = *e;
    m_masks.push_back(mask);
    if (m_segments == nullptr)
        return nullptr;

    // The size is not cut to even here, unlike in SetROI: a width of 15 keeps a half-axis of 7.5.
    Point q[4];
    float cx = 0.0f, cy = 0.0f, c = 0.0f, d = 0.0f, eCoefficient = 0.0f;
    calc_rotated_ellipse_point(q, e, cx, cy, c, d, eCoefficient);
    const auto [firstRow, lastRow] = maskRows(q);
    subtractRows(firstRow, lastRow,
                 EllipseRows(cx, cy, c, d, eCoefficient,
                             "AddMask (ELLIPSE*) term in sqrtf is less than zero (%d, %f).\n"));
    if (m_segments == nullptr)
        m_error_code = SEGMENTS_EMPTY;
    return m_segments;
}

// Subtracts another region's rows by walking both lists in step, which requires both to be ordered
// by row and then by column. The cut is not added to m_masks, so ApplyTranslationRotation and
// scaled copies do not repeat it.
ROIData::segmentList* ROIData::AddMask(const ROIData* other)
{
    if (m_segments == nullptr || other == nullptr)
        return m_segments;
    if (other == this) {
        // Walking a list while removing from it; the result is known.
        delete_all_segments();
        return nullptr;
    }
    segmentList* mine = m_segments;
    const segmentList* cut = other->m_segments;
    while (mine != nullptr && cut != nullptr) {
        if (mine->row > cut->row) {
            cut = cut->next;
        } else if (mine->row < cut->row) {
            mine = mine->next;
        } else if (cut->x_start <= mine->x_end && cut->x_end >= mine->x_start) {
            // With 10..30 here and 15..20 to cut, mine stays on 10..14; the next pass moves it to
            // 21..30, which can then meet later cuts of the row.
            if (mine->x_end > cut->x_end) {
                // Trimmed on the left or split: what is left of it stays here.
                segmentList* trimmed = mine;
                update_segment(cut->x_start, cut->x_end, trimmed);
            } else {
                // The cut reaches the end of this segment, which is deleted or shortened, so mine
                // itself has to be advanced.
                update_segment(cut->x_start, cut->x_end, mine);
            }
        } else if (cut->x_start > mine->x_end) {
            mine = mine->next;
        } else {
            cut = cut->next;
        }
    }
    if (m_segments == nullptr)
        m_error_code = SEGMENTS_EMPTY;
    return m_segments;
}

// The shape is passed by reference and may come back with a normalised angle and even ellipse
// sizes. With no shape, the existing rows stay untouched.
ROIData::segmentList* ROIData::rasterise(ROISHAPE& shape)
{
    if (shape.shape == SHAPE_RECTANGLE)
        return SetROI(&shape.rectangle);
    if (shape.shape == SHAPE_ELLIPSE)
        return SetROI(&shape.ellipse);
    return nullptr;
}

// With no mask shape, the current rows are returned unchanged.
ROIData::segmentList* ROIData::addMaskShape(ROISHAPE& shape)
{
    if (shape.shape == SHAPE_RECTANGLE)
        return AddMask(&shape.rectangle);
    if (shape.shape == SHAPE_ELLIPSE)
        return AddMask(&shape.ellipse);
    return m_segments;
}

}  // namespace lmsx
