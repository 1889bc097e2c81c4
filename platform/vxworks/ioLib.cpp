// Volumes over the data root, and the file calls through them.
#include "vxworks/ioLib.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "vxworks/openBeneath.h"
#include "vxworks/ttyDevIo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVolumeFolders[] = {"Tffs0", "RamDisk0", "host", "nvram", "images"};
// The folders that names map into (splitVolume).
constexpr const char* kMappedVolumes[] = {"Tffs0", "RamDisk0", "host"};

// A volume's folder, opened when the root is set. Names are resolved beneath
// this descriptor, never by the folder's path again, so a volume folder
// swapped for a link later leads nowhere new.
struct VolumeFolder {
    std::string name;
    int fd = -1;
    std::string realPath;  // the folder's host path when opened, for absolute links into it
};

// The data root and its volumes' folders, replaced whole when the root is
// set again: a call under way keeps the one it started with open.
class HeldRoot {
public:
    explicit HeldRoot(std::string path) : path_(std::move(path))
    {
        for (const char* volume : kMappedVolumes) {
            VolumeFolder& folder = volumes_.emplace_back();
            folder.name = volume;
            std::error_code ec;
            folder.realPath = fs::canonical(path_ + "/" + volume, ec).string();
            folder.fd = ec ? -1 : open(folder.realPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
    }
    ~HeldRoot()
    {
        for (const VolumeFolder& folder : volumes_) {
            if (folder.fd >= 0) {
                close(folder.fd);
            }
        }
    }
    HeldRoot(const HeldRoot&) = delete;
    HeldRoot& operator=(const HeldRoot&) = delete;

    const std::string& path() const { return path_; }
    // The volume's folder, or nullptr when it could not be opened.
    const VolumeFolder* volume(const std::string& name) const
    {
        for (const VolumeFolder& folder : volumes_) {
            if (folder.name == name) {
                return folder.fd >= 0 ? &folder : nullptr;
            }
        }
        return nullptr;
    }

private:
    std::string path_;
    std::vector<VolumeFolder> volumes_;
};

std::mutex rootLock;
std::shared_ptr<const HeldRoot>& rootSlot()
{
    static std::shared_ptr<const HeldRoot> root;
    return root;
}

// The root in use; the default one is opened at its first use.
std::shared_ptr<const HeldRoot> heldRoot()
{
    std::lock_guard guard(rootLock);
    if (!rootSlot()) {
        rootSlot() = std::make_shared<const HeldRoot>("var/sensor");
    }
    return rootSlot();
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

// A sensor name found beneath its volume: the volume folder's held
// descriptor and the path inside it, existing components in their real case.
// Every file call works beneath the descriptor, so that what the lookup found
// cannot be swapped for a link out before the call uses it.
struct VolumeName {
    std::shared_ptr<const HeldRoot> root;  // keeps the volume's descriptor open
    const VolumeFolder* volume = nullptr;
    std::string hostFolder;          // the volume folder as the data root names it
    std::vector<std::string> parts;  // the path inside the volume
};

std::string joinedParts(const std::vector<std::string>& parts, size_t count)
{
    std::string path = ".";
    for (size_t i = 0; i < count; ++i) {
        path += "/" + parts[i];
    }
    return path;
}

// Component of the folder matching name case-blind: the exact name when
// present, else the first match in name order, else nothing.
std::optional<std::string> findNoCase(int folder, const std::string& name)
{
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return name;
    }
    DIR* dir = openFolderListing(folder);
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    closedir(dir);
    return best;
}

int openBeneathVolume(const VolumeName& name, size_t partCount, int flags, mode_t mode)
{
    return openBeneath(name.volume->fd, name.volume->realPath, joinedParts(name.parts, partCount), flags, mode);
}

// Whether an open descriptor is what the flags ask for: a regular file, or
// a folder where O_DIRECTORY wants one.
bool isWantedFile(int fd, int flags)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || ((flags & O_DIRECTORY) != 0 && S_ISDIR(st.st_mode)));
}

// Opens without waiting: a FIFO or device where a file is wanted would hold
// the open, and the task serving it, until something opened its other end.
// Anything but a regular file (or a wanted folder) fails as a missing file.
int openInVolume(const VolumeName& name, int flags, mode_t mode)
{
    if ((flags & O_PATH) != 0) {
        return openBeneathVolume(name, name.parts.size(), flags, mode);
    }
    const int fd = openBeneathVolume(name, name.parts.size(), flags | O_NONBLOCK, mode);
    if (fd < 0) {
        if (errno == ENXIO) {
            errno = ENOENT;  // a FIFO that no one reads, opened for writing
        }
        return -1;
    }
    const bool keepsNonBlocking = (flags & O_NONBLOCK) != 0;
    if (!isWantedFile(fd, flags) ||
        (!keepsNonBlocking && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

// Splits the name onto its volume and looks up its existing components
// case-blind, each folder opened beneath the volume. False (errno ENOENT)
// for a name outside every volume, or one whose folders lead out of it.
bool locate(const char* name, VolumeName& found)
{
    errno = ENOENT;
    if (name == nullptr || *name == '\0' || serialChannel(name) >= 0) {
        return false;
    }
    auto volume = splitVolume(name);
    if (!volume || !normalise(volume->second, found.parts)) {
        return false;
    }
    found.root = heldRoot();
    found.hostFolder = found.root->path() + "/" + volume->first;
    found.volume = found.root->volume(volume->first);
    if (found.volume == nullptr) {
        errno = ENOENT;
        return false;
    }
    for (size_t i = 0; i < found.parts.size(); ++i) {
        const int folder = openBeneathVolume(found, i, O_RDONLY | O_DIRECTORY, 0);
        if (folder < 0) {
            // A folder that is missing leaves the rest as named; one behind a link out refuses the name.
            const bool refused = errno == EXDEV || errno == ELOOP;
            errno = ENOENT;
            return !refused;
        }
        std::optional<std::string> match = findNoCase(folder, found.parts[i]);
        close(folder);
        if (!match) {
            return true;
        }
        found.parts[i] = *match;
    }
    return true;
}

// The name's own folder, opened beneath the volume, for the calls that work
// on the name itself (a last link is not followed). The volume folder has
// none: no call creates, removes or renames a volume (EBUSY).
int openParent(const VolumeName& name)
{
    if (name.parts.empty()) {
        errno = EBUSY;
        return -1;
    }
    return openBeneathVolume(name, name.parts.size() - 1, O_PATH | O_DIRECTORY, 0);
}

// A path beneath the volume refused by the kernel fails as a refused name does.
int refusedAsMissing(int result)
{
    if (result < 0 && errno == EXDEV) {
        errno = ENOENT;
    }
    return result;
}

// The call's result on a descriptor, closed after; errno as the call left it.
template <typename Call>
int onClosing(int fd, Call call)
{
    const int result = call(fd);
    const int error = errno;
    close(fd);
    errno = error;
    return result;
}

// The file call on the name's folder and last component, closing the folder after.
template <typename Call>
int onParent(const VolumeName& name, Call call)
{
    const int folder = openParent(name);
    if (folder < 0) {
        return refusedAsMissing(-1);
    }
    return refusedAsMissing(onClosing(folder, [&name, &call](int at) { return call(at, name.parts.back()); }));
}

// The same for a sensor name, looked up first.
template <typename Call>
int onParent(const char* sensorName, Call call)
{
    VolumeName name;
    return locate(sensorName, name) ? onParent(name, call) : -1;
}

// A name that locate() took and whose whole path stays in its volume, or
// does not exist yet.
bool locateAccepted(const char* sensorName, VolumeName& name)
{
    if (!locate(sensorName, name)) {
        return false;
    }
    const int fd = openInVolume(name, O_PATH, 0);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno != EXDEV && errno != ELOOP;
}

// open()'s flags for an fopen() mode, or nothing for a mode it does not know.
std::optional<int> fopenFlags(const char* mode)
{
    if (mode == nullptr) {
        return std::nullopt;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return std::nullopt;
    }
    return std::strchr(mode, 'x') != nullptr ? flags | O_EXCL : flags;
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
    auto held = std::make_shared<const HeldRoot>(root);
    std::lock_guard guard(rootLock);
    rootSlot() = std::move(held);
}

std::string volumeDataRoot() { return heldRoot()->path(); }

void volumeClearRamDisk()
{
    const std::shared_ptr<const HeldRoot> root = heldRoot();
    const VolumeFolder* ramDisk = root->volume("RamDisk0");
    if (ramDisk == nullptr) {
        return;
    }
    // On descriptors: a folder swapped for a link meanwhile is not entered, and nothing it leads to goes.
    visitBeneath(ramDisk->fd, [](int folder, const std::string& name, const struct stat& status) {
        unlinkat(folder, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0);
    });
}

bool volumeLockDataRoot()
{
    std::string path = volumeDataRoot() + "/.lock";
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

bool volumeAccepts(const char* name)
{
    VolumeName located;
    return locateAccepted(name, located);
}

std::optional<std::string> volumeResolve(const char* name)
{
    VolumeName located;
    if (!locateAccepted(name, located)) {
        return std::nullopt;
    }
    std::string path = located.hostFolder;
    for (const std::string& part : located.parts) {
        path += "/" + part;
    }
    return path;
}

namespace {

// A stream for an fopen() mode over the descriptor that open gives for it.
FILE* openStream(const char* name, const char* mode, int (*opener)(const char*, int, int))
{
    const std::optional<int> flags = fopenFlags(mode);
    if (!flags) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = opener(name, *flags, 0666);
    FILE* file = fd >= 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr && fd >= 0) {
        close(fd);
    }
    if (file != nullptr) {
        // A stream is used by one task at a time. Left to the C library, its
        // lock would be held while a read or write touches the caller's
        // buffer, and a shell call that faults there would leave it held for
        // good: every later use of the stream, and the flush of all streams
        // at exit, would wait for ever.
        __fsetlocking(file, FSETLOCKING_BYCALLER);
    }
    return file;
}

}  // namespace

FILE* ioFopen(const char* name, const char* mode) { return openStream(name, mode, ioOpen); }

int ioOpen(const char* name, int flags, int mode)
{
    int channel = name != nullptr ? serialChannel(name) : -1;
    if (channel >= 0) {
        return ttyOpen(channel);
    }
    VolumeName located;
    if (!locate(name, located)) {
        return -1;
    }
    return refusedAsMissing(openInVolume(located, flags, static_cast<mode_t>(mode)));
}

int ioCreat(const char* name, int mode)
{
    return ioOpen(name, O_RDWR | O_CREAT | O_TRUNC, mode);
}

// As remove(): a file, a link (never what it leads to) or an empty folder.
int ioRemove(const char* name)
{
    return onParent(name, [](int folder, const std::string& leaf) {
        const int removed = unlinkat(folder, leaf.c_str(), 0);
        return removed != 0 && errno == EISDIR ? unlinkat(folder, leaf.c_str(), AT_REMOVEDIR) : removed;
    });
}

namespace {

int renameIn(const char* from, const char* to)
{
    VolumeName target;
    if (!locate(to, target)) {
        return -1;
    }
    const int targetFolder = openParent(target);
    if (targetFolder < 0) {
        return refusedAsMissing(-1);
    }
    const std::string& targetLeaf = target.parts.back();
    return onClosing(targetFolder, [from, &targetLeaf](int targetAt) {
        return onParent(from, [targetAt, &targetLeaf](int folder, const std::string& leaf) {
            return renameat(folder, leaf.c_str(), targetAt, targetLeaf.c_str());
        });
    });
}

}  // namespace

int ioRename(const char* from, const char* to) { return renameIn(from, to); }

int ioOpenFolderOf(const char* name, std::string* leaf)
{
    VolumeName located;
    if (!locate(name, located)) {
        return -1;
    }
    if (located.parts.empty()) {
        errno = EBUSY;
        return -1;
    }
    const int folder = refusedAsMissing(openBeneathVolume(located, located.parts.size() - 1, O_RDONLY | O_DIRECTORY, 0));
    if (folder >= 0 && leaf != nullptr) {
        *leaf = located.parts.back();
    }
    return folder;
}

std::string ioNameIn(int folder, const std::string& component)
{
    return findNoCase(folder, component).value_or(component);
}

int ioMkdir(const char* name)
{
    VolumeName located;
    if (!locate(name, located)) {
        return -1;
    }
    if (located.parts.empty()) {
        errno = EEXIST;
        return -1;
    }
    return onParent(located, [](int folder, const std::string& leaf) { return mkdirat(folder, leaf.c_str(), 0777); });
}

int ioRmdir(const char* name)
{
    return onParent(name, [](int folder, const std::string& leaf) {
        return unlinkat(folder, leaf.c_str(), AT_REMOVEDIR);
    });
}

// The calls below follow a last link that stays in the volume.
template <typename Call>
int onDescriptor(const char* sensorName, Call call)
{
    const int fd = ioOpen(sensorName, O_PATH, 0);
    return fd < 0 ? -1 : onClosing(fd, call);
}

int ioStat(const char* name, struct stat* st)
{
    return onDescriptor(name, [st](int fd) { return fstat(fd, st); });
}

int ioStatfs(const char* name, struct statvfs* fs)
{
    return onDescriptor(name, [fs](int fd) { return fstatvfs(fd, fs); });
}

int ioLstat(const char* name, struct stat* st)
{
    VolumeName located;
    if (!locate(name, located)) {
        return -1;
    }
    if (located.parts.empty()) {
        return fstat(located.volume->fd, st);
    }
    return onParent(located, [st](int folder, const std::string& leaf) {
        return fstatat(folder, leaf.c_str(), st, AT_SYMLINK_NOFOLLOW);
    });
}

DIR* ioOpendir(const char* name)
{
    const int fd = ioOpen(name, O_RDONLY | O_DIRECTORY, 0);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr && fd >= 0) {
        close(fd);
    }
    return dir;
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
