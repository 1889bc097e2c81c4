#pragma once
// Writing a file so that it is either the old or the new file, never a part:
// the bytes go to a temporary of this write's own beside it, which replaces
// the file only once complete and synced, and only while it is still the
// file written (vxworks/ReplaceTemporary.h). A replaced file keeps its
// permissions. A crash while writing leaves the old file in place (and a
// recorded temporary, which the next start removes). A clean stop waits for
// a write in progress (board/SaveInProgress.h) and admits no new one.
#include <cstdio>
#include <memory>
#include <string>

#include "board/SaveInProgress.h"

class ReplaceTemporary;

namespace lmsx {

class AtomicFile {
public:
    // Creates the temporary beside sensorName and opens it with the stdio mode
    // (a writing mode: "w", "wb", "w+b"); not once a stop has begun.
    AtomicFile(const char* sensorName, const char* mode);
    // Discards the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return stream() != nullptr; }
    // The temporary file's stream; null when it could not be created or after commit/discard.
    FILE* stream() const;
    const std::string& targetName() const { return target_; }
    // The sensor name of the temporary file, readable once the stream is flushed.
    const std::string& temporaryName() const;

    // Flushes, syncs and closes the stream, then renames the temporary file
    // over the target and syncs its folder. False when any write, the flush,
    // a sync or the rename failed, or another file took the temporary's name
    // (said on the console); the temporary file is then removed (when still
    // there) and, unless only the folder's sync failed, the target left as it was.
    bool commit();
    // As commit(), but only where nothing stands at the target's name at
    // that moment: a file put there meanwhile, by anyone, is left as it is
    // and the result is false.
    bool commitWithoutReplacing();
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    // The commits' work, before the save ends.
    bool commitAs(bool replace);

    SaveInProgress save_;
    std::string target_;
    std::unique_ptr<ReplaceTemporary> temporary_;
};

// Replaces the file with these bytes through a temporary file; false on any failure.
bool writeFileAtomically(const char* sensorName, const std::string& bytes);
// Creates the file with these bytes, through a temporary, only where nothing
// stands at its name when it is complete; false on any failure or where
// something does.
bool writeNewFileAtomically(const char* sensorName, const std::string& bytes);

// Removes the temporaries that writes cut short by a crash or a kill left on
// the volumes: only those recorded when they were made that are still there
// as made (vxworks/VolumeTemporaryRecord.h) and have the temporaries' own names,
// never a user's file, whatever its name. For the start, before anything writes.
void removeStaleTemporaries();

}  // namespace lmsx
