/*
 * Keeps a set of named entries in three files: a map (.NVM) with each entry's name and size, and
 * two data files (.NVA, .NVB) holding the bare values. Load resets the entries, judges the files
 * and reads the newest usable data file, either by the map or by the order of the entries. Persist
 * normally writes the data file that is not the newest, under a higher generation, so the previous
 * copy stays on disk meanwhile. The change flags and m_writeState carry what loading found over to
 * the next save, which writes nothing unless the archive is loaded.
 */
#include "engine/MappedFileArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/WriteAll.h"

namespace flashlane {

namespace {

// Counted in four-byte words: eight for the map header, seven for the data header, two (tag size,
// value size) before each tag in the map.
constexpr size_t kMapHeaderSize = 32;
constexpr size_t kDataHeaderSize = 28;
constexpr size_t kEntryRecordSize = 8;
// Archive files come from a sensor: a larger one is not an archive of ours.
constexpr std::streamoff kMaxArchiveFile = 16 * 1024 * 1024;

// False for a file that is missing, over the limit or read short. An empty file succeeds, so
// callers check the length before they parse.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || length > kMaxArchiveFile) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.assign(static_cast<size_t>(length), '\0');
    return static_cast<bool>(in.read(bytes.data(), length));
}

// Kept apart from 0, which means that the file was created but took no bytes.
constexpr size_t kNotCreated = static_cast<size_t>(-1);

// Writes the bytes as the file's whole content: the count written (all of
// them on success), or kNotCreated when the file could not be created.
size_t WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // O_TRUNC discards the old content at once, so a write that stops midway leaves a short file.
    // For a data file, the size check in JudgeDataFiles then refuses it.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        return kNotCreated;
    }
    const size_t written = WriteAll(file, bytes.data(), bytes.size());
    close(file);
    return written;
}

// The part of a file a write stopped in: the first part that ends after
// the count written.
const char* StoppedIn(const std::vector<std::pair<size_t, const char*>>& parts, size_t written)
{
    // With a 32-byte header and a first entry record ending at 40, a write that stopped at 36 is
    // reported as the entry header.
    for (const auto& [end, part] : parts) {
        if (written < end) {
            return part;
        }
    }
    return parts.back().second;
}

// Reads four bytes, highest first; the caller makes sure they exist. Without the unsigned cast a
// byte such as 0xFF could be sign-extended and overwrite the higher bytes.
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) {
        word = (word << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return word;
}

// The inverse of WordAt: 300 (0x0000012C) is appended as 00 00 01 2C.
void AppendWord(std::string& bytes, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
    }
}

// Stored integers are big-endian; the entries hold them in memory order.
void ToMemoryOrder(std::string& value, const ArchiveEntry& entry)
{
    // Reversing is its own inverse, so the same call serves loading and saving.
    if (entry.ReversesBytes() && std::endian::native == std::endian::little) {
        std::reverse(value.begin(), value.end());
    }
}

std::string HeaderText(const ArchiveMapHeader& h)
{
    // The longest text is 89 characters: 10 for the magic, seven numbers of up to 10 digits and 9
    // separators.
    char text[160];
    std::snprintf(text, sizeof text, "{0x%08X:%u.%u.%u:%u:%u:%u:%u}", h.magic, h.version[0], h.version[1], h.version[2],
                  h.entries, h.largestTag, h.largestValue, h.valueSum);
    return text;
}

// Needs at least 32 bytes, which LoadFiles checks before the call.
ArchiveMapHeader ParseMapHeader(const std::string& bytes)
{
    ArchiveMapHeader header;
    header.magic = WordAt(bytes, 0);
    header.version = {WordAt(bytes, 4), WordAt(bytes, 8), WordAt(bytes, 12)};
    header.entries = WordAt(bytes, 16);
    header.largestTag = WordAt(bytes, 20);
    header.largestValue = WordAt(bytes, 24);
    header.valueSum = WordAt(bytes, 28);
    return header;
}

}  // namespace

// One data file as judged at load. It is valid when magic and size are right, agrees with the
// ideal when version, entry count and value sum match the program's entries, and is usable when it
// matches either those or the stored map. needsWriting starts true so that a file skipped early
// counts as one to rewrite.
struct MappedFileArchive::DataFile {
    char which = 'A';
    std::string bytes;
    ArchiveDataHeader header;
    bool valid = false;
    bool agreesIdeal = false;
    bool usable = false;
    bool needsWriting = true;
};

PersistenceArchive::PersistenceArchive(bool readOnly, std::string folder, std::string name, ArchiveVersion version)
    : m_readOnly(readOnly), m_folder(std::move(folder)), m_name(std::move(name)), m_version(version)
{
}

void PersistenceArchive::Log(ArchiveLogType type, const std::string& text) const
{
    if (m_log) {
        m_log(type, m_name, text);
    }
}

void PersistenceArchive::RemoveEntry(ArchiveEntry* entry)
{
    // The slot is emptied, not erased, so no other entry moves and a running loop over the list
    // stays valid. Loops over m_entries therefore have to skip nulls.
    std::replace(m_entries.begin(), m_entries.end(), entry, static_cast<ArchiveEntry*>(nullptr));
}

// Closes an access to an entry: a changed value marks the archive for saving, except when it is
// read-only, and releases the lock. m_dataChanged must be set too, since PersistFiles writes no
// data file without it.
void PersistenceArchive::EndEntryAccess(const ArchiveEntry& entry)
{
    if (entry.IsChanged() && !m_readOnly) {
        m_persistenceRequired = true;
    }
    Unlock();
    if (m_persistenceRequired) {
        m_dataChanged = true;
    }
}

// Compares with letter case; the first entry of that name wins. An empty name finds nothing, which
// also covers an empty tag in a map.
ArchiveEntry* PersistenceArchive::FindEntry(const std::string& name) const
{
    if (name.empty()) {
        return nullptr;
    }
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&name](const ArchiveEntry* entry) {
        return entry != nullptr && entry->Name() == name;
    });
    return found != m_entries.end() ? *found : nullptr;
}

// A second call on a loaded archive returns true without reading. When no data can be loaded, a
// read-only archive fails, while a writable one counts as loaded and is marked for saving, at once
// if allowInitialSave is set.
bool PersistenceArchive::Load(bool allowInitialSave)
{
    if (m_readOnly && allowInitialSave) {
        Log(ArchiveLogType::Warning, "ReadOnly Archive Opened With Initial Save Allowed (Save Disabled)");
    }
    if (m_loaded) {
        return true;
    }
    Log(ArchiveLogType::Information, "Loading Archive...");
    Lock();
    // Defaults go in before the files are read, so an entry that the stored map does not name
    // keeps its default.
    for (ArchiveEntry* entry : m_entries) {
        if (entry != nullptr) {
            entry->ResetToDefault();
        }
    }
    // Cleared here because LoadFiles raises it again for each mismatch it finds.
    m_persistenceRequired = false;
    const bool filesLoaded = LoadFiles();
    Unlock();
    if (!filesLoaded) {
        if (m_readOnly) {
            Log(ArchiveLogType::Error, "Load Archive Failed");
            return false;
        }
        m_loaded = true;
        m_persistenceRequired = true;
        return !allowInitialSave || Persist(false);
    }
    const bool newEntries = std::any_of(m_entries.begin(), m_entries.end(), [](const ArchiveEntry* entry) {
        return entry != nullptr && entry->IsChanged();
    });
    if (!m_readOnly && newEntries) {
        Log(ArchiveLogType::Information, "New Entries Will Require Persistence");
        m_persistenceRequired = true;
    }
    // A read-only archive cannot mend its files, so one missing or differing file among the three
    // fails the load, even though the entries may already have been filled from a good one.
    if (m_readOnly && m_persistenceRequired) {
        Log(ArchiveLogType::Error, "Archive Persistence Required For A ReadOnly File");
        return false;
    }
    m_loaded = true;
    if (m_persistenceRequired) {
        return !allowInitialSave || Persist(false);
    }
    Log(ArchiveLogType::Information, "...Archive Loaded (No Persistence Required)");
    return true;
}

bool PersistenceArchive::Save(bool force)
{
    if (m_readOnly) {
        Log(ArchiveLogType::Error, "Attempt To Save A ReadOnly Archive (Operation Aborted)");
        return false;
    }
    return Persist(force);
}

// The one way to the disk, used by Save, Load, Release and SetWriteMode. With force it goes on
// although nothing is marked as required, but PersistFiles still writes only what m_dataChanged
// and m_mapChanged call for; ForcePersistence sets both.
bool PersistenceArchive::Persist(bool force)
{
    if (m_readOnly) {
        Log(ArchiveLogType::Error, "Attempt To Persist A ReadOnly Archive");
        return false;
    }
    if (!m_loaded || (!m_persistenceRequired && !force)) {
        return true;
    }
    Log(ArchiveLogType::Information, "Persisting Archive...");
    Lock();
    const bool written = PersistFiles();
    for (ArchiveEntry* entry : m_entries) {
        if (entry != nullptr) {
            entry->ClearChanged();
        }
    }
    Unlock();
    if (!written) {
        // After a failed write the archive counts as not loaded, so further calls return at the
        // check above until Load has run again.
        m_loaded = false;
        Log(ArchiveLogType::Error, "...Persist Archive Failed");
        return false;
    }
    m_persistenceRequired = false;
    Log(ArchiveLogType::Information, "...Archive Persisted Successfully");
    return true;
}

// Ends the loaded state; a call on an archive that is not loaded does nothing and returns true.
// Pending changes are written only for a writable archive with allowFinalSave, otherwise their
// mark is dropped.
bool PersistenceArchive::Release(bool allowFinalSave)
{
    if (m_readOnly && allowFinalSave) {
        Log(ArchiveLogType::Warning, "ReadOnly Archive Closed With Final Save Allowed (Save Disabled)");
    }
    if (!m_loaded) {
        return true;
    }
    Log(ArchiveLogType::Information, "Releasing Archive...");
    if (!m_readOnly && m_persistenceRequired && allowFinalSave && !Persist(false)) {
        Log(ArchiveLogType::Error, "...Release Failed (Error Persisting Final Changes)");
        return false;
    }
    m_loaded = false;
    m_persistenceRequired = false;
    Log(ArchiveLogType::Information, "...Archive Released Successfully");
    return true;
}

void PersistenceArchive::SetWriteMode(bool on)
{
    if (m_readOnly) {
        Log(ArchiveLogType::Error, "Attempt To Change Write Mode For ReadOnly File");
        return;
    }
    m_writeMode = on;
    // Changes already waiting are saved as soon as the mode is switched on.
    if (on && m_persistenceRequired) {
        Persist(false);
    }
}

// Marks the map and both data files for writing but writes nothing itself. m_persistenceRequired
// stays as it was, so a following Save needs force unless something else is pending.
void PersistenceArchive::ForcePersistence()
{
    if (m_readOnly) {
        Log(ArchiveLogType::Error, "Attempt To Override Persistence Flags For ReadOnly File");
        return;
    }
    m_mapChanged = true;
    m_dataChanged = true;
    m_writeState = 3;
}

// Adds a separator only where the folder lacks one: "work" and "LMSX_SYS" give
// "work/LMSX_SYS.NVM". An empty folder gives the bare file name.
std::string MappedFileArchive::FilePath(const char* extension) const
{
    std::string path = m_folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += '/';
    }
    return path + m_name + extension;
}

// Describes the map that the present entries would produce, with emptied slots left out. Tag sizes
// include the closing zero, so "HWMajorVersion" counts 15.
ArchiveMapHeader MappedFileArchive::IdealHeader() const
{
    ArchiveMapHeader ideal;
    ideal.version = m_version;
    for (const ArchiveEntry* entry : m_entries) {
        if (entry == nullptr) {
            continue;
        }
        ++ideal.entries;
        ideal.largestTag = std::max(ideal.largestTag, static_cast<uint32_t>(entry->Name().size() + 1));
        ideal.largestValue = std::max(ideal.largestValue, static_cast<uint32_t>(entry->StoredSize()));
        ideal.valueSum += static_cast<uint32_t>(entry->StoredSize());
    }
    return ideal;
}

// Checks both data files and plans the next save in m_writeState: 1 writes A, 2 writes B, 3 writes
// A, the map, then B, and 4 writes B, the map, then A. The last two rebuild both files.
void MappedFileArchive::JudgeDataFiles(DataFile& a, DataFile& b, const ArchiveMapHeader& ideal,
                                       const ArchiveMapHeader* map)
{
    uint32_t newest = 0;
    for (DataFile* file : {&a, &b}) {
        const std::string label = std::string("Data File '") + file->which + "' Not Found";
        const std::string path = FilePath(file->which == 'A' ? ".NVA" : ".NVB");
        if (!ReadWholeFile(path, file->bytes) || file->bytes.size() < kDataHeaderSize ||
            WordAt(file->bytes, 0) != ArchiveDataHeader::kMagic) {
            Log(ArchiveLogType::Warning, label);
            continue;
        }
        ArchiveDataHeader& h = file->header;
        h.version = {WordAt(file->bytes, 4), WordAt(file->bytes, 8), WordAt(file->bytes, 12)};
        h.entries = WordAt(file->bytes, 16);
        h.generation = WordAt(file->bytes, 20);
        h.valueSum = WordAt(file->bytes, 24);
        // Must match exactly: values of 8 bytes in all need a file of 36. The sum is taken in 64
        // bits because a stored 0xFFFFFFFF plus 28 would wrap to 27 in 32 bits.
        if (file->bytes.size() != kDataHeaderSize + static_cast<uint64_t>(h.valueSum)) {
            Log(ArchiveLogType::Warning, "Data File Size Incorrect");
            Log(ArchiveLogType::Warning, label);
            continue;
        }
        file->valid = true;
        newest = std::max(newest, h.generation);
        const auto agrees = [&h](const ArchiveMapHeader& m) {
            return h.version == m.version && h.entries == m.entries && h.valueSum == m.valueSum;
        };
        file->agreesIdeal = agrees(ideal);
        // A file that fits only the stored map can still be read through it, but stays marked for
        // rewriting in the present layout.
        file->usable = file->agreesIdeal || (map != nullptr && agrees(*map));
        file->needsWriting = !file->agreesIdeal;
    }
    m_generation = newest;
    const uint32_t genA = a.valid ? a.header.generation : 0;
    const uint32_t genB = b.valid ? b.header.generation : 0;
    // A file that needs writing goes first, and if both do, the one with the lower generation. If
    // both are good, the older is next: with A at 7 and B at 6 the state is 2, and the next save
    // puts generation 8 into B.
    if (a.needsWriting) {
        m_writeState = !b.needsWriting ? 1 : (genA < genB ? 3 : 4);
    } else {
        m_writeState = (b.needsWriting || genA >= genB) ? 2 : 1;
    }
    if (a.needsWriting || b.needsWriting) {
        m_dataChanged = true;
        m_persistenceRequired = true;
    }
}

bool MappedFileArchive::LoadFiles()
{
    // Taken before m_version adopts the map's version; afterwards a difference in version would no
    // longer show.
    const ArchiveMapHeader ideal = IdealHeader();
    std::string map;
    ArchiveMapHeader mapHeader;
    const bool haveMap = ReadWholeFile(FilePath(".NVM"), map) && map.size() >= kMapHeaderSize &&
                         WordAt(map, 0) == ArchiveMapHeader::kMagic;
    if (haveMap) {
        mapHeader = ParseMapHeader(map);
        m_version = mapHeader.version;
        if (!(mapHeader == ideal)) {
            m_mapChanged = true;
            m_persistenceRequired = true;
            Log(ArchiveLogType::Warning, "Map Version Mismatch (Persistence Ordered)\n   Ideal=" + HeaderText(ideal) +
                                             "\n  Actual=" + HeaderText(mapHeader));
        }
    } else {
        Log(ArchiveLogType::Warning, "Map Not Found (Using Ideal Version)");
        m_mapChanged = true;
        m_persistenceRequired = true;
    }
    DataFile a;
    DataFile b;
    b.which = 'B';
    JudgeDataFiles(a, b, ideal, haveMap ? &mapHeader : nullptr);
    // The higher generation wins among usable files; A is kept on a tie.
    const DataFile* chosen = a.usable ? &a : nullptr;
    if (b.usable && (chosen == nullptr || b.header.generation > a.header.generation)) {
        chosen = &b;
    }
    if (chosen == nullptr) {
        m_persistenceRequired = true;
        return false;
    }
    // The map is used when it matches the ideal, or when the data does not and so must fit the
    // map. Otherwise the data already has the present layout while the map is absent or different,
    // as after a save that stopped between data file and map, and is read by entry order.
    if (haveMap && (mapHeader == ideal || !chosen->agreesIdeal)) {
        return ReadMapped(map, mapHeader, chosen->bytes);
    }
    return ReadIdeal(chosen->bytes);
}

// Takes the value as a copy because the bytes may be reversed in place. Both readers carry on
// after a refused value, so it does not fail the load.
bool MappedFileArchive::SetEntryFromStored(ArchiveEntry& entry, std::string value)
{
    ToMemoryOrder(value, entry);
    if (!entry.SetFrom(value.data(), value.size())) {
        return false;
    }
    entry.MarkTaken();
    return true;
}

// Walks the map and the data side by side, matching entries by name, so their order may differ
// from the program's. A failure midway leaves the entries read so far filled.
bool MappedFileArchive::ReadMapped(const std::string& map, const ArchiveMapHeader& header, const std::string& data)
{
    Log(ArchiveLogType::Information, "Loading Mapped Archive...");
    const auto fail = [this](const char* why) {
        Log(ArchiveLogType::Error, std::string("...Loading Archive Failed (") + why + ")");
        return false;
    };
    size_t mapAt = kMapHeaderSize;
    size_t dataAt = kDataHeaderSize;
    for (uint32_t i = 0; i < header.entries; ++i) {
        // The positions never pass the end, so the subtraction cannot wrap, whereas adding a size
        // from the file to a position might. An overstated entry count also ends here.
        if (map.size() - mapAt < kEntryRecordSize) {
            return fail("Error Reading Map EntryHeader");
        }
        const uint32_t tagSize = WordAt(map, mapAt);
        const uint32_t valueSize = WordAt(map, mapAt + 4);
        mapAt += kEntryRecordSize;
        if (tagSize > header.largestTag) {
            return fail("Invalid TagID Size");
        }
        if (map.size() - mapAt < tagSize) {
            return fail("Error Reading Map TagID");
        }
        const std::string tag = map.substr(mapAt, tagSize);
        mapAt += tagSize;
        if (valueSize > header.largestValue) {
            return fail("Invalid Data Value Size");
        }
        if (data.size() - dataAt < valueSize) {
            return fail("Error Reading Data Value");
        }
        const std::string value = data.substr(dataAt, valueSize);
        // Moves on even when the entry is unknown or its size is not accepted; otherwise every
        // later value would be read from the wrong place.
        dataAt += valueSize;
        ArchiveEntry* entry = FindEntry(tag.substr(0, tag.find('\0')));
        if (entry != nullptr && entry->AcceptsStoredSize(valueSize)) {
            SetEntryFromStored(*entry, value);
        }
    }
    Log(ArchiveLogType::Information, "...Mapped Archive Loaded Successfully");
    return true;
}

// Nothing in the data names a value, so position alone decides: two entries of 4 bytes are read at
// 28 and 32. The order of m_entries must be the one the file was written with.
bool MappedFileArchive::ReadIdeal(const std::string& data)
{
    Log(ArchiveLogType::Information, "Loading Ideal Archive...");
    size_t at = kDataHeaderSize;
    for (ArchiveEntry* entry : m_entries) {
        if (entry == nullptr) {
            continue;
        }
        const size_t size = entry->StoredSize();
        if (data.size() - at < size) {
            Log(ArchiveLogType::Error, "...Load Archive Failed (Error Reading Data Value)");
            return false;
        }
        SetEntryFromStored(*entry, data.substr(at, size));
        at += size;
    }
    Log(ArchiveLogType::Information, "...Ideal Archive Loaded Successfully");
    return true;
}

bool MappedFileArchive::WriteMap()
{
    Log(ArchiveLogType::Information, "Persisting Map...");
    ArchiveMapHeader header = IdealHeader();
    header.version = m_version;
    std::string bytes;
    for (const uint32_t word : {header.magic, header.version[0], header.version[1], header.version[2], header.entries,
                                header.largestTag, header.largestValue, header.valueSum}) {
        AppendWord(bytes, word);
    }
    // Records where each part ends in the buffer, so that a short write can be reported by the
    // part it stopped in.
    std::vector<std::pair<size_t, const char*>> parts{{bytes.size(), "Error Writing Header"}};
    for (const ArchiveEntry* entry : m_entries) {
        if (entry != nullptr) {
            AppendWord(bytes, static_cast<uint32_t>(entry->Name().size() + 1));
            AppendWord(bytes, static_cast<uint32_t>(entry->StoredSize()));
            parts.emplace_back(bytes.size(), "Error Writing EntryHeader");
            bytes.append(entry->Name().c_str(), entry->Name().size() + 1);
            parts.emplace_back(bytes.size(), "Error Writing Entry TagID");
        }
    }
    const size_t written = WriteWholeFile(FilePath(".NVM"), bytes);
    if (written != bytes.size()) {
        Log(ArchiveLogType::Error, std::string("...Persist Map Failed (") +
                                       (written == kNotCreated ? "Error Creating File" : StoppedIn(parts, written)) +
                                       ")");
        return false;
    }
    Log(ArchiveLogType::Information, "...Map Persisted Successfully");
    return true;
}

bool MappedFileArchive::WriteData(char which)
{
    Log(ArchiveLogType::Information, "Persisting Data...");
    const ArchiveMapHeader sizes = IdealHeader();
    std::string bytes;
    for (const uint32_t word : {ArchiveDataHeader::kMagic, m_version[0], m_version[1], m_version[2], sizes.entries,
                                m_generation, sizes.valueSum}) {
        AppendWord(bytes, word);
    }
    for (const ArchiveEntry* entry : m_entries) {
        if (entry == nullptr) {
            continue;
        }
        std::string value(entry->StoredSize(), '\0');
        // The values are collected before the file is opened, so a failure here leaves the old
        // data file untouched.
        if (!entry->CopyOut(value.data(), value.size())) {
            Log(ArchiveLogType::Error, "...Persist Data Failed (Error Extracting Value)");
            return false;
        }
        ToMemoryOrder(value, *entry);
        bytes += value;
    }
    const size_t written = WriteWholeFile(FilePath(which == 'A' ? ".NVA" : ".NVB"), bytes);
    if (written != bytes.size()) {
        const char* stopped = written == kNotCreated      ? "Error Creating File"
                              : written < kDataHeaderSize ? "Error Writing Header"
                                                          : "Error Writing Value";
        Log(ArchiveLogType::Error, std::string("...Persist Data Failed (") + stopped + ")");
        return false;
    }
    Log(ArchiveLogType::Information, "...Data Persisted Successfully");
    return true;
}

// Writes one data file, then the map if it changed, then in states 3 and 4 the other data file.
// Each step needs the one before to have succeeded, so the second data file is not touched until
// the first and the map are written.
bool MappedFileArchive::PersistFiles()
{
    bool written = true;
    if (m_dataChanged) {
        // The raised number makes the file about to be written the newest at the next load.
        ++m_generation;
        const bool fileA = m_writeState == 1 || m_writeState == 3;
        Log(ArchiveLogType::Information, fileA ? "Persisting Data File 'A'" : "Persisting Data File 'B'");
        written = WriteData(fileA ? 'A' : 'B');
        if (m_writeState == 1 || m_writeState == 2) {
            // Swaps 1 and 2, so ordinary saves alternate between the files.
            m_writeState = 3 - m_writeState;
        }
    }
    if (written && m_mapChanged) {
        Log(ArchiveLogType::Information, "Persisting 'MAP' File");
        written = WriteMap();
        m_mapChanged = !written;
    }
    if (written && m_dataChanged && (m_writeState == 3 || m_writeState == 4)) {
        // The second copy gets its own number. With no data files at first, state 4 writes B as 1
        // and A as 2, then leaves state 2, so the next save writes B as 3.
        ++m_generation;
        const bool fileB = m_writeState == 3;
        Log(ArchiveLogType::Information, fileB ? "[INFO] Persisting Data File 'B'" : "Persisting Data File 'A'");
        written = WriteData(fileB ? 'B' : 'A');
        m_writeState = fileB ? 1 : 2;
    }
    m_dataChanged = false;
    return written;
}

}  // namespace flashlane
