#pragma once
// The file plan of a firmware update: which sensor files are erased, kept or
// overwritten, which media files go up, which need not move because the
// sensor holds them unchanged, and how much flash the update frees and needs
// (including how the stored inspections grow or shrink when their format
// changes). Byte counts are 64-bit: sizes come from listings of outside data.
#include <cstdint>
#include <string>

#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"
#include "engine/ProductCatalogue.h"

namespace flashlane {

struct FixedFileLists;

// Flash is counted in 2048-byte units; an update must leave this much free.
constexpr int32_t kFlashUnit = 2048;
constexpr int64_t kFreeSpaceReserve = 20000;

namespace PlanError {
constexpr int32_t kNone = 0;
constexpr int32_t kKernelMissing = 800;
constexpr int32_t kInstallationMissing = 801;
}  // namespace PlanError

class UpdatePlan {
public:
    // Sorts the sensor's "/Tffs0/" files: the hardware configuration, the
    // uptime log and (without a factory reset) the kept files stay; the
    // installed product module, a complete system archive and "Version.txt"
    // are replaced; the kernel files are overwritten; what remains is erased.
    // Counts the bytes all of them free.
    void PlanSensorFiles(const FileEntryList& sensorFiles, const FixedFileLists& fixed,
                         const ProductCatalogue& catalogue, bool resetFactoryDefaults);
    // Sorts the listed media folder into the core upload (product module,
    // system archive, kernel files) and the other media files, drops the FPGA
    // image of the other hardware generation, the camera-head images, the
    // installation and excluded files and the boot ROM, and counts the bytes
    // needed. A media folder without both kernel files gives 800, one without
    // the installation files or "Version.txt" 801; 0 otherwise.
    int32_t PlanMediaFiles(const FileEntryList& mediaFiles, const std::string& mediaFolder,
                           const std::string& hardwareId, const FixedFileLists& fixed,
                           const ProductCatalogue& catalogue);
    // Adds the inspections' change of size: what they need more to the
    // needed bytes, what they need less to the freed bytes.
    void AddInspectionChange(int64_t change);
    // Whether the free bytes hold the update with the reserve to spare.
    bool Fits(int64_t freeBytes) const;
    // Drops every core and media file that the sensor already holds with the
    // same name, size and key (the keys of both sides filled), and what it
    // no longer needs to upload from the needed bytes.
    void DropIdenticalFiles();

    FileEntryList erase;        // the sensor files that go without a successor
    FileEntryList replaced;     // leave, no same-named file replaces them
    FileEntryList overwritten;  // a same-named upload replaces them
    FileEntryList media;        // uploaded besides the core
    FileEntryList core;         // product module, system archive, kernel files
    FileEntryList identical;    // on the sensor unchanged: not moved
    int64_t freedBytes = 0;
    int64_t neededBytes = 0;
};

// The folder of the media files: root, then with platform folders
// "\platform\productfolder", then "\" (the media's Windows form).
std::string UpdateMediaFolder(const std::string& root, const PlatformProduct& target, bool platformFolders);
// The FPGA image that does not fit the hardware id (letter case ignored);
// empty when the id has none to drop.
std::string FpgaImageNotFor(const std::string& hardwareId);

// Appends to result the inspection files (INSPECT.nnn, REFIMAGE.nnn,
// Insp0nnn.ins) whose number is above last; -1 stands for 12.
void FindInspectionsBeyond(int32_t last, const FileEntryList& inspections, FileEntryList& result);
// The flash the inspections need more (positive) or less (negative) when the
// target's inspection format differs from the sensor's; 0 when it does not.
int64_t EstimateInspectionSpaceChange(const SensorIdentity& sensor, const SensorIdentity& target,
                                      const FileEntryList& inspections);
// Flash of a container holding a script and an image of these sizes.
int64_t ContainerSize(int64_t scriptBytes, int64_t imageBytes);
// Flash of the script and 8-bit reference image a container of this size
// expands to.
int64_t ExpandedSize(int64_t containerBytes, int64_t imageBytes);

}  // namespace flashlane
