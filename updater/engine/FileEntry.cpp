/*
 * Keeps lists of file records, each with a directory, name, size and key, and compares, merges and
 * filters them. Records are matched by name without regard to case, and the directory plays no
 * part in a match. Most operations rest on a linear search that stops at the first hit, so
 * duplicates are allowed but only the first one is seen or removed. Size and key checks go through
 * one shared loop that names the first file that differs. Totals come either as plain bytes or
 * rounded up to the flash's allocation units.
 */
#include "engine/FileEntry.h"

#include <algorithm>

#include "engine/TextCase.h"

namespace flashlane {

FileEntry::FileEntry(std::string directory_, std::string name_, int32_t size_, std::string key_)
    : directory(std::move(directory_)), name(std::move(name_)), size(size_), key(std::move(key_))
{
}

void FileEntry::Clear()
{
    *this = FileEntry();
}

// The dot belongs to the prefix: Inspect.001 counts, Inspection.txt does not.
bool FileEntry::IsInspectionFile() const
{
    return StartsWithNoCase(name, "Inspect.");
}

bool FileEntry::IsReferenceImage() const
{
    return StartsWithNoCase(name, "RefImage.");
}

bool FileEntry::IsInsp0File() const
{
    return StartsWithNoCase(name, "Insp0");
}

// The pointer refers into the list itself, so adding or removing entries can leave it dangling.
// Null means that no entry has the name.
const FileEntry* FileEntryList::Find(const std::string& name) const
{
    for (const FileEntry& entry : entries) {
        if (EqualNoCase(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// An empty other list gives true here, but false in ContainsAny.
bool FileEntryList::ContainsAll(const FileEntryList& other) const
{
    return std::all_of(other.entries.begin(), other.entries.end(),
                       [this](const FileEntry& entry) { return Contains(entry.name); });
}

bool FileEntryList::ContainsAny(const FileEntryList& other) const
{
    return std::any_of(other.entries.begin(), other.entries.end(),
                       [this](const FileEntry& entry) { return Contains(entry.name); });
}

void FileEntryList::SetDirectory(const std::string& directory)
{
    for (FileEntry& entry : entries) {
        entry.directory = directory;
    }
}

// Entries without a namesake in other keep their size.
void FileEntryList::CopySizesFrom(const FileEntryList& other)
{
    for (FileEntry& entry : entries) {
        if (const FileEntry* source = other.Find(entry.name)) {
            entry.size = source->size;
        }
    }
}

void FileEntryList::Append(const FileEntryList& other)
{
    // A copy first: other may be this list.
    const std::vector<FileEntry> added = other.entries;
    entries.insert(entries.end(), added.begin(), added.end());
}

// The new record has no directory or key and a size of 0, so it serves for checks by name only.
void FileEntryList::AddIfMissing(const std::string& name)
{
    if (!Contains(name)) {
        entries.emplace_back("", name, 0, "");
    }
}

// Adds to what the list already holds. Name, size and key must all agree, and the record is taken
// from a; an entry of a that matches two of b is added twice.
void FileEntryList::CollectCommon(const FileEntryList& a, const FileEntryList& b)
{
    for (const FileEntry& entryA : a.entries) {
        for (const FileEntry& entryB : b.entries) {
            if (EqualNoCase(entryA.name, entryB.name) && entryA.size == entryB.size &&
                EqualNoCase(entryA.key, entryB.key)) {
                entries.push_back(entryA);
            }
        }
    }
}

// Takes out the first match only and does nothing if there is none.
void FileEntryList::Remove(const std::string& name)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&name](const FileEntry& entry) { return EqualNoCase(entry.name, name); });
    if (found != entries.end()) {
        entries.erase(found);
    }
}

void FileEntryList::RemoveAll(const FileEntryList& other)
{
    // Copied because other may be this list, whose entries would otherwise be erased while the
    // loop walks them.
    const std::vector<FileEntry> names = other.entries;
    for (const FileEntry& entry : names) {
        Remove(entry.name);
    }
}

// An empty text is found in every name, so it removes the first entry, and RemoveAllContaining
// with it empties the list.
bool FileEntryList::RemoveFirstContaining(const std::string& text)
{
    const std::string upperText = ToUpper(text);
    const auto found = std::find_if(entries.begin(), entries.end(), [&upperText](const FileEntry& entry) {
        return ToUpper(entry.name).find(upperText) != std::string::npos;
    });
    if (found == entries.end()) {
        return false;
    }
    entries.erase(found);
    return true;
}

void FileEntryList::RemoveAllContaining(const std::string& text)
{
    while (RemoveFirstContaining(text)) {
    }
}

// A file missing from this list counts as a mismatch, here and in SameKey.
bool FileEntryList::SameSize(const FileEntry& entry) const
{
    const FileEntry* mine = Find(entry.name);
    return mine != nullptr && mine->size == entry.size;
}

bool FileEntryList::SameKey(const FileEntry& entry) const
{
    const FileEntry* mine = Find(entry.name);
    return mine != nullptr && EqualNoCase(mine->key, entry.key);
}

// Checks each entry of other against this list with the given member function. Extra files in this
// list are ignored, and an empty other list matches.
bool FileEntryList::AllMatch(const FileEntryList& other, std::string& failedName,
                             bool (FileEntryList::*same)(const FileEntry&) const) const
{
    failedName.clear();
    for (const FileEntry& entry : other.entries) {
        if (!(this->*same)(entry)) {
            failedName = entry.name;
            return false;
        }
    }
    return true;
}

bool FileEntryList::AllSizesMatch(const FileEntryList& other, std::string& failedName) const
{
    return AllMatch(other, failedName, &FileEntryList::SameSize);
}

bool FileEntryList::AllKeysMatch(const FileEntryList& other, std::string& failedName) const
{
    return AllMatch(other, failedName, &FileEntryList::SameKey);
}

int32_t FileEntryList::TotalSize() const
{
    // The sum is 32-bit as the records' sizes are; wrap as unsigned to stay defined.
    uint32_t total = 0;
    for (const FileEntry& entry : entries) {
        total += static_cast<uint32_t>(entry.size);
    }
    return static_cast<int32_t>(total);
}

int64_t FileEntryList::SizeOnDisk(int32_t clusterSize) const
{
    // Without a usable cluster size the plain sum is returned, which also avoids a division by
    // zero.
    if (clusterSize <= 0) {
        return TotalSize();
    }
    int64_t total = 0;
    for (const FileEntry& entry : entries) {
        // Negative sizes count as 0, and 64 bits leave room for adding the cluster size before the
        // division.
        const int64_t size = std::max<int64_t>(entry.size, 0);
        // Rounds up to whole clusters: with 512 bytes, a size of 1 takes 512, 512 stays 512 and
        // 513 takes 1024. An empty file takes nothing.
        total += (size + clusterSize - 1) / clusterSize * clusterSize;
    }
    return total;
}

FileEntryList OneFile(const std::string& folder, const std::string& name, int32_t size)
{
    FileEntryList list;
    list.push_back(FileEntry(folder, name, size, ""));
    return list;
}

}  // namespace flashlane
