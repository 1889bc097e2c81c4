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

    // Creates the manifest work file (local path), empty.
    bool CreateManifest(const std::string& manifestPath);
    // Writes the manifest's head, before any sensor file is added: the
    // firmware copy made after the manifest was created completes the
    // identity (its boot-ROM version).
    void WriteManifestHead(const SensorIdentity& identity);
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
    // Where Finish puts the archive.
    enum class Placement {
        // At the archive path, over the file there (which the user chose to replace).
        kReplacing,
        // Never over a file: at the archive path when nothing stands there,
        // otherwise beside it as "<name>.incomplete.bk" (or the first free of
        // "<name>.incomplete-2.bk", "-3", ...): for an archive that lacks part
        // of the sensor, which must not take the place of an older backup.
        kBesideAnyFile,
    };
    // Closes the manifest, adds it as "SensorInfo", closes the archive and
    // puts it in place; false when anything of the backup could not be
    // written (the archive path then stays as it was).
    bool Finish(Placement placement = Placement::kReplacing);
    // The local path Finish put the archive at.
    const std::string& FinishedPath() const { return m_archive.CommittedPath(); }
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
    std::string m_target;
    FileEntryList m_members;
    bool m_failed = false;
    int m_error = 0;
};

}  // namespace flashlane
