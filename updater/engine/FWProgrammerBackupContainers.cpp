// A backup of a sensor with the older inspection layout (a script and a
// reference image per inspection) restored onto a sensor that keeps each
// inspection in one container: the containers are written on the PC from the
// unpacked backup and installed with its camera file.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/AtomicFile.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "storage/InspContainer.h"
#include "storage/LMSXFileIO.h"

namespace flashlane {

namespace {

constexpr const char* kScriptPrefix = "INSPECT.";
constexpr const char* kImagePrefix = "REFIMAGE.";
constexpr int32_t kHighestInspection = 1000;

enum class Source { kNotOpened, kIncomplete, kRead };

// The whole file: not opened, or incomplete when it is larger than a
// container member may be or gives fewer bytes than its size.
Source ReadSource(const std::string& path, std::vector<char>& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(LocalPath(path).c_str(), "rb"), &std::fclose);
    if (!file) {
        return Source::kNotOpened;
    }
    const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
    if (size < 0 || size > lmsx::InspectionContainer::MAX_MEMBER_SIZE || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return Source::kIncomplete;
    }
    bytes.assign(static_cast<size_t>(size), '\0');
    return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() ? Source::kRead
                                                                                 : Source::kIncomplete;
}

// The inspection number of a script "INSPECT.nnn": its digits after the
// last "."; 0 when they are no number of a stored inspection.
int32_t ContainerInspectionNumber(const std::string& name)
{
    const std::string suffix = name.substr(name.rfind('.') + 1);
    if (suffix.empty() || suffix.size() > 4) {
        return 0;
    }
    int32_t number = 0;
    for (char c : suffix) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number <= kHighestInspection ? number : 0;
}

// The container's inspection name: the camera file's name of the slot with
// ".ins" for its extension, "Inspection0007.ins" for a slot without one.
std::string ContainerName(const std::string& slotName, int32_t number)
{
    if (slotName.empty() || slotName == " ") {
        char name[32];
        std::snprintf(name, sizeof name, "Inspection%.4d.ins", static_cast<int>(number));
        return name;
    }
    const size_t dot = slotName.rfind('.');
    return (dot == std::string::npos ? "" : slotName.substr(0, dot)) + ".ins";
}

bool LoadCameraFile(const std::string& path, lmsx::LMSXFileIO& cameraFile)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(LocalPath(path).c_str(), "r"), &std::fclose);
    return file && cameraFile.FileIOLoad(file.get()) == 1;
}

bool SaveCameraFile(const std::string& path, lmsx::LMSXFileIO& cameraFile)
{
    lmsx::AtomicFile file(LocalPath(path).c_str(), "w");
    return file.isOpen() && cameraFile.FileIOSave(file.stream()) == 1 && file.commit();
}

}  // namespace

bool FWProgrammer::BuildInspectionContainer(FileEntry& script, FileEntry image, const std::string& name,
                                            int32_t number, bool deleteSources)
{
    const std::string scriptPath = script.GetFullPath();
    const std::string containerPath = ContainerPath(number);
    const std::string containerName = containerPath.substr(containerPath.rfind('/') + 1);
    std::vector<char> scriptBytes, imageBytes;
    if (ReadSource(scriptPath, scriptBytes) != Source::kRead) {
        return false;
    }
    // An image that cannot be opened is left out; one read only in part fails.
    const Source imageSource = image.name.empty() ? Source::kNotOpened : ReadSource(image.GetFullPath(), imageBytes);
    if (imageSource == Source::kIncomplete) {
        return false;
    }
    if (!scriptBytes.empty()) {
        const std::string target = LocalPath(script.directory + containerName);
        lmsx::InspectionContainer container(target.c_str(), lmsx::InspectionContainer::Replace);
        bool written = container.SetInspectionName(name.c_str()) &&
                       container.WriteDataBlock("Inspect.tcl", scriptBytes.data(),
                                                static_cast<int32_t>(scriptBytes.size()), false);
        if (imageSource == Source::kRead) {
            written = written && container.WriteDataBlock("RefImage1.bmp", imageBytes.data(),
                                                          static_cast<int32_t>(imageBytes.size()), false);
        } else if (image.name.empty()) {
            written = written && container.SetUseSramForRefImage();
        }
        if (!container.closeContainer() || !written) {
            std::remove(target.c_str());
            return false;
        }
    }
    if (deleteSources) {
        if (!image.name.empty()) {
            std::remove(LocalPath(image.GetFullPath()).c_str());
        }
        std::remove(LocalPath(scriptPath).c_str());
    }
    script.directory = "/Tffs0/InspRoot/";
    script.name = containerName;
    return true;
}

bool FWProgrammer::ConvertBackupInspections(std::string folder)
{
    FileEntryList files;
    ListLocalFolder(folder, files);
    const FileEntry* cameraEntry = files.Find("lmsx.cam");
    if (cameraEntry == nullptr) {
        return false;
    }
    FileEntry camera = *cameraEntry;
    // A camera file that cannot be read names no inspection.
    lmsx::LMSXFileIO cameraFile;
    LoadCameraFile(camera.GetFullPath(), cameraFile);
    FileEntryList scripts, images;
    for (const FileEntry& file : files.entries) {
        if (file.name.find(kScriptPrefix) != std::string::npos) {
            scripts.push_back(file);
        } else if (file.name.find(kImagePrefix) != std::string::npos) {
            images.push_back(file);
        }
    }
    const int count = static_cast<int>(scripts.size());
    ReportOperation(4, 6, "[Restore]");
    ReportStatus(kOperationOptimize, Phase::Start, "Converting Inspection Files Format from Backup", 0, count);
    FileEntryList uploads;
    // Inspections that cannot become containers are not installed: counted
    // as failed uploads, so that the restore says so.
    int32_t failed = 0;
    for (FileEntry script : scripts.entries) {
        const int32_t number = ContainerInspectionNumber(script.name);
        const std::string suffix = script.name.substr(script.name.rfind('.') + 1);
        const FileEntry* image = images.Find(kImagePrefix + suffix);
        const std::string name = ContainerName(cameraFile.GetInspectionName(number - 1), number);
        if (number > 0 && BuildInspectionContainer(script, image != nullptr ? *image : FileEntry(), name, number, true)) {
            uploads.push_back(script);
        } else {
            ++failed;
        }
        ReportStatus(kOperationOptimize, Phase::Progress, "Converting Inspection Files Format from Backup", 1, count);
    }
    ReportStatus(kOperationOptimize, Phase::Progress, "Inspection Files Format Conversion Completed", count, count);
    // The names now live in the containers.
    lmsx::LMSXFileIO::SetSaveInspNames(false);
    if (!SaveCameraFile(camera.GetFullPath(), cameraFile)) {
        return false;
    }
    camera.directory = "/Tffs0/";
    uploads.push_back(camera);
    ReportOperation(5, 6, "[Restore]");
    bool configOk = false;
    return UploadInstallFiles(uploads, folder, configOk, failed) && configOk && failed == 0;
}

}  // namespace flashlane
