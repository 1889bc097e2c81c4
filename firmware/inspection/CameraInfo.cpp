// The running sensor's description, from the camera hardware facade.
#include "inspection/CameraInfo.h"

#include "hal/CamHal.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The 128 x 100 imager's whole field of view.
constexpr tagRECT kLowResFov{0, 0, 127, 99};
// Answered when no platform decides the delay: without a facade, and for a platform word that
// getTimerDelayMax does not know.
constexpr int32_t kDefaultTimerDelayMax = 5000;
constexpr int32_t kDefaultNumberIos = 4;

// Two different words count as R7, the enumerator and 1000, so an R7 decision has to go through
// here; a comparison with LMSX_R7_PLATFORM alone would miss the boards that report 1000.
bool isR7(int32_t platform) { return platform == LMSX_R7_PLATFORM || platform == CameraInfo::kR7PlatformWord; }

}  // namespace

CameraInfo::CameraInfo() : m_hal(CamHal::Instance()) {}

// The facade is borrowed: this class declares no destructor that would delete it, so it has to
// outlive this object.
CameraInfo::CameraInfo(CamHal* hal) : m_hal(hal) {}

FovSize CameraInfo::getMinFov() const
{
    // The facade can exist without an imager, so both pointers are tested before each use; 2 x 2
    // is the answer when either is missing.
    if (m_hal == nullptr || m_hal->getImager() == nullptr) {
        return FovSize{2, 2};
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_hal->getImager()->getMinFov(width, height);
    return FovSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

tagRECT CameraInfo::getMaxFov() const
{
    // Starts from the 128 x 100 rectangle, so a missing imager gives the same answer as a real
    // low-resolution one. A caller that must tell the two apart has to test the imager itself, as
    // isLowRes does.
    tagRECT fov = kLowResFov;
    if (m_hal != nullptr && m_hal->getImager() != nullptr) {
        m_hal->getImager()->getMaxFov(fov);
    }
    return fov;
}

bool CameraInfo::isLowRes() const
{
    // Without this test the fallback rectangle of getMaxFov would match below, and a missing
    // imager would be reported as low resolution.
    if (m_hal == nullptr || m_hal->getImager() == nullptr) {
        return false;
    }
    // All four edges must match. They are inclusive: columns 0 to 127 make 128 and rows 0 to 99
    // make 100, so an imager whose right edge is 639 fails on that edge.
    const tagRECT fov = getMaxFov();
    return fov.left == kLowResFov.left && fov.top == kLowResFov.top && fov.right == kLowResFov.right &&
           fov.bottom == kLowResFov.bottom;
}

bool CameraInfo::isColor() const
{
    if (m_hal == nullptr || m_hal->getImager() == nullptr) {
        return false;
    }
    // Only the pattern codes 1 and 2 count as colour; 0 or 3, for instance, gives false.
    const int pattern = m_hal->getImager()->getNativeImagePattern();
    return pattern == 1 || pattern == 2;
}

int32_t CameraInfo::getExposureMin() const
{
    // 0 stands for a missing facade or imager. getExposureMax falls back to 0 as well, so the
    // range is then 0 to 0.
    return m_hal != nullptr && m_hal->getImager() != nullptr
               ? static_cast<int32_t>(m_hal->getImager()->getMinExposureMicrosec())
               : 0;
}

int32_t CameraInfo::getExposureMax() const
{
    return m_hal != nullptr && m_hal->getImager() != nullptr
               ? static_cast<int32_t>(m_hal->getImager()->getMaxExposureMicrosec())
               : 0;
}

int32_t CameraInfo::getTimerDelayMax() const
{
    if (m_hal == nullptr) {
        return kDefaultTimerDelayMax;
    }
    // platformWord gives 0 when the facade has no CpApex, and that 0 goes through the same
    // comparisons as a real word.
    const int32_t platform = platformWord();
    if (platform == LMSX_R8_PLATFORM) {
        // On the R8 the imager matters too: the 128 x 100 one allows 8000, any other 5000.
        return CamHal::m_PreInitImagerType == NATIONAL_CMOS_128_100_IMAGER ? 8000 : 5000;
    }
    if (platform == LMSX_KESTREL_PLATFORM) {
        return 5000;
    }
    if (isR7(platform)) {
        return 10000;
    }
    conPrintf("CameraInfo::getTimerDelayMax - Warning, unknown platform.\n");
    return kDefaultTimerDelayMax;
}

ProductID CameraInfo::getProductID() const
{
    conPrintf("CameraInfo::getProductID - Warning, function not implemented fully.\n");
    if (m_hal == nullptr) {
        return ProductID(ProductID::UNKNOWN);
    }
    // The platform picks the product family first, then the imager picks the member within it: an
    // R8 with the 128 x 100 National imager becomes R8_LOW_RES. Both words are statics of CamHal,
    // so no imager object is needed.
    const int32_t platform = platformWord();
    const LMSX_IMAGER_TYPE imager = CamHal::m_PreInitImagerType;
    if (platform == LMSX_R8_PLATFORM) {
        switch (imager) {
        case SONY_CCD_640_480_IMAGER:
            return ProductID(ProductID::R8_VGA);
        case NATIONAL_CMOS_128_100_IMAGER:
            return ProductID(ProductID::R8_LOW_RES);
        case FILLFACTORY_CMOS_1280_1024_IMAGER:
            return ProductID(ProductID::R8_HIGH_RES);
        case MICRON_CMOS_752_480_COLOR_IMAGER:
            return ProductID(ProductID::R8_COLOR_DALE);
        case FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
            return ProductID(ProductID::R8_COLOR_DALE_13);
        default:
            // An imager outside the list still yields the family's general product; UNKNOWN is
            // kept for a missing facade or an unknown platform.
            return ProductID(ProductID::R8);
        }
    }
    if (platform == LMSX_KESTREL_PLATFORM) {
        switch (imager) {
        case Kestrel_640_480_CCD_SONY_IMAGER:
        case Kestrel_MICRON_CMOS_752_480_IMAGER:
            return ProductID(ProductID::KESTREL);
        case Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER:
            return ProductID(ProductID::KESTREL_13);
        case Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER:
            return ProductID(ProductID::KESTREL_COLOR);
        case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
            return ProductID(ProductID::KESTREL_COLOR_13);
        default:
            return ProductID(ProductID::KESTREL_GROUP);
        }
    }
    if (isR7(platform)) {
        // The imager is not consulted for an R7.
        return ProductID(ProductID::R7_VORN);
    }
    return ProductID(ProductID::UNKNOWN);
}

int32_t CameraInfo::getNumberIos() const
{
    // Tested here although platformWord copes with null, so that the console names the missing
    // access and not an unknown platform.
    if (m_hal == nullptr || m_hal->getCpApex() == nullptr) {
        conPrintf("CameraInfo::getNumberIos - Warning, unable to access hal or cpapex.\n");
        return kDefaultNumberIos;
    }
    const int32_t platform = platformWord();
    if (platform == LMSX_KESTREL_PLATFORM) {
        return 6;
    }
    if (platform == LMSX_R8_PLATFORM || isR7(platform)) {
        return 4;
    }
    conPrintf("CameraInfo::getNumberIos - Warning, unknown platform.\n");
    return kDefaultNumberIos;
}

LMSX_IMAGER_TYPE CameraInfo::getImager() const
{
    if (m_hal == nullptr) {
        conPrintf("CameraInfo::getImager - Warning, unable to access hal.\n");
        return LMSX_INVALID_IMAGER;
    }
    return CamHal::m_PreInitImagerType;
}

LMSX_PLATFORM_TYPE CameraInfo::getPlatform() const
{
    if (m_hal == nullptr || m_hal->getCpApex() == nullptr) {
        conPrintf("CameraInfo::getPlatform - Warning, unable to access hal or cpapex.\n");
        return LMSX_INVALID_PLATFORM;
    }
    // The word is passed on unchanged, so an R7 can come out as LMSX_R7_PLATFORM or as 1000.
    return static_cast<LMSX_PLATFORM_TYPE>(platformWord());
}

int32_t CameraInfo::platformWord() const
{
    // CpApex is tested only for presence; the value itself comes from the static word.
    return m_hal != nullptr && m_hal->getCpApex() != nullptr ? CamHal::m_PreInitPlatformType : 0;
}

}  // namespace lmsx
