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
#include "vxworks/ioLib.h"

namespace {

std::mutex bootRomMutex;

std::filesystem::path flashPath()
{
    return boardFilePath("bootrom.bin");
}

std::filesystem::path versionPath()
{
    return boardFilePath("bootrom.version");
}

std::string defaultImage()
{
    std::string image(BOOT_ROM_SIZE, '\xFF');
    const std::string text = std::string(kBootRomVersionMarker) + kDefaultBootRomVersion + '\0';
    image.replace(0, text.size(), text);
    return image;
}

// The default boot ROM on a data root that has none; the caller holds bootRomMutex.
bool recordDefaultBootRom()
{
    std::error_code ec;
    if (std::filesystem::exists(flashPath(), ec) || ec) {
        return !ec;
    }
    const bool versionRecorded = std::filesystem::exists(versionPath(), ec);
    return boardFileWrite(flashPath(), defaultImage()) &&
           (versionRecorded || boardFileWrite(versionPath(), kDefaultBootRomVersion));
}

STATUS copyOut(const std::string& text, char* buffer, int length)
{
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
    return text.substr(0, text.find_first_of(std::string("\n\0", 2)));
}

}  // namespace

STATUS sysBootRomVerGet(char* buffer, int length)
{
    if (buffer == nullptr || length < 1) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(bootRomMutex);
    std::error_code ec;
    std::string version;
    if (!recordDefaultBootRom() || !std::filesystem::exists(versionPath(), ec) ||
        !boardFileRead(versionPath(), &version)) {
        return ERROR;
    }
    return copyOut(version, buffer, length);
}

STATUS sysBootRomRead(uint32_t address, void* buffer, int bytes)
{
    const uint64_t offset = uint64_t{address} - BOOT_ROM_ADRS;
    if (buffer == nullptr || bytes < 0 || address < BOOT_ROM_ADRS || offset + uint64_t(bytes) > BOOT_ROM_SIZE) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(bootRomMutex);
    std::string flash;
    if (!recordDefaultBootRom() || !boardFileRead(flashPath(), &flash) || flash.size() != size_t{BOOT_ROM_SIZE}) {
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
    std::string image;
    if (path == nullptr || !readVolumeFile(path, BOOT_ROM_SIZE + 1, &image) || image.empty() ||
        image.size() > static_cast<size_t>(BOOT_ROM_SIZE)) {
        return ERROR;
    }
    image.resize(BOOT_ROM_SIZE, '\xFF');
    std::lock_guard<std::mutex> lock(bootRomMutex);
    return recordDefaultBootRom() && boardFileWrite(flashPath(), image) ? OK : ERROR;
}

STATUS sysGetBootRomFileVersion(char* buffer, int length)
{
    if (buffer == nullptr || length < 1) {
        return ERROR;
    }
    struct stat st;
    if (ioStat(kPendingBootRomPath, &st) != 0 && errno == ENOENT) {
        return sysBootRomVerGet(buffer, length);
    }
    std::string image;
    if (!readVolumeFile(kPendingBootRomPath, BOOT_ROM_SIZE, &image)) {
        return ERROR;
    }
    const std::string version = imageVersion(image);
    return version.empty() ? ERROR : copyOut(version, buffer, length);
}
