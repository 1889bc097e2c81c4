// Board files: whole reads, and whole replacements through a temporary file.
#include "board/boardFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "board/SaveInProgress.h"
#include "vxworks/ReplaceTemporary.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/ioLib.h"

namespace {

// Every path comes from the data root at each call, so the board's files follow a change of root.
// Reading takes a file in one piece; writing makes the folder, fills a temporary and commits it,
// so a reader opening the path finds a complete old or new file.
std::filesystem::path boardFolder()
{
    return std::filesystem::path(volumeDataRoot()) / "nvram";
}

}  // namespace

std::filesystem::path boardFilePath(const char* name)
{
    return boardFolder() / name;
}

bool boardFileRead(const std::filesystem::path& path, std::string* content)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        content->clear();
        // A file that is simply absent sets no error and succeeds with empty content; a lookup
        // that failed answers false.
        return !ec;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool boardFileWrite(const std::filesystem::path& path, const std::string& content)
{
    std::error_code ec;
    // The error is not tested here, because opening the folder below fails if it could not be
    // made.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Lives until the function returns, so it spans the commit as well.
    const lmsx::SaveInProgress save;
    if (!save.admitted()) {
        return false;
    }
    const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    ReplaceTemporary out(folder, path.string(), "wb");
    close(folder);
    if (out.stream() == nullptr) {
        return false;
    }
    // A short write sets the stream's error, which the commit refuses.
    std::fwrite(content.data(), 1, content.size(), out.stream());
    return out.commit(true);
}

void boardFilesRemoveStaleTemporaries()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(boardFolder(), ec)) {
        if (atomicReplaceIsTemporary(entry.path().filename().string())) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}
