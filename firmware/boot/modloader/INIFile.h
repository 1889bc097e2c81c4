#pragma once
// INI documents: sections of key=value lines, read from and saved to a file.
// Section names and keys are looked up ignoring case; within a section the
// first entry of a key wins. A document belongs to one task at a time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lmsx {

constexpr int INI_NAME_SIZE = 81;        // section names and keys: 80 characters and a NUL
constexpr int INI_VALUE_SIZE = 257;      // values: 256 characters and a NUL
constexpr int INI_FILE_NAME_SIZE = 260;  // file names: 259 characters and a NUL

// Equal length and equal characters after toupper; nothing else is normalised.
bool DoCaseInsensitiveStringsMatch(const char* a, const char* b);
// Space, tab, carriage return and line feed.
bool IsINIWhiteSpace(char c);

// One key=value line. Callers that hold an entry may read and overwrite
// m_Value in place (at most 256 characters); SaveFile refuses a document
// whose texts hold line breaks.
class INIEntry {
public:
    INIEntry();
    // Asserts a non-empty key; texts longer than their storage are cut.
    INIEntry(const char* DefaultKeyID, const char* DefaultValue);
    INIEntry(const INIEntry& other) = default;
    INIEntry& operator=(const INIEntry& other) = default;
    void Copy(const INIEntry& other) { *this = other; }
    INIEntry* GetAddress() { return this; }

    const char* GetKeyID() const { return m_KeyID; }
    const char* GetValue() const { return m_Value; }
    // Replaces the value; false (value unchanged) when it would not read
    // back as given (see INIFile::IsValidValue).
    bool SetValue(const char* value);

    char m_KeyID[INI_NAME_SIZE];
    char m_Value[INI_VALUE_SIZE];
};

class INISection {
public:
    // Asserts a non-empty name.
    explicit INISection(const char* SectionID);
    virtual ~INISection() = default;
    INISection(const INISection& other) = default;
    INISection& operator=(const INISection& other) = default;
    void Copy(const INISection& other) { *this = other; }
    INISection* GetAddress() { return this; }

    void Clear() { m_Entries.clear(); }
    // Appends the entry; false when the key exists (its value is kept) or when
    // the key or value cannot be saved and read back as given (see IsValidKey, IsValidValue).
    bool AddEntry(const char* KeyID, const char* Value);
    bool HasEntry(const char* KeyID) const;
    // The first entry of that key, or null.
    INIEntry* GetEntry(const char* KeyID);
    // Asserts 0 <= Index < GetTotalEntries(); null when out of range.
    INIEntry* GetEntry(int32_t Index);
    int32_t GetTotalEntries() const { return static_cast<int32_t>(m_Entries.size()); }
    const char* GetSectionID() const { return m_SectionID; }

    std::vector<INIEntry> m_Entries;

private:
    friend class INIFile;
    void appendRead(const char* key, const char* value);

    char m_SectionID[INI_NAME_SIZE];
};

class INIFile {
public:
    INIFile();
    virtual ~INIFile();
    INIFile(const INIFile&) = default;
    INIFile& operator=(const INIFile&) = default;

    // Removes all sections; the file name stays.
    void Reset();
    // Reset, then binds the document to the sensor file name (nothing is
    // written). Asserts a non-empty name; false (unbound) when it is longer than 259 characters.
    bool CreateNewFile(const char* FileName);
    // CreateNewFile, then reads the file. False when it cannot be opened: the
    // document is then empty but bound, and SaveFile creates the file.
    bool LoadFile(const char* FileName);
    // Reads the stream into the present document and closes it; false only for a null stream.
    bool LoadFile(FILE* stream);
    // Replaces the bound file with the document, through a temporary file.
    // False when no file is bound, the file cannot be written, or a text of the
    // document would not read back as it stands (the file is then not touched).
    bool SaveFile();
    // Writes the document to its file only where nothing stands at that name
    // yet: created exclusively, never replacing a file, however it came
    // there. False as SaveFile, and when something is at the name.
    bool SaveNewFile();

    // False when a section of that name exists or the name cannot be saved and read back.
    bool AddSection(const char* SectionID);
    // Adds the section when missing, then the entry; false when the key exists
    // (no replacement) or a text is refused. A refused entry adds no section.
    bool AddEntry(const char* SectionID, const char* KeyID, const char* Value);
    bool HasSection(const char* SectionID) const;
    bool HasEntry(const char* SectionID, const char* KeyID) const;
    // The first section of that name, or null.
    INISection* GetSection(const char* SectionID);
    // Asserts 0 <= Index < GetTotalSections(); null when out of range.
    INISection* GetSection(int32_t Index);
    int32_t GetTotalSections() const { return static_cast<int32_t>(m_Sections.size()); }
    // The entry, or null when the section or the key is missing.
    INIEntry* GetEntry(const char* SectionID, const char* KeyID);
    bool IsLoaded() const { return m_FileName[0] != '\0'; }
    const char* GetFileName() const { return m_FileName; }

    // Texts that save and read back unchanged: not empty (a value may be),
    // within their storage, no line break, no white space at either end;
    // section names without "=" or "]", keys without "=".
    static bool IsValidSectionID(const char* SectionID);
    static bool IsValidKey(const char* KeyID);
    static bool IsValidValue(const char* Value);

    std::vector<INISection> m_Sections;

private:
    void readLine(const char* line, int32_t& current);
    // The file's text; false (reported) when a text of the document would
    // not read back.
    bool documentText(std::string& text) const;

    char m_FileName[INI_FILE_NAME_SIZE];
};

}  // namespace lmsx
