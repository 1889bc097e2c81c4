// Up conversion: script and reference-image files into one container per
// inspection.
#include <dirent.h>

#include <string>

#include "storage/InspContainer.h"
#include "updatesvc/Converter.h"
#include "updatesvc/InspFileLayout.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

using namespace inspstore;

namespace {

struct InspectionFiles {
    std::string script;
    std::string image;
};

bool isFreeSlot(const std::string& name) { return name.empty() || name == " "; }

// The location files when the location holds a script (its image is
// optional), else the root files.
InspectionFiles chooseSources(int number)
{
    if (number <= LAST_LOCATION && fileExists(locationScriptPath(number))) {
        return {locationScriptPath(number), locationImagePath(number)};
    }
    return {rootScriptPath(number), rootImagePath(number)};
}

bool blockHolds(InspectionContainer& container, const char* block, const std::string& bytes)
{
    std::string stored;
    return readContainerBlock(container, block, stored) && stored == bytes;
}

// Reads a written container back: script, image and name as meant.
bool containerHolds(const std::string& path, const std::string& name, const std::string& script,
                    const std::string& image)
{
    InspectionContainer container(path.c_str());
    char stored[InspectionContainer::MAX_INSPECTION_NAME + 1];
    return container.GetInspectionName(stored, sizeof stored) && name == stored &&
           blockHolds(container, SCRIPT_BLOCK, script) &&
           (image.empty() ? container.GetDataBlockSize(IMAGE_BLOCK) < 0 : blockHolds(container, IMAGE_BLOCK, image));
}

// The container is written to a temporary of its own beside its path (made
// exclusively, and recorded so that the start after a kill removes it) and
// read back there; only a whole one then replaces any older container of the
// inspection, so a failure leaves that one as it was and no file of the
// user's, whatever its name, is taken for the work file.
bool storeContainer(int number, const std::string& name, const std::string& script, const std::string& image)
{
    InspectionContainer container(containerPath(number).c_str(), InspectionContainer::Replace);
    bool ok = container.SetInspectionName(name.c_str()) &&
              container.WriteDataBlock(SCRIPT_BLOCK, script.data(), static_cast<int32_t>(script.size()), false);
    if (ok && !image.empty()) {
        ok = container.WriteDataBlock(IMAGE_BLOCK, image.data(), static_cast<int32_t>(image.size()), false);
    }
    return container.closeContainer(
        [&](const char* written) { return ok && containerHolds(written, name, script, image); });
}

}  // namespace

void Converter::runUpConvert()
{
    std::lock_guard<RecordedMutex> run(m_run);
    if (!startRun("INS")) {
        return;
    }
    saveInspectionNames(true);
    m_total = namedInspections();
    int32_t outcome = CONVERSION_FINISHED;
    bool saved = true;
    for (int number = 1; number <= MAX_INP_INSPECTIONS; ++number) {
        if (!copyInspLoctoContainer(number)) {
            conPrintf("runUpConvert: copyInspLoctoContainer %d failed.\n", number);
            outcome = CONVERSION_INSPECTION_FAILED;
        }
        saved = saveCameraSettings() && saved;
    }
    saveInspectionNames(false);
    saved = saveCameraSettings() && saved;
    endRun(saved ? outcome : CONVERSION_CAMERA_FILE_FAILED, "INS");
}

bool Converter::copyInspLoctoContainer(int number)
{
    if (isFreeSlot(inspectionName(number))) {
        // Files without a name are no stored inspection.
        removeRootFiles(number);
        if (number <= LAST_LOCATION) {
            cleanLocation(number);
        }
        return true;
    }
    const InspectionFiles sources = chooseSources(number);
    std::string script;
    std::string image;
    if (!readWholeFile(sources.script, script, InspectionContainer::MAX_MEMBER_SIZE) || script.empty()) {
        return false;
    }
    if (fileExists(sources.image) && !readWholeFile(sources.image, image, InspectionContainer::MAX_MEMBER_SIZE)) {
        return false;
    }
    const std::string name = replaceSuffix(inspectionName(number), "INP", ".ins");
    if (!storeContainer(number, name, script, image)) {
        return false;
    }
    removeRootFiles(number);
    if (number <= LAST_LOCATION) {
        cleanLocation(number);
    }
    ++m_converted;
    return true;
}

bool Converter::cleanLocation(int number)
{
    const std::string folder = locationPath(number);
    DIR* dir = ioOpendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            ioRemove((folder + "/" + entryName).c_str());
        }
    }
    closedir(dir);
    setInspectionName(number, " ");
    return ioRmdir(folder.c_str()) == 0;
}

void Converter::removeRootFiles(int number)
{
    ioRemove(rootScriptPath(number).c_str());
    ioRemove(rootImagePath(number).c_str());
}

}  // namespace lmsx
