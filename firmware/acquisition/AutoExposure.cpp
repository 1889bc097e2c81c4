// The gain-then-exposure search for a well-exposed region.
#include "acquisition/AutoExposure.h"

#include <algorithm>
#include <new>

#include "acquisition/Decimator.h"
#include "acquisition/RectFunctions.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Exposures above this count as long: at the maximum gain the search then
// tries this exposure once before it reports too dark.
constexpr uint32_t kLongExposureUs = 32000;
// The comparison is strict: a pixel at 245 does not count as saturated, one at 246 does.
constexpr uint32_t kSaturatedLevel = 245;
// Compared with a truncated percentage, so 5.9 percent becomes 5 and still passes; 6 percent is
// the first that fails.
constexpr int32_t kMaxSaturationPercent = 5;

// A negative value from the camera file becomes 0. A plain cast would wrap it to a huge limit.
uint32_t settingOf(int32_t value) { return value < 0 ? 0 : static_cast<uint32_t>(value); }

// Clamps instead of truncating: 300 becomes 255, while a bare cast to 8 bits would give 44.
uint8_t gainOf(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Holds the buffer semaphore for one scope.
class BufferHold {
public:
    // Waits without a time limit. The methods below take the class mutex first and this second;
    // the opposite order in a new method could deadlock with them.
    explicit BufferHold(Semaphore& sem) : sem_(sem) { sem_.Take(); }
    ~BufferHold() { sem_.Give(); }
    BufferHold(const BufferHold&) = delete;
    BufferHold& operator=(const BufferHold&) = delete;

private:
    Semaphore& sem_;
};

}  // namespace

AutoExposure* AutoExposure::mInstance_ = nullptr;
SEM_ID AutoExposure::m_sync_autoexp_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

// The mutex is taken before the null test, so two tasks that arrive together cannot both construct
// an object.
AutoExposure* AutoExposure::Instance()
{
    MutexHold hold(m_sync_autoexp_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new AutoExposure();
    }
    return mInstance_;
}

// The limits are read once, here. Later changes to the camera file do not reach a running object;
// debugAutoExp can replace just the bright-pixel settings.
AutoExposure::AutoExposure()
    : m_camHal(CamHal::Instance()), m_systemError(SystemError::Instance()), m_fileIO(LMSXFileIO::Instance())
{
    m_hwMinExposure = settingOf(m_fileIO->GetHWMinExposureTime());
    m_hwMaxExposure = settingOf(m_fileIO->GetHWMaxExposureTime());
    m_hwMinGain = gainOf(m_fileIO->GetHWMinGainPercentage());
    m_hwMaxGain = gainOf(m_fileIO->GetHWMaxGainPercentage());
    // The threshold passes through gainOf because it is compared with 8-bit pixels and must fit
    // the same range.
    m_brightThreshold = gainOf(m_fileIO->GetBrightPixelsThresh());
    m_minSetting = settingOf(m_fileIO->GetMinNumBrightPixelsPercentage());
    m_maxSetting = settingOf(m_fileIO->GetMaxNumBrightPixelsPercentage());
}

AutoExposure::~AutoExposure() = default;

// Turns the per-mille settings into pixel counts. An area of 8000 with settings 50 and 100 gives
// 400 and 800. An area of 100 gives 5 and 10, which the floors below raise to 10 and 20. The
// caller holds both locks.
void AutoExposure::computeLimits()
{
    const uint64_t width = static_cast<uint32_t>(GET_RECT_WDT(m_region));
    const uint64_t height = static_cast<uint32_t>(GET_RECT_HGT(m_region));
    const auto area = static_cast<uint32_t>(width * height);
    // The product is formed in 64 bits, since area times setting can pass 32 bits before the
    // division brings it down.
    m_minCount = static_cast<uint32_t>(uint64_t{area} * m_minSetting / 1000);
    m_maxCount = static_cast<uint32_t>(uint64_t{area} * m_maxSetting / 1000);
    if (m_minCount <= 9) {
        m_minCount = 10;
    }
    // The first test guards the unsigned subtraction in the second: a maximum below the minimum
    // would wrap to a large difference and look wide enough.
    if (m_maxCount <= m_minCount || m_maxCount - m_minCount <= 9) {
        m_maxCount = m_minCount + 10;
    }
}

// The limits are computed from the settings in force at this call, and the search state is left
// alone.
void AutoExposure::set_autoexp_roi(tagRECT& rect)
{
    MutexHold hold(m_sync_autoexp_singleton);
    BufferHold buffer(*this);
    m_region = rect;
    computeLimits();
    BayerStartColor start = DEFAULT_BAYER_START_COLOR;
    if (m_camHal != nullptr && m_camHal->getImager() != nullptr) {
        start = m_camHal->getImager()->getBayerStartColorForCurrentFOV();
    }
    // The colour code belongs to the region's own top-left pixel, because moving the corner by one
    // pixel changes which colour comes first. calc_mean_rgb counts its rows and columns from that
    // same corner.
    m_colourCode = static_cast<int32_t>(computeBayerColorOffset(start, m_region.left, m_region.top));
    m_lowTarget = kColourLowTarget;
    m_highTarget = kColourHighTarget;
}

void AutoExposure::start_autoexp(ImagePattern pattern)
{
    MutexHold hold(m_sync_autoexp_singleton);
    BufferHold buffer(*this);
    m_status = AE_STARTED;
    // The search opens at the longest exposure and lowest gain, so the gain phase works upwards
    // from here and the exposure phase then shortens.
    m_exposure = m_hwMaxExposure;
    m_gain = m_hwMinGain;
    m_exposureLow = m_hwMinExposure;
    m_exposureHigh = m_hwMaxExposure;
    m_gainLow = m_hwMinGain;
    m_gainHigh = m_hwMaxGain;
    m_gainPhase = true;
    m_iterations = 0;
    // Both flags stay clear until the buffer exists. If the allocation fails,
    // move_2_autoexp_buffer and run_autoexp therefore find no search to work on.
    m_greySearch = false;
    m_colourSearch = false;

    // The old buffer is released before the new one is requested, so the two never have to fit in
    // memory together.
    m_buffer.reset();
    m_bufferCapacity = 0;
    // A zero size makes regionInBuffer fail until the first frame has been copied, so
    // uninitialised bytes are not measured.
    m_bufferWidth = 0;
    m_bufferHeight = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (m_camHal != nullptr && m_camHal->getImager() != nullptr) {
        m_camHal->getImager()->getCurrentFov(width, height);
    }
    const size_t bytes = size_t{width} * height;
    // The nothrow form yields null instead of an exception. A field of view of zero size, as when
    // there is no imager, also ends as null and takes the same error path.
    m_buffer.reset(bytes > 0 ? new (std::nothrow) unsigned char[bytes] : nullptr);
    if (m_buffer == nullptr) {
        m_systemError->set_system_error(kErrorOutOfMemory);
        return;
    }
    m_bufferCapacity = bytes;
    if (pattern == IMAGE_PATTERN_BAYER) {
        m_colourSearch = true;
    } else {
        m_greySearch = true;
    }
}

// Waiting for the buffer semaphore lets a copy in progress finish before the memory goes. The last
// gain and exposure stay readable through get_gain_and_exp.
void AutoExposure::stop_autoexp()
{
    MutexHold hold(m_sync_autoexp_singleton);
    BufferHold buffer(*this);
    m_status = AE_NO_SEARCH;
    m_buffer.reset();
    m_bufferCapacity = 0;
    m_bufferWidth = 0;
    m_bufferHeight = 0;
    m_greySearch = false;
    m_colourSearch = false;
}

// Takes no lock of its own. The flags and buffer may be read here because start_autoexp and
// stop_autoexp change them only under the semaphore the caller already holds.
void AutoExposure::move_2_autoexp_buffer(int32_t frame)
{
    if (!m_greySearch && !m_colourSearch) {
        return;
    }
    Decimator* pyramid = m_greySearch ? Decimator::getGrayInstance() : Decimator::getBayerInstance();
    // The lock spans both the fetch and the copy, because the pixels belong to the pyramid and
    // must not change while they are read.
    Decimator::lockDecimator();
    uint32_t width = 0;
    uint32_t height = 0;
    const unsigned char* pixels = pyramid->getDecimatedImage(0, width, height);
    const size_t bytes = size_t{width} * height;
    if (pixels != nullptr && bytes > m_bufferCapacity) {
        // The field of view grew since the search started.
        m_buffer.reset(new (std::nothrow) unsigned char[bytes]);
        // After a failed allocation the capacity is 0 to match the null buffer, so the next frame
        // tries to allocate again.
        m_bufferCapacity = m_buffer != nullptr ? bytes : 0;
        m_bufferWidth = 0;
        m_bufferHeight = 0;
    }
    // Without a source image the old contents and frame number stay, and run_autoexp will not take
    // them for a new frame.
    if (pixels != nullptr && m_buffer != nullptr) {
        std::copy(pixels, pixels + bytes, m_buffer.get());
        m_bufferWidth = static_cast<int32_t>(width);
        m_bufferHeight = static_cast<int32_t>(height);
        m_bufferFrame = static_cast<uint32_t>(frame);
    }
    Decimator::unlockDecimator();
}

int32_t AutoExposure::run_autoexp()
{
    MutexHold hold(m_sync_autoexp_singleton);
    BufferHold buffer(*this);
    // Both numbers start equal, and they are equal again after each evaluation. Calling faster
    // than frames arrive returns the standing status and does not use up iterations or move the
    // gain twice for one picture.
    if (m_bufferFrame == m_evaluatedFrame) {
        return m_status;
    }
    if (m_greySearch) {
        calc_bright_pixels();
        m_evaluatedFrame = m_bufferFrame;
    } else if (m_colourSearch) {
        calc_mean_rgb();
        m_evaluatedFrame = m_bufferFrame;
    }
    return m_status;
}

// Right and bottom are inclusive, hence the strict comparison: a buffer 640 wide accepts a right
// edge up to 639. The null test also covers a search whose buffer could not be regrown.
bool AutoExposure::regionInBuffer() const
{
    return m_buffer != nullptr && IS_RECT_VALID(m_region) && m_region.left >= 0 && m_region.top >= 0 &&
           m_region.right < m_bufferWidth && m_region.bottom < m_bufferHeight;
}

// When the region does not fit, the method returns before adjust_gain_exp, so status, gain and
// exposure keep their values.
void AutoExposure::calc_bright_pixels()
{
    ++m_iterations;
    if (!regionInBuffer()) {
        conPrintf("AutoExposure::calc_bright_pixels() - region outside the image\n");
        return;
    }
    uint32_t count = 0;
    unsigned char brightest = 0;
    const auto stride = static_cast<size_t>(m_bufferWidth);
    for (int32_t y = m_region.top; y <= m_region.bottom; ++y) {
        const unsigned char* row = m_buffer.get() + static_cast<size_t>(y) * stride;
        for (int32_t x = m_region.left; x <= m_region.right; ++x) {
            const unsigned char p = row[x];
            count += p > m_brightThreshold ? 1 : 0;
            brightest = std::max(brightest, p);
        }
    }
    m_brightCount = count;
    m_brightest = brightest;
    // Both limits are inclusive: a count equal to either one is accepted as well exposed.
    adjust_gain_exp(count, m_minCount, m_maxCount);
}

// Sums the four mosaic positions separately, folds them into three channels, and passes on the
// brightest channel's mean. Saturation can override that mean.
void AutoExposure::calc_mean_rgb()
{
    ++m_iterations;
    if (!regionInBuffer()) {
        conPrintf("AutoExposure::calc_mean_rgb() - region outside the image\n");
        return;
    }
    // Mosaic positions: even row first and second pixel, odd row first and second pixel.
    uint32_t sum[4] = {};
    uint32_t samples[4] = {};
    uint32_t saturated[4] = {};
    const auto stride = static_cast<size_t>(m_bufferWidth);
    for (int32_t y = m_region.top; y <= m_region.bottom; ++y) {
        const unsigned char* row = m_buffer.get() + static_cast<size_t>(y) * stride;
        // Row parity is taken from the region's top and not the image's, to agree with the corner
        // for which the colour code was computed.
        const int odd = (y - m_region.top) & 1;
        for (int32_t x = m_region.left; x <= m_region.right; x += 2) {
            // The pair's second pixel may lie one past the region, never past the image.
            for (int32_t k = 0; k < 2 && x + k < m_bufferWidth; ++k) {
                const int position = 2 * odd + k;
                // Positions 0 and 1 are the even row's pair, 2 and 3 the odd row's. A 32-bit sum
                // holds over 16 million samples of 255.
                sum[position] += row[x + k];
                ++samples[position];
                saturated[position] += row[x + k] > kSaturatedLevel ? 1 : 0;
            }
        }
    }
    // The colour that occurs twice in the mosaic shares one channel.
    const bool sharedOnDiagonal = m_colourCode == 0 || m_colourCode == 3;
    // The doubled colour sits either at positions 0 and 3 or at 1 and 2; the other two positions
    // hold one colour each.
    const int shared[2] = {sharedOnDiagonal ? 0 : 1, sharedOnDiagonal ? 3 : 2};
    const int single[2] = {sharedOnDiagonal ? 1 : 0, sharedOnDiagonal ? 2 : 3};
    struct Channel {
        uint32_t sum = 0;
        uint32_t samples = 0;
        uint32_t saturated = 0;
    };
    Channel channels[3];
    // Channel 0 gathers both shared positions, so its mean is weighted by their samples. Channels
    // 1 and 2 take one single position each.
    for (int i = 0; i < 2; ++i) {
        channels[0].sum += sum[shared[i]];
        channels[0].samples += samples[shared[i]];
        channels[0].saturated += saturated[shared[i]];
        channels[i + 1] = Channel{sum[single[i]], samples[single[i]], saturated[single[i]]};
    }
    uint32_t measure = 0;
    int32_t worstSaturation = 0;
    for (const Channel& c : channels) {
        // A region one pixel high or wide leaves a channel without samples.
        if (c.samples == 0) {
            continue;
        }
        measure = std::max(measure, c.sum / c.samples);
        worstSaturation = std::max(worstSaturation,
                                   static_cast<int32_t>(100 * c.saturated) / static_cast<int32_t>(c.samples));
    }
    // Clipped pixels hold a mean down, so it can look acceptable while a colour is burnt out. With
    // 12 of 200 samples saturated, 6 percent, the measure becomes 211 and the search must darken.
    if (worstSaturation > kMaxSaturationPercent) {
        measure = m_highTarget + 1;
    }
    adjust_gain_exp(measure, m_lowTarget, m_highTarget);
}

// One bisection step per evaluated frame. With gain limits 0 and 100, a dark frame at 0 gives 50,
// a bright one at 50 gives 25, a dark one at 25 gives 38, until the bounds are neighbours. The
// brighter neighbour is kept and the exposure is shortened from there, in the same call.
int32_t AutoExposure::adjust_gain_exp(uint32_t measure, uint32_t low, uint32_t high)
{
    if (m_gainPhase) {
        if (measure < low) {
            if (m_gain < m_hwMaxGain) {
                m_gainLow = m_gain;
                // Rounded up so that the upper bound can be reached: from 99 and 100 this gives
                // 100, while rounding down would repeat 99.
                m_gain = static_cast<uint8_t>((m_gainLow + m_gainHigh + 1) / 2);
                m_status = AE_MADE_BRIGHTER;
                // An upper bound below the hardware maximum has been seen too bright, so between
                // neighbours no better gain remains to be tried.
                if (m_gainHigh < m_hwMaxGain && m_gainHigh == m_gainLow + 1) {
                    m_gain = m_gainHigh;
                    m_gainPhase = false;
                }
            } else if (m_exposure >= kLongExposureUs) {
                m_status = AE_TOO_DARK_AT_LIMIT;
            } else {
                // Reached only when the starting exposure is below the long one. The bracket then
                // runs from the old maximum, known to be too dark, to the long exposure now being
                // tried.
                m_exposure = kLongExposureUs;
                m_exposureLow = m_hwMaxExposure;
                m_exposureHigh = kLongExposureUs;
                m_status = AE_MADE_BRIGHTER;
            }
        } else if (measure > high) {
            // The gain stays at its maximum, because one step less light was too dark; the answer
            // lies between the two exposures.
            if (m_gain >= m_hwMaxGain && m_exposure >= kLongExposureUs) {
                m_gainPhase = false;
            } else {
                m_gainHigh = m_gain;
                // Either the lowest gain is already too bright or the bracket has closed. In both
                // cases the current gain is kept and the exposure does the rest.
                if (m_gain <= m_hwMinGain || m_gainHigh == m_gainLow + 1) {
                    m_gainPhase = false;
                } else {
                    m_gain = static_cast<uint8_t>((m_gainLow + m_gainHigh) / 2);
                    m_status = AE_MADE_DARKER;
                }
            }
        } else {
            m_status = AE_DONE;
        }
        // Once the gain is settled the exposure is bisected downwards at once.
        measure = high + 1;
    }
    if (!m_gainPhase) {
        if (measure < low) {
            m_exposureLow = m_exposure;
            // The longer neighbour was too bright, so this slightly dark exposure is the best
            // available.
            if (m_exposureHigh == m_exposureLow + 1) {
                m_status = AE_DONE;
            } else {
                // Rounded up, as for the gain, so the value moves off the lower bound.
                m_exposure = (m_exposureLow + m_exposureHigh + 1) / 2;
                m_status = AE_MADE_BRIGHTER;
            }
        } else if (measure > high) {
            if (m_exposure > m_hwMinExposure) {
                m_exposureHigh = m_exposure;
                m_exposure = (m_exposureLow + m_exposureHigh) / 2;
                m_status = AE_MADE_DARKER;
                // The midpoint of neighbours is the lower one. Above the hardware minimum it has
                // already been measured as too dark, so the search ends; at the minimum it still
                // needs its own frame.
                if (m_exposureLow > m_hwMinExposure && m_exposureHigh == m_exposureLow + 1) {
                    m_status = AE_DONE;
                }
            } else {
                // The shortest exposure is still too bright. That is a failure only at the lowest
                // gain; at a higher gain the next lower one was too dark, and this is accepted.
                m_status = m_gain <= m_hwMinGain ? AE_TOO_BRIGHT_AT_LIMIT : AE_DONE;
            }
        } else {
            m_status = AE_DONE;
        }
    }
    // Bounds the search: from the 30th counted frame the status is final, whatever the step above
    // chose.
    if (m_iterations >= kMaxIterations) {
        m_status = AE_DONE;
    }
    return m_status;
}

// Both values are read under one lock, so they come from the same search step.
void AutoExposure::get_gain_and_exp(char& gain, unsigned int& exposure)
{
    MutexHold hold(m_sync_autoexp_singleton);
    gain = static_cast<char>(m_gain);
    exposure = m_exposure;
}

uint8_t AutoExposure::get_min_gain()
{
    MutexHold hold(m_sync_autoexp_singleton);
    return m_hwMinGain;
}

uint32_t AutoExposure::get_max_exposure()
{
    MutexHold hold(m_sync_autoexp_singleton);
    return m_hwMaxExposure;
}

int32_t AutoExposure::get_status()
{
    MutexHold hold(m_sync_autoexp_singleton);
    return m_status;
}

void AutoExposure::get_bright_pixel_limits(uint32_t& minimum, uint32_t& maximum)
{
    MutexHold hold(m_sync_autoexp_singleton);
    minimum = m_minCount;
    maximum = m_maxCount;
}

// New settings reach the pixel limits at the next set_autoexp_roi, while the threshold applies
// from the next count.
void AutoExposure::debugAutoExp(bool debug, unsigned int minSetting, unsigned int maxSetting, char threshold)
{
    MutexHold hold(m_sync_autoexp_singleton);
    m_debug = debug;
    m_minSetting = minSetting;
    m_maxSetting = maxSetting;
    // Goes through an unsigned byte so that thresholds above 127 survive a signed char: -56
    // arrives as 200.
    m_brightThreshold = static_cast<uint8_t>(threshold);
}

}  // namespace lmsx
