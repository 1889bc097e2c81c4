#include "engine/WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/TemporaryNames.h"
#include "engine/TemporaryRecord.h"
#include "vxworks/atomicReplace.h"

namespace flashlane {

bool WorkFolder::Create(const std::string& besideFile)
{
    Remove();
    std::string path;
    m_hold = CreateTemporaryFolder(besideFile, path);
    m_error = m_hold < 0 ? errno : 0;
    if (m_hold < 0) {
        return false;
    }
    m_path = path;
    return true;
}

void WorkFolder::Remove()
{
    if (!m_path.empty()) {
        // Only while the path still names the folder made: one that another
        // program put there after ours was moved away is not ours to empty.
        struct stat made {};
        if (m_hold >= 0 && fstat(m_hold, &made) == 0 && atomicReplaceHoldsFile(AT_FDCWD, m_path.c_str(), made)) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
        m_path.clear();
    }
    if (m_hold >= 0) {
        ForgetTemporary(m_hold);
        close(m_hold);
        m_hold = -1;
    }
}

}  // namespace flashlane
