#pragma once
// The .bk archive a backup is writing: the ZIP file, the manifest work file
// "SensorInfo" beside it, and the sensor files added so far. Each added
// local file is deleted once it is in the archive. The archive is written
// under a fresh name beside its path and takes the path only when Finish
// succeeds: until then, and after any failure, a file the user chose to
// replace stays as it was. Any write error fails Finish.
#include <string>

#include "engine/CTextFile.h"
#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"
#include "engine/ReplacementFile.h"
#include "engine/ZipArchive.h"

namespace flashlane {

// Why a sensor file was not added to the backup.
enum class BackupAddResult {
    Added,
    // Its name cannot stand in a manifest record (blank, "|", TAB, not a
    // plain file name), or another file of that name is in the archive
    // already: restoring it would need a second member of the same name.
    Unrecordable,
    // The archive or the manifest could not be written.
    WriteFailed,
};

class BackupArchive {
public:
    BackupArchive() = default;
    ~BackupArchive() { Discard(); }
    BackupArchive(const BackupArchive&) = delete;
    BackupArchive& operator=(const BackupArchive&) = delete;

    // Creates the manifest work file (local path) and writes its head.
    bool CreateManifest(const std::string& manifestPath, const SensorIdentity& identity);
    // Creates the archive's temporary file beside the archive path (local).
    bool CreateArchive(const std::string& archivePath);
    // The local path the archive is written at until Finish; empty when none.
    const std::string& TemporaryPath() const { return m_archive.Path(); }
    // Adds a local file as a member under the name and deletes the file.
    bool AddMember(const std::string& localPath, const std::string& memberName);
    // Adds a fetched sensor file (its local copy) under its name, with the
    // manifest line "key = name|\tfolder|\tsize|\tdigest"; the digest is the
    // local copy's, taken as it is compressed (the entry's own key is not used),
    // and given in archivedKey once the file is added.
    BackupAddResult AddSensorFile(const std::string& key, const FileEntry& sensorFile, const std::string& localPath,
                                  std::string* archivedKey = nullptr);
    // Closes the manifest, adds it as "SensorInfo", closes the archive and
    // renames it to the archive path; false when anything of the backup could
    // not be written (the archive path then stays as it was).
    bool Finish();
    // Closes and deletes the archive's temporary file and the manifest work
    // file; the archive path stays as it was.
    void Discard();
    // The errno of the first write that failed (a full disk: ENOSPC); 0 when
    // none failed or the cause is unknown.
    int WriteError() const { return m_error; }

private:
    // AddMember that gives the added bytes' keyed digest.
    bool AddMember(const std::string& localPath, const std::string& memberName, std::string* key);
    // Marks the backup failed, keeping the first cause (call straight after
    // the failed write).
    void Fail(int error);

    CTextFile m_manifest;
    std::string m_manifestPath;
    ZipWriter m_zip;
    ReplacementFile m_archive;
    FileEntryList m_members;
    bool m_failed = false;
    int m_error = 0;
};

}  // namespace flashlane
