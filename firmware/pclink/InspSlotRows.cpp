/*
 * Serves two PC requests about stored inspections: a text list covering a thousand inspection
 * numbers, and the loading of one inspection's reference image into the camera. The list is made
 * in two passes. Folder scans set a flag per number, then a walk over the flags opens the
 * containers, so the records come out in number order whatever order a directory gives. The image
 * request posts messages to the camera task, waits for it, and only then decodes the bitmap and
 * hands it over. Both requests end in one reply, whether they succeed or not.
 */
#include "pclink/InspSlotRows.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "storage/InspContainer.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::pclink {

namespace {

constexpr const char* kReferenceImage = "RefImage1.bmp";
// A list without inspections is already 1000 times "~~~", or 3000 characters, which leaves 1000
// for names and sizes before the string has to grow.
constexpr size_t kListStartSize = 4000;
constexpr int kLoadElements = 7;
constexpr uint32_t kInspSlotRowsCamSnapMode = 77;
constexpr uint32_t kCamCancelArmed = 61;
constexpr uint32_t kCamForceImageSettings = 1117;

// Sets the flag of every inspection file a folder holds, by its number
// ("INSP0nnn.INS" in any case) within first..999.
void markInspections(const char* folder, int first, std::vector<bool>& present)
{
    DIR* dir = ioOpendir(folder);
    if (dir == nullptr) {
        // A folder that cannot be opened sets no flag, and the list still goes out with what the
        // other folder holds.
        conPrintf("CommsMgr::getInspectionInformation() - Error opening dir\n");
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        int number = -1;
        // sscanf does not count %n in its result. "INSP0005.BAK" therefore also returns 1 but
        // leaves this at -1, and "INSP0005.INSX" gives 12 against a size of 13; both fail the test
        // below.
        int matched = -1;
        // The whole name must match, extension included: a "INSP0005.BAK" is no inspection.
        if (std::sscanf(name.c_str(), "INSP0%3d.INS%n", &number, &matched) == 1 &&
            matched == static_cast<int>(name.size()) && number >= first && number < kInspectionNumbers) {
            present[static_cast<size_t>(number)] = true;
        }
    }
    closedir(dir);
}

// Appends three fields, each closed by a tilde, on both paths, because a record's place in the
// list is all that tells its number. A container named A with a reference image and 2048 bytes
// gives "A~P~2048~"; a name that cannot be read leaves the first field empty.
void appendRecord(std::string& text, uint32_t number)
{
    char path[FileOps::kNameSize] = {};
    if (!FileOps::Instance()->getInspectionName(number, path)) {
        text += "~~~";
        return;
    }
    InspectionContainer container(path);
    char name[InspectionContainer::MAX_INSPECTION_NAME + 1] = {};
    if (container.GetInspectionName(name, sizeof name)) {
        text += name;
    }
    text += '~';
    text += container.FindDataBlock(kReferenceImage) == -1 ? 'N' : 'P';
    text += '~';
    struct stat info {};
    text += std::to_string(ioStat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1LL);
    text += '~';
    container.closeContainer();
}

}  // namespace

std::string getInspectionInformation()
{
    std::vector<bool> present(kInspectionNumbers, false);
    markInspections("/RamDisk0/", 0, present);
    markInspections("/Tffs0/InspRoot/", 1, present);
    std::string text;
    text.reserve(kListStartSize);
    for (int number = 0; number < kInspectionNumbers; ++number) {
        if (present[static_cast<size_t>(number)]) {
            appendRecord(text, static_cast<uint32_t>(number));
        } else {
            text += "~~~";
        }
    }
    return text;
}

void getInspectionInformation(CommsMgr& comms)
{
    // The variant points into this local string and its count leaves out the closing zero, so the
    // string has to live until reply returns.
    std::string text = getInspectionInformation();
    CMF_Variant variant;
    variant.tag = VT_LPSTR;
    variant.count = static_cast<int32_t>(text.size());
    variant.value.str = text.data();
    comms.reply(variant);
}

void sramLoadInspImage(CommsMgr& comms)
{
    const int32_t* v = comms.param().elementsOf<int32_t>(VT_ARRAY_I4, kLoadElements);
    if (v == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
    } else if (!inspectionIsIdle()) {
        comms.setStatus(CommsMgr::kRefused);
    } else {
        // The snap mode and the cancel go first and the wait follows, so that a frame still being
        // taken does not replace the reference image loaded further down.
        postNew(comms, TASK_CAMTASK, kInspSlotRowsCamSnapMode, scalarVariant(VT_UI2, SNAP_ON_REQUEST));
        postNew(comms, TASK_CAMTASK, kCamCancelArmed);
        CamTask::Instance()->waitForImage();
        CMF_Variant settings;
        settings.tag = VT_ARRAY_I4;
        settings.count = kLoadElements - 1;
        settings.value.i32s = new int32_t[kLoadElements - 1];
        // The inspection number in v[0] stays here; the six values after it go to the camera task
        // in an array of their own.
        std::copy(v + 1, v + kLoadElements, settings.value.i32s);
        postNew(comms, TASK_CAMTASK, kCamForceImageSettings, settings);
        // The settings are already posted at this point, so a failed load changes the status but
        // does not take them back.
        if (!loadRefImage(v[0])) {
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    comms.reply();
}

bool loadRefImage(int inspection)
{
    char path[FileOps::kNameSize] = {};
    if (inspection < 0 || !FileOps::Instance()->getInspectionName(static_cast<uint32_t>(inspection), path)) {
        return false;
    }
    InspectionContainer container(path);
    const int32_t size = container.GetDataBlockSize(kReferenceImage);
    // An empty member holds no image: nothing is loaded, and the PC must
    // not take the old frame for the reference.
    if (size <= 0) {
        return false;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<size_t>(size)]);
    int32_t delivered = 0;
    if (!container.ReadDataBlock(kReferenceImage, buffer.get(), size, &delivered)) {
        return false;
    }
    Image<unsigned char> image;
    if (readImageFromBuffer(image, buffer.get(), static_cast<uint32_t>(delivered), IMAGE_FILE_BMP) != IMAGE_IO_OK) {
        return false;
    }
    // putImage answers nonzero on failure, hence the negation. It is the last step, so an earlier
    // failure leaves the current frame alone.
    return !CamTask::Instance()->putImage(image);
}

}  // namespace lmsx::pclink
