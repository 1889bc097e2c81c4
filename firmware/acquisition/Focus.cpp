// Focus lines, their extraction and the focus number.
#include "acquisition/Focus.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "acquisition/RectFunctions.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Holds the focus mutex when it exists; with `tryOnly`, only when it is free.
class FocusHold {
public:
    // Samples pixels along horizontal and vertical lines in a region and turns the contrast along
    // them into a smoothed focus number. Setting the region lays out the lines and allocates the
    // buffer; update_focus_buffer repeats that check, has CamHal fill the buffer and notes the
    // frame; run_focus then evaluates a newly noted frame and passes the number to the imager's
    // focus LED. Line tables, buffer and results are shared between these steps and guarded by one
    // mutex, which update_focus_buffer only tries to take.
    FocusHold(SEM_ID sem, bool tryOnly) : sem_(sem)
    {
        held_ = sem_ == nullptr || semTake(sem_, tryOnly ? NO_WAIT : WAIT_FOREVER) == OK;
    }
    ~FocusHold()
    {
        // A failed try leaves held_ false, so a hold never gives back a mutex that it did not
        // take.
        if (sem_ != nullptr && held_) {
            semGive(sem_);
        }
    }
    FocusHold(const FocusHold&) = delete;
    FocusHold& operator=(const FocusHold&) = delete;
    bool held() const { return held_; }

private:
    SEM_ID sem_;
    bool held_ = false;
};

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

Focus* Focus::mInstance_ = nullptr;
// First-in-first-out without priority inheritance, unlike the other services.
SEM_ID Focus::m_sync_focus_singleton = semMCreate(SEM_Q_FIFO);

Focus* Focus::Instance()
{
    FocusHold hold(m_sync_focus_singleton, false);
    if (mInstance_ == nullptr) {
        mInstance_ = new Focus();
    }
    return mInstance_;
}

Focus::Focus() : m_camHal(CamHal::Instance()) {}

Focus::~Focus() { save_delete(); }

void Focus::save_delete()
{
    FocusHold hold(m_sync_focus_singleton, false);
    if (m_buffer != nullptr) {
        cacheDmaFree(m_buffer);
        m_buffer = nullptr;
    }
    // The counts and rectangles go with the buffer, so nothing describes freed memory. The region
    // is kept, and the next update lays out lines for it again.
    m_numHorizontal = 0;
    m_numVertical = 0;
    m_horizontalTotal = 0;
    m_verticalTotal = 0;
    m_linesFov = tagRECT{-1, -1, -1, -1};
    m_linesRegion = tagRECT{-1, -1, -1, -1};
}

void Focus::set_focus_roi(tagRECT rect)
{
    FocusHold hold(m_sync_focus_singleton, false);
    setFocusRoiLocked(rect);
}

void Focus::get_focus_roi(tagRECT& rect)
{
    FocusHold hold(m_sync_focus_singleton, false);
    rect = m_region;
}

// Appends parallel lines of equal length to the tables from index first, placed from start to end
// inclusive and capped at kLinesPerDirection. It returns the number of samples in all of them.
uint32_t Focus::addLines(uint32_t first, double start, double end, double step, double fixed, uint32_t length,
                         bool horizontal, uint32_t& count)
{
    count = 0;
    uint64_t total = 0;
    for (double at = start; at <= end && count < kLinesPerDirection; at += step) {
        const uint32_t line = first + count;
        m_startX[line] = horizontal ? fixed : at;
        m_startY[line] = horizontal ? at : fixed;
        m_length[line] = length;
        total += length;
        ++count;
    }
    // The last line is shortened to make the total a multiple of 4. Three lines of 101 samples
    // make 303, so the last becomes 98 and 300 is returned.
    const auto excess = static_cast<uint32_t>(total % 4);
    if (count > 0) {
        m_length[first + count - 1] -= excess;
    }
    return static_cast<uint32_t>(total - excess);
}

void Focus::setFocusRoiLocked(tagRECT rect)
{
    if (m_camHal == nullptr || m_camHal->getImager() == nullptr) {
        return;
    }
    tagRECT fov;
    m_camHal->getImager()->getCurrentFov(fov);
    // The user's region, within the field of view; the whole field of view
    // when none is set or it lies outside.
    tagRECT region = fov;
    if (IS_RECT_VALID(rect)) {
        tagRECT clipped = rect;
        INTERSECT_RECT(clipped, fov);
        if (IS_RECT_VALID(clipped)) {
            region = clipped;
        }
    }
    const int32_t width = GET_RECT_WDT(region);
    const int32_t height = GET_RECT_HGT(region);
    // A region this small leaves the earlier region, lines and buffer in force.
    if (width <= 4 || height <= 4) {
        conPrintf("setting focus is false\n");
        return;
    }
    // The request is stored unclipped, so a later update can clip it afresh against a changed
    // field of view. An invalid request, or one whose usable part is the whole field, is stored as
    // the field of view.
    m_region = IS_RECT_VALID(rect) && !sameRect(region, fov) ? rect : fov;

    // Line positions count from the field of view's own corner, not from the sensor's.
    const tagRECT relative{region.left - fov.left, region.top - fov.top, region.right - fov.left,
                           region.bottom - fov.top};
    // This runs on each buffer update, so unchanged geometry must return here to avoid a new
    // allocation every time.
    if (m_buffer != nullptr && sameRect(fov, m_linesFov) && sameRect(relative, m_linesRegion)) {
        return;
    }
    // The engine interpolates towards the next pixel, so a sample may not
    // lie on the field of view's last column or row: lines stop one short
    // of them.
    const int32_t fovWidth = GET_RECT_WDT(fov);
    const int32_t fovHeight = GET_RECT_HGT(fov);
    // With a region and field of view both 640 wide, this gives min(640, 639) = 639 samples,
    // columns 0 to 638.
    const auto rowLength = static_cast<uint32_t>(std::min(width, fovWidth - 1 - relative.left));
    const auto columnLength = static_cast<uint32_t>(std::min(height, fovHeight - 1 - relative.top));
    // Larger regions get about 25 lines: 480 rows give a step of 19.2. At 50 or fewer, every
    // second row or column is used.
    const double rowStep = height > 50 ? height / 25.0 : 2.0;
    const double columnStep = width > 50 ? width / 25.0 : 2.0;
    const double lastRow = std::min(relative.bottom, fovHeight - 2);
    const double lastColumn = std::min(relative.right, fovWidth - 2);

    m_horizontalTotal =
        addLines(0, relative.top, lastRow, rowStep, relative.left, rowLength, true, m_numHorizontal);
    // Vertical lines follow the horizontal ones in the same tables, so their first index is
    // m_numHorizontal.
    m_verticalTotal = addLines(m_numHorizontal, relative.left, lastColumn, columnStep, relative.top, columnLength,
                               false, m_numVertical);

    if (m_buffer != nullptr) {
        cacheDmaFree(m_buffer);
    }
    // Both totals are whole words, as the engine writes them.
    m_buffer = static_cast<unsigned char*>(cacheDmaMalloc(m_horizontalTotal + m_verticalTotal));
    if (m_buffer == nullptr) {
        conPrintf("Focus::set_focus_roi() - out of memory\n");
        m_numHorizontal = 0;
        m_numVertical = 0;
        m_horizontalTotal = 0;
        m_verticalTotal = 0;
        m_linesFov = tagRECT{-1, -1, -1, -1};
        return;
    }
    m_linesFov = fov;
    m_linesRegion = relative;
    m_evaluatedFrame = -1;
}

int32_t Focus::update_focus_buffer(int32_t frame)
{
    // If another caller holds the mutex this frame is skipped with 0, so the caller does not wait
    // for an evaluation to finish.
    FocusHold hold(m_sync_focus_singleton, true);
    if (!hold.held()) {
        return 0;
    }
    // Applying the stored region again picks up a field of view that changed since the last frame.
    setFocusRoiLocked(m_region);
    if (m_buffer == nullptr || m_camHal == nullptr) {
        return 0;
    }
    auto* words = reinterpret_cast<uint32_t*>(m_buffer);
    uint32_t produced = 0;
    if (m_numHorizontal > 0 &&
        m_camHal->getRotatedImage(m_startX.data(), m_startY.data(), m_length.data(), 1.0, 0.0,
                                  static_cast<int>(m_numHorizontal), words, m_horizontalTotal / 4, produced, 0,
                                  false) != 0) {
        return 0;
    }
    // The direction is now 0, 1, down the columns. The pixels go right behind the horizontal ones,
    // at a word offset that is exact because addLines trimmed the total to whole words.
    if (m_numVertical > 0 &&
        m_camHal->getRotatedImage(m_startX.data() + m_numHorizontal, m_startY.data() + m_numHorizontal,
                                  m_length.data() + m_numHorizontal, 0.0, 1.0, static_cast<int>(m_numVertical),
                                  words + m_horizontalTotal / 4, m_verticalTotal / 4, produced, 0, false) != 0) {
        return 0;
    }
    // Reached only when both extractions succeeded, so run_focus does not take a failed one for a
    // new frame.
    m_bufferFrame = frame;
    return 1;
}

void Focus::run_focus()
{
    FocusHold hold(m_sync_focus_singleton, false);
    // Without this check, repeated calls would enter the same frame into the history several
    // times.
    if (m_bufferFrame == m_evaluatedFrame || m_buffer == nullptr) {
        return;
    }
    calc_focus_number();
    m_evaluatedFrame = m_bufferFrame;
    if (m_camHal != nullptr && m_camHal->getImager() != nullptr) {
        m_camHal->getImager()->setFocusLedFrequency(m_focusNumber);
    }
}

void Focus::calc_focus_number()
{
    // The ten largest contrasts, largest first; unfilled entries count as 0.
    std::array<uint32_t, 10> top{};
    m_brightness = 0;
    const unsigned char* line = m_buffer;
    const uint32_t lines = m_numHorizontal + m_numVertical;
    // Lines lie back to back in table order, so adding the length of the line just finished,
    // before i advances, reaches the next one.
    for (uint32_t i = 0; i < lines; line += m_length[i], ++i) {
        const uint32_t n = m_length[i];
        // Compares pixels three apart within one line. Writing j + 3 < n, not j < n - 3, keeps a
        // line shorter than 3 from wrapping the unsigned count.
        for (uint32_t j = 0; j + 3 < n; ++j) {
            const auto contrast = static_cast<uint32_t>(std::abs(line[j] - line[j + 3]));
            // A value must beat the smallest kept one, which also guarantees that the insertion
            // point below lies inside the array.
            if (contrast <= top.back()) {
                continue;
            }
            // Brightness is the brighter pixel of the strongest pair; on a tie the first pair
            // found stays.
            if (contrast > top.front()) {
                m_brightness = std::max(line[j], line[j + 3]);
            }
            // After kept values equal to it.
            const auto at = std::upper_bound(top.begin(), top.end(), contrast, std::greater<>());
            // Shifts the smaller values down one place and drops the last, which keeps the order
            // that upper_bound relies on.
            std::move_backward(at, top.end() - 1, top.end());
            *at = contrast;
        }
    }
    uint32_t sum = 0;
    for (const uint32_t c : top) {
        sum += c;
    }
    // Rounded mean of the ten: a sum of 1234 gives 123. The largest possible sum, 2550, gives 255
    // and still fits the byte.
    const auto frameValue = static_cast<uint8_t>((sum + 5) / 10);
    // The first value fills the whole history, so the average does not have to climb from zero.
    if (!m_historyFilled) {
        m_history.fill(frameValue);
        m_historyFilled = true;
    }
    m_history[m_historyIndex] = frameValue;
    m_historyIndex = static_cast<uint8_t>((m_historyIndex + 1) % kHistory);
    uint32_t historySum = 0;
    for (const uint8_t v : m_history) {
        historySum += v;
    }
    m_focusNumber = (historySum + 5) / 10;
    // A number above the limit becomes 0; it is not clamped to the limit.
    if (m_focusNumber > kMaxFocusNumber) {
        m_focusNumber = 0;
    }
}

uint32_t Focus::get_focus_number()
{
    FocusHold hold(m_sync_focus_singleton, false);
    return m_focusNumber;
}

uint32_t Focus::get_focus_number(unsigned int& brightness)
{
    // Both values are read under one hold, so they come from the same evaluation.
    FocusHold hold(m_sync_focus_singleton, false);
    brightness = m_brightness;
    return m_focusNumber;
}

}  // namespace lmsx
