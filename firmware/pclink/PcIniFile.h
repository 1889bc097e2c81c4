#pragma once
// The INI file the PC program keeps on the sensor: loaded by path (1310),
// read and written one entry at a time (1312, 1313) and saved (1311). File
// names pass through the sensor's volumes like every other, so the file is
// always one of the sensor's own. Handlers of the dispatcher's task.

#include "boot/modloader/INIFile.h"
#include "pclink/PcRowSupport.h"
#include "vxworks/recordedMutex.h"

namespace lmsx::pclink {

// Longest section, key or value of 1312 and 1313, and of 1310's path.
constexpr size_t kIniPartLength = 79;
constexpr size_t kIniPathLength = 255;

class PcIniFile {
public:
    // The dispatcher's one document.
    static PcIniFile& Instance();

    // 1310: tag 30 path (1 to 255 characters, else status 1); status 2 when
    // it cannot be read. A file that is missing leaves the document empty and
    // bound to the path, so that a save creates it; when something is at the
    // path but could not be read, the document is forgotten: 1311 to 1313
    // answer as before any load, and what is there is never overwritten.
    void load(CommsMgr& comms);
    // 1311: saves when nothing was loaded or an entry changed; status 2 when
    // the save fails. After the load of a missing file the save only creates
    // the file: one that has appeared since is left as it is (status 2).
    void save(CommsMgr& comms);
    // 1312: tag 30 "section|key"; tag 30 of always 80 bytes, the value or
    // empty. Status 3 before a load.
    void getEntry(CommsMgr& comms);
    // 1313: tag 30 "section|key|value"; status 3 before a load.
    void setEntry(CommsMgr& comms);

    // Forgets the document, as a restart does.
    void forget();

private:
    PcIniFile() = default;
    // An empty document bound to no file; the caller holds the lock.
    void unbind();

    // The dispatcher's task answers the PC while a restart may forget the
    // document from another task.
    RecordedMutex m_lock;
    INIFile m_file;
    bool m_changed = false;
    // Bound to a file that was missing at the load: nothing of it is known,
    // so the document may create the file but never replace one.
    bool m_createOnly = false;
};

}  // namespace lmsx::pclink
