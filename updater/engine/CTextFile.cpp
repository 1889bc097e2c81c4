/*
 * Reads and writes 8-bit or UTF-16 text through a stdio file that is opened in binary mode, so
 * line ends are translated here and nowhere else. Open settles the mode from the byte-order mark,
 * and both forms of ReadString branch on it. 8-bit reading takes characters straight from stdio,
 * while UTF-16 reading goes through m_queue, which Refill fills, so the file position then runs
 * ahead of the text handed out.
 */
#include "engine/CTextFile.h"

namespace flashlane {

namespace {

constexpr size_t kReadAhead = 4096;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kCarriageReturn = 13;

// modeReadWrite is tested first and wins over modeWrite. Without modeCreate a writable file has to
// exist already, since "r+b" does not create one.
const char* StdioMode(unsigned flags)
{
    if ((flags & CTextFile::modeReadWrite) != 0) {
        return (flags & CTextFile::modeCreate) != 0 ? "w+b" : "r+b";
    }
    if ((flags & CTextFile::modeWrite) != 0) {
        return (flags & CTextFile::modeCreate) != 0 ? "wb" : "r+b";
    }
    return "rb";
}

}  // namespace

bool CTextFile::Open(const std::string& path, unsigned flags)
{
    Close();
    m_file = std::fopen(path.c_str(), StdioMode(flags));
    if (m_file == nullptr) {
        return false;
    }
    m_text = (flags & typeBinary) == 0;
    m_writeFailed = false;
    m_unicode = 0;
    m_swap = 0;
    m_queue.clear();
    // modeReadWrite (2) does not contain the modeWrite bit (1), so a file opened for both is
    // examined too.
    if ((flags & modeWrite) == 0) {
        DetectByteOrderMark();
    }
    return true;
}

bool CTextFile::Close()
{
    if (m_file == nullptr) {
        return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_queue.clear();
    return closed && !m_writeFailed;
}

void CTextFile::DetectByteOrderMark()
{
    unsigned char mark[2];
    if (std::fread(mark, 1, 2, m_file) == 2) {
        if (mark[0] == 0xFF && mark[1] == 0xFE) {
            m_unicode = 1;
            return;
        }
        if (mark[0] == 0xFE && mark[1] == 0xFF) {
            m_unicode = 1;
            m_swap = 1;
            return;
        }
    }
    // Without a mark the two bytes are text and have to be read again. With one the position stays
    // at 2, just behind it.
    std::fseek(m_file, 0, SEEK_SET);
}

bool CTextFile::Refill()
{
    unsigned char bytes[kReadAhead];
    const size_t read = m_file != nullptr ? std::fread(bytes, 1, sizeof bytes, m_file) : 0;
    // Units are built low byte first: 41 00, or 00 41 when swapped, gives 0x0041. An odd last byte
    // makes no unit, so callers test the queue and not only the result.
    for (size_t i = 0; i + 1 < read; i += 2) {
        const unsigned first = m_swap != 0 ? bytes[i + 1] : bytes[i];
        const unsigned second = m_swap != 0 ? bytes[i] : bytes[i + 1];
        m_queue.push_back(static_cast<char16_t>(first | (second << 8)));
    }
    return read == 0;
}

bool CTextFile::NextUnit(char16_t& unit)
{
    if (m_queue.empty()) {
        Refill();
        if (m_queue.empty()) {
            return false;
        }
    }
    unit = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool CTextFile::ReadString(std::u16string& line)
{
    line.clear();
    if (m_file == nullptr) {
        return false;
    }
    if (m_unicode == 0) {
        int c = std::fgetc(m_file);
        if (c == EOF) {
            return false;
        }
        for (; c != EOF && c != '\n'; c = std::fgetc(m_file)) {
            line.push_back(static_cast<char16_t>(c));
        }
        if (m_text && c == '\n' && !line.empty() && line.back() == kCarriageReturn) {
            line.pop_back();
        }
        return true;
    }
    // Reads another piece on every call, even with units still queued; they go to the back, so the
    // order holds. An empty queue afterwards means the end of the file. A CR before the LF stays
    // in a UTF-16 line.
    Refill();
    if (m_queue.empty()) {
        return false;
    }
    char16_t unit;
    while (NextUnit(unit) && unit != kLineFeed) {
        line.push_back(unit);
    }
    return true;
}

char16_t* CTextFile::ReadString(char16_t* buffer, size_t size)
{
    if (buffer == nullptr || size < 2 || m_file == nullptr) {
        return buffer;
    }
    size_t stored = 0;
    if (m_unicode == 0) {
        int c = 0;
        while (stored + 1 < size && (c = std::fgetc(m_file)) != EOF) {
            // Steps back so that the LF takes the place of the CR: A, CR, LF is stored as A, LF.
            if (m_text && c == '\n' && stored > 0 && buffer[stored - 1] == kCarriageReturn) {
                --stored;
            }
            buffer[stored++] = static_cast<char16_t>(c);
            if (c == '\n') {
                break;
            }
        }
    } else {
        char16_t unit;
        while (stored + 1 < size && NextUnit(unit)) {
            buffer[stored++] = unit;
            if (unit == kLineFeed) {
                break;
            }
        }
    }
    buffer[stored] = 0;
    return stored > 0 ? buffer : nullptr;
}

bool CTextFile::WriteBytes(const char* bytes, size_t length)
{
    if (m_file == nullptr) {
        return false;
    }
    if (length > 0 && std::fwrite(bytes, 1, length, m_file) != length) {
        // Remembered until the next Open, so that Close still reports a failure whose result the
        // caller ignored.
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool CTextFile::WriteString(const std::u16string& text, int unicode)
{
    if (unicode != 1) {
        std::string narrow;
        narrow.reserve(text.size());
        for (const char16_t unit : text) {
            narrow.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
        return WriteString(narrow);
    }
    std::string bytes;
    // Tied to the position and not to the first call, so a write after seeking back to 0 puts the
    // mark there again.
    if (m_file != nullptr && std::ftell(m_file) == 0) {
        bytes = "\xFF\xFE";
    }
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return WriteBytes(bytes.data(), bytes.size());
}

bool CTextFile::WriteString(const std::string& text)
{
    if (!m_text) {
        return WriteBytes(text.data(), text.size());
    }
    std::string translated;
    translated.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Expects bare LFs: a text that already holds CR LF comes out as CR CR LF.
        if (c == '\n') {
            translated.push_back('\r');
        }
        translated.push_back(c);
    }
    return WriteBytes(translated.data(), translated.size());
}

int64_t CTextFile::Seek(int64_t offset, SeekOrigin origin)
{
    if (m_file == nullptr || std::fseek(m_file, static_cast<long>(offset), origin) != 0) {
        return -1;
    }
    m_queue.clear();
    // Taken before Refill, which moves the file position on by up to 4096 bytes. Offsets are bytes
    // and count the mark, so UTF-16 text begins at 2.
    const int64_t position = std::ftell(m_file);
    if (m_unicode != 0) {
        Refill();
    }
    return position;
}

}  // namespace flashlane
