/*
 * Turns a path in Windows form into one of this machine by rebuilding it name by name. LocalPath
 * picks the start (drive root, file system root or current folder), then FindNoCase looks up each
 * name in the folder built so far, so the names must be taken from left to right. The drive root
 * is one value shared by the whole process and has to be set before paths are mapped.
 */
#include "engine/LocalPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "engine/TextCase.h"

namespace flashlane {

namespace {

std::string& DriveRoot()
{
    static std::string root = ".";
    return root;
}

bool Exists(const std::string& path)
{
    struct stat status {};
    // lstat does not follow links, so a symbolic link with a missing target still counts as
    // existing.
    return lstat(path.c_str(), &status) == 0;
}

// The entry of folder named name in any letter case; name itself when none.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    // LocalPath holds the root folder as an empty text, so adding "/" and a name gives one slash.
    const std::string parent = folder.empty() ? "/" : folder;
    if (name == "." || name == ".." || Exists(parent + "/" + name)) {
        return name;
    }
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) {
        return name;
    }
    std::string found = name;
    while (const dirent* entry = readdir(dir)) {
        if (EqualNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

void SetLocalDriveRoot(const std::string& folder)
{
    DriveRoot() = folder.empty() ? "." : folder;
}

const std::string& LocalDriveRoot()
{
    return DriveRoot();
}

std::string LocalPath(const std::string& windowsPath)
{
    std::string rest = windowsPath;
    for (char& c : rest) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string path;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        path = DriveRoot();
        rest.erase(0, 2);
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
    } else if (!rest.empty() && rest[0] == '/') {
        rest.erase(0, 1);
    } else {
        path = ".";
    }
    const bool relative = path == ".";
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string name = rest.substr(start, end - start);
        if (!name.empty()) {
            path += "/" + FindNoCase(path, name);
        }
        start = end + 1;
    }
    if (relative) {
        // Drops the "./" used for the lookups: "sub\a.txt" became "./sub/a.txt" and returns as
        // "sub/a.txt".
        path.erase(0, path.size() > 1 ? 2 : 0);
    }
    if (path.empty()) {
        path = windowsPath.empty() || windowsPath[0] != '/' ? "." : "/";
    }
    if (!rest.empty() && rest.back() == '/' && path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace flashlane
