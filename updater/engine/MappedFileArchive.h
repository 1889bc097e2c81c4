#pragma once
// Persistence archives: named, typed values (ArchiveEntry) kept in three
// files so that a power loss during a write never destroys the last good
// copy. The map file "<name>.NVM" lists each entry's tag and stored size;
// the data files "<name>.NVA" and "<name>.NVB" hold the values and are
// written in turn, each with a generation count. All words are big-endian.
// The updater opens such archives read-only; the writing half defines the
// formats. Single-threaded: lock and unlock do nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ArchiveEntry.h"

namespace flashlane {

// Tracking-log types and the class of the archive's lines.
enum class ArchiveLogType : uint32_t { Information = 1, Warning = 2, Error = 4 };
constexpr uint32_t kArchiveLogClass = 1024;
// One tracking-log line: type, archive name, text.
using ArchiveLog = std::function<void(ArchiveLogType, const std::string&, const std::string&)>;

using ArchiveVersion = std::array<uint32_t, 3>;

class PersistenceArchive {
public:
    PersistenceArchive(bool readOnly, std::string folder, std::string name, ArchiveVersion version);
    virtual ~PersistenceArchive() = default;
    PersistenceArchive(const PersistenceArchive&) = delete;
    PersistenceArchive& operator=(const PersistenceArchive&) = delete;

    // Loads the archive files into the entries; true when loaded. A read-only
    // archive that the files do not fully describe stays unloaded (false),
    // with the values that could be read left in its entries.
    bool Load(bool allowInitialSave);
    // Persists (a read-only archive refuses).
    bool Save(bool force);
    // Unloads, persisting pending changes of a writable archive first.
    bool Release(bool allowFinalSave);
    void SetWriteMode(bool on);
    // The next persist writes the map and both data files.
    void ForcePersistence();
    // The first entry of exactly that name; null for none or an empty name.
    ArchiveEntry* FindEntry(const std::string& name) const;

    void SetLog(ArchiveLog log) { m_log = std::move(log); }
    bool IsLoaded() const { return m_loaded; }
    bool IsReadOnly() const { return m_readOnly; }
    const ArchiveVersion& Version() const { return m_version; }
    int WriteState() const { return m_writeState; }
    uint32_t Generation() const { return m_generation; }

    // The entries' bookkeeping (ArchiveEntry's constructor and destructor).
    void AddEntry(ArchiveEntry* entry) { m_entries.push_back(entry); }
    void RemoveEntry(ArchiveEntry* entry);
    void BeginEntryAccess() { Lock(); }
    // Sets persistence required when the entry changed (writable archives).
    void EndEntryAccess(const ArchiveEntry& entry);

protected:
    virtual bool LoadFiles() = 0;
    virtual bool PersistFiles() = 0;
    virtual void Lock() {}
    virtual void Unlock() {}

    bool Persist(bool force);
    void Log(ArchiveLogType type, const std::string& text) const;

    bool m_readOnly;
    std::string m_folder;
    std::string m_name;
    ArchiveVersion m_version;
    bool m_loaded = false;
    bool m_persistenceRequired = false;
    bool m_writeMode = true;
    bool m_mapChanged = false;
    bool m_dataChanged = false;
    int m_writeState = 3;
    uint32_t m_generation = 0;
    std::vector<ArchiveEntry*> m_entries;  // empty slots stay as null

private:
    ArchiveLog m_log;
};

// The three-file layout; header words as the files hold them.
struct ArchiveMapHeader {
    static constexpr uint32_t kMagic = 0xAAAA0001;
    uint32_t magic = kMagic;
    ArchiveVersion version{};
    uint32_t entries = 0;
    uint32_t largestTag = 0;
    uint32_t largestValue = 0;
    uint32_t valueSum = 0;
    bool operator==(const ArchiveMapHeader&) const = default;
};

struct ArchiveDataHeader {
    static constexpr uint32_t kMagic = 0xBBBB0001;
    uint32_t magic = kMagic;
    ArchiveVersion version{};
    uint32_t entries = 0;
    uint32_t generation = 0;
    uint32_t valueSum = 0;
};

class MappedFileArchive : public PersistenceArchive {
public:
    using PersistenceArchive::PersistenceArchive;

    // "<folder>/<name><extension>" (no separator added after one already there).
    std::string FilePath(const char* extension) const;

protected:
    bool LoadFiles() override;
    bool PersistFiles() override;

private:
    struct DataFile;
    ArchiveMapHeader IdealHeader() const;
    void JudgeDataFiles(DataFile& a, DataFile& b, const ArchiveMapHeader& ideal, const ArchiveMapHeader* map);
    bool ReadMapped(const std::string& map, const ArchiveMapHeader& header, const std::string& data);
    bool ReadIdeal(const std::string& data);
    bool SetEntryFromStored(ArchiveEntry& entry, std::string value);
    bool WriteMap();
    bool WriteData(char which);
};

}  // namespace flashlane
