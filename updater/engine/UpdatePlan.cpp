/*
 * Sorts file lists, without moving a file, to find what an update does to the sensor's flash and
 * whether it fits. PlanSensorFiles sorts the sensor's files and sets freedBytes. PlanMediaFiles
 * sorts the uploads, sets neededBytes and shifts entries between the lists the first call made, so
 * it runs second. AddInspectionChange and DropIdenticalFiles adjust these totals and come after
 * both, because the plan calls assign them afresh. The free functions at the end estimate the
 * space of inspections that change format.
 */
#include "engine/UpdatePlan.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

constexpr int32_t kDefaultLastLocation = 12;
// An 8-bit bitmap's header and palette, in front of its pixels.
constexpr int64_t kBitmapHeader = 1078;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFpgaImageNotFor{{
    {"R8Type4", "DaleSony3C25.gz"},
    {"R8Type24", "DaleSony1C12.gz"},
    {"R8Type11", "GeoPatFindMicron3C25.gz"},
    {"R8Type21", "GeoPatFindMicron1C12.gz"},
    {"R8Type5", "GeoPatFindFillFactory3C25.gz"},
    {"R8Type15", "GeoPatFindFillFactory3C25.gz"},
    {"R8Type25", "GeoPatFindFillFactory1C12.gz"},
}};
// The camera-head step uploads its own image.
constexpr std::array<const char*, 3> kCameraHeadImages{"HbMicronMono.bin", "HbMicron.bin", "HbIbis.bin"};

int64_t Size2048(const FileEntryList& list)
{
    return list.SizeOnDisk(kFlashUnit);
}

int64_t Size2048(const FileEntry& entry)
{
    FileEntryList one;
    one.push_back(entry);
    return Size2048(one);
}

// Moves the named entries of from into to (sizes kept, on the flash folder).
void MoveToFlash(const FileEntryList& names, FileEntryList& from, FileEntryList& to)
{
    for (const FileEntry& name : names.entries) {
        if (const FileEntry* found = from.Find(name.name)) {
            // found points into from, so its name and size are taken before Remove drops the
            // entry.
            to.push_back(FileEntry(kFlashFolder, found->name, found->size, ""));
            from.Remove(name.name);
        }
    }
}

// The decimal value of the text's leading digits (at most three), 0 without any.
int32_t NumberAt(const std::string& name, size_t position)
{
    int32_t number = 0;
    for (size_t i = position; i < name.size() && i < position + 3 && name[i] >= '0' && name[i] <= '9'; ++i) {
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The inspection number of a stored-inspection file; -1 for other files.
int32_t InspectionNumber(const std::string& name)
{
    if (StartsWithNoCase(name, "INSPECT.") || StartsWithNoCase(name, "REFIMAGE.")) {
        // The number is the last three characters: INSPECT.007 is 11 long, so reading starts at 8
        // and gives 7. In Insp0012.ins it starts at 5, after the prefix, and gives 12.
        return name.size() >= 3 ? NumberAt(name, name.size() - 3) : 0;
    }
    if (StartsWithNoCase(name, "INSP0")) {
        return NumberAt(name, 5);
    }
    return -1;
}

// 5000 gives 4096 and -3000 gives -2048; a value between -2047 and 2047 gives 0.
int64_t RoundDownToUnit(int64_t bytes)
{
    return bytes / kFlashUnit * kFlashUnit;  // toward zero, as the estimate wants
}

}  // namespace

void UpdatePlan::PlanSensorFiles(const FileEntryList& sensorFiles, const FixedFileLists& fixed,
                                 const ProductCatalogue& catalogue, bool resetFactoryDefaults)
{
    erase = sensorFiles;
    erase.RemoveAllContaining("HWCONFIG");
    erase.RemoveAll(fixed.hardwareConfiguration);
    erase.Remove("UPTIME.LOG");
    if (!resetFactoryDefaults) {
        erase.RemoveAll(fixed.kept);
    }

    // replaced is built from names; its sizes come from erase, so CopySizesFrom must run before
    // RemoveAll takes the entries out. The same holds for overwritten below.
    replaced.clear();
    std::string product, module;
    if (catalogue.FindInstalledProductModule(erase, product, module)) {
        replaced.AddIfMissing(module);
    }
    if (erase.ContainsAll(fixed.systemArchive)) {
        replaced.Append(fixed.systemArchive);
    }
    if (erase.Contains("Version.txt")) {
        replaced.AddIfMissing("Version.txt");
    }
    replaced.SetDirectory(kFlashFolder);
    replaced.CopySizesFrom(erase);
    erase.RemoveAll(replaced);

    overwritten = fixed.kernel;
    overwritten.CopySizesFrom(erase);
    overwritten.SetDirectory(kFlashFolder);
    erase.RemoveAll(overwritten);

    freedBytes = Size2048(erase) + Size2048(replaced) + Size2048(overwritten);
}

int32_t UpdatePlan::PlanMediaFiles(const FileEntryList& mediaFiles, const std::string& mediaFolder,
                                   const std::string& hardwareId, const FixedFileLists& fixed,
                                   const ProductCatalogue& catalogue)
{
    media = mediaFiles;
    const std::string otherFpga = FpgaImageNotFor(hardwareId);
    if (!otherFpga.empty()) {
        media.Remove(otherFpga);
    }
    for (const char* image : kCameraHeadImages) {
        media.Remove(image);
    }
    if (!media.ContainsAll(fixed.kernel)) {
        return PlanError::kKernelMissing;
    }
    // Checked while media still lists the installation files, which are taken out just below. A
    // failed check leaves core and neededBytes as they were.
    if (!media.ContainsAll(fixed.installation) || !media.Contains("Version.txt")) {
        return PlanError::kInstallationMissing;
    }
    media.RemoveAll(fixed.installation);
    media.RemoveAll(fixed.excluded);

    core.clear();
    std::string product, module;
    if (catalogue.FindInstalledProductModule(media, product, module)) {
        core.AddIfMissing(module);
        // If the sensor has a module of this name, the upload writes over it, so its entry moves
        // to overwritten. freedBytes already counts it and stays as it is.
        FileEntryList moved;
        moved.AddIfMissing(module);
        MoveToFlash(moved, replaced, overwritten);
    }
    if (media.ContainsAll(fixed.systemArchive)) {
        core.Append(fixed.systemArchive);
        if (replaced.ContainsAll(fixed.systemArchive)) {
            MoveToFlash(fixed.systemArchive, replaced, overwritten);
        }
    }
    core.Append(fixed.kernel);
    core.CopySizesFrom(media);
    core.SetDirectory(mediaFolder);
    media.RemoveAll(core);
    media.RemoveAll(fixed.bootRom);

    neededBytes = Size2048(media) + Size2048(core);
    return PlanError::kNone;
}

void UpdatePlan::AddInspectionChange(int64_t change)
{
    if (change > 0) {
        neededBytes += change;
    } else {
        freedBytes -= change;
    }
}

bool UpdatePlan::Fits(int64_t freeBytes) const
{
    // With 10000 bytes free, 50000 needed and 60000 freed, exactly 20000 remain, which still fits.
    return freeBytes - neededBytes + freedBytes >= kFreeSpaceReserve;
}

void UpdatePlan::DropIdenticalFiles()
{
    // The uploads are measured before and after, and neededBytes falls by the difference; summing
    // afresh would lose an inspection change added earlier.
    const int64_t before = Size2048(media) + Size2048(core);
    identical.clear();
    for (const FileEntryList* uploads : {&core, &media}) {
        identical.CollectCommon(*uploads, erase);
        identical.CollectCommon(*uploads, replaced);
        identical.CollectCommon(*uploads, overwritten);
    }
    for (FileEntryList* list : {&erase, &replaced, &core, &media}) {
        list->RemoveAll(identical);
    }
    const int64_t saved = before - (Size2048(media) + Size2048(core));
    if (saved > 0) {
        neededBytes -= saved;
    }
}

std::string UpdateMediaFolder(const std::string& root, const PlatformProduct& target, bool platformFolders)
{
    std::string folder = root;
    if (platformFolders) {
        folder += '\\' + target.platformPath + '\\' + ProductFolderName(target.productId);
    }
    return folder + '\\';
}

std::string FpgaImageNotFor(const std::string& hardwareId)
{
    for (const auto& [id, image] : kFpgaImageNotFor) {
        if (EqualNoCase(id, hardwareId)) {
            return std::string(image);
        }
    }
    return "";
}

// Starts result afresh, so it must not be the list passed as inspections. With last 12,
// INSPECT.013 is taken and INSPECT.012 is not; a file that is no inspection counts as -1 and stays
// out.
void FindInspectionsBeyond(int32_t last, const FileEntryList& inspections, FileEntryList& result)
{
    if (last == -1) {
        last = kDefaultLastLocation;
    }
    result.clear();
    for (const FileEntry& entry : inspections.entries) {
        if (InspectionNumber(entry.name) > last) {
            result.push_back(entry);
        }
    }
}

int64_t EstimateInspectionSpaceChange(const SensorIdentity& sensor, const SensorIdentity& target,
                                      const FileEntryList& inspections)
{
    const bool targetContainer = target.GetInspectionFormatClass() == 2;
    const int32_t sensorClass = sensor.GetInspectionFormatClass();
    // A sensor of class 0 is taken to hold the format the target does not use, so the estimate is
    // still made.
    const bool sensorContainer = sensorClass == 0 ? !targetContainer : sensorClass == 2;
    if (sensorContainer == targetContainer) {
        return 0;
    }
    FileEntryList beyond;
    FindInspectionsBeyond(target.maxInspectionStore, inspections, beyond);
    int64_t change = -Size2048(beyond);
    FileEntryList rest = inspections;
    rest.RemoveAll(beyond);
    for (const FileEntry& entry : rest.entries) {
        if (StartsWithNoCase(entry.name, "Insp0") && !targetContainer) {
            change += ExpandedSize(entry.size, sensor.GetImagerPixelCount()) + 7 - Size2048(entry);
        } else if (StartsWithNoCase(entry.name, "Inspect.") && targetContainer) {
            const std::string number = entry.name.size() >= 3 ? entry.name.substr(entry.name.size() - 3) : "";
            // Script and image merge into one container, so both old sizes are subtracted. An
            // image without a script changes nothing.
            const FileEntry* image = rest.Find("RefImage." + number);
            change += ContainerSize(entry.size, image != nullptr ? image->size : 0) - Size2048(entry) -
                      (image != nullptr ? Size2048(*image) : 0);
        }
    }
    return change;
}

int64_t ContainerSize(int64_t scriptBytes, int64_t imageBytes)
{
    // Script and image are each rounded up to 512-byte blocks. Sizes 1000 and 5000 give 2 + 10 + 6
    // = 18 blocks or 9216 bytes, returned as 10240; an exact multiple of 2048 also gains a whole
    // unit.
    const int64_t blocks = (scriptBytes + 511) / 512 + (imageBytes + 511) / 512 + 6;
    const int64_t bytes = blocks * 512;
    return bytes - bytes % kFlashUnit + kFlashUnit;
}

int64_t ExpandedSize(int64_t containerBytes, int64_t imageBytes)
{
    const int64_t bitmap = imageBytes + kBitmapHeader;
    const int64_t imageBlocks = ((bitmap + 511) / 512 + 1) * 512;
    // A container too small for the image is counted as a script alone: 10000 bytes leave 7440,
    // rounded down to 6144, and one more unit makes 8192.
    if (imageBlocks + 2560 > containerBytes) {
        return RoundDownToUnit(containerBytes - 2560) + kFlashUnit;
    }
    // For a container of 320000 and an image of 307200, the bitmap is 308278 and its blocks
    // 309248, which leaves 8192 for the script. The bitmap rounds down to 307200, and 8192 +
    // 307200 + 4096 = 319488.
    return RoundDownToUnit(containerBytes - imageBlocks - 2560) + RoundDownToUnit(bitmap) + 2 * kFlashUnit;
}

}  // namespace flashlane
