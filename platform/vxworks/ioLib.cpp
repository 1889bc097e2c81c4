// Volumes over the data root, and the file calls through them.
#include "vxworks/ioLib.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "vxworks/ttyDevIo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVolumeFolders[] = {"Tffs0", "RamDisk0", "host", "nvram", "images"};

std::mutex rootLock;
std::string& dataRoot()
{
    static std::string root = "var/sensor";
    return root;
}

std::string rootCopy()
{
    std::lock_guard guard(rootLock);
    return dataRoot();
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Splits a path into its components (either slash separates, as on the
// sensor's file systems) and folds "." and "..". False when ".." climbs above
// the start.
bool normalise(const std::string& path, std::vector<std::string>& parts)
{
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) {
            ++i;
        }
        size_t start = i;
        while (i < path.size() && !isSeparator(path[i])) {
            ++i;
        }
        std::string part = path.substr(start, i - start);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    return true;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Existing component of folder matching name case-blind: the exact name when
// present, else the first match in name order, else nothing.
std::optional<std::string> findNoCase(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    if (fs::symlink_status(folder + "/" + name, ec).type() != fs::file_type::not_found && !ec) {
        return name;
    }
    std::optional<std::string> best;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string candidate = entry.path().filename().string();
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    return best;
}

// False for a link whose target lies outside the volume folder, or that
// leads nowhere: a file created through a dangling link would land wherever
// it points. Links that stay inside keep working.
bool staysInVolume(const std::string& path, const std::string& volumeFolder)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return !ec;
    }
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
        return false;
    }
    const fs::path folder = fs::canonical(volumeFolder, ec);
    if (ec) {
        return false;
    }
    return std::mismatch(folder.begin(), folder.end(), real.begin(), real.end()).first == folder.end();
}

// Volume folder and the path inside it, or nothing for a name outside every volume.
std::optional<std::pair<std::string, std::string>> splitVolume(const std::string& name)
{
    if (startsWithNoCase(name, "host:")) {
        std::string rest = name.substr(5);
        // A Windows host path: the drive letter becomes a folder.
        if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
            rest = std::string(1, rest[0]) + "/" + rest.substr(2);
        }
        if (rest.find(':') != std::string::npos) {
            return std::nullopt;
        }
        return std::make_pair(std::string("host"), rest);
    }
    if (name.find(':') != std::string::npos) {
        return std::nullopt;  // another device, or a character the volumes do not hold
    }
    if (!isSeparator(name[0])) {
        return std::make_pair(std::string("Tffs0"), name);
    }
    for (const char* volume : {"Tffs0", "RamDisk0"}) {
        std::string prefix = std::string("/") + volume;
        if (startsWithNoCase(name, prefix.c_str()) && (name.size() == prefix.size() || isSeparator(name[prefix.size()]))) {
            return std::make_pair(std::string(volume), name.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

int serialChannel(const char* name)
{
    std::string s = name;
    if (s == "/tyCo/0") {
        return 0;
    }
    if (s == "/tyCo/1") {
        return 1;
    }
    return -1;
}

std::optional<std::string> resolveOrRefuse(const char* name)
{
    std::optional<std::string> path = volumeResolve(name);
    if (!path) {
        errno = ENOENT;
    }
    return path;
}

}  // namespace

void volumeSetDataRoot(const std::string& hostFolder)
{
    std::error_code ec;
    for (const char* folder : kVolumeFolders) {
        fs::create_directories(fs::path(hostFolder) / folder, ec);
    }
    // Absolute, so that a later change of working directory changes nothing.
    fs::path absolute = fs::absolute(hostFolder, ec);
    std::string root = (ec ? fs::path(hostFolder) : absolute.lexically_normal()).string();
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    std::lock_guard guard(rootLock);
    dataRoot() = root;
}

std::string volumeDataRoot() { return rootCopy(); }

void volumeClearRamDisk()
{
    fs::path ramDisk = fs::path(rootCopy()) / "RamDisk0";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ramDisk, ec)) {
        fs::remove_all(entry.path(), ec);
    }
}

bool volumeLockDataRoot()
{
    std::string path = rootCopy() + "/.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open: the lock ends with the process.
    return true;
}

std::optional<std::string> volumeResolve(const char* name)
{
    if (name == nullptr || *name == '\0' || serialChannel(name) >= 0) {
        return std::nullopt;
    }
    auto volume = splitVolume(name);
    std::vector<std::string> parts;
    if (!volume || !normalise(volume->second, parts)) {
        return std::nullopt;
    }
    const std::string volumeFolder = rootCopy() + "/" + volume->first;
    std::string path = volumeFolder;
    bool existing = true;
    for (const std::string& part : parts) {
        std::optional<std::string> found = existing ? findNoCase(path, part) : std::nullopt;
        existing = found.has_value();
        path += "/" + (found ? *found : part);
        // Checked before the next lookup reads the folder a link names.
        if (existing && !staysInVolume(path, volumeFolder)) {
            return std::nullopt;
        }
    }
    return path;
}

FILE* ioFopen(const char* name, const char* mode)
{
    auto path = resolveOrRefuse(name);
    FILE* stream = path ? std::fopen(path->c_str(), mode) : nullptr;
    if (stream != nullptr) {
        // A stream is used by one task at a time. Left to the C library, its
        // lock would be held while a read or write touches the caller's
        // buffer, and a shell call that faults there would leave it held for
        // good: every later use of the stream, and the flush of all streams
        // at exit, would wait for ever.
        __fsetlocking(stream, FSETLOCKING_BYCALLER);
    }
    return stream;
}

int ioOpen(const char* name, int flags, int mode)
{
    int channel = name != nullptr ? serialChannel(name) : -1;
    if (channel >= 0) {
        return ttyOpen(channel);
    }
    auto path = resolveOrRefuse(name);
    return path ? open(path->c_str(), flags | O_CLOEXEC, mode) : -1;
}

int ioCreat(const char* name, int mode)
{
    return ioOpen(name, O_RDWR | O_CREAT | O_TRUNC, mode);
}

int ioRemove(const char* name)
{
    auto path = resolveOrRefuse(name);
    return path ? std::remove(path->c_str()) : -1;
}

int ioRename(const char* from, const char* to)
{
    auto source = resolveOrRefuse(from);
    auto target = source ? resolveOrRefuse(to) : std::nullopt;
    return target ? std::rename(source->c_str(), target->c_str()) : -1;
}

int ioMkdir(const char* name)
{
    auto path = resolveOrRefuse(name);
    return path ? mkdir(path->c_str(), 0777) : -1;
}

int ioRmdir(const char* name)
{
    auto path = resolveOrRefuse(name);
    return path ? rmdir(path->c_str()) : -1;
}

int ioStat(const char* name, struct stat* st)
{
    auto path = resolveOrRefuse(name);
    return path ? stat(path->c_str(), st) : -1;
}

DIR* ioOpendir(const char* name)
{
    auto path = resolveOrRefuse(name);
    return path ? opendir(path->c_str()) : nullptr;
}

int ioRead(int fd, char* buffer, size_t maxBytes)
{
    if (ttyOwns(fd)) {
        return ttyRead(fd, buffer, maxBytes);
    }
    return static_cast<int>(read(fd, buffer, maxBytes));
}

int ioWrite(int fd, const char* buffer, size_t nBytes)
{
    if (ttyOwns(fd)) {
        return ttyWrite(fd, buffer, nBytes);
    }
    return static_cast<int>(write(fd, buffer, nBytes));
}

int ioClose(int fd)
{
    if (ttyOwns(fd)) {
        return ttyClose(fd);
    }
    return close(fd);
}

int ioIoctl(int fd, int request, intptr_t arg)
{
    if (ttyOwns(fd)) {
        return ttyIoctl(fd, request, arg);
    }
    if (request != VX_FIONREAD || arg == 0) {
        errno = ENOTSUP;
        return ERROR;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return ERROR;
    }
    if (!S_ISREG(st.st_mode)) {
        // Sockets and pipes answer for themselves.
        int n = 0;
        if (ioctl(fd, FIONREAD, &n) != 0) {
            return ERROR;
        }
        *reinterpret_cast<int*>(arg) = n;
        return OK;
    }
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return ERROR;
    }
    *reinterpret_cast<int*>(arg) = st.st_size > at ? static_cast<int>(st.st_size - at) : 0;
    return OK;
}
