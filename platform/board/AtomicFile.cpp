// A temporary file on a volume, replacing its target as the board replaces host files.
#include "board/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "board/atomicReplace.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// The sensor name of the folder that holds a file's name.
std::string folderOf(const std::string& name)
{
    const std::string prefix = atomicReplaceFolderPrefix(name);
    if (prefix.empty()) {
        return ".";
    }
    // A device's colon stays: "host:" is the device's folder.
    return prefix.back() == ':' ? prefix : prefix.substr(0, prefix.size() - 1);
}

}  // namespace

AtomicFile::AtomicFile(const char* sensorName, const char* mode)
    : target_(sensorName != nullptr ? sensorName : "")
{
    if (target_.empty() || !save_.admitted()) {
        return;
    }
    const std::string exclusive = std::string(mode != nullptr ? mode : "") + "x";
    temporary_ = atomicReplaceCreate(target_, [this, &exclusive](const char* temporary) {
        stream_ = ioFopen(temporary, exclusive.c_str());
        return stream_ != nullptr;
    });
    if (stream_ == nullptr) {
        save_.end();
    }
}

AtomicFile::~AtomicFile()
{
    discard();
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
    if (stream_ == nullptr) {
        return false;
    }
    const bool replaced = replaceTarget(replace);
    save_.end();
    return replaced;
}

bool AtomicFile::replaceTarget(bool replace)
{
    FILE* stream = std::exchange(stream_, nullptr);
    // Renamed and synced beneath the volume, as every file call works there.
    const auto rename = replace ? ioRename : ioRenameNoReplace;
    if (!atomicReplaceFinish(stream) || rename(temporary_.c_str(), target_.c_str()) != 0) {
        ioRemove(temporary_.c_str());
        return false;
    }
    const int folder = ioOpen(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY, 0);
    const bool synced = folder >= 0 && atomicReplaceSyncFolder(folder);
    if (folder >= 0) {
        close(folder);
    }
    return synced;
}

void AtomicFile::discard()
{
    if (stream_ == nullptr) {
        return;
    }
    std::fclose(stream_);
    stream_ = nullptr;
    ioRemove(temporary_.c_str());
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
    for (const char* volume : {"/Tffs0", "/RamDisk0", "host:"}) {
        volumeRemoveFiles(volume, atomicReplaceIsTemporary);
    }
}

}  // namespace lmsx
