#include "engine/BackupArchive.h"

#include <cstdio>

#include "engine/BackupManifest.h"

namespace flashlane {

namespace {

// Characters the manifest reader splits a record at.
bool RecordableName(const std::string& name)
{
    return IsPlainMemberName(name) && name.find_first_of(" |\t") == std::string::npos;
}

}  // namespace

bool BackupArchive::CreateManifest(const std::string& manifestPath, const SensorIdentity& identity)
{
    if (!m_manifest.Open(manifestPath, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        return false;
    }
    m_manifestPath = manifestPath;
    m_failed = !m_manifest.WriteString(SensorInfoText(identity)) || m_failed;
    return true;
}

bool BackupArchive::CreateArchive(const std::string& archivePath)
{
    if (!m_zip.Create(archivePath)) {
        return false;
    }
    m_archivePath = archivePath;
    return true;
}

bool BackupArchive::AddMember(const std::string& localPath, const std::string& memberName)
{
    return AddMember(localPath, memberName, nullptr);
}

bool BackupArchive::AddMember(const std::string& localPath, const std::string& memberName, std::string* key)
{
    const bool added = m_zip.AddFile(localPath, memberName, key);
    std::remove(localPath.c_str());
    if (added) {
        m_members.AddIfMissing(memberName);
    }
    m_failed = m_failed || !added;
    return added;
}

BackupAddResult BackupArchive::AddSensorFile(const std::string& key, const FileEntry& sensorFile,
                                             const std::string& localPath, std::string* archivedKey)
{
    if (!RecordableName(sensorFile.name) || m_members.Contains(sensorFile.name) ||
        sensorFile.directory.find_first_of(" |\t\r\n") != std::string::npos) {
        std::remove(localPath.c_str());
        return BackupAddResult::Unrecordable;
    }
    FileEntry recorded = sensorFile;
    if (!AddMember(localPath, sensorFile.name, &recorded.key) ||
        !m_manifest.WriteString(ManifestFileLine(key, recorded))) {
        m_failed = true;
        return BackupAddResult::WriteFailed;
    }
    if (archivedKey != nullptr) {
        *archivedKey = recorded.key;
    }
    return BackupAddResult::Added;
}

bool BackupArchive::Finish()
{
    const bool manifestClosed = m_manifest.Close();
    const bool complete = manifestClosed && !m_failed && AddMember(m_manifestPath, BackupMember::kSensorInfo);
    const bool closed = m_zip.Close();
    if (!complete || !closed) {
        Discard();
        return false;
    }
    m_manifestPath.clear();
    m_archivePath.clear();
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
    if (!m_archivePath.empty()) {
        std::remove(m_archivePath.c_str());
        m_archivePath.clear();
    }
    m_members.clear();
    m_failed = false;
}

}  // namespace flashlane
