#pragma once
// AutoExposure: searches for an imager gain and exposure time that expose a
// region well. The idle calculation task starts a search, then snaps, lets
// run_autoexp evaluate the frame and applies the proposed gain and exposure
// until the status is final. The measure on grey imagers: the number of
// pixels above the bright threshold lies between two limits derived from the
// region's area; on colour (Bayer) imagers: the brightest channel's mean
// lies in [190, 210] and no channel has more than 5 percent of its samples
// above 245. The gain is bisected first (at the longest exposure), then the
// exposure.
//
// The object is itself the buffer semaphore (binary, initially available):
// the camera task tries it without waiting (TakeAvailable) and, when it got
// it, calls move_2_autoexp_buffer and gives it back; a busy semaphore skips
// the frame. set_autoexp_roi and run_autoexp take the class mutex, then the
// buffer semaphore; start_autoexp and stop_autoexp take both while they
// replace or free the buffer; the getters take the class mutex.
#include <cstdint>
#include <memory>

#include "hal/Imager.h"
#include "messaging/Semaphore.h"
#include "messaging/TagRect.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;
class LMSXFileIO;
class SystemError;

class AutoExposure : public Semaphore {
public:
    // Shared with the idle calculation and the system status.
    enum Status : int32_t {
        AE_NO_SEARCH = 2310,
        AE_STARTED = 2311,
        AE_NO_RESULT = 2312,
        AE_TOO_DARK_AT_LIMIT = 2313,
        AE_TOO_BRIGHT_AT_LIMIT = 2314,
        AE_DONE = 2315,
        AE_MADE_BRIGHTER = 2316,
        AE_MADE_DARKER = 2317,
    };
    static constexpr int32_t kErrorOutOfMemory = 1;
    static constexpr uint32_t kColourLowTarget = 190;
    static constexpr uint32_t kColourHighTarget = 210;
    static constexpr uint32_t kMaxIterations = 30;

    static AutoExposure* mInstance_;
    static SEM_ID m_sync_autoexp_singleton;

    // Created on first use under the class mutex.
    static AutoExposure* Instance();

    // Reads the hardware limits and the bright-pixel settings of the camera file.
    AutoExposure();
    virtual ~AutoExposure();
    AutoExposure(const AutoExposure&) = delete;
    AutoExposure& operator=(const AutoExposure&) = delete;

    // The region (inclusive, in field-of-view coordinates) and the bright-
    // pixel limits from its area: area x setting / 1000, the minimum at least
    // 10 and the maximum at least the minimum + 10.
    void set_autoexp_roi(tagRECT& rect);
    // Starts a search (status 2311) at minimum gain and maximum exposure:
    // IMAGE_PATTERN_BAYER the colour measure, else the grey measure. When
    // the buffer cannot be allocated, system error 1 and no search runs.
    void start_autoexp(ImagePattern pattern);
    // Ends the search: status 2310, buffer freed.
    void stop_autoexp();
    // Camera task, holding the buffer semaphore: copies pyramid level 0 of
    // the searched pattern into the buffer (grown when the field of view
    // grew) and notes the frame. Does nothing while no search runs.
    void move_2_autoexp_buffer(int32_t frame);
    // Evaluates the buffer when it holds a frame not yet evaluated, then
    // proposes a gain and exposure (get_gain_and_exp). Returns the status.
    int32_t run_autoexp();
    // The proposed gain (percent) and exposure (microseconds).
    void get_gain_and_exp(char& gain, unsigned int& exposure);
    uint8_t get_min_gain();
    uint32_t get_max_exposure();
    int32_t get_status();
    // The bright-pixel limits of the region.
    void get_bright_pixel_limits(uint32_t& minimum, uint32_t& maximum);
    // Shell tuning: the bright-pixel settings (per mille of the area) and threshold.
    void debugAutoExp(bool debug, unsigned int minSetting, unsigned int maxSetting, char threshold);

private:
    void calc_bright_pixels();
    void calc_mean_rgb();
    int32_t adjust_gain_exp(uint32_t measure, uint32_t low, uint32_t high);
    void computeLimits();
    // True when the region lies inside the buffer.
    bool regionInBuffer() const;

    CamHal* m_camHal;
    SystemError* m_systemError;
    LMSXFileIO* m_fileIO;
    bool m_greySearch = false;
    bool m_colourSearch = false;
    bool m_gainPhase = false;
    uint8_t m_iterations = 0;
    int32_t m_status = AE_NO_SEARCH;
    uint32_t m_bufferFrame = 0xFFFFFFFF;
    uint32_t m_evaluatedFrame = 0xFFFFFFFF;
    uint8_t m_brightest = 0;
    uint32_t m_brightCount = 0;
    uint32_t m_hwMinExposure = 0;
    uint32_t m_hwMaxExposure = 0;
    uint8_t m_hwMinGain = 0;
    uint8_t m_hwMaxGain = 0;
    uint8_t m_brightThreshold = 0;
    uint32_t m_minSetting = 0;
    uint32_t m_maxSetting = 0;
    uint32_t m_minCount = 0;
    uint32_t m_maxCount = 0;
    uint32_t m_exposure = 0;
    uint8_t m_gain = 0;
    uint32_t m_exposureLow = 0;
    uint32_t m_exposureHigh = 0;
    uint8_t m_gainLow = 0;
    uint8_t m_gainHigh = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_bufferCapacity = 0;
    int32_t m_bufferWidth = 0;
    int32_t m_bufferHeight = 0;
    tagRECT m_region{};
    bool m_debug = false;
    int32_t m_colourCode = 0;
    uint32_t m_lowTarget = kColourLowTarget;
    uint32_t m_highTarget = kColourHighTarget;
};

}  // namespace lmsx
