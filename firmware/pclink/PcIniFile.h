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
    // it cannot be read, and the document is then forgotten: 1311 to 1313
    // answer as before any load, so the stored file is never overwritten.
    void load(CommsMgr& comms);
    // 1311: saves when nothing was loaded or an entry changed; status 2 when
    // the save fails.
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
};

}  // namespace lmsx::pclink
