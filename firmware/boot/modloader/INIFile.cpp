// INI documents in memory, their reader and their writer.
#include "boot/modloader/INIFile.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <string>

#include "board/AtomicFile.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Copies text into fixed storage, cut to fit.
template <size_t N>
void copyText(char (&to)[N], const char* from)
{
    // Null becomes an empty text, and snprintf ends the result with a NUL even when it cuts: 81
    // bytes of storage keep at most 80 characters. The cut is silent, so callers that must not
    // lose text check with fits first.
    std::snprintf(to, N, "%s", from != nullptr ? from : "");
}

bool holdsLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

bool fits(const char* text, size_t storage)
{
    // Strictly less, to leave room for the NUL: 80 characters fit into 81 bytes, 81 do not.
    return std::strlen(text) < storage;
}

// The reader takes white space off both ends of every text, so a text that
// has some there would come back changed, or not at all.
bool endsTrimmed(const char* text)
{
    // The empty text is accepted before the ends are looked at; length - 1 would otherwise wrap
    // around and index far outside the text.
    const size_t length = std::strlen(text);
    return length == 0 || (!IsINIWhiteSpace(text[0]) && !IsINIWhiteSpace(text[length - 1]));
}

// The stretch first..last (both inclusive) without whitespace at its ends;
// present when something remains.
bool ExtractINIText(const char* first, const char* last, std::string& out)
{
    out.clear();
    // Happens for an empty stretch, such as the value of a last line "key=" without a line break,
    // where first already stands on the NUL.
    if (last < first) {
        return false;
    }
    while (first <= last && IsINIWhiteSpace(*first)) {
        ++first;
    }
    while (last >= first && IsINIWhiteSpace(*last)) {
        --last;
    }
    if (last >= first) {
        out.assign(first, static_cast<size_t>(last - first + 1));
    }
    return !out.empty();
}

}  // namespace

bool DoCaseInsensitiveStringsMatch(const char* a, const char* b)
{
    // Null matches nothing, not even another null, so a lookup with a null name simply finds no
    // entry.
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // With equal lengths settled, the loop below needs to watch for the end of a alone.
    if (std::strlen(a) != std::strlen(b)) {
        return false;
    }
    for (; *a != '\0'; ++a, ++b) {
        // The casts matter for characters above 127: toupper is undefined for negative values
        // other than EOF, which a signed char could yield.
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return true;
}

bool IsINIWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

INIEntry::INIEntry()
    : m_KeyID{}, m_Value{}
{
}

INIEntry::INIEntry(const char* DefaultKeyID, const char* DefaultValue)
{
    assert(DefaultKeyID != nullptr && std::strlen(DefaultKeyID) > 0);
    copyText(m_KeyID, DefaultKeyID);
    copyText(m_Value, DefaultValue);
}

bool INIEntry::SetValue(const char* value)
{
    // A value that is too long is refused here, not cut as in the constructor: 256 characters are
    // taken, 257 leave the old value in place.
    if (!INIFile::IsValidValue(value)) {
        return false;
    }
    copyText(m_Value, value);
    return true;
}

INISection::INISection(const char* SectionID)
{
    assert(SectionID != nullptr && std::strlen(SectionID) > 0);
    copyText(m_SectionID, SectionID);
}

bool INISection::AddEntry(const char* KeyID, const char* Value)
{
    if (!INIFile::IsValidKey(KeyID) || !INIFile::IsValidValue(Value) || HasEntry(KeyID)) {
        return false;
    }
    // Growing the vector can move the entries, so pointers obtained from GetEntry must not be used
    // after an entry is added.
    m_Entries.emplace_back(KeyID, Value);
    return true;
}

void INISection::appendRead(const char* key, const char* value)
{
    // A repeated key in a file is dropped without a report, which keeps the first value. readLine
    // has already checked both texts, so nothing is cut here.
    if (!HasEntry(key)) {
        m_Entries.emplace_back(key, value);
    }
}

bool INISection::HasEntry(const char* KeyID) const
{
    for (const INIEntry& e : m_Entries) {
        if (DoCaseInsensitiveStringsMatch(e.m_KeyID, KeyID)) {
            return true;
        }
    }
    return false;
}

INIEntry* INISection::GetEntry(const char* KeyID)
{
    for (INIEntry& e : m_Entries) {
        if (DoCaseInsensitiveStringsMatch(e.m_KeyID, KeyID)) {
            return &e;
        }
    }
    return nullptr;
}

INIEntry* INISection::GetEntry(int32_t Index)
{
    assert(Index >= 0 && Index < GetTotalEntries());
    if (Index < 0 || Index >= GetTotalEntries()) {
        return nullptr;
    }
    return &m_Entries[static_cast<size_t>(Index)];
}

INIFile::INIFile()
    : m_FileName{}
{
}

INIFile::~INIFile()
{
    Reset();
}

void INIFile::Reset()
{
    m_Sections.clear();
}

bool INIFile::CreateNewFile(const char* FileName)
{
    assert(FileName != nullptr && std::strlen(FileName) > 0);
    // The old content and name go before the new name is checked, so a refused name leaves an
    // empty, unbound document that SaveFile will not write. FileName must therefore not point into
    // this document's own m_FileName.
    Reset();
    m_FileName[0] = '\0';
    if (FileName == nullptr || !fits(FileName, sizeof m_FileName)) {
        return false;
    }
    copyText(m_FileName, FileName);
    return m_FileName[0] != '\0';
}

bool INIFile::LoadFile(const char* FileName)
{
    if (!CreateNewFile(FileName)) {
        return false;
    }
    FILE* stream = ioFopen(m_FileName, "r");
    if (stream == nullptr) {
        return false;
    }
    return LoadFile(stream);
}

bool INIFile::LoadFile(FILE* stream)
{
    if (stream == nullptr) {
        return false;
    }
    // A line longer than the buffer arrives in pieces, each read as a line.
    char line[1000];
    // No section is current at the start, even when the document already holds some: entries
    // before the first header are dropped, not added to an older section.
    int32_t current = -1;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        readLine(line, current);
    }
    std::fclose(stream);
    return true;
}

// One line of a file: a section header, an entry of the current section, or
// nothing. Texts that would not save and read back as they are (too long for
// their storage, or holding a carriage return inside) drop the line; an
// unusable header also drops the entries under it, so that they do not land
// in the section before.
void INIFile::readLine(const char* line, int32_t& current)
{
    const char* end = line + std::strlen(line);
    // The first "=" decides both the kind of line and the split: "k=a=b" gives key "k" and value
    // "a=b", and "[a=b]" is an entry, not a header. There is no comment syntax, so "; x=1" is an
    // entry with key "; x".
    const char* equals = std::strchr(line, '=');
    std::string text;
    if (equals == nullptr) {
        const char* open = std::strchr(line, '[');
        const char* close = std::strchr(line, ']');
        // The name lies between the first "[" and the first "]"; text outside them is ignored, so
        // "x [net] y" opens section "net".
        if (open == nullptr || close == nullptr || !ExtractINIText(open + 1, close - 1, text)) {
            return;
        }
        if (!IsValidSectionID(text.c_str())) {
            current = -1;
            return;
        }
        // A repeated header opens a second section of that name instead of joining the first.
        // Lookups by name find the first; the later one is reached by index and is still saved.
        m_Sections.emplace_back(text.c_str());
        current = GetTotalSections() - 1;
        return;
    }
    if (current < 0) {
        return;
    }
    std::string value;
    // The result is ignored because a value may be empty. The stretch includes the line break,
    // which is trimmed with the other white space: " port = 80 \r\n" gives "port" and "80".
    ExtractINIText(equals + 1, end - 1, value);
    if (!ExtractINIText(line, equals - 1, text) || !IsValidKey(text.c_str()) || !IsValidValue(value.c_str())) {
        return;
    }
    m_Sections[static_cast<size_t>(current)].appendRead(text.c_str(), value.c_str());
}

bool INIFile::SaveFile()
{
    std::string text;
    // The whole text is built and checked before the file is written, so a refused document leaves
    // the file as it was.
    return IsLoaded() && documentText(text) && writeFileAtomically(m_FileName, text);
}

bool INIFile::SaveNewFile()
{
    std::string text;
    return IsLoaded() && documentText(text) && writeNewFileAtomically(m_FileName, text);
}

bool INIFile::documentText(std::string& text) const
{
    text.clear();
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        const INISection& section = m_Sections[s];
        // Checked again at saving because m_Sections, m_Entries and the entry texts are public and
        // can be changed without passing through AddSection, AddEntry or SetValue.
        if (!IsValidSectionID(section.GetSectionID())) {
            conPrintf("Error: INIFile::SaveFile() - section name cannot be saved (%s)\n", m_FileName);
            return false;
        }
        // The blank line between sections has neither "=" nor brackets, so readLine skips it.
        if (s > 0) {
            text += '\n';
        }
        text += '[';
        text += section.GetSectionID();
        text += "]\n";
        for (const INIEntry& e : section.m_Entries) {
            if (!IsValidKey(e.m_KeyID) || !IsValidValue(e.m_Value)) {
                conPrintf("Error: INIFile::SaveFile() - entry of section %s cannot be saved (%s)\n",
                          section.GetSectionID(), m_FileName);
                return false;
            }
            text += e.m_KeyID;
            text += '=';
            text += e.m_Value;
            text += '\n';
        }
    }
    return true;
}

bool INIFile::AddSection(const char* SectionID)
{
    if (!IsValidSectionID(SectionID) || HasSection(SectionID)) {
        return false;
    }
    // Growth copies the sections along with their entries, so INISection and INIEntry pointers
    // taken earlier from this document may no longer be valid.
    m_Sections.emplace_back(SectionID);
    return true;
}

bool INIFile::AddEntry(const char* SectionID, const char* KeyID, const char* Value)
{
    // All three texts are checked before the section is added; otherwise a bad key or value would
    // leave a new, empty section behind.
    if (!IsValidSectionID(SectionID) || !IsValidKey(KeyID) || !IsValidValue(Value)) {
        return false;
    }
    if (!HasSection(SectionID)) {
        AddSection(SectionID);
    }
    INISection* section = GetSection(SectionID);
    assert(section != nullptr);
    return section != nullptr && section->AddEntry(KeyID, Value);
}

bool INIFile::HasSection(const char* SectionID) const
{
    for (const INISection& s : m_Sections) {
        if (DoCaseInsensitiveStringsMatch(s.GetSectionID(), SectionID)) {
            return true;
        }
    }
    return false;
}

bool INIFile::HasEntry(const char* SectionID, const char* KeyID) const
{
    for (const INISection& s : m_Sections) {
        if (DoCaseInsensitiveStringsMatch(s.GetSectionID(), SectionID)) {
            // The search ends at the first section of that name, as GetSection does, so a key
            // found just in a later section of the same name counts as missing.
            return s.HasEntry(KeyID);
        }
    }
    return false;
}

INISection* INIFile::GetSection(const char* SectionID)
{
    for (INISection& s : m_Sections) {
        if (DoCaseInsensitiveStringsMatch(s.GetSectionID(), SectionID)) {
            return &s;
        }
    }
    return nullptr;
}

INISection* INIFile::GetSection(int32_t Index)
{
    assert(Index >= 0 && Index < GetTotalSections());
    if (Index < 0 || Index >= GetTotalSections()) {
        return nullptr;
    }
    return &m_Sections[static_cast<size_t>(Index)];
}

INIEntry* INIFile::GetEntry(const char* SectionID, const char* KeyID)
{
    INISection* section = GetSection(SectionID);
    return section != nullptr ? section->GetEntry(KeyID) : nullptr;
}

// A line break would let a text add lines or sections to the saved file; "="
// in a key or section name and "]" in a section name would change how the
// line is read back.
bool INIFile::IsValidSectionID(const char* SectionID)
{
    // "[" is allowed, since the reader takes the first one as the opening: "[[a]" reads back as
    // "[a". "]" is not, because the first one ends the name.
    return SectionID != nullptr && SectionID[0] != '\0' && fits(SectionID, INI_NAME_SIZE) &&
           std::strpbrk(SectionID, "\r\n=]") == nullptr && endsTrimmed(SectionID);
}

bool INIFile::IsValidKey(const char* KeyID)
{
    // Brackets are allowed in a key because readLine looks for "=" first: "a[0]=1" is read as an
    // entry with key "a[0]".
    return KeyID != nullptr && KeyID[0] != '\0' && fits(KeyID, INI_NAME_SIZE) &&
           std::strpbrk(KeyID, "\r\n=") == nullptr && endsTrimmed(KeyID);
}

bool INIFile::IsValidValue(const char* Value)
{
    // "=" may stand in a value, since the reader splits at the first one, which follows the key.
    return Value != nullptr && fits(Value, INI_VALUE_SIZE) && !holdsLineBreak(Value) && endsTrimmed(Value);
}

}  // namespace lmsx
