// The boot ROM flash and its recorded version as board files.
#include "board/bootRom.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "board/boardFile.h"
#include "board/boardModel.h"
#include "vxworks/ioLib.h"

namespace {

// Keeps the flash image and its version text as two board files, which this mutex guards together.
// Each public call that touches them takes the lock once and first lets recordDefaultBootRom fill
// in a data root that has no flash; the helpers expect the lock to be held and do not take it.
// Installing an image rewrites the flash file but not the recorded version, which sysBootRomVerSet
// stores separately.
std::mutex bootRomMutex;

std::filesystem::path flashPath()
{
    return boardFilePath("bootrom.bin");
}

std::filesystem::path versionPath()
{
    return boardFilePath("bootrom.version");
}

std::string defaultImage(const BootRomLayout& layout)
{
    std::string image(layout.flashSize, '\xFF');
    // The zero byte is added as a character so that it counts in size() and reaches the image,
    // where it ends the version for imageVersion.
    const std::string text = std::string(kBootRomVersionMarker) + kDefaultBootRomVersion + '\0';
    image.replace(layout.imageOffset, text.size(), text);
    return image;
}

// The default boot ROM on a data root that has none; the caller holds bootRomMutex.
bool recordDefaultBootRom()
{
    std::error_code ec;
    // A lookup that fails answers false, so a flash that may exist is not overwritten with the
    // default.
    if (std::filesystem::exists(flashPath(), ec) || ec) {
        return !ec;
    }
    const bool versionRecorded = std::filesystem::exists(versionPath(), ec);
    return boardFileWrite(flashPath(), defaultImage(bootRomLayout())) &&
           (versionRecorded || boardFileWrite(versionPath(), kDefaultBootRomVersion));
}

STATUS copyOut(const std::string& text, char* buffer, int length)
{
    // Needs a length of at least 1, which the callers check. A longer text is cut: "1.0.0" with
    // length 4 gives "1.0".
    const size_t count = std::min(text.size(), static_cast<size_t>(length) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return OK;
}

// Up to limit bytes of a volume file; false when it cannot be opened or read.
bool readVolumeFile(const char* name, size_t limit, std::string* bytes)
{
    FILE* in = ioFopen(name, "rb");
    if (in == nullptr) {
        return false;
    }
    bytes->resize(limit);
    // Shrinks to the bytes actually read, so a file shorter than limit gives its own length.
    bytes->resize(std::fread(bytes->data(), 1, limit, in));
    const bool read = std::ferror(in) == 0;
    std::fclose(in);
    return read;
}

// The version text an image carries after the marker; empty when none.
std::string imageVersion(const std::string& image)
{
    const size_t marker = image.find(kBootRomVersionMarker);
    if (marker == std::string::npos) {
        return {};
    }
    const std::string text = image.substr(marker + std::strlen(kBootRomVersionMarker), kBootRomVersionChars);
    // The explicit length 2 makes the zero byte part of the search set. With neither end mark
    // among the 25 characters, all of them are kept.
    return text.substr(0, text.find_first_of(std::string("\n\0", 2)));
}

// The board's whole flash; false when it cannot be read or is not the
// board's size. The caller holds bootRomMutex.
bool readFlash(const BootRomLayout& layout, std::string* flash)
{
    return recordDefaultBootRom() && boardFileRead(flashPath(), flash) &&
           flash->size() == static_cast<size_t>(layout.flashSize);
}

}  // namespace

const BootRomLayout& bootRomLayout()
{
    return boardModel() == BoardModel::Ppc860 ? kPpc860BootRom : kPpc405BootRom;
}

STATUS sysBootRomVerGet(char* buffer, int length)
{
    if (buffer == nullptr || length < 1) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(bootRomMutex);
    std::error_code ec;
    std::string version;
    // The existence test matters because boardFileRead takes a missing file as empty, which would
    // pass for an empty version.
    if (!recordDefaultBootRom() || !std::filesystem::exists(versionPath(), ec) ||
        !boardFileRead(versionPath(), &version)) {
        return ERROR;
    }
    return copyOut(version, buffer, length);
}

STATUS sysBootRomRead(uint32_t address, void* buffer, int bytes)
{
    const BootRomLayout& layout = bootRomLayout();
    // Computed in 64 bits because the 405 flash ends at the top of the 32-bit address space. From
    // 0xFFFFFFFF one byte gives 0x5FFFF + 1 = 0x60000 and passes; two bytes are refused.
    const uint64_t offset = uint64_t{address} - layout.flashAddress;
    if (buffer == nullptr || bytes < 0 || address < layout.flashAddress ||
        offset + uint64_t(bytes) > uint64_t(layout.flashSize)) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(bootRomMutex);
    std::string flash;
    if (!readFlash(layout, &flash)) {
        return ERROR;
    }
    std::memcpy(buffer, flash.data() + offset, static_cast<size_t>(bytes));
    return OK;
}

STATUS sysBootRomVerSet(const char* version)
{
    if (version == nullptr) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(bootRomMutex);
    return recordDefaultBootRom() && boardFileWrite(versionPath(), version) ? OK : ERROR;
}

STATUS sysBootRomSet(const char* path)
{
    const BootRomLayout& layout = bootRomLayout();
    const size_t area = static_cast<size_t>(layout.imageSize);
    std::string image;
    // Asks for one byte more than the area, so an oversized file shows as size area + 1 instead of
    // being silently cut.
    if (path == nullptr || !readVolumeFile(path, area + 1, &image) || image.empty() || image.size() > area) {
        return ERROR;
    }
    // Padding to the full area erases what a longer earlier image left, and keeps the replacement
    // below the same length, so the flash size does not change.
    image.resize(area, '\xFF');
    std::lock_guard<std::mutex> lock(bootRomMutex);
    // A flash that does not read back whole is written anew around the image.
    std::string flash;
    if (!readFlash(layout, &flash)) {
        flash.assign(static_cast<size_t>(layout.flashSize), '\xFF');
    }
    flash.replace(layout.imageOffset, area, image);
    return boardFileWrite(flashPath(), flash) ? OK : ERROR;
}

STATUS sysGetBootRomFileVersion(char* buffer, int length)
{
    if (buffer == nullptr || length < 1) {
        return ERROR;
    }
    struct stat st;
    // Only ENOENT means that no image is waiting; after another stat failure the read below
    // decides.
    if (ioStat(kPendingBootRomPath, &st) != 0 && errno == ENOENT) {
        // Called without holding bootRomMutex, because sysBootRomVerGet locks it itself and the
        // mutex is not recursive.
        return sysBootRomVerGet(buffer, length);
    }
    std::string image;
    if (!readVolumeFile(kPendingBootRomPath, static_cast<size_t>(bootRomLayout().imageSize), &image)) {
        return ERROR;
    }
    const std::string version = imageVersion(image);
    return version.empty() ? ERROR : copyOut(version, buffer, length);
}
