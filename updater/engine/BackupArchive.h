#pragma once
// The .bk archive a backup is writing: the ZIP file, the manifest work file
// "SensorInfo" beside it, and the sensor files added so far. Each added
// local file is deleted once it is in the archive. A backup that could not
// be written completely is never kept: any write error fails Finish.
#include <string>

#include "engine/CTextFile.h"
#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"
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
    // Creates the archive file (local path).
    bool CreateArchive(const std::string& archivePath);
    // Adds a local file as a member under the name and deletes the file.
    bool AddMember(const std::string& localPath, const std::string& memberName);
    // Adds a fetched sensor file (its local copy) under its name, with the
    // manifest line "key = name|\tfolder|\tsize|\tdigest"; the digest is the
    // local copy's, taken as it is compressed (the entry's own key is not used),
    // and given in archivedKey once the file is added.
    BackupAddResult AddSensorFile(const std::string& key, const FileEntry& sensorFile, const std::string& localPath,
                                  std::string* archivedKey = nullptr);
    // Closes the manifest, adds it as "SensorInfo" and closes the archive;
    // false when anything of the backup could not be written.
    bool Finish();
    // Closes and deletes the archive and the manifest work file.
    void Discard();

private:
    // AddMember that gives the added bytes' keyed digest.
    bool AddMember(const std::string& localPath, const std::string& memberName, std::string* key);

    CTextFile m_manifest;
    std::string m_manifestPath;
    ZipWriter m_zip;
    std::string m_archivePath;
    FileEntryList m_members;
    bool m_failed = false;
};

}  // namespace flashlane
