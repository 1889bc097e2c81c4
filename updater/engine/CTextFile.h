#pragma once
// A text file of 8-bit or UTF-16 text. Opened for reading, a byte-order mark
// (FF FE little-endian, FE FF big-endian) switches it to UTF-16 lines;
// UTF-16 writing puts FF FE before the first unit. Text mode is the
// updater's Windows text mode: 8-bit writes turn each LF into CR LF and
// 8-bit line reading drops a CR before LF; UTF-16 bytes are never translated.
// Texts are UTF-16 units; an 8-bit character is one unit of the same value.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace flashlane {

class CTextFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        modeCreate = 0x1000,  // create or truncate
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekOrigin { begin = SEEK_SET, current = SEEK_CUR, end = SEEK_END };

    CTextFile() = default;
    ~CTextFile() { Close(); }
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // Opens the file (text mode unless typeBinary); unless write-only, reads
    // the byte-order mark. False when the file cannot be opened.
    bool Open(const std::string& path, unsigned flags);
    // Flushes and closes; false when a write could not be completed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The next line without its line end; false at the end of the file.
    bool ReadString(std::u16string& line);
    // At most size-1 units of the next line, its LF included when it fits,
    // and a zero; null when nothing was read. Size below 2: buffer untouched.
    char16_t* ReadString(char16_t* buffer, size_t size);
    // unicode 1: UTF-16 little-endian (mark first at position 0); other: 8-bit
    // (units above 255 become '?'). False when the write failed.
    bool WriteString(const std::u16string& text, int unicode);
    // 8-bit text as it is.
    bool WriteString(const std::string& text);
    // Seeks and empties the read-ahead; in UTF-16 mode reads ahead again.
    int64_t Seek(int64_t offset, SeekOrigin origin);

    bool IsUnicode() const { return m_unicode != 0; }
    bool IsByteSwapped() const { return m_swap != 0; }

private:
    void DetectByteOrderMark();
    // Reads up to 4096 bytes ahead as units; true when nothing was read.
    bool Refill();
    bool NextUnit(char16_t& unit);
    bool WriteBytes(const char* bytes, size_t length);

    FILE* m_file = nullptr;
    bool m_text = true;
    bool m_writeFailed = false;
    int m_unicode = 0;
    int m_swap = 0;
    std::deque<char16_t> m_queue;
};

}  // namespace flashlane
