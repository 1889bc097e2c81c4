/*
 * Holds one named value, an integer or a text, and moves it between memory and the byte buffers of
 * the archive it registered with. SetFrom replaces the value alone and leaves the changed flag and
 * the source as they were, so MarkTaken has to follow it; a reset or SetText marks the entry
 * changed itself. No byte order is converted here: integer buffers are in the machine's own order.
 */
#include "engine/ArchiveEntry.h"

#include <cstring>

#include "engine/MappedFileArchive.h"

namespace flashlane {

ArchiveEntry::ArchiveEntry(PersistenceArchive& archive, std::string name) : m_archive(archive), m_name(std::move(name))
{
    // Only the base part of the entry exists here, so a virtual call made from AddEntry could not
    // reach the derived class. The same holds for RemoveEntry in the destructor.
    m_archive.AddEntry(this);
}

ArchiveEntry::ArchiveEntry(ArchiveEntry& parent, const std::string& name)
    : ArchiveEntry(parent.m_archive, parent.m_name + "." + name)
{
}

ArchiveEntry::~ArchiveEntry()
{
    m_archive.RemoveEntry(this);
}

IntArchiveEntry::IntArchiveEntry(PersistenceArchive& archive, std::string name, int32_t defaultValue)
    : ArchiveEntry(archive, std::move(name)), m_default(defaultValue), m_value(defaultValue)
{
}

IntArchiveEntry::IntArchiveEntry(ArchiveEntry& parent, const std::string& name, int32_t defaultValue)
    : ArchiveEntry(parent, name), m_default(defaultValue), m_value(defaultValue)
{
}

void IntArchiveEntry::ResetToDefault()
{
    m_value = m_default;
    MarkDefault();
}

bool IntArchiveEntry::CopyOut(void* buffer, size_t size) const
{
    if (buffer == nullptr || size < sizeof m_value) {
        return false;
    }
    std::memcpy(buffer, &m_value, sizeof m_value);
    return true;
}

bool IntArchiveEntry::SetFrom(const void* buffer, size_t length)
{
    if (buffer == nullptr || length < sizeof m_value) {
        return false;
    }
    std::memcpy(&m_value, buffer, sizeof m_value);
    return true;
}

// m_text copies the default after it was cut, which relies on m_default being declared before
// m_text.
TextArchiveEntry::TextArchiveEntry(PersistenceArchive& archive, std::string name, size_t maxLength,
                                   std::string defaultText)
    : ArchiveEntry(archive, std::move(name)),
      m_maxLength(maxLength),
      m_default(defaultText.substr(0, maxLength)),
      m_text(m_default)
{
}

void TextArchiveEntry::ResetToDefault()
{
    m_text = m_default;
    MarkDefault();
}

bool TextArchiveEntry::CopyOut(void* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) {
        return false;
    }
    // One byte is kept for the terminator: with size 4, "abc" is copied whole, while "abcd" gives
    // "abc" and false.
    const size_t copied = m_text.size() < size ? m_text.size() : size - 1;
    std::memcpy(buffer, m_text.data(), copied);
    static_cast<char*>(buffer)[copied] = '\0';
    return copied == m_text.size();
}

bool TextArchiveEntry::SetFrom(const void* buffer, size_t length)
{
    const char* bytes = static_cast<const char*>(buffer);
    const void* terminator = bytes != nullptr ? std::memchr(bytes, '\0', length) : nullptr;
    if (terminator == nullptr) {
        m_text.clear();
        return false;
    }
    const size_t textLength = static_cast<size_t>(static_cast<const char*>(terminator) - bytes);
    // With a maximum of 3, the stored bytes "abcd" plus terminator set "abc" and return false, so
    // a false result can still have changed the text.
    m_text.assign(bytes, textLength < m_maxLength ? textLength : m_maxLength);
    return textLength <= m_maxLength;
}

void TextArchiveEntry::SetText(const std::string& text)
{
    if (text == m_text) {
        return;
    }
    Archive().BeginEntryAccess();
    m_text = text.substr(0, m_maxLength);
    MarkChangedByProgram();
    Archive().EndEntryAccess(*this);
}

bool TextArchiveEntry::Equals(const std::string& text) const
{
    Archive().BeginEntryAccess();
    const bool equal = m_text == text;
    Archive().EndEntryAccess(*this);
    return equal;
}

}  // namespace flashlane
