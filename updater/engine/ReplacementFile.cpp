#include "engine/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace flashlane {

namespace {

constexpr int kNameAttempts = 100;
constexpr int kSuffixLength = 6;

// Opens a file of a name no file had, "<target>.tmp-" and a random suffix,
// with the mode the user's other files get (umask applied).
int OpenFresh(const std::string& target, std::string& path)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = target + ".tmp-";
        for (int i = 0; i < kSuffixLength; ++i) {
            path += kLetters[pick(random)];
        }
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

}  // namespace

bool ReplacementFile::Create(const std::string& target)
{
    Discard();
    std::string path;
    m_descriptor = OpenFresh(target, path);
    m_error = m_descriptor < 0 ? errno : 0;
    if (m_descriptor < 0) {
        return false;
    }
    m_target = target;
    m_path = path;
    return true;
}

bool ReplacementFile::Commit(Durability durability)
{
    if (m_descriptor < 0) {
        return false;
    }
    // The bytes must be on the medium before the rename makes them the file.
    int error = durability == Durability::kSynced && fsync(m_descriptor) != 0 ? errno : 0;
    if (close(m_descriptor) != 0 && error == 0) {
        error = errno;
    }
    m_descriptor = -1;
    if (error == 0 && std::rename(m_path.c_str(), m_target.c_str()) != 0) {
        error = errno;
    }
    m_error = error;
    if (error != 0) {
        Discard();
        return false;
    }
    m_path.clear();
    return true;
}

void ReplacementFile::Discard()
{
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_path.empty()) {
        std::remove(m_path.c_str());
        m_path.clear();
    }
}

std::string LocalWriteFailure(const std::string& path, int error)
{
    if (error == ENOSPC || error == EDQUOT) {
        return "The PC's disk is full: " + path + " could not be written.";
    }
    const std::string cause = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
    return path + " could not be written on the PC" + cause + ".";
}

}  // namespace flashlane
