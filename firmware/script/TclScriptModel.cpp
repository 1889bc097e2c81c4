// Reading, writing and looking up the script model (see TclScriptModel.h).
#include "script/TclScriptModel.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "script/CMemTableObj.h"
#include "script/ScriptHost.h"
#include "script/ScriptText.h"
#include "script/TclLineScanner.h"
#include "board/AtomicFile.h"
#include "storage/InspContainer.h"

namespace lmsx {

namespace {

constexpr size_t kIndentWidth = 5;
// Indentation stops growing here; deeper nesting only happens in damaged
// or hostile scripts, whose lines would otherwise grow without bound.
constexpr int kMaxIndentDepth = 64;
constexpr const char* kModelScriptMember = "Inspect.tcl";
// The flat form's allocation step and the reserve kept in every allocation.
constexpr size_t kFlatStep = 20000;
constexpr size_t kFlatReserve = 32;

int braceBalance(const std::string& line)
{
    int balance = 0;
    for (char c : line) {
        if (c == '{') {
            ++balance;
        } else if (c == '}') {
            --balance;
        }
    }
    return balance;
}

size_t leadingSpaces(const std::string& line)
{
    const size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

// Replaces the line's leading spaces by five per level.
void setIndent(std::string& line, int depth)
{
    const size_t want = kIndentWidth * static_cast<size_t>(std::clamp(depth, 0, kMaxIndentDepth));
    const size_t have = leadingSpaces(line);
    if (have != want) {
        line.replace(0, have, want, ' ');
    }
}

// A line feed ends the line on its own: carriage returns before it go.
void dropCarriageReturns(std::string& line)
{
    if (line.empty() || line.back() != '\n') {
        return;
    }
    size_t end = line.size() - 1;
    while (end > 0 && line[end - 1] == '\r') {
        --end;
    }
    line.erase(end, line.size() - 1 - end);
}

bool isComment(const std::string& line)
{
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && line[at] == '#';
}

bool endsWord(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first occurrence of the word starts the line or follows a blank, and
// ends the line or is followed by a blank.
bool holdsWord(const std::string& line, const char* word)
{
    const size_t n = std::strlen(word);
    if (n == 0) {
        return false;
    }
    const size_t at = line.find(word, 0, n);
    if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) {
        return false;
    }
    return at + n == line.size() || line[at + n] == ' ';
}

// The line's first word (after its indentation) is the word.
bool firstWordIs(const std::string& line, const char* word)
{
    const size_t n = std::strlen(word);
    size_t at = line.find_first_not_of(" \t");
    if (n == 0 || at == std::string::npos || line.compare(at, n, word) != 0) {
        return false;
    }
    at += n;
    return at == line.size() || endsWord(line[at]);
}

// The second word of a tool line ends at a blank, an opening brace or the line end.
bool isTestToolLine(const std::string& line, const char* tool)
{
    static constexpr const char kWord[] = "test";
    if (isComment(line) || !firstWordIs(line, kWord)) {
        return false;
    }
    size_t at = line.find_first_not_of(" \t") + sizeof kWord - 1;
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) {
        return false;
    }
    const size_t n = std::strlen(tool);
    if (n == 0 || line.compare(at, n, tool) != 0) {
        return false;
    }
    at += n;
    return at == line.size() || endsWord(line[at]) || line[at] == '{';
}

void putBigEndian32(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Reads the flat form within its length.
class FlatReader {
public:
    FlatReader(const char* data, size_t length)
        : m_at(reinterpret_cast<const unsigned char*>(data)), m_left(data != nullptr ? length : 0)
    {
    }
    bool u8(uint8_t& value)
    {
        if (m_left < 1) {
            return false;
        }
        value = *m_at++;
        --m_left;
        return true;
    }
    bool u32(uint32_t& value)
    {
        if (m_left < 4) {
            return false;
        }
        value = (uint32_t{m_at[0]} << 24) | (uint32_t{m_at[1]} << 16) | (uint32_t{m_at[2]} << 8) | m_at[3];
        m_at += 4;
        m_left -= 4;
        return true;
    }
    bool text(std::string& value)
    {
        const void* end = std::memchr(m_at, '\0', m_left);
        if (end == nullptr) {
            return false;
        }
        const size_t n = static_cast<size_t>(static_cast<const unsigned char*>(end) - m_at);
        value.assign(reinterpret_cast<const char*>(m_at), n);
        m_at += n + 1;
        m_left -= n + 1;
        return true;
    }
    size_t left() const { return m_left; }

private:
    const unsigned char* m_at;
    size_t m_left;
};

}  // namespace

TclScriptModel::~TclScriptModel()
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
    delete[] m_textBuffer;
}

bool TclScriptModel::SetFilename(const char* name)
{
    if (name == nullptr || std::strlen(name) > FILEMAX_NAME_LENGTH_LENGTH) {
        return false;
    }
    m_filename = name;
    return true;
}

bool TclScriptModel::GetFilename(char* out, size_t outSize) const
{
    return scripttext::copyBounded(m_filename, out, outSize);
}

void TclScriptModel::SetFilePointer(FILE* stream)
{
    if (m_stream != nullptr && m_stream != stream) {
        std::fclose(m_stream);
    }
    m_stream = stream;
}

void TclScriptModel::clear()
{
    m_blocks.clear();
    m_pending.clear();
    m_toolDefs.clear();
    m_rawFrom = 0;
    m_readFailed = false;
    m_block = 0;
    m_line = 0;
}

const ToolDefList* TclScriptModel::InitFromFile()
{
    FILE* stream = scripthost::openForReading(m_filename.c_str());
    if (stream == nullptr) {
        scripthost::print("Error: TclInterface::InitFromFile - File Open \"%s\" Failed\n", m_filename.c_str());
        return nullptr;
    }
    clear();
    ProcessFile(stream);
    std::fclose(stream);
    return &m_toolDefs;
}

const ToolDefList* TclScriptModel::InitFromInspectionContainer()
{
    InspectionContainer container(m_filename.c_str());
    InitFromInspectionContainer(container);
    return &m_toolDefs;
}

const ToolDefList* TclScriptModel::InitFromInspectionContainer(InspectionContainer& container)
{
    clear();
    const int32_t size = container.GetDataBlockSize(kModelScriptMember);
    if (size < 0) {
        return nullptr;
    }
    if (size == 0) {
        return &m_toolDefs;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size)]);
    int32_t delivered = 0;
    bool truncated = false;
    if (text == nullptr || !container.ReadDataBlock(kModelScriptMember, text.get(), size, &delivered, &truncated) ||
        delivered != size || truncated) {
        return nullptr;
    }
    // A zero byte has no place in a script; dropping it keeps the rest of the text.
    char* end = std::remove(text.get(), text.get() + size, '\0');
    readLines(text.get(), static_cast<size_t>(end - text.get()), true);
    return &m_toolDefs;
}

const ToolDefList* TclScriptModel::InitFromFilePointer()
{
    if (m_stream == nullptr) {
        scripthost::print("Error: TclInterface::InitFromFilePoint");
        return nullptr;
    }
    clear();
    ProcessFile(m_stream);
    return &m_toolDefs;
}

void TclScriptModel::ProcessFile(FILE* stream)
{
    if (stream == nullptr) {
        return;
    }
    std::string text;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, n);
    }
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    readLines(text.data(), text.size(), false);
}

void TclScriptModel::ProcessMemBuffer(const char* text)
{
    if (text != nullptr) {
        readLines(text, std::strlen(text), true);
    }
}

void TclScriptModel::readLines(const char* text, size_t length, bool bufferRules)
{
    if (m_rawFrom < m_blocks.size()) {
        keepUnread(text, 0, length);
        return;
    }
    const char* origin = bufferRules ? "ProcessMemBuffer" : "ProcessFile";
    // A text without a line feed is one of carriage returns only: each ends
    // a line. Elsewhere a lone carriage return inside a comment is a blank to
    // Tcl, so that the rest of the comment stays a comment.
    const bool lineFeeds = std::memchr(text, '\n', length) != nullptr;
    m_pending.clear();
    TclLineScanner scanner;
    int depth = 0;
    size_t pos = 0;
    bool ok = true;
    size_t lineStart = 0;
    for (bool more = true; more && ok;) {
        lineStart = pos;
        std::string line;
        bool ended = false;
        if (bufferRules) {
            const bool comment = lineFeeds && scanner.commentAhead(text + pos, length - pos);
            while (pos < length && text[pos] != '\n' && (comment || text[pos] != '\r')) {
                ++pos;
            }
            line.assign(text + lineStart, pos - lineStart);
            if (pos < length) {
                line += '\n';
                ended = true;
                pos += text[pos] == '\r' && pos + 1 < length && text[pos + 1] == '\n' ? 2 : 1;
            }
            dropCarriageReturns(line);
        } else {
            const void* lf = std::memchr(text + pos, '\n', length - pos);
            pos = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - text) + 1 : length;
            line.assign(text + lineStart, pos - lineStart);
            dropCarriageReturns(line);
            if (line.empty()) {
                break;
            }
        }
        ok = processLine(scanner, depth, std::move(line), lineStart);
        // Blank lines vanish from a buffer, but not where they go on with a
        // quoted word or a line ending in a backslash.
        while (bufferRules && ok && !scanner.continuing() && pos < length &&
               (text[pos] == '\n' || text[pos] == '\r')) {
            ++pos;
        }
        more = pos < length;
        if (ok && !more && bufferRules && ended) {
            // A buffer ending in a line end reads one last, empty line.
            ok = processLine(scanner, depth, std::string(), length);
            lineStart = length;
        }
    }
    if (!ok) {
        if (!m_quiet) {
            scripthost::print("Error: TclInterface - unmatched close brace in %s\n", origin);
        }
        keepUnread(text, m_pending.empty() ? lineStart : m_pendingFrom, length);
    } else if (!m_pending.empty() && depth == 0) {
        // Comment lines after the last block.
        m_blocks.push_back(std::move(m_pending));
    } else if (!m_pending.empty()) {
        if (!m_quiet) {
            scripthost::print("Error: TclInterface - unclosed brace at the end of %s\n", origin);
        }
        keepUnread(text, m_pendingFrom, length);
    }
    m_pending.clear();
    if (!m_readFailed) {
        m_rawFrom = m_blocks.size();
    }
}

bool TclScriptModel::processLine(TclLineScanner& scanner, int& depth, std::string line, size_t offset)
{
    const TclLineScanner::Line info = scanner.scan(line);
    // A line that goes on with a quoted word keeps its leading blanks: they are part of the word.
    if (!info.continues) {
        line.erase(0, leadingSpaces(line));
    }
    if (m_pending.empty()) {
        m_pendingFrom = offset;
        m_pendingDefs = m_toolDefs.size();
    }
    if (depth + info.balance < 0) {
        return false;
    }
    if (!info.continues) {
        setIndent(line, info.balance < 0 ? depth + info.balance : depth);
    }
    if (info.balance >= 0 && depth == 0 && !info.continues && !info.comment) {
        addToolDef(line);
    }
    m_pending.push_back(std::move(line));
    depth += info.balance;
    // A block ends where its depth comes back to 0, however many braces the
    // last line closes, unless Tcl reads the next line as part of this one;
    // a comment never completes a block.
    if (depth == 0 && !info.comment && !scanner.continuing()) {
        m_blocks.push_back(std::move(m_pending));
        m_pending.clear();
    }
    return true;
}

void TclScriptModel::keepUnread(const char* text, size_t from, size_t length)
{
    if (!m_readFailed) {
        m_toolDefs.resize(std::min(m_toolDefs.size(), m_pendingDefs));
        m_rawFrom = m_blocks.size();
        m_blocks.emplace_back();
        m_readFailed = true;
    }
    Block& raw = m_blocks.back();
    size_t pos = from;
    while (pos < length) {
        const void* lf = std::memchr(text + pos, '\n', length - pos);
        const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - text) + 1 : length;
        std::string line(text + pos, end - pos);
        dropCarriageReturns(line);
        raw.push_back(std::move(line));
        pos = end;
    }
    if (raw.empty()) {
        raw.emplace_back();
    }
}

void TclScriptModel::addToolDef(const std::string& line)
{
    for (int type = 0; type < TOOLTYPE_COUNT; ++type) {
        const char* word = tooltypes[type];
        const size_t n = std::strlen(word);
        if (line.compare(0, n, word) != 0) {
            continue;
        }
        if (line.size() > n) {
            Tooldef def{static_cast<TOOLTYPE>(type), {}};
            size_t length = 0;
            for (size_t i = n; i < line.size() && line[i] != '{'; ++i) {
                const char c = line[i];
                if (c != ' ' && c != '\n' && c != '\r' && length < Tooldef::MAX_NAME_LENGTH) {
                    def.name[length++] = c;
                }
            }
            def.name[length] = '\0';
            m_toolDefs.push_back(def);
        }
        return;
    }
}

void TclScriptModel::FormatScript()
{
    m_block = 0;
    m_line = 0;
    int depth = 0;
    TclLineScanner scanner;
    for (size_t b = 0; b < m_rawFrom; ++b) {
        for (std::string& line : m_blocks[b]) {
            // Braces count as the reader counts them, but a comment line's
            // braces count here too. Lines that go on with a quoted word or
            // a continued line keep their text, blanks included.
            const TclLineScanner::Line info = scanner.scan(line);
            const int balance = info.comment && !info.continues ? braceBalance(line) : info.balance;
            if (info.continues) {
                depth += balance;
                continue;
            }
            if (balance > 0) {
                setIndent(line, depth);
                depth += balance;
            } else {
                depth += balance;
                setIndent(line, depth);
            }
        }
    }
}

bool TclScriptModel::Out2File()
{
    if (m_readFailed) {
        scripthost::print("Error: TclInterface::Out2File - \"%s\" was not read whole; not saved\n",
                          m_filename.c_str());
        return false;
    }
    AtomicFile file(m_filename.c_str(), "w");
    if (!file.isOpen()) {
        scripthost::print("File Save in tcl_if Failed..... \n");
        return false;
    }
    FormatScript();
    for (const Block& block : m_blocks) {
        for (const std::string& line : block) {
            std::fwrite(line.data(), 1, line.size(), file.stream());
        }
    }
    if (!file.commit()) {
        scripthost::print("File Save in tcl_if Failed..... \n");
        return false;
    }
    return true;
}

char* TclScriptModel::Out2Buffer(int32_t& length)
{
    length = 0;
    FormatScript();
    size_t total = 0;
    for (const Block& block : m_blocks) {
        for (const std::string& line : block) {
            total += line.size();
        }
    }
    if (total >= INT32_MAX) {
        return nullptr;
    }
    CMemTableObj table;
    if (!table.GrowTable(static_cast<uint32_t>(total + 1))) {
        return nullptr;
    }
    for (const Block& block : m_blocks) {
        for (const std::string& line : block) {
            table.AddToTable(line.data(), static_cast<uint32_t>(line.size()));
        }
    }
    table.AddToTable("", 1);
    length = static_cast<int32_t>(total);
    return reinterpret_cast<char*>(table.release());
}

bool TclScriptModel::SetBuffer()
{
    delete[] m_textBuffer;
    m_textBuffer = Out2Buffer(m_textLength);
    return m_textBuffer != nullptr;
}

bool TclScriptModel::GetBufferContents(char* dest, size_t destSize) const
{
    if (m_textBuffer == nullptr || dest == nullptr || static_cast<size_t>(m_textLength) > destSize) {
        return false;
    }
    std::memcpy(dest, m_textBuffer, static_cast<size_t>(m_textLength));
    return true;
}

char* TclScriptModel::serialize(int32_t& length)
{
    length = 0;
    size_t size = 8;
    for (const Tooldef& def : m_toolDefs) {
        size += 2 + std::strlen(def.name);
    }
    for (const Block& block : m_blocks) {
        size += 4;
        for (const std::string& line : block) {
            size += line.size() + 1;
        }
    }
    if (size > INT32_MAX - kFlatStep) {
        return nullptr;
    }
    const size_t capacity = (size + kFlatReserve + kFlatStep - 1) / kFlatStep * kFlatStep;
    auto* flat = new (std::nothrow) unsigned char[capacity]();
    if (flat == nullptr) {
        return nullptr;
    }
    unsigned char* at = flat;
    putBigEndian32(at, static_cast<uint32_t>(m_toolDefs.size()));
    putBigEndian32(at + 4, static_cast<uint32_t>(m_blocks.size()));
    at += 8;
    for (const Tooldef& def : m_toolDefs) {
        *at++ = static_cast<unsigned char>(def.type);
        const size_t n = std::strlen(def.name) + 1;
        std::memcpy(at, def.name, n);
        at += n;
    }
    for (const Block& block : m_blocks) {
        putBigEndian32(at, static_cast<uint32_t>(block.size()));
        at += 4;
        for (const std::string& line : block) {
            std::memcpy(at, line.c_str(), line.size() + 1);
            at += line.size() + 1;
        }
    }
    length = static_cast<int32_t>(size);
    return reinterpret_cast<char*>(flat);
}

const ToolDefList* TclScriptModel::deserialize(const char* buffer, size_t length)
{
    FlatReader in(buffer, length);
    uint32_t defCount = 0;
    uint32_t blockCount = 0;
    // Each definition takes at least 2 bytes and each block 4.
    if (!in.u32(defCount) || !in.u32(blockCount) || defCount > in.left() / 2 || blockCount > in.left() / 4) {
        return nullptr;
    }
    ToolDefList defs;
    defs.reserve(defCount);
    std::string text;
    for (uint32_t i = 0; i < defCount; ++i) {
        uint8_t type = 0;
        if (!in.u8(type) || !in.text(text)) {
            return nullptr;
        }
        Tooldef def{static_cast<TOOLTYPE>(type), {}};
        scripttext::copyBounded(std::string_view(text).substr(0, Tooldef::MAX_NAME_LENGTH), def.name, sizeof def.name);
        defs.push_back(def);
    }
    std::vector<Block> blocks;
    for (uint32_t i = 0; i < blockCount; ++i) {
        uint32_t lineCount = 0;
        if (!in.u32(lineCount) || lineCount > in.left()) {
            return nullptr;
        }
        Block block;
        for (uint32_t j = 0; j < lineCount; ++j) {
            if (!in.text(text)) {
                return nullptr;
            }
            block.push_back(text);
        }
        blocks.push_back(std::move(block));
    }
    const bool wholeBefore = m_rawFrom == m_blocks.size();
    m_toolDefs.insert(m_toolDefs.end(), defs.begin(), defs.end());
    for (Block& block : blocks) {
        m_blocks.push_back(std::move(block));
    }
    if (wholeBefore) {
        m_rawFrom = m_blocks.size();
    }
    return &m_toolDefs;
}

bool TclScriptModel::toolBlock(const char* tool, size_t& block) const
{
    if (tool == nullptr) {
        return false;
    }
    for (size_t b = 0; b < m_rawFrom; ++b) {
        if (holdsWord(m_blocks[b].front(), tool)) {
            block = b;
            return true;
        }
    }
    return false;
}

bool TclScriptModel::FindParamLine(const char* tool, const char* key, bool& found)
{
    found = false;
    size_t b = 0;
    if (key == nullptr || !toolBlock(tool, b)) {
        return false;
    }
    m_block = b;
    const Block& lines = m_blocks[b];
    TclLineScanner scanner;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!scanner.scan(lines[i]).continues && firstWordIs(lines[i], key)) {
            m_line = i;
            found = true;
            return true;
        }
    }
    m_line = lines.size() - 1;
    return true;
}

TclScriptModel::ValueSpan TclScriptModel::valueSpan(const Block& lines, size_t keyLine) const
{
    // The value goes on while its braces are open or Tcl reads the next line as part of it.
    TclLineScanner scanner(1);
    int balance = scanner.scan(lines[keyLine]).balance;
    auto ends = [&scanner, &balance] { return balance < 0 || (balance == 0 && !scanner.continuing()); };
    const size_t toolEnd = lines.size() - 1;
    if (ends() || keyLine >= toolEnd) {
        return {keyLine, keyLine, balance == 0 && !scanner.continuing()};
    }
    for (size_t i = keyLine + 1; i < toolEnd; ++i) {
        balance += scanner.scan(lines[i]).balance;
        if (ends()) {
            return {keyLine, i, balance == 0};
        }
    }
    return {keyLine, toolEnd - 1, false};
}

bool TclScriptModel::findTestList(const char* tool, const char* listKey,
                                  const std::function<bool(const std::string&)>& isElement, ListPlace& place)
{
    place = ListPlace{};
    if (tool == nullptr) {
        return false;
    }
    size_t b = 0;
    while (b < m_rawFrom && !isTestToolLine(m_blocks[b].front(), tool)) {
        ++b;
    }
    if (b == m_rawFrom) {
        return false;
    }
    m_block = b;
    const Block& lines = m_blocks[b];
    m_line = lines.size() - 1;
    for (size_t header = 0; listKey != nullptr && header < lines.size(); ++header) {
        if (isComment(lines[header]) || !firstWordIs(lines[header], listKey)) {
            continue;
        }
        place.listFound = true;
        place.header = header;
        const ValueSpan span = valueSpan(lines, header);
        place.closing = span.closed ? span.last : lines.size() - 1;
        for (size_t i = header; i < place.closing; ++i) {
            if (!isComment(lines[i]) && isElement(lines[i])) {
                place.elementFound = true;
                place.element = i;
                m_line = i;
                return true;
            }
        }
        // On the first line of the list's last element (so that a new element
        // goes in front of it), or on the closing line of an empty list. An
        // element may take several lines: a text condition takes four.
        m_line = place.closing;
        for (size_t i = header + 1; i < place.closing;) {
            m_line = i;
            i = std::min(valueSpan(lines, i).last, place.closing - 1) + 1;
        }
        return true;
    }
    return true;
}

const char* TclScriptModel::conditionListKey(const char* input, bool typed)
{
    static const char* const inputs[] = {"param_input1", "param_input2", "param_input3", "param_input4"};
    static const char* const plain[] = {"param_condition1", "param_condition2", "param_condition3",
                                        "param_condition4"};
    static const char* const lists[] = {"param_condition_list1", "param_condition_list2",
                                        "param_condition_list3", "param_condition_list4"};
    for (size_t i = 0; i < 4 && input != nullptr; ++i) {
        if (std::strcmp(input, inputs[i]) == 0) {
            return typed ? lists[i] : plain[i];
        }
    }
    return nullptr;
}

int TclScriptModel::readBalance(const std::string& line)
{
    return TclLineScanner(1).scan(line).balance;
}

bool TclScriptModel::readsBackWhole(const Block& lines)
{
    TclScriptModel written;
    written.m_blocks.push_back(lines);
    written.m_rawFrom = 1;
    int32_t length = 0;
    std::unique_ptr<char[]> text(written.Out2Buffer(length));
    if (text == nullptr) {
        return false;
    }
    TclScriptModel read;
    read.m_quiet = true;
    read.readLines(text.get(), static_cast<size_t>(length), false);
    if (read.m_readFailed || read.m_blocks.size() != 1) {
        return false;
    }
    int32_t againLength = 0;
    std::unique_ptr<char[]> again(read.Out2Buffer(againLength));
    return again != nullptr && againLength == length &&
           std::memcmp(again.get(), text.get(), static_cast<size_t>(length)) == 0;
}

bool TclScriptModel::openBlockEnd(Block& lines)
{
    TclLineScanner scanner;
    TclLineScanner::Line last;
    for (const std::string& line : lines) {
        last = scanner.scan(line);
    }
    if (last.closing == std::string::npos) {
        return false;
    }
    std::string& line = lines.back();
    if (line.find_first_not_of(" \t") < last.closing) {
        std::string closing = line.substr(last.closing);
        line.erase(last.closing);
        line += '\n';
        lines.push_back(std::move(closing));
    }
    return true;
}

bool TclScriptModel::isWordAtStart(const std::string& line, const char* word)
{
    return word != nullptr && firstWordIs(line, word);
}

bool TclScriptModel::FindTestToolParamLine(const char* tool, const char* inputKey, const char* elementKey,
                                           bool& inputFound, bool& elementFound)
{
    ListPlace place;
    const bool found = findTestList(tool, conditionListKey(inputKey, false),
                                    [elementKey](const std::string& line) { return isWordAtStart(line, elementKey); },
                                    place);
    inputFound = place.listFound;
    elementFound = place.elementFound;
    return found;
}

bool TclScriptModel::CheckForCurlieResultLine(const char* line, const char* key)
{
    if (line == nullptr || key == nullptr) {
        return false;
    }
    const size_t n = std::strlen(line);
    const char* brace = std::strchr(line, '{');
    return n >= 1 && n <= 256 && brace != nullptr && std::strstr(brace + 1, key) != nullptr;
}

bool TclScriptModel::Find(const char* text) const
{
    assert(text != nullptr);
    for (const Block& block : m_blocks) {
        for (const std::string& line : block) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool TclScriptModel::GetToolIntParam(const char* tool, const char* key, int32_t& value)
{
    bool found = false;
    return FindParamLine(tool, key, found) && found && ParseIntParam(m_blocks[m_block][m_line].c_str(), key, value);
}

bool TclScriptModel::GetToolCharParam(const char* tool, const char* key, char* out, size_t outSize)
{
    bool found = false;
    return FindParamLine(tool, key, found) && found &&
           ParseCharParam(m_blocks[m_block][m_line].c_str(), key, out, outSize);
}

bool TclScriptModel::GetToolRegionParam(const char* tool, const char* key, Tcl_Region& region)
{
    bool found = false;
    if (!FindParamLine(tool, key, found) || !found) {
        return false;
    }
    Tcl_Region read = region;
    if (!ParseRegionParam(m_blocks[m_block][m_line].c_str(), read)) {
        return false;
    }
    region = read;
    return true;
}

bool TclScriptModel::GetToolStringParam(const char* tool, const char* key, char* out, size_t outSize)
{
    bool found = false;
    if (!FindParamLine(tool, key, found) || !found) {
        return false;
    }
    const std::string& line = m_blocks[m_block][m_line];
    const size_t open = line.find('{', line.find(key) + std::strlen(key));
    const size_t close = open == std::string::npos ? open : line.find('}', open + 1);
    if (close == std::string::npos) {
        return false;
    }
    if (close == open + 1) {
        scripttext::copyBounded("", out, outSize);
        return false;
    }
    return scripttext::copyBounded(std::string_view(line).substr(open + 1, close - open - 1), out, outSize);
}

bool TclScriptModel::GetToolCharParam(const char* tool, const char* key, std::vector<const char*>& out)
{
    bool found = false;
    if (!FindParamLine(tool, key, found) || !found) {
        return false;
    }
    const Block& lines = m_blocks[m_block];
    const ValueSpan span = valueSpan(lines, m_line);
    const size_t end = span.closed ? span.last : span.last + 1;
    for (size_t i = span.first + 1; i < end; ++i) {
        out.push_back(lines[i].c_str() + leadingSpaces(lines[i]));
    }
    return true;
}

int TclScriptModel::Stricmp(const char* a, const char* b)
{
    assert(a != nullptr && b != nullptr);
    for (;; ++a, ++b) {
        const int x = std::toupper(static_cast<unsigned char>(*a));
        const int y = std::toupper(static_cast<unsigned char>(*b));
        if (x != y || x == 0) {
            return x - y;
        }
    }
}

bool TclScriptModel::IsTrue(const char* text)
{
    assert(text != nullptr);
    return Stricmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

bool TclScriptModel::ParseSignalNumber(const char* text, int32_t& number)
{
    static constexpr const char kWord[] = "signal_input";
    const char* at = text != nullptr ? std::strstr(text, kWord) : nullptr;
    if (at == nullptr) {
        return false;
    }
    at += sizeof kWord - 1;
    number = scripttext::toInt(std::string_view(at, std::strcspn(at, "\n")));
    return true;
}

bool TclScriptModel::writeValue(const char* tool, const char* key, Block lines)
{
    bool found = false;
    size_t b = 0;
    if (key == nullptr || !toolBlock(tool, b)) {
        return false;
    }
    Block before = m_blocks[b];
    if (!openBlockEnd(m_blocks[b]) || !FindParamLine(tool, key, found)) {
        m_blocks[b] = std::move(before);
        return false;
    }
    Block& target = m_blocks[m_block];
    size_t at = target.size() - 1;
    const ValueSpan span = found ? valueSpan(target, m_line) : ValueSpan{};
    // Only a value whose braces close on themselves is replaced; taking out a
    // damaged one would take braces of the lines around it. A new value goes
    // before the tool block's closing line instead.
    if (found && span.closed) {
        target.erase(target.begin() + static_cast<std::ptrdiff_t>(span.first),
                     target.begin() + static_cast<std::ptrdiff_t>(span.last + 1));
        at = span.first;
    }
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
    if (!readsBackWhole(target)) {
        target = std::move(before);
        return false;
    }
    return true;
}

bool TclScriptModel::writeLine(const char* tool, const char* key, const std::string& value)
{
    if (key == nullptr) {
        return false;
    }
    std::string line(key);
    line += ' ';
    line += value;
    line += '\n';
    return writeValue(tool, key, Block{std::move(line)});
}

bool TclScriptModel::SetToolStringParam(const char* tool, const char* key, const char* value)
{
    if (value == nullptr) {
        return false;
    }
    return writeLine(tool, key, std::string("{") + value + "}");
}

bool TclScriptModel::SetToolCharParam(const char* tool, const char* key, const std::vector<const char*>& items)
{
    if (key == nullptr) {
        return false;
    }
    Block lines;
    lines.reserve(items.size() + 2);
    lines.push_back(std::string(key) + " {\n");
    for (const char* item : items) {
        lines.push_back(std::string(item != nullptr ? item : "") + "\n");
    }
    lines.emplace_back("}\n");
    return writeValue(tool, key, std::move(lines));
}

}  // namespace lmsx
