#pragma once
// CameraInfo: the running sensor as a SensorInfo: field-of-view limits,
// resolution class, colour, exposure limits, the longest timer delay, the
// product, the number of discrete I/O lines, the imager and the platform,
// read from the camera hardware facade. Without a facade every answer is
// its default. Nothing in the system calls it yet.
#include <cstdint>

#include "boot/modloader/ProductID.h"
#include "script/SensorInfo.h"

namespace lmsx {

class CamHal;

class CameraInfo : public SensorInfo {
public:
    // Platform word of the older R7 boards besides 1.
    static constexpr int32_t kR7PlatformWord = 1000;

    // Over the facade singleton (created on first use).
    CameraInfo();
    // Over the given facade; null stands for one that could not be made.
    explicit CameraInfo(CamHal* hal);

    FovSize getMinFov() const override;
    tagRECT getMaxFov() const override;
    bool isLowRes() const override;
    bool isColor() const override;
    int32_t getExposureMin() const override;
    int32_t getExposureMax() const override;
    int32_t getTimerDelayMax() const override;
    // The product the platform and imager make (a copy of the constant).
    ProductID getProductID() const;
    int32_t getNumberIos() const override;
    LMSX_IMAGER_TYPE getImager() const override;
    LMSX_PLATFORM_TYPE getPlatform() const override;

private:
    // The platform word without a message (0 without the facade).
    int32_t platformWord() const;
    CamHal* m_hal;
};

}  // namespace lmsx
