#pragma once
// The sensor an inspection is meant to run on, as the inspection checker
// holds a stored inspection against it. The inspection tasks implement it
// for the running sensor.
// Plain C++: the updater compiles it too.
#include <cstdint>

#include "messaging/TagRect.h"
#include "script/ProductIdentity.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

// A field-of-view size in pixels.
struct FovSize {
    int32_t width = 0;
    int32_t height = 0;
};

class SensorInfo {
public:
    virtual ~SensorInfo() = default;
    virtual FovSize getMinFov() const = 0;
    // The largest field of view, inclusive corners.
    virtual tagRECT getMaxFov() const = 0;
    // The 128 x 100 imager.
    virtual bool isLowRes() const = 0;
    virtual bool isColor() const = 0;
    virtual int32_t getExposureMin() const = 0;
    virtual int32_t getExposureMax() const = 0;
    // The largest trigger delay, pulse width and fail hold time.
    virtual int32_t getTimerDelayMax() const = 0;
    virtual int32_t getNumberIos() const = 0;
    virtual LMSX_IMAGER_TYPE getImager() const = 0;
    virtual LMSX_PLATFORM_TYPE getPlatform() const = 0;
};

}  // namespace lmsx
