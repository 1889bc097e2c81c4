#pragma once
// File records passed between the engine's operations and the pages: one
// file (folder, name, size, keyed digest) and an ordered list of them. Names
// are compared without regard to letter case in every list operation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flashlane {

class FileEntry {
public:
    FileEntry() = default;
    FileEntry(std::string directory, std::string name, int32_t size, std::string key);
    virtual ~FileEntry() = default;
    FileEntry(const FileEntry&) = default;
    FileEntry& operator=(const FileEntry&) = default;

    void Clear();
    // Directory followed by name; the directory keeps its own trailing separator.
    std::string GetFullPath() const { return directory + name; }
    bool IsInspectionFile() const;
    bool IsReferenceImage() const;
    bool IsInsp0File() const;

    std::string directory;  // with its trailing separator
    std::string name;
    int32_t size = 0;
    std::string key;  // 32 hexadecimal characters or empty
};

class FileEntryList {
public:
    std::vector<FileEntry> entries;

    // The first entry with that name, or null; valid until the list changes.
    const FileEntry* Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return Find(name) != nullptr; }
    // True for an empty other list.
    bool ContainsAll(const FileEntryList& other) const;
    // False for an empty other list.
    bool ContainsAny(const FileEntryList& other) const;
    void SetDirectory(const std::string& directory);
    // Every entry named in other takes the size of the first such entry there.
    void CopySizesFrom(const FileEntryList& other);
    void Append(const FileEntryList& other);
    void AddIfMissing(const std::string& name);
    // Appends every entry of a for each entry of b with the same name, size and key.
    void CollectCommon(const FileEntryList& a, const FileEntryList& b);
    void Remove(const std::string& name);
    void RemoveAll(const FileEntryList& other);
    // Removes the first entry whose name contains text (both upper-cased).
    bool RemoveFirstContaining(const std::string& text);
    void RemoveAllContaining(const std::string& text);
    // The first entry of that name has the same size / key; false when missing.
    bool SameSize(const FileEntry& entry) const;
    bool SameKey(const FileEntry& entry) const;
    // False with the name of other's first entry that fails; name emptied first.
    bool AllSizesMatch(const FileEntryList& other, std::string& failedName) const;
    bool AllKeysMatch(const FileEntryList& other, std::string& failedName) const;
    int32_t TotalSize() const;
    // Sum of sizes each rounded up to whole clusters (0 bytes count 0).
    int64_t SizeOnDisk(int32_t clusterSize) const;

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void clear() { entries.clear(); }
    void push_back(const FileEntry& entry) { entries.push_back(entry); }

private:
    bool AllMatch(const FileEntryList& other, std::string& failedName,
                  bool (FileEntryList::*same)(const FileEntry&) const) const;
};

// A list of the one file `name` in `folder`.
FileEntryList OneFile(const std::string& folder, const std::string& name, int32_t size = 0);

}  // namespace flashlane
