#pragma once
// ROIData: a tool's region of interest as a singly linked list of row
// segments: one base shape (a rectangle or an ellipse, each rotatable about a
// pivot by an angle in degrees, clockwise on the image) minus mask shapes.
// It keeps the taught shapes so that a locating tool's translation and
// rotation re-rasterise them without loss, makes scaled copies for image
// pyramids and hands its shapes to the vision core as an AreaROI.
//
// Pixel (column, row) is the unit square with its upper-left corner at the
// point (column, row). Segment list invariants after every public operation:
// rows ascend, the segments of a row ascend and do not overlap, x_start <=
// x_end, and m_number_of_segments is the length of the list. The region owns
// its segments, its SEGMENT_INFO record and its mask list. No locking: one
// task uses a region at a time.
#include <cstdint>
#include <vector>

#include "messaging/TagRect.h"

namespace lmsx {

class AreaROI;

class ROIData {
public:
    struct CARTESIAN_POINT_FLOAT {
        float x = 0.0f;
        float y = 0.0f;
    };
    // Inclusive pixel corners, rotated by angle degrees about the pivot.
    struct RECTANGLE {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        float pivot_x = 0.0f;
        float pivot_y = 0.0f;
        float angle = 0.0f;
    };
    // Centre pixel and full axis lengths before rotation.
    struct ELLIPSE {
        int32_t center_x = 0;
        int32_t center_y = 0;
        int32_t width = 0;
        int32_t height = 0;
        float pivot_x = 0.0f;
        float pivot_y = 0.0f;
        float angle = 0.0f;
    };
    enum ShapeKind : int32_t { SHAPE_RECTANGLE = 0, SHAPE_ELLIPSE = 1, SHAPE_NONE = -1 };
    struct ROISHAPE {
        int32_t shape = SHAPE_NONE;  // ShapeKind; the member of the union in use
        union {
            RECTANGLE rectangle;
            ELLIPSE ellipse;
        };
        ROISHAPE() : rectangle() {}
    };
    // Bounding rectangle of the rasterised shape: right and bottom are one
    // past the last column and row.
    struct TY_REGION {
        int32_t shape = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };
    struct segmentList {
        int32_t row;
        int32_t x_start;  // first column, inclusive
        int32_t x_end;    // last column, inclusive
        segmentList* next;
    };
    // One segment as GetNextSegment reports it.
    struct SEGMENT_INFO {
        int32_t last;  // 1 for the last segment of the list
        float x;       // first pixel after translation and rotation
        float y;
        int32_t length;  // x_end - x_start + 1
        int32_t row;     // as stored
    };
    enum SegmentsState : int32_t { SEGMENTS_OK = 0, SEGMENTS_EMPTY = 1, SEGMENTS_ERROR = 2 };

    // An empty region over the field of view, which always starts at (0, 0):
    // its right and bottom are the view's width and height.
    explicit ROIData(const tagRECT& fov);
    // A copy of the source's shapes, moved as the source last was by
    // ApplyTranslationRotation, scaled by `scale` (the field of view too),
    // and rasterised. A source without a base shape gives an empty region.
    ROIData(const ROIData& source, float scale);
    ~ROIData();
    ROIData(const ROIData&) = delete;
    ROIData& operator=(const ROIData&) = delete;

    // Replaces the region by the shape (its taught masks are dropped). The
    // record is updated: its angle normalised into [0, 360), an ellipse's
    // width and height rounded down to even. Returns the first segment, or
    // null with SEGMENTS_ERROR when the shape is too small (a rectangle needs
    // right > left and bottom > top, an ellipse width and height above 1),
    // when a rotated corner leaves the field of view (three console lines),
    // or when it covers no row. A failure leaves no segment and a count of 0.
    segmentList* SetROI(RECTANGLE* rectangle);
    segmentList* SetROI(ELLIPSE* ellipse);
    // Removes the shape's pixels (rounded inward) and records the mask.
    // A mask failing the size check sets SEGMENTS_ERROR and changes nothing
    // else; a mask that removes every pixel sets SEGMENTS_EMPTY. Returns the
    // first segment (null when none are left).
    segmentList* AddMask(RECTANGLE* rectangle);
    segmentList* AddMask(ELLIPSE* ellipse);
    // Removes the other region's segments without recording a mask.
    segmentList* AddMask(const ROIData* other);

    // The four corners of the rectangle rotated about its pivot, sorted: top,
    // left, right, bottom. Normalises the record's angle.
    void calc_rotated_rect_point(CARTESIAN_POINT_FLOAT points[4], RECTANGLE* rectangle);
    // The ellipse's extreme points (top, left, right, bottom), its rotated
    // centre and the row-intersection coefficients C, D, E. Normalises the
    // record's angle.
    void calc_rotated_ellipse_point(CARTESIAN_POINT_FLOAT points[4], ELLIPSE* ellipse,
                                    float& center_x, float& center_y, float& C, float& D, float& E);
    // Subtracts columns first..last from the segment under the cursor and
    // moves the cursor on (past any piece split off).
    void update_segment(int32_t first, int32_t last, segmentList*& cursor);

    // Re-rasterises the taught shape and masks moved by (dx, dy) whole
    // pixels (truncated) and rotated by angle degrees about the origin. The
    // taught shapes stay as they are; calls do not add up.
    void ApplyTranslationRotation(float dx, float dy, float origin_x, float origin_y, float angle);

    // Segment iteration: GetNumberOfSegments, ResetListPointer, then
    // GetNextSegment once per segment (or GetListPointer and a walk over next).
    void ResetListPointer() { m_list_pointer = m_segments; }
    void SetListPointer(segmentList* segment) { m_list_pointer = segment; }
    segmentList* GetListPointer() const { return m_list_pointer; }
    // Fills and returns the one SEGMENT_INFO record for the segment under the
    // cursor, rotated about m_origin and translated, and advances the cursor
    // (it stays on the last segment). Without a segment under the cursor it
    // reports last = 1 and length 0.
    SEGMENT_INFO* GetNextSegment();
    // x_start of the segment under the cursor (0 without one).
    int32_t GetRawXStart() const;
    int32_t GetNumberOfSegments() const { return m_number_of_segments; }
    int32_t GetMaxColumns() const { return m_max_columns; }
    void GetROI(TY_REGION& out) const { out = m_region; }
    CARTESIAN_POINT_FLOAT* get_bounding_points() { return m_bounding_points; }

    // Only m_rotation (GetNextSegment uses SetRotationSinCos's values).
    void SetRotation(float degrees) { m_rotation = degrees; }
    float GetRotation() const { return m_rotation; }
    void SetTranslation(CARTESIAN_POINT_FLOAT translation) { m_translation = translation; }
    void SetOrigin(CARTESIAN_POINT_FLOAT origin) { m_origin = origin; }
    void SetRotationSinCos(float sine, float cosine)
    {
        m_rotation_sin = sine;
        m_rotation_cos = cosine;
    }
    // Cosine and sine of m_rotation (degrees x 3.14159 / 180).
    float GetDeltaX() const;
    float GetDeltaY() const;

    bool isPointContained(int32_t x, int32_t y) const;
    // Console listing of the state and every segment.
    void print_basic_segments() const;
    // Frees every segment: empty list, count 0, SEGMENTS_EMPTY, no cursor.
    void delete_all_segments();

    segmentList* m_segments = nullptr;
    segmentList* m_list_pointer = nullptr;
    float m_rotation = 0.0f;
    CARTESIAN_POINT_FLOAT m_translation;
    CARTESIAN_POINT_FLOAT m_origin;
    SEGMENT_INFO* m_segment_info;
    int32_t m_number_of_segments = 0;
    int32_t m_max_columns = 0;
    float m_rotation_sin = 0.0f;
    float m_rotation_cos = 1.0f;
    TY_REGION m_region;
    int32_t m_error_code = SEGMENTS_EMPTY;
    CARTESIAN_POINT_FLOAT m_bounding_points[4];
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_fov_left = 0.0f;
    float m_fov_top = 0.0f;
    float m_fov_right = 0.0f;
    float m_fov_bottom = 0.0f;
    float m_applied_dx = 0.0f;
    float m_applied_dy = 0.0f;
    float m_applied_origin_x = 0.0f;
    float m_applied_origin_y = 0.0f;
    float m_applied_angle = 0.0f;
    ROISHAPE m_shape;
    std::vector<ROISHAPE> m_masks;

private:
    // Rows first..last of a mask, columns from `columns(row, first, last)`.
    template <class Columns>
    void subtractRows(int32_t firstRow, int32_t lastRow, Columns columns);
    // Allocates the first segment and fills rows top..bottom-1 of m_region.
    template <class Columns>
    segmentList* fillRows(Columns columns);
    void failSetROI();
    segmentList* rasterise(ROISHAPE& shape);
    segmentList* addMaskShape(ROISHAPE& shape);
};

// (dx, dy) by which rotating the point about the origin by angle degrees moves it.
void calcDeltaXYPoint(float origin_x, float origin_y, float angle, float point_x, float point_y,
                      float& dx, float& dy);

// A new RectangularROI or EllipticalROI of the shape (ellipse semi-axes from
// whole halves, or exact halves for a mask), or null for another kind. The
// pivot is not used: the vision core turns a shape about its own centre.
AreaROI* constructAreaROIFromROISHAPE(const ROIData::ROISHAPE& shape, bool mask);
// A new area region of the taught base shape with the taught masks
// attached; the caller owns it. Null when the region has no base shape.
AreaROI* constructAreaROI(const ROIData& region);

}  // namespace lmsx
