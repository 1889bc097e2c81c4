// A temporary file on a volume, replacing its target as the board replaces host files.
#include "board/AtomicFile.h"

#include <utility>

#include "board/atomicReplace.h"
#include "vxworks/ioLib.h"

namespace lmsx {

AtomicFile::AtomicFile(const char* sensorName, const char* mode)
    : target_(sensorName != nullptr ? sensorName : "")
{
    if (target_.empty()) {
        return;
    }
    temporary_ = atomicReplaceTemporary(target_);
    stream_ = ioFopen(temporary_.c_str(), mode);
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::commit()
{
    if (stream_ == nullptr) {
        return false;
    }
    FILE* stream = std::exchange(stream_, nullptr);
    const auto temporary = volumeResolve(temporary_.c_str());
    const auto target = volumeResolve(target_.c_str());
    if (!temporary || !target) {
        std::fclose(stream);
        ioRemove(temporary_.c_str());
        return false;
    }
    return atomicReplaceCommit(stream, *temporary, *target);
}

void AtomicFile::discard()
{
    if (stream_ == nullptr) {
        return;
    }
    std::fclose(stream_);
    stream_ = nullptr;
    ioRemove(temporary_.c_str());
}

bool writeFileAtomically(const char* sensorName, const std::string& bytes)
{
    AtomicFile file(sensorName, "wb");
    if (!file.isOpen()) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        return false;
    }
    return file.commit();
}

}  // namespace lmsx
