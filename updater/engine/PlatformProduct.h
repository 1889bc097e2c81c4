#pragma once
// The records that describe a sensor (SensorIdentity) and one candidate
// update media folder (MediaEntry), over their common base that knows each
// product's inspection store. Records are copied by value.
#include <cstdint>
#include <string>

#include "boot/product/LMSXVersionObject.h"

namespace flashlane {

// The small inspection store holds at most this many inspections; a larger
// store keeps them in the newer format.
constexpr int32_t kSmallInspectionStore = 12;

class PlatformProduct {
public:
    virtual ~PlatformProduct() = 0;
    virtual void CopyFrom(const PlatformProduct& other);
    virtual void Clear();

    // Platform path and product id both set.
    bool IsValid() const { return !platformPath.empty() && !productId.empty(); }
    // The product's own store by its exact product text; -1 for an unknown one.
    int32_t GetProductInspectionStore() const;
    // Class 0 -> -1, 1 -> the product's own store, 2 -> 1000, other -> -1.
    void SetInspectionStore(int32_t formatClass);
    // 1 for stores 8, 12, 64, 150; 2 for 1000; 0 otherwise.
    int32_t GetInspectionFormatClass() const;
    bool IsExtendedInspectionModel() const;
    bool IsOldFormatProduct() const;

    std::string platformPath;  // "R7Platform", "R8Platform" or empty
    std::string productId;
    int32_t maxInspectionStore = -1;
};

// Boot-ROM texts are 8-bit and kept to this many characters.
constexpr size_t kMaxBootRomText = 100;
std::string CutBootRomText(const std::string& text);

class SensorIdentity : public PlatformProduct {
public:
    SensorIdentity() = default;
    SensorIdentity(const SensorIdentity&) = default;
    SensorIdentity& operator=(const SensorIdentity&) = default;
    void CopyFrom(const PlatformProduct& other) override;
    void Clear() override;
    // Pixel count of the product's imager; -1 for a product not listed.
    int32_t GetImagerPixelCount() const;

    std::string hardwareId;
    std::string bootRomVersion;
    std::string originalProductId;
    std::string macAddress;  // "00:11:22:AA:BB:CC"
    lmsx::LMSXVersionObject firmwareVersion;
    lmsx::LMSXVersionObject hardwareVersion;
    int32_t cameraHeadVersion = -1;
    std::string protocol;
    std::string releaseLabel;
    uint8_t mappedProduct = 0;
};

class MediaEntry : public PlatformProduct {
public:
    MediaEntry() = default;
    MediaEntry(const MediaEntry&) = default;
    MediaEntry& operator=(const MediaEntry&) = default;
    void CopyFrom(const PlatformProduct& other) override;
    void Clear() override;

    std::string bootRomVersion;
    lmsx::LMSXVersionObject firmwareVersion;
    int32_t cameraHeadVersion = -1;
    int32_t mediaVersion = 0;
    uint8_t usable = 0;
    uint8_t allowed = 0;
};

}  // namespace flashlane
