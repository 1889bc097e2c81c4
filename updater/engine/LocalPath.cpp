#include "engine/LocalPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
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
    return lstat(path.c_str(), &status) == 0;
}

// The entry of folder named name in any letter case; name itself when none.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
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
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const bool drive = rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    const bool absolute = !drive && !rest.empty() && rest[0] == '/';
    // The folder where the first name is looked up: "" stands for "/".
    std::string folder = drive ? DriveRoot() : absolute ? std::string() : std::string(1, '.');
    if (drive && folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::string names;
    size_t start = drive ? 2 : 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        if (end > start) {
            const std::string found = FindNoCase(folder + names, rest.substr(start, end - start));
            names.push_back('/');
            names.append(found);
        }
        start = end + 1;
    }
    const bool trailing = !rest.empty() && rest.back() == '/';
    std::string path = drive || absolute ? folder + names : names.empty() ? folder : names.substr(1);
    if (path.empty() || (trailing && path.back() != '/')) {
        path.push_back('/');
    }
    return path;
}

}  // namespace flashlane
