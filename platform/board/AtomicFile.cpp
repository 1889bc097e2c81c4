// A temporary file on a volume, replacing its target only while it is the file written.
#include "board/AtomicFile.h"

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/atomicReplace.h"

namespace lmsx {

AtomicFile::AtomicFile(const char* sensorName, const char* mode)
    : target_(sensorName != nullptr ? sensorName : "")
{
    if (target_.empty() || !save_.admitted()) {
        return;
    }
    temporary_ = std::make_unique<ReplaceTemporary>(target_.c_str(), mode);
    if (temporary_->stream() == nullptr) {
        save_.end();
    }
}

AtomicFile::~AtomicFile()
{
    discard();
}

FILE* AtomicFile::stream() const { return temporary_ != nullptr ? temporary_->stream() : nullptr; }

const std::string& AtomicFile::temporaryName() const
{
    static const std::string none;
    return temporary_ != nullptr ? temporary_->name() : none;
}

bool AtomicFile::commit()
{
    return commitAs(true);
}

bool AtomicFile::commitWithoutReplacing()
{
    return commitAs(false);
}

bool AtomicFile::commitAs(bool replace)
{
    if (stream() == nullptr) {
        return false;
    }
    const bool replaced = temporary_->commit(replace);
    save_.end();
    return replaced;
}

void AtomicFile::discard()
{
    if (stream() == nullptr) {
        return;
    }
    temporary_->discard();
    save_.end();
}

namespace {

bool writeWhole(const char* sensorName, const std::string& bytes, bool replace)
{
    AtomicFile file(sensorName, "wb");
    if (!file.isOpen()) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        return false;
    }
    return replace ? file.commit() : file.commitWithoutReplacing();
}

}  // namespace

bool writeFileAtomically(const char* sensorName, const std::string& bytes)
{
    return writeWhole(sensorName, bytes, true);
}

bool writeNewFileAtomically(const char* sensorName, const std::string& bytes)
{
    return writeWhole(sensorName, bytes, false);
}

void removeStaleTemporaries()
{
    // The record says what we made; the name check keeps a damaged or
    // mistaken record from reaching a file of any other name.
    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
}

}  // namespace lmsx
