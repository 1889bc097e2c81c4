// Temporary file, flush to the medium, rename over the target.
#include "storage/AtomicFile.h"

#include <unistd.h>

#include "vxworks/ioLib.h"

namespace lmsx {

AtomicFile::AtomicFile(const char* sensorName, const char* mode)
    : target_(sensorName != nullptr ? sensorName : "")
{
    if (target_.empty()) {
        return;
    }
    temporary_ = target_ + ".tmp";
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
    // The data must be on the medium before the rename makes it the file.
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && ::fsync(fileno(stream_)) == 0;
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (ok && ioRename(temporary_.c_str(), target_.c_str()) == 0) {
        return true;
    }
    ioRemove(temporary_.c_str());
    return false;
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
