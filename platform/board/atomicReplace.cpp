// Sync, rename, sync the folder.
#include "board/atomicReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

// The three steps share one rule, that a later step runs only if the one before it succeeded.
// atomicReplaceCommit hands the stream to atomicReplaceFinish, renames the temporary only once its
// bytes are synced, then passes through here to sync the target's folder; a bare file name has an
// empty parent, so "." is opened instead.
bool syncFolderOf(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = atomicReplaceSyncFolder(fd);
    close(fd);
    return synced;
}

}  // namespace

std::string atomicReplaceTemporary(const std::string& target) { return target + ".tmp"; }

bool atomicReplaceFinish(FILE* stream)
{
    if (stream == nullptr) {
        return false;
    }
    // The bytes must be on the medium before the rename makes them the file.
    bool ok = std::fflush(stream) == 0 && std::ferror(stream) == 0 && fsync(fileno(stream)) == 0;
    // fclose stands first so that the stream is closed even when ok is already false.
    return std::fclose(stream) == 0 && ok;
}

bool atomicReplaceSyncFolder(int folder) { return fsync(folder) == 0 || errno == EINVAL; }

bool atomicReplaceCommit(FILE* stream, const std::string& temporary, const std::string& target)
{
    if (stream == nullptr) {
        return false;
    }
    if (!atomicReplaceFinish(stream) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return syncFolderOf(target);
}
