#pragma once
// Named, typed values of a persistence archive (MappedFileArchive). An entry
// joins its archive's ordered list when constructed and leaves an empty slot
// when destroyed. Stored values: integers as 4 bytes in the other byte order
// (big-endian in the files), texts as their maximum length plus one byte,
// terminated.
#include <cstddef>
#include <cstdint>
#include <string>

namespace flashlane {

class PersistenceArchive;

enum class EntrySource : int { Default = 1, Archive = 2 };

class ArchiveEntry {
public:
    ArchiveEntry(PersistenceArchive& archive, std::string name);
    // A child entry: named "<parent>.<name>", in the parent's archive.
    ArchiveEntry(ArchiveEntry& parent, const std::string& name);
    virtual ~ArchiveEntry();
    ArchiveEntry(const ArchiveEntry&) = delete;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;

    // Back to the default value: source Default, changed.
    virtual void ResetToDefault() = 0;
    // Copies the value out; false when the buffer is too small.
    virtual bool CopyOut(void* buffer, size_t size) const = 0;
    // Sets the value from stored bytes; false when they do not fit.
    virtual bool SetFrom(const void* buffer, size_t length) = 0;
    virtual size_t StoredSize() const = 0;
    virtual bool AcceptsStoredSize(size_t size) const = 0;
    // True when the stored bytes are in the other byte order.
    virtual bool ReversesBytes() const = 0;

    const std::string& Name() const { return m_name; }
    bool IsChanged() const { return m_changed; }
    EntrySource Source() const { return m_source; }
    // After the archive files gave the value or after a persist.
    void MarkTaken()
    {
        m_source = EntrySource::Archive;
        m_changed = false;
    }
    void ClearChanged() { m_changed = false; }

protected:
    void MarkDefault()
    {
        m_source = EntrySource::Default;
        m_changed = true;
    }
    void MarkChangedByProgram()
    {
        m_source = EntrySource::Archive;
        m_changed = true;
    }
    PersistenceArchive& Archive() const { return m_archive; }

private:
    PersistenceArchive& m_archive;
    std::string m_name;
    bool m_changed = false;
    EntrySource m_source = EntrySource::Default;
};

// A 32-bit integer (also the platform and imager type enumerations).
class IntArchiveEntry : public ArchiveEntry {
public:
    IntArchiveEntry(PersistenceArchive& archive, std::string name, int32_t defaultValue);
    IntArchiveEntry(ArchiveEntry& parent, const std::string& name, int32_t defaultValue);

    void ResetToDefault() override;
    bool CopyOut(void* buffer, size_t size) const override;
    bool SetFrom(const void* buffer, size_t length) override;
    size_t StoredSize() const override { return 4; }
    bool AcceptsStoredSize(size_t size) const override { return size == 4; }
    bool ReversesBytes() const override { return true; }

    int32_t Value() const { return m_value; }

private:
    int32_t m_default;
    int32_t m_value;
};

// A text of at most a maximum length.
class TextArchiveEntry : public ArchiveEntry {
public:
    TextArchiveEntry(PersistenceArchive& archive, std::string name, size_t maxLength, std::string defaultText);

    void ResetToDefault() override;
    // The whole text when it fits with its terminator; else what fits, terminated, and false.
    bool CopyOut(void* buffer, size_t size) const override;
    // Characters up to the first terminator. False when the terminator lies
    // beyond the maximum length (text cut there) or is missing (text empty).
    bool SetFrom(const void* buffer, size_t length) override;
    size_t StoredSize() const override { return m_maxLength + 1; }
    bool AcceptsStoredSize(size_t size) const override { return size != 0 && size <= m_maxLength + 1; }
    bool ReversesBytes() const override { return false; }

    // From the program: an unchanged text does nothing; otherwise the text,
    // cut to the maximum length, is taken and changed, within an entry access.
    void SetText(const std::string& text);
    bool Equals(const std::string& text) const;
    const std::string& Text() const { return m_text; }

private:
    size_t m_maxLength;
    std::string m_default;
    std::string m_text;
};

}  // namespace flashlane
