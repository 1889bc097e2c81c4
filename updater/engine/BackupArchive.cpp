/*
 * Collects a backup into a ZIP file while a manifest work file grows beside it by one line for
 * each sensor file. The order is CreateManifest and CreateArchive, then WriteManifestHead, then
 * the AddSensorFile calls, then Finish, which adds the manifest itself as the last member. A
 * failed write sets m_failed, which later calls do not clear, so Finish refuses to put the archive
 * in place. Discard drops the work files and resets the state.
 */
#include "engine/BackupArchive.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/BackupManifest.h"

namespace flashlane {

namespace {

// Characters the manifest reader splits a record at.
bool RecordableName(const std::string& name)
{
    return IsPlainMemberName(name) && name.find_first_of(" |\t") == std::string::npos;
}

constexpr int kIncompleteNames = 99;

// "<name>.incomplete.bk", "<name>.incomplete-2.bk", ... for the archive path
// "<name>.bk" (a path without an extension gets none).
std::vector<std::string> IncompleteNames(const std::string& archivePath)
{
    // Without a slash, npos + 1 wraps to 0. A dot counts as an extension only after the first
    // character of the file name: "/b/cam.bk" gives "/b/cam.incomplete" and ".bk", while the dots
    // in "/b.d/cam" and "/b/.cam" are left alone.
    const size_t nameStart = archivePath.find_last_of('/') + 1;
    const size_t dot = archivePath.rfind('.');
    const size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : archivePath.size();
    const std::string stem = archivePath.substr(0, stemEnd) + ".incomplete";
    const std::string extension = archivePath.substr(stemEnd);
    std::vector<std::string> names{stem + extension};
    for (int n = 2; n <= kIncompleteNames; ++n) {
        names.push_back(stem + "-" + std::to_string(n) + extension);
    }
    return names;
}

}  // namespace

bool BackupArchive::CreateManifest(const std::string& manifestPath)
{
    if (!m_manifest.Open(manifestPath, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        Fail(errno);
        return false;
    }
    // Stored only once the file is open, because Discard deletes whatever path stands here.
    m_manifestPath = manifestPath;
    return true;
}

void BackupArchive::WriteManifestHead(const SensorIdentity& identity)
{
    if (!m_manifest.WriteString(SensorInfoText(identity))) {
        Fail(errno);
    }
}

bool BackupArchive::CreateArchive(const std::string& archivePath)
{
    m_target = archivePath;
    if (!m_archive.Create(archivePath)) {
        Fail(m_archive.Error());
        return false;
    }
    if (!m_zip.Create(m_archive.Path())) {
        // The error is read before Discard, which may reset it.
        Fail(m_zip.Error());
        m_archive.Discard();
        return false;
    }
    return true;
}

void BackupArchive::Fail(int error)
{
    if (!m_failed) {
        m_error = error;
    }
    m_failed = true;
}

bool BackupArchive::AddMember(const std::string& localPath, const std::string& memberName)
{
    return AddMember(localPath, memberName, nullptr);
}

bool BackupArchive::AddMember(const std::string& localPath, const std::string& memberName, std::string* key)
{
    const bool added = m_zip.AddFile(localPath, memberName, key);
    // Deleted whether or not it was added, so the caller must not use the local file after this
    // call.
    std::remove(localPath.c_str());
    if (added) {
        m_members.AddIfMissing(memberName);
    } else {
        Fail(m_zip.Error());
    }
    return added;
}

BackupAddResult BackupArchive::AddSensorFile(const std::string& key, const FileEntry& sensorFile,
                                             const std::string& localPath, std::string* archivedKey)
{
    // Tested before anything is written: an unrecordable file is skipped without failing the
    // backup.
    if (!RecordableName(sensorFile.name) || m_members.Contains(sensorFile.name) ||
        sensorFile.directory.find_first_of(" |\t\r\n") != std::string::npos) {
        std::remove(localPath.c_str());
        return BackupAddResult::Unrecordable;
    }
    FileEntry recorded = sensorFile;
    // The member goes first because its digest, needed for the manifest line, comes from the
    // compression.
    if (!AddMember(localPath, sensorFile.name, &recorded.key)) {
        return BackupAddResult::WriteFailed;
    }
    if (!m_manifest.WriteString(ManifestFileLine(key, recorded))) {
        Fail(errno);
        return BackupAddResult::WriteFailed;
    }
    if (archivedKey != nullptr) {
        *archivedKey = recorded.key;
    }
    return BackupAddResult::Added;
}

bool BackupArchive::Finish(Placement placement)
{
    // Closing writes out buffered text, so it must come before the manifest is read into the
    // archive.
    if (!m_manifest.Close()) {
        Fail(errno);
    }
    const bool complete = !m_failed && AddMember(m_manifestPath, BackupMember::kSensorInfo);
    if (!m_zip.Close()) {
        Fail(m_zip.Error());
    }
    const auto commit = [&]() {
        return placement == Placement::kReplacing ? m_archive.Commit()
                                                  : m_archive.CommitWithoutReplacing(IncompleteNames(m_target));
    };
    if (!complete || m_failed || !commit()) {
        // Changes the cause only when the commit itself failed; an earlier failure keeps its own.
        Fail(m_archive.Error());
        // Discard sets m_error to 0, so the cause is carried past it for WriteError.
        const int error = m_error;
        Discard();
        m_error = error;
        return false;
    }
    m_manifestPath.clear();
    m_members.clear();
    return true;
}

void BackupArchive::Discard()
{
    m_manifest.Close();
    m_zip.Close();
    if (!m_manifestPath.empty()) {
        std::remove(m_manifestPath.c_str());
        m_manifestPath.clear();
    }
    m_archive.Discard();
    m_members.clear();
    m_failed = false;
    m_error = 0;
}

}  // namespace flashlane
