/*
 * Answers PC requests about the sensor's boot address, its calibration from pixels to units, its
 * imager, the bead tool's memory and the usable flash space. Most handlers translate between a
 * fixed-order array and calls on the object that holds the data. A calibration setter builds a new
 * converter, lets it judge the scaling, and stores it in the camera file only when accepted; the
 * getters read it back from there. The flash figure combines the volume's free space, the files in
 * the flash root and a reserve per product. Handlers that read a record still send it, zeros
 * included, when the status reports a failure.
 */
#include "pclink/NetworkCalibrationSettings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <string>

#include "acquisition/CamTask.h"
#include "boot/product/ProductManager.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "messaging/RwcConverter.h"
#include "messaging/UnitManager.h"
#include "runtime/portstead/SystemUtilities.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/pattern/GeoImagePool.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::pclink {

namespace {

constexpr const char* kFlashRoot = "/Tffs0/";
constexpr int64_t kFlashBlock = 2048;
constexpr int kImageFormatElements = 8;
constexpr int kBeadLimitElements = 4;
constexpr int32_t kPoolHeader = 8;
constexpr int32_t kBeadMemoryHighRes = 1048576;
constexpr int32_t kBeadMemoryOther = 5242880;

// Calibration record elements.
enum RwcElement {
    // This is the order on the wire, from 0 for the unit to 14 for the reflect flag. get_rwc fills
    // its array by position, so the two must change together.
    RWC_UNIT,
    RWC_DECIMALS,
    RWC_TWO_POINT,
    RWC_PIXEL_COUNT,
    RWC_UNIT_COUNT,
    RWC_APPLY_TO_OFFSETS,
    RWC_P1NX,
    RWC_P1NY,
    RWC_P1RX,
    RWC_P1RY,
    RWC_P2NX,
    RWC_P2NY,
    RWC_P2RX,
    RWC_P2RY,
    RWC_REFLECT,
};

// Floats travel inside the unsigned array as bit patterns. Copying the bytes turns 0x3F800000 into
// 1.0, where a plain cast would give 1065353216.0. patternOf is the inverse.
float floatOf(uint32_t pattern)
{
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

uint32_t patternOf(float value)
{
    uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// A converter as the PC's calibration starts it: the image's offset within
// the native imager from the current field of view.
RwcConverter freshConverter(uint32_t unitId)
{
    // It starts from a default converter, not the stored one, so whatever a caller does not set
    // afterwards has its default and not its earlier value.
    RwcConverter converter;
    tagRECT fov{};
    CamTask::Instance()->getCurrentFov(fov);
    converter.setImageUpperLeft(fov.left, fov.top);
    converter.setUnit(UnitManager::getInstance()->getUnitByID(unitId));
    return converter;
}

// Stores an accepted converter; a rejected one, or one the camera file
// cannot keep, is a failure the PC must see.
void storeConverter(CommsMgr& comms, const RwcConverter& converter, int accepted)
{
    // Zero means accepted. The test stops at a rejected converter, so the camera file keeps its
    // previous calibration.
    if (accepted != 0 || !LMSXFileIO::Instance()->SetRwcConverter(converter, true)) {
        comms.setStatus(CommsMgr::kFailed);
    }
    comms.reply();
}

// Picks the number of flash bytes set aside for a product's files. Identifiers are compared by
// their text, and a product that matches none of the four gets the last and largest value.
int64_t productReserve(const ProductID& product)
{
    const std::string text = static_cast<const char*>(product);
    if (text == static_cast<const char*>(ProductID::R8_QUAY)) {
        return 4915200;
    }
    for (const ProductID* id : {&ProductID::R8_TARN, &ProductID::R8_FENN, &ProductID::R8_MOOR}) {
        if (text == static_cast<const char*>(*id)) {
            return 4689920;
        }
    }
    return 5000192;
}

// The sizes of the regular files directly in the flash root, each rounded
// up to a whole block; false when the folder or an entry cannot be read.
bool flashFileBytes(int64_t& total)
{
    total = 0;
    DIR* folder = ioOpendir(kFlashRoot);
    if (folder == nullptr) {
        return false;
    }
    // An unreadable entry clears this flag but does not end the scan, so total still holds the sum
    // of the files that could be read.
    bool complete = true;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string name = std::string(kFlashRoot) + entry->d_name;
        struct stat info {};
        if (ioStat(name.c_str(), &info) != 0) {
            complete = false;
        } else if (S_ISREG(info.st_mode)) {
            // Adding 2047 before the division rounds up: 1 byte counts as 2048, 2048 stays 2048,
            // 2049 becomes 4096, and an empty file adds nothing.
            total += (static_cast<int64_t>(info.st_size) + kFlashBlock - 1) / kFlashBlock * kFlashBlock;
        }
    }
    closedir(folder);
    return complete;
}

}  // namespace

void set_camera_bootline_ip_address(CommsMgr& comms)
{
    const uint32_t* values = comms.param().elementsOf<uint32_t>(VT_ARRAY_UI4, 2);
    if (values == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
    } else {
        TY_IP_ADDRESS address{values[0], values[1]};
        if (change_ip_address_in_bootline(&address) != 0) {
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    comms.reply();
}

void get_camera_bootline_ip_address(CommsMgr& comms)
{
    TY_IP_ADDRESS inUse{0, 0};
    TY_IP_ADDRESS stored{0, 0};
    if (get_ip_address_from_bootline(&inUse, &stored) != 0) {
        comms.setStatus(CommsMgr::kFailed);
    }
    // The stored pair comes first in the answer, although the call above takes the pair in use
    // first. If that call fails, the array is sent all the same with status 2's constant kFailed
    // set.
    uint32_t record[] = {stored.address, stored.mask, inUse.address, inUse.mask};
    replyArray(comms, VT_ARRAY_UI4, record, 4);
}

void set_rwc(CommsMgr& comms)
{
    const uint32_t* v = comms.param().elementsOf<uint32_t>(VT_ARRAY_UI4, kRwcRecordElements);
    if (v == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    RwcConverter converter = freshConverter(v[RWC_UNIT]);
    converter.setNumDecimalPlaces(static_cast<int32_t>(v[RWC_DECIMALS]));
    converter.setApplyToOffsetsAndLocations(v[RWC_APPLY_TO_OFFSETS] != 0);
    int accepted;
    // A nonzero flag calibrates from two point pairs and ignores the two counts; zero scales by
    // the counts and ignores the points and the reflect flag.
    if (v[RWC_TWO_POINT] != 0) {
        accepted = converter.setRwcViaNativeImagerCoords(
            floatOf(v[RWC_P1NX]), floatOf(v[RWC_P1NY]), floatOf(v[RWC_P1RX]), floatOf(v[RWC_P1RY]),
            floatOf(v[RWC_P2NX]), floatOf(v[RWC_P2NY]), floatOf(v[RWC_P2RX]), floatOf(v[RWC_P2RY]),
            v[RWC_REFLECT] != 0);
    } else {
        accepted = converter.setScaling(floatOf(v[RWC_UNIT_COUNT]), floatOf(v[RWC_PIXEL_COUNT]));
    }
    storeConverter(comms, converter, accepted);
}

void get_rwc(CommsMgr& comms)
{
    const RwcConverter c = LMSXFileIO::Instance()->GetRwcConverter();
    uint32_t record[kRwcRecordElements] = {
        c.getUnit() != nullptr ? c.getUnit()->getID() : 0,
        static_cast<uint32_t>(c.getNumDecimalPlaces()),
        c.isRwcMode() ? 1u : 0u,
        patternOf(c.getPixelCount()),
        patternOf(c.getUnitCount()),
        c.getApplyToOffsetsAndLocations() ? 1u : 0u,
        patternOf(c.getP1NX()),
        patternOf(c.getP1NY()),
        patternOf(c.getP1RX()),
        patternOf(c.getP1RY()),
        patternOf(c.getP2NX()),
        patternOf(c.getP2NY()),
        patternOf(c.getP2RX()),
        patternOf(c.getP2RY()),
        c.getReflect() ? 1u : 0u,
    };
    replyArray(comms, VT_ARRAY_UI4, record, kRwcRecordElements);
}

void set_unit_converter(CommsMgr& comms)
{
    const float* v = comms.param().elementsOf<float>(VT_ARRAY_R4, 3);
    if (v == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    // A unit id the float cannot hold as an unsigned number is no unit: the
    // pixels unit, as for any id out of range.
    const uint32_t unitId = v[0] >= 0.0f && v[0] < 4294967296.0f ? static_cast<uint32_t>(v[0]) : 0;
    RwcConverter converter = freshConverter(unitId);
    // The request holds the pixel count before the unit count, and setScaling takes them the other
    // way round.
    storeConverter(comms, converter, converter.setScaling(v[2], v[1]));
}

void get_unit_converter(CommsMgr& comms)
{
    const RwcConverter c = LMSXFileIO::Instance()->GetRwcConverter();
    float record[] = {static_cast<float>(c.getUnit() != nullptr ? c.getUnit()->getID() : 0), c.getPixelCount(),
                      c.getUnitCount()};
    replyArray(comms, VT_ARRAY_R4, record, 3);
}

void get_abilities_flag(CommsMgr& comms) { comms.reply(scalarVariant(VT_UI2, 1)); }

void GetImageFormat(CommsMgr& comms)
{
    // Two elements are filled; the other six stay zero, as do all eight when there is no imager.
    int32_t record[kImageFormatElements] = {};
    CamHal* hal = CamHal::Instance();
    if (Imager* imager = hal != nullptr ? hal->getImager() : nullptr) {
        record[0] = static_cast<int32_t>(imager->getNativeImagePattern());
        record[1] = static_cast<int32_t>(imager->getBayerStartColorForCurrentFOV());
    } else {
        comms.setStatus(CommsMgr::kFailed);
    }
    replyArray(comms, VT_ARRAY_I4, record, kImageFormatElements);
}

void isHeadLowSpeed(CommsMgr& comms)
{
    CamHal* hal = CamHal::Instance();
    // Without a camera object the answer is 0, with no failure status to tell it from a head that
    // is not slow.
    comms.reply(scalarVariant(VT_I1, hal != nullptr && hal->isHeadLowSpeed() ? 1 : 0));
}

void getBeadToolLimits(CommsMgr& comms)
{
    // Both pools are fetched before their static sizes are read below, and the results are not
    // needed. Each size is reported less 8 bytes.
    ToolImagePool::getInstance();
    GeoImagePool::getInstance();
    const bool highRes = ProductManager::IsHighRes();
    int32_t record[kBeadLimitElements] = {
        static_cast<int32_t>(ToolImagePool::poolSize) - kPoolHeader,
        static_cast<int32_t>(GeoImagePool::geoPoolSize) - kPoolHeader,
        highRes ? kBeadMemoryHighRes : kBeadMemoryOther,
        highRes ? 1 : 0,
    };
    replyArray(comms, VT_ARRAY_I4, record, kBeadLimitElements);
}

// Takes from the free space the part of the reserve that files do not fill yet. With a reserve of
// 5000192 and files of 4096000, 904192 bytes are still owed, so 2048000 free bytes leave 1143808
// usable. Files that exceed the reserve cost nothing further. With 500000 free the result would be
// -404192, which is printed and answered as 0.
int64_t usableFlashBytes(const ProductID& product, int64_t freeBytes, int64_t fileBytesRounded)
{
    const int64_t reserve = productReserve(product);
    int64_t usable = freeBytes;
    if (reserve >= fileBytesRounded) {
        usable -= reserve - fileBytesRounded;
    }
    if (usable < 0) {
        conPrintf("Error - CommsMgr::getUsableFlashBytesFree() - got %lld negative bytes free\n",
                  static_cast<long long>(usable));
        usable = 0;
    }
    return usable;
}

void getUsableFlashBytesFree(CommsMgr& comms)
{
    struct statvfs volume {};
    const bool volumeRead = ioStatfs(kFlashRoot, &volume) == 0;
    int64_t files = 0;
    // A volume that cannot be read skips the file scan and answers 0. A partial scan still gives a
    // figure: a smaller file sum leaves more of the reserve owed, so the answer can be too low but
    // not too high.
    if (!volumeRead || !flashFileBytes(files)) {
        comms.setStatus(CommsMgr::kFailed);
    }
    int64_t usable = 0;
    if (volumeRead) {
        // Both factors are widened first, so that the product is formed in 64 bits.
        const int64_t freeBytes = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
        usable = usableFlashBytes(ProductManager::ID, freeBytes, files);
    }
    // The PC reads 32 bits: a larger host volume reads as the largest value.
    if (usable > UINT32_MAX) {
        usable = UINT32_MAX;
    }
    comms.reply(scalarVariant(VT_UI4, static_cast<uint32_t>(usable)));
}

}  // namespace lmsx::pclink
