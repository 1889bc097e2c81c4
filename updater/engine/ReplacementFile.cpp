/*
 * Carries a temporary file from creation to its final name or its removal. Create opens it and
 * notes its identity in m_written, the caller writes through the descriptor, and both commits go
 * through Place, differing only in the rename they hand it. A failed step in Place ends in
 * Discard, which is also what Create calls first, so one object holds at most one temporary at a
 * time.
 */
#include "engine/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/TemporaryNames.h"
#include "engine/TemporaryRecord.h"
#include "vxworks/atomicReplace.h"

namespace flashlane {

bool ReplacementFile::Create(const std::string& target)
{
    Discard();
    std::string path;
    m_descriptor = CreateTemporaryFile(target, path);
    m_error = m_descriptor < 0 ? errno : 0;
    if (m_descriptor < 0) {
        return false;
    }
    // Unknown, the file is never taken for ours: a commit or discard leaves it.
    if (fstat(m_descriptor, &m_written) != 0) {
        m_written = {};
    }
    m_target = target;
    m_path = path;
    m_committed.clear();
    return true;
}

bool ReplacementFile::Commit(Durability durability)
{
    return Place(durability, [this](std::string& placed) {
        placed = m_target;
        return std::rename(m_path.c_str(), m_target.c_str()) == 0;
    });
}

bool ReplacementFile::CommitWithoutReplacing(const std::vector<std::string>& alternatives, Durability durability)
{
    return Place(durability, [&](std::string& placed) {
        if (RenameWithoutReplacing(m_path, m_target)) {
            placed = m_target;
            return true;
        }
        for (const std::string& path : alternatives) {
            // errno still belongs to the rename that failed just before, so no other call may come
            // between. Only a taken path leads on to the next alternative; another error would not
            // be cured by a different name.
            if (errno != EEXIST) {
                return false;
            }
            if (RenameWithoutReplacing(m_path, path)) {
                placed = path;
                return true;
            }
        }
        return false;
    });
}

bool ReplacementFile::Place(Durability durability, const std::function<bool(std::string&)>& rename)
{
    if (m_descriptor < 0) {
        return false;
    }
    // The bytes must be on the medium before the rename makes them the file.
    int error = durability == Durability::kSynced && fsync(m_descriptor) != 0 ? errno : 0;
    // A file the user made private stays private when a backup replaces it.
    struct stat standing {};
    if (error == 0 && stat(m_target.c_str(), &standing) == 0 && S_ISREG(standing.st_mode) &&
        fchmod(m_descriptor, standing.st_mode & 07777) != 0) {
        error = errno;
    }
    // The hold on the name lasts until the rename has taken the file away.
    const int hold = dup(m_descriptor);
    // close can report a write error that came late, so its result counts as a failed step. The
    // duplicate shares the open file and with it the lock, which therefore outlives this close.
    if (close(m_descriptor) != 0 && error == 0) {
        error = errno;
    }
    m_descriptor = hold;
    std::string placed;
    // The identity check comes directly before the rename, and either one leaves its reason in
    // errno.
    if (error == 0 && (!StillOurs() || !rename(placed))) {
        error = errno;
    }
    // Stored before Discard, whose own calls may change errno.
    m_error = error;
    if (error != 0) {
        Discard();
        return false;
    }
    if (m_descriptor >= 0) {
        ForgetTemporary(m_descriptor);
        close(m_descriptor);
        m_descriptor = -1;
    }
    m_path.clear();
    m_committed = placed;
    return true;
}

bool ReplacementFile::StillOurs() const
{
    return atomicReplaceHoldsFile(AT_FDCWD, m_path.c_str(), m_written);
}

void ReplacementFile::Discard()
{
    if (!m_path.empty()) {
        // The file is removed before its record is dropped, so a kill between the two still leaves
        // it on record for a later clean-up.
        if (StillOurs()) {
            unlink(m_path.c_str());
        }
        m_path.clear();
    }
    if (m_descriptor >= 0) {
        ForgetTemporary(m_descriptor);
        close(m_descriptor);
        m_descriptor = -1;
    }
}

std::string LocalWriteFailure(const std::string& path, int error)
{
    if (error == ENOSPC || error == EDQUOT) {
        return "The PC's disk is full: " + path + " could not be written.";
    }
    // An error of 0 leaves the cause out, so the sentence does not end in a text for success.
    const std::string cause = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
    return path + " could not be written on the PC" + cause + ".";
}

}  // namespace flashlane
