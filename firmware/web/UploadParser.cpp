// Multipart bodies are searched in place, byte by byte: file data may hold
// zero bytes and text that looks like a boundary without being one.
#include "web/UploadParser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The texts made from one part are built within this bound, as in the
// fixed working buffer of the original.
constexpr size_t kFieldTextLimit = 1023;
constexpr std::string_view kDisposition = "Content-Disposition";
constexpr std::string_view kFileName = "filename=";
constexpr std::string_view kFieldName = "form-data; name=";

// Percent-encodes everything but letters, digits and "-_.~", so that the
// server's query decoding returns the text unchanged.
std::string encoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// The text between the quote that follows `key` in line and the next quote;
// empty when either quote is missing.
std::string_view quotedAfter(std::string_view line, std::string_view key)
{
    const size_t keyAt = line.find(key);
    const size_t open = line.find('"', keyAt + key.size());
    if (open == std::string_view::npos) {
        return {};
    }
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return line.substr(open + 1, close - open - 1);
}

// Where the part's data begins: after the first line feed, from `at` on,
// that a line feed or a carriage return and line feed follows; npos if none.
size_t dataStart(std::string_view body, size_t at)
{
    while (at != std::string_view::npos) {
        if (at + 1 < body.size() && body[at + 1] == '\n') {
            return at + 2;
        }
        if (at + 2 < body.size() && body[at + 1] == '\r' && body[at + 2] == '\n') {
            return at + 3;
        }
        at = body.find('\n', at + 1);
    }
    return std::string_view::npos;
}

// Where a part's data ends, given the boundary that follows it: the line
// end before the boundary belongs to the boundary, CR LF or, as scripts
// often send, a bare LF.
size_t dataEnd(std::string_view body, size_t data, size_t boundary)
{
    size_t end = boundary;
    if (end > data && body[end - 1] == '\n') {
        --end;
        if (end > data && body[end - 1] == '\r') {
            --end;
        }
    }
    return end;
}

}  // namespace

char* extractUploadedFileContent(webs_t wp, int32_t* length)
{
    *length = 0;
    const std::string_view boundary = websGetBoundary(wp);
    const char* bytes = websGetBody(wp);
    const std::string_view body(bytes != nullptr ? bytes : "", bytes != nullptr ? websGetBodyLength(wp) : 0);
    if (boundary.empty()) {
        if (!body.empty()) {
            websAppendQuery(wp, body);
        }
        return nullptr;
    }
    char* file = nullptr;
    size_t position = 0;
    for (size_t mark = body.find(boundary, position); mark != std::string_view::npos;
         mark = body.find(boundary, position)) {
        const size_t lineEnd = body.find('\n', mark);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        const size_t partStart = lineEnd + 1;
        if (body.find(kDisposition, partStart) == std::string_view::npos) {
            position = partStart;
            continue;
        }
        const size_t headerEnd = body.find('\n', partStart);
        if (headerEnd == std::string_view::npos) {
            break;
        }
        const std::string_view header = body.substr(partStart, std::min(headerEnd - partStart, kFieldTextLimit));
        const size_t data = dataStart(body, headerEnd);
        if (data == std::string_view::npos) {
            break;
        }
        const size_t next = body.find(boundary, data);
        if (next == std::string_view::npos) {
            break;
        }
        const size_t dataLength = dataEnd(body, data, next) - data;
        position = next;

        std::string text;
        if (header.find(kFileName) != std::string_view::npos) {
            if (file != nullptr) {
                continue;
            }
            const std::string_view name = quotedAfter(header, kFileName);
            if (!name.empty()) {
                text = "filename=" + encoded(name.substr(0, kFieldTextLimit - kFileName.size()));
            }
            file = static_cast<char*>(balloc(dataLength + 1));
            if (file == nullptr) {
                break;
            }
            std::memcpy(file, body.data() + data, dataLength);
            file[dataLength] = '\0';
            *length = static_cast<int32_t>(dataLength);
        } else if (header.find(kFieldName) != std::string_view::npos) {
            const std::string_view name = quotedAfter(header, "name=");
            if (name.empty() || name.size() >= kFieldTextLimit) {
                continue;
            }
            const size_t valueRoom = kFieldTextLimit - name.size() - 1;
            text = encoded(name) + "=" + encoded(body.substr(data, std::min(dataLength, valueRoom)));
        }
        if (!text.empty()) {
            websAppendQuery(wp, text);
        }
    }
    return file;
}
