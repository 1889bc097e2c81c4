// Down conversion: containers back into script and reference-image files.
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

// Names the camera file keeps for the older firmware of that many inspections.
uint32_t namesForTarget(int target)
{
    if (target <= 63) {
        return 16;
    }
    return target == 64 ? 64 : 150;
}

// Calls visit(name, number) for every container in the inspection root;
// false when the root cannot be opened.
template <typename Visit>
bool forEachContainer(Visit visit)
{
    DIR* dir = ioOpendir(INSP_ROOT);
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const int number = containerNumber(entry->d_name);
        if (number >= 0) {
            visit(std::string(INSP_ROOT) + entry->d_name, number);
        }
    }
    closedir(dir);
    return true;
}

}  // namespace

void Converter::runDownConvert(int target)
{
    std::lock_guard<RecordedMutex> run(m_run);
    if (!startRun("INP")) {
        return;
    }
    DIR* root = ioOpendir(INSP_ROOT);
    if (root == nullptr) {
        endRun(CONVERSION_INSPROOT_FAILED, "INP");
        return;
    }
    closedir(root);
    keepInspectionNames(namesForTarget(target));
    if (target <= 63 && !createLocations()) {
        endRun(CONVERSION_LOCATIONS_FAILED, "INP");
        return;
    }
    saveInspectionNames(true);
    m_total = numberInsptoDownConvert(target);
    int32_t outcome = CONVERSION_FINISHED;
    bool saved = true;
    for (int number = target; number >= 1; --number) {
        if (copyContainerToInsp(number, target) == CopyOutcome::Failed) {
            conPrintf("runDownConvert: inspection %d kept in its container.\n", number);
            outcome = CONVERSION_INSPECTION_FAILED;
        }
        saved = saveCameraSettings() && saved;
    }
    if (!removeContainersAbove(target)) {
        endRun(CONVERSION_REMOVAL_FAILED, "INP");
        return;
    }
    saved = saveCameraSettings() && saved;
    endRun(saved ? outcome : CONVERSION_CAMERA_FILE_FAILED, "INP");
}

Converter::CopyOutcome Converter::copyContainerToInsp(int number, int target)
{
    const std::string path = containerPath(number);
    if (!fileExists(path)) {
        return CopyOutcome::NoContainer;
    }
    // The older firmware of 150 inspections reads root files, and so does a
    // target of 65 as the older converter had it; every other target location
    // files.
    const bool rootFiles = target == 150 || target == 65;
    const std::string scriptFile = rootFiles ? rootScriptPath(number) : locationScriptPath(number);
    const std::string imageFile = rootFiles ? rootImagePath(number) : locationImagePath(number);

    std::string script;
    std::string image;
    bool copied = false;
    char name[InspectionContainer::MAX_INSPECTION_NAME + 1];
    bool named = false;
    {
        InspectionContainer container(path.c_str());
        if (!readContainerBlock(container, SCRIPT_BLOCK, script) || script.empty()) {
            conPrintf("File is of size 0\n");
        } else if (writeFileVerified(scriptFile, script)) {
            if (container.GetDataBlockSize(IMAGE_BLOCK) <= 0) {
                // No reference image: none from an earlier inspection may stay beside the script.
                ioRemove(imageFile.c_str());
                copied = !fileExists(imageFile);
            } else {
                copied = readContainerBlock(container, IMAGE_BLOCK, image) && writeFileVerified(imageFile, image);
            }
        }
        named = container.GetInspectionName(name, sizeof name);
    }
    // The older layout knows an inspection by its name: one the camera file
    // cannot hold stays in its container.
    if (!copied || (named && !setInspectionName(number, replaceSuffix(name, "INS", ".inp").c_str()))) {
        return CopyOutcome::Failed;
    }
    ioRemove(path.c_str());
    ++m_converted;
    return CopyOutcome::Copied;
}

uint32_t Converter::numberInsptoDownConvert(int target)
{
    uint32_t count = 0;
    const bool opened = forEachContainer([&](const std::string&, int number) {
        if (number >= 1 && number <= target) {
            ++count;
        }
    });
    if (!opened) {
        conPrintf("Converter::numberInsptoDownConvert unable to open Insproot Directory\n");
    }
    return count;
}

bool Converter::createLocations()
{
    for (int number = 1; number <= LAST_LOCATION; ++number) {
        DIR* dir = ioOpendir(locationPath(number).c_str());
        if (dir != nullptr) {
            closedir(dir);
        } else if (ioMkdir(locationPath(number).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

bool Converter::removeContainersAbove(int target)
{
    bool removed = true;
    const bool opened = forEachContainer([&](const std::string& path, int number) {
        if (number > target && ioRemove(path.c_str()) != 0) {
            removed = false;
        }
    });
    return opened && removed;
}

}  // namespace lmsx
