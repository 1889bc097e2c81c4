// Opens beneath a folder's descriptor: openat2 where the kernel has it, else a
// walk of single-component opens that never let the kernel follow a link.
#include "vxworks/openBeneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

namespace {

constexpr int kBeneathMaxLinks = 40;  // as the kernel's own lookups
constexpr int kBeneathMaxDepth = 64;

// The components of a path or of a link's target; "." and empty ones left out.
std::deque<std::string> beneathComponents(const std::string& path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// The folders the walk has entered below its start, closed when it ends.
class BeneathFolders {
public:
    ~BeneathFolders() { clear(); }
    int top(int start) const { return fds_.empty() ? start : fds_.back(); }
    bool empty() const { return fds_.empty(); }
    void push(int fd) { fds_.push_back(fd); }
    void pop()
    {
        close(fds_.back());
        fds_.pop_back();
    }
    void clear()
    {
        while (!fds_.empty()) {
            pop();
        }
    }

private:
    std::vector<int> fds_;
};

bool isLinkAt(int folder, const std::string& name)
{
    const int error = errno;
    struct stat st {};
    const bool link = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    errno = error;
    return link;
}

bool isLink(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> beneathReadLink(int folder, const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) {
        return std::nullopt;
    }
    if (static_cast<size_t>(length) == target.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    target.resize(static_cast<size_t>(length));
    return target;
}

// An absolute link's target as a path inside the folder, or nothing when it
// lies elsewhere. Whole components are compared: "/data/Tffs0.old" is not in
// "/data/Tffs0".
std::optional<std::string> beneathInside(const std::string& target, const std::string& folderPath)
{
    const std::string prefix = folderPath.size() > 1 && folderPath.back() == '/' ? folderPath.substr(0, folderPath.size() - 1)
                                                                                 : folderPath;
    if (prefix == "/") {
        return target;
    }
    if (target.compare(0, prefix.size(), prefix) != 0 || (target.size() > prefix.size() && target[prefix.size()] != '/')) {
        return std::nullopt;
    }
    return target.substr(prefix.size());
}

void visitFolder(int folder, int depth,
                 const std::function<void(int, const std::string&, const struct stat&)>& visit)
{
    DIR* dir = openFolderListing(folder);
    if (dir == nullptr) {
        return;
    }
    const int listing = dirfd(dir);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(listing, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode) && depth < kBeneathMaxDepth) {
            const int sub = openat(listing, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                visitFolder(sub, depth + 1, visit);
                close(sub);
            }
        }
        visit(listing, name, st);
    }
    closedir(dir);
}

}  // namespace

DIR* openFolderListing(int folder)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr && listing >= 0) {
        close(listing);
    }
    return dir;
}

void visitBeneath(int folder, const std::function<void(int, const std::string&, const struct stat&)>& visit)
{
    visitFolder(folder, 0, visit);
}

int openBeneathByWalk(int folder, const std::string& folderPath, const std::string& path, int flags, mode_t mode)
{
    const bool followLast = (flags & O_NOFOLLOW) == 0;
    BeneathFolders entered;
    // An absolute path is taken as an absolute link's target would be.
    std::optional<std::string> inside = path.starts_with("/") ? beneathInside(path, folderPath) : path;
    if (!inside) {
        errno = EXDEV;
        return -1;
    }
    std::deque<std::string> rest = beneathComponents(*inside);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        const int at = entered.top(folder);
        if (part == "..") {
            if (entered.empty()) {
                errno = EXDEV;
                return -1;
            }
            entered.pop();
            continue;
        }
        const bool last = rest.empty();
        // Never followed by the kernel: a link gives ELOOP or ENOTDIR, or
        // (O_PATH) a descriptor of the link itself.
        int fd = last ? openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                      : openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool link = false;
        if (fd < 0) {
            if ((errno != ELOOP && errno != ENOTDIR) || !isLinkAt(at, part)) {
                return -1;
            }
            link = true;
        } else if (last && followLast && (flags & O_PATH) != 0 && isLink(fd)) {
            close(fd);
            link = true;
        }
        if (!link) {
            if (last) {
                return fd;
            }
            entered.push(fd);
            continue;
        }
        if ((last && !followLast) || ++links > kBeneathMaxLinks) {
            errno = ELOOP;
            return -1;
        }
        std::optional<std::string> target = beneathReadLink(at, part);
        if (!target) {
            if (errno != EINVAL) {
                return -1;
            }
            rest.push_front(part);  // no longer a link: looked at again, bounded by the link count
            continue;
        }
        if (target->empty()) {
            errno = ENOENT;
            return -1;
        }
        if ((*target)[0] == '/') {
            inside = beneathInside(*target, folderPath);
            if (!inside) {
                errno = EXDEV;
                return -1;
            }
            entered.clear();
            *target = *inside;
        }
        std::deque<std::string> targetParts = beneathComponents(*target);
        rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
    }
    // The path ends on a folder the walk reached: the start, or one a ".." or a link led to.
    return openat(entered.top(folder), ".", flags | O_CLOEXEC, mode);
}

int openBeneath(int folder, const std::string& folderPath, const std::string& path, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(static_cast<unsigned>(flags | O_CLOEXEC));
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creates ? (mode & 07777) : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, folder, path.empty() ? "." : path.c_str(), &how, sizeof how));
    // openat2 refuses every absolute link, and gives up (EAGAIN) when a rename
    // raced its ".." steps; a sandbox may deny the call. The walk decides those.
    if (fd < 0 && (errno == ENOSYS || errno == EXDEV || errno == EAGAIN || errno == EPERM)) {
        return openBeneathByWalk(folder, folderPath, path, flags, mode);
    }
    return fd;
}
