// Stored-inspection names, the script copy to the RAM disk and the
// simulation image.
#include "acquisition/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "acquisition/RasterBLOCK.h"
#include "acquisition/SysStat.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/InspContainer.h"
#include "vxworks/ReplaceTemporary.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Maps inspection numbers to container paths, reads names and scripts out of those containers, and
// holds one BMP image for simulation. A script goes from the container into memory whole, and only
// then to the RAM disk through a temporary file. The image raster, its size and its name are
// shared state, changed under the singleton's mutex. Name lookups use only the caller's buffer and
// the file system, so they take no lock.
constexpr uint32_t kWorkingCopy = 0;
constexpr uint32_t kSpecialCopy = 10000;
constexpr uint32_t kLastStored = 999;

}  // namespace

FileOps* FileOps::mInstance_ = nullptr;
// Made during static initialisation, because Instance needs the mutex before a FileOps object
// exists.
SEM_ID FileOps::m_sync_fileops_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

FileOps* FileOps::Instance()
{
    MutexHold hold(m_sync_fileops_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new FileOps();
    }
    return mInstance_;
}

FileOps::FileOps() : m_image(new RasterBLOCK()), m_sysStat(SysStat::Instance())
{
    m_simSource = m_sysStat->GetSimSource();
    const auto width = static_cast<int32_t>(m_sysStat->GetMaxPixelWidth());
    const auto height = static_cast<int32_t>(m_sysStat->GetMaxPixelHeight());
    unsigned char pixel = 0;
    // One zero pixel seeds the raster, which is then resized to the largest size SysStat reports.
    // The reported image size stays 0 x 0 until a BMP has been loaded.
    m_image->setup(&pixel, true, RasterBLOCK::kDepth, 1, 1);
    m_image->resize(width, height, false, 0);
}

FileOps::~FileOps() { delete m_image; }

unsigned char* FileOps::getCurrentImageInfo()
{
    MutexHold hold(m_sync_fileops_singleton);
    return m_image->getRowPtr(0);
}

void FileOps::getCurrentImageSize(int32_t& width, int32_t& height)
{
    MutexHold hold(m_sync_fileops_singleton);
    width = m_width;
    height = m_height;
}

bool FileOps::loadSpecifiedImage(const char* path)
{
    MutexHold hold(m_sync_fileops_singleton);
    // A null path becomes the empty name and a longer one is cut to 127 characters. The volume
    // check and the load both use this stored copy, so they judge the same name.
    std::snprintf(m_currentImageName, sizeof m_currentImageName, "%s", path != nullptr ? path : "");
    if (!volumeAccepts(m_currentImageName)) {
        conPrintf("FileOps::loadSpecifiedImage() - \"%s\" is not on a sensor volume\n", m_currentImageName);
        return false;
    }
    if (m_image->setup_FromBMP(m_currentImageName) < 0) {
        return false;
    }
    m_height = m_image->getNumRows();
    m_width = m_image->getNumCols();
    return true;
}

// Existence is tested by opening for reading, so a file that is present but cannot be opened
// counts as missing.
bool FileOps::fileExists(const char* name) const
{
    FILE* stream = ioFopen(name, "r");
    if (stream == nullptr) {
        return false;
    }
    std::fclose(stream);
    return true;
}

char* FileOps::getSelectedInspectionName()
{
    auto* name = new char[kNameSize];
    if (!getRamdiskTclName(name)) {
        conPrintf("fp open failed - %s\n", name);
        delete[] name;
        return nullptr;
    }
    return name;
}

bool FileOps::getInspectionName(uint32_t inspection, char* buffer) const
{
    // Number 0 gives /RamDisk0/Insp0000.ins and 10000 gives /RamDisk0/SP10000.ins; the last three
    // zeros come from the format.
    if (inspection == kWorkingCopy || inspection == kSpecialCopy) {
        std::snprintf(buffer, kNameSize, "%s%s%s%s000.ins", m_separator, "RamDisk0", m_separator,
                      inspection == kWorkingCopy ? "Insp0" : "SP10");
    } else if (inspection <= kLastStored) {
        // The number is padded to three digits, so 7 gives /Tffs0/InspRoot/Insp0007.ins.
        std::snprintf(buffer, kNameSize, "%s%s%s%s%03u.ins", m_separator, "Tffs0/InspRoot", m_separator, "Insp0",
                      inspection);
    } else {
        return false;
    }
    return fileExists(buffer);
}

bool FileOps::getInspectionsUserName(uint32_t inspection, char* buffer) const
{
    if (buffer == nullptr) {
        return false;
    }
    // Emptied before the lookup, so a missing container leaves an empty text and not the caller's
    // old contents.
    buffer[0] = '\0';
    char name[kNameSize];
    if (!getInspectionName(inspection, name)) {
        return false;
    }
    InspectionContainer container(name);
    const bool found = container.GetInspectionName(buffer, kNameSize);
    container.closeContainer();
    return found;
}

bool FileOps::getRamdiskTclName(char* buffer) const
{
    std::snprintf(buffer, kNameSize, "%s%s%sInspect.tcl", m_separator, "RamDisk0", m_separator);
    return fileExists(buffer);
}

std::unique_ptr<char[]> FileOps::readInspectionScript(uint32_t inspection, size_t& size) const
{
    char name[kNameSize];
    if (!getInspectionName(inspection, name)) {
        return nullptr;
    }
    InspectionContainer container(name);
    const int32_t stored = container.GetDataBlockSize(kScriptMember);
    std::unique_ptr<char[]> bytes;
    // A size of zero or below ends as null, so an empty member is treated like a missing one.
    if (stored > 0) {
        bytes.reset(new char[static_cast<size_t>(stored)]);
        int32_t delivered = 0;
        bool truncated = false;
        // All or nothing: a failed, truncated or short read drops the bytes, so callers never see
        // part of a script.
        if (!container.ReadDataBlock(kScriptMember, bytes.get(), stored, &delivered, &truncated) || truncated ||
            delivered != stored) {
            bytes.reset();
        }
    }
    container.closeContainer();
    // Set only once a container has been opened; the earlier return leaves size alone, which is
    // why both callers start it at 0.
    size = bytes != nullptr ? static_cast<size_t>(stored) : 0;
    return bytes;
}

bool FileOps::canReadInspection(uint32_t inspection)
{
    MutexHold hold(m_sync_fileops_singleton);
    size_t size = 0;
    return readInspectionScript(inspection, size) != nullptr;
}

bool FileOps::copyInspectiontoRamdisk(uint32_t inspection)
{
    MutexHold hold(m_sync_fileops_singleton);
    size_t size = 0;
    // The script is complete in memory before the temporary file is opened, so a failed read
    // cannot disturb the script already on the RAM disk.
    const std::unique_ptr<char[]> bytes = readInspectionScript(inspection, size);
    if (bytes == nullptr) {
        return false;
    }
    // Written beside the script, readable by the firmware only, and renamed
    // over it, so that the Tcl task never reads half a script.
    ReplaceTemporary script(kRamdiskScript, "wb", S_IRUSR | S_IWUSR);
    // The order of the tests matters: commit is reached only after the stream opened and every
    // byte was accepted by fwrite.
    const bool copied = script.stream() != nullptr &&
                        (size == 0 || std::fwrite(bytes.get(), 1, size, script.stream()) == size) && script.commit(true);
    if (!copied) {
        conPrintf("FileOps::copyInspectiontoRamdisk() - writing %s failed\n", kRamdiskScript);
    }
    return copied;
}

}  // namespace lmsx
