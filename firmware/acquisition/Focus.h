#pragma once
// Focus: the focus number shown while the user adjusts the lens. After each
// frame the camera task extracts 25 horizontal and 25 vertical lines of the
// focus region (update_focus_buffer) through the rotated-extraction engine;
// the idle calculation task then evaluates them (run_focus): the frame's
// value is the mean of its ten largest contrasts |p[j] - p[j + 3]|, and the
// focus number the mean of the last ten frame values (0 to 255). It also
// sets the focus LED's blink frequency.
//
// m_sync_focus_singleton (first-in-first-out, no priority inheritance)
// guards creation and every operation; each operation works without it if
// it does not exist. The extraction only tries it.
#include <array>
#include <cstdint>

#include "messaging/TagRect.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;

class Focus {
public:
    static constexpr uint32_t kLinesPerDirection = 25;
    static constexpr uint32_t kMaxLines = 2 * kLinesPerDirection;
    static constexpr uint32_t kHistory = 10;
    static constexpr uint32_t kMaxFocusNumber = 255;

    static Focus* mInstance_;
    static SEM_ID m_sync_focus_singleton;

    // Created on first use under the class mutex.
    static Focus* Instance();

    Focus();
    virtual ~Focus();
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

    // The focus region in image coordinates, clipped to the imager's current
    // field of view; an invalid rectangle (such as the initial -1s) or one
    // outside the field of view means the whole field of view. The lines are
    // rebuilt when the region or the field of view changed. A region of 4
    // pixels or less in either direction prints "setting focus is false" and
    // keeps the previous lines. Lines end one short of the field of view's
    // last column and row: the engine samples towards the next pixel.
    void set_focus_roi(tagRECT rect);
    void get_focus_roi(tagRECT& rect);
    // Camera task, per frame: extracts the focus lines of the current image.
    // 1 when it did; 0 when the mutex was busy or the engine refused.
    int32_t update_focus_buffer(int32_t frame);
    // Evaluates a buffer not yet evaluated and sets the focus LED frequency.
    void run_focus();
    uint32_t get_focus_number();
    // Also the brightness at the sharpest edge of the last evaluation.
    uint32_t get_focus_number(unsigned int& brightness);
    // Frees the focus buffer.
    void save_delete();

    // The lines as built: horizontal ones first, relative to the field of
    // view's top-left pixel.
    uint32_t getNumHorizontalLines() const { return m_numHorizontal; }
    uint32_t getNumVerticalLines() const { return m_numVertical; }
    uint32_t getHorizontalTotal() const { return m_horizontalTotal; }
    uint32_t getVerticalTotal() const { return m_verticalTotal; }
    double getLineStartX(uint32_t line) const { return line < kMaxLines ? m_startX[line] : 0.0; }
    double getLineStartY(uint32_t line) const { return line < kMaxLines ? m_startY[line] : 0.0; }
    uint32_t getLineLength(uint32_t line) const { return line < kMaxLines ? m_length[line] : 0; }

private:
    // Under the mutex (or without one).
    void setFocusRoiLocked(tagRECT rect);
    void calc_focus_number();
    // Adds lines of one direction; returns their total, rounded down to a
    // multiple of 4 by shortening the last line.
    uint32_t addLines(uint32_t first, double start, double end, double step, double fixed, uint32_t length,
                      bool horizontal, uint32_t& count);

    CamHal* m_camHal;
    tagRECT m_region{-1, -1, -1, -1};
    // The field of view and the region (relative to it) the lines were built for.
    tagRECT m_linesFov{-1, -1, -1, -1};
    tagRECT m_linesRegion{-1, -1, -1, -1};
    int32_t m_bufferFrame = -1;
    int32_t m_evaluatedFrame = -1;
    uint32_t m_focusNumber = 0;
    uint32_t m_brightness = 0;
    std::array<uint8_t, kHistory> m_history{};
    uint8_t m_historyIndex = 0;
    unsigned char* m_buffer = nullptr;
    std::array<double, kMaxLines> m_startX{};
    std::array<double, kMaxLines> m_startY{};
    std::array<uint32_t, kMaxLines> m_length{};
    uint32_t m_numHorizontal = 0;
    uint32_t m_horizontalTotal = 0;
    uint32_t m_numVertical = 0;
    uint32_t m_verticalTotal = 0;
    bool m_historyFilled = false;
};

}  // namespace lmsx
