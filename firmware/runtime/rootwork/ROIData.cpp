// ROIData: construction, segment iteration, containment and the listing.
#include "runtime/rootwork/ROIData.h"

#include <cmath>

#include "vxworks/console.h"

namespace lmsx {

namespace {

// The rotation read by GetDeltaX/GetDeltaY in radians (with 3.14159 as pi).
float rotationRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * 3.14159 / 180.0);
}

float sideLength(int32_t low, int32_t high)
{
    // Both ends are inclusive, so 0..639 gives 640. The subtraction is done in 64 bits because the
    // difference of two int32_t values can overflow.
    return static_cast<float>(int64_t{high} - low + 1);
}

}  // namespace

ROIData::ROIData(const tagRECT& fov) : m_segment_info(new SEGMENT_INFO())
{
    m_fov_right = sideLength(fov.left, fov.right);
    m_fov_bottom = sideLength(fov.top, fov.bottom);
}

ROIData::~ROIData()
{
    delete_all_segments();
    delete m_segment_info;
}

void ROIData::delete_all_segments()
{
    segmentList* s = m_segments;
    while (s != nullptr) {
        // The link is read before the node is freed, since it lives in the node.
        segmentList* next = s->next;
        delete s;
        s = next;
    }
    m_segments = nullptr;
    // Readers stream exactly m_number_of_segments segments from the cursor:
    // neither may describe the freed list.
    m_list_pointer = nullptr;
    m_number_of_segments = 0;
    m_error_code = SEGMENTS_EMPTY;
}

ROIData::SEGMENT_INFO* ROIData::GetNextSegment()
{
    // Each call overwrites this one record, so a caller must copy what it wants to keep before the
    // next call.
    SEGMENT_INFO& info = *m_segment_info;
    const segmentList* s = m_list_pointer;
    if (s == nullptr) {
        info = SEGMENT_INFO{1, 0.0f, 0.0f, 0, 0};
        return m_segment_info;
    }
    // The translation is added first and the moved point is then turned about m_origin. For column
    // 10, row 5, no translation, origin (0, 0), sine 1 and cosine 0, the result is x = -5, y = 10.
    const float startX = static_cast<float>(s->x_start) + m_translation.x;
    const float startY = static_cast<float>(s->row) + m_translation.y;
    if (static_cast<double>(m_rotation_sin) != 0.0) {
        const float dx = startX - m_origin.x;
        const float dy = startY - m_origin.y;
        info.x = dx * m_rotation_cos - dy * m_rotation_sin + m_origin.x;
        info.y = dy * m_rotation_cos + dx * m_rotation_sin + m_origin.y;
    } else {
        info.x = startX;
        info.y = startY;
    }
    // Length and row come from the stored segment and are not affected by the rotation: columns
    // 10..14 give 5.
    info.length = s->x_end - s->x_start + 1;
    info.row = s->row;
    // The cursor stays on the last segment, so further calls report it again with last = 1;
    // ResetListPointer is needed before another pass.
    if (s->next == nullptr) {
        info.last = 1;
    } else {
        info.last = 0;
        m_list_pointer = s->next;
    }
    return m_segment_info;
}

int32_t ROIData::GetRawXStart() const
{
    return m_list_pointer != nullptr ? m_list_pointer->x_start : 0;
}

float ROIData::GetDeltaX() const
{
    // Works from m_rotation alone; values given to SetRotationSinCos have no effect here.
    return static_cast<float>(std::cos(static_cast<double>(rotationRadians(m_rotation))));
}

float ROIData::GetDeltaY() const
{
    return static_cast<float>(std::sin(static_cast<double>(rotationRadians(m_rotation))));
}

bool ROIData::isPointContained(int32_t x, int32_t y) const
{
    // Compares with the stored rows and columns, both ends inclusive, so m_translation and the
    // rotation fields play no part.
    for (const segmentList* s = m_segments; s != nullptr; s = s->next) {
        if (s->row == y && s->x_start <= x && x <= s->x_end)
            return true;
    }
    return false;
}

void ROIData::print_basic_segments() const
{
    conPrintf("Segments start.\n");
    const char* state = "UNKNOWN\n";
    switch (m_error_code) {
    case SEGMENTS_OK:
        state = "SEGMENTS_OK\n";
        break;
    case SEGMENTS_EMPTY:
        state = "SEGMENTS_EMPTY\n";
        break;
    case SEGMENTS_ERROR:
        state = "SEGMENTS_ERROR\n";
        break;
    default:
        break;
    }
    conPrintf("m_error_code = %s", state);
    // The stored count is printed beside a listing that walks the links, so a disagreement between
    // the two can be seen.
    conPrintf("m_number_of_segments = %d\n", m_number_of_segments);
    int index = 1;
    for (const segmentList* s = m_segments; s != nullptr; s = s->next)
        conPrintf("[%d]  %d,\t%d,\t%d\n", index++, s->row, s->x_start, s->x_end);
    conPrintf("Segments end.\n");
}

}  // namespace lmsx
