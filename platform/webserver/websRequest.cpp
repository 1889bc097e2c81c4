// What a handler calls on its request: variables, the answer's text and its
// end, and the request's fields that the upload parsing works on.
#include <cstdarg>
#include <cstring>
#include <string>

#include "webserver/websRec.h"

namespace {

// Builds a request's answer as text in its record and gives handlers access to the request's
// variables, query and body. Nothing is sent from here: websWrite and websWriteBlock append to
// output, and websDone notes the closing code. websError and websRedirect write a whole answer,
// headers included, and then call websDone themselves. Pointers to stored text point into the
// record, so they end with it at the latest.
constexpr const char* kServerName = "Lumisight-Webs";

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string vformat(const char* format, va_list args)
{
    va_list copy;
    // vsnprintf uses up the argument list it is given, so the measuring pass works on a copy and
    // the real one on the original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Covers a format that failed (negative) as well as one that gives no text.
    if (length <= 0) {
        return {};
    }
    // One byte more than the text, for the zero that vsnprintf writes last; the resize below takes
    // it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Text that goes into an error page: markup characters escaped, so that a
// URL cannot inject script into the page.
std::string htmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

const char* reasonOf(int code)
{
    switch (code) {
    case 200: return "OK";
    case 302: return "Redirect";
    case 400: return "Page not found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Site or Page Not Found";
    case 405: return "Access Denied";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Web Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

}  // namespace

websRec::~websRec()
{
    // The record owns its body, which must therefore come from balloc; bfree accepts null.
    bfree(body);
}

// Needs room for len + 1 bytes in decoded, because of the closing zero. "a%20b" gives "a b" and
// returns 3; an escape that is cut short or not hexadecimal, such as "%4" or "%zz", is copied as
// it stands. The returned length counts decoded zero bytes, which strlen would stop at.
int websDecodeUrl(char* decoded, const char* token, int len)
{
    char* out = decoded;
    for (int at = 0; at < len; ++at) {
        const char c = token[at];
        if (c == '+') {
            *out++ = ' ';
        } else if (c == '%' && at + 2 < len && hexValue(token[at + 1]) >= 0 &&
                   hexValue(token[at + 2]) >= 0) {
            *out++ = static_cast<char>(hexValue(token[at + 1]) * 16 + hexValue(token[at + 2]));
            at += 2;
        } else {
            *out++ = c;
        }
    }
    *out = '\0';
    return static_cast<int>(out - decoded);
}

// A value holding a zero byte appears cut short there; websGetVarText gives it whole. The pointer
// holds until the variable is set again or the request ends.
const char* websGetVar(webs_t wp, const char* name, const char* defaultValue)
{
    if (name == nullptr) {
        return defaultValue;
    }
    const auto found = wp->vars.find(std::string_view(name));
    return found == wp->vars.end() ? defaultValue : found->second.c_str();
}

std::optional<std::string_view> websGetVarText(webs_t wp, const char* name)
{
    if (name == nullptr) {
        return std::nullopt;
    }
    const auto found = wp->vars.find(std::string_view(name));
    if (found == wp->vars.end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

void websSetVar(webs_t wp, const char* name, const char* value) { websSetVarText(*wp, name, value); }

void websSetVarText(websRec& wp, std::string_view name, std::string_view value)
{
    // A name set twice keeps both values, joined by a space: "a=1&a=2" leaves a as "1 2".
    // try_emplace does not touch an existing entry, hence the append.
    const auto [at, added] = wp.vars.try_emplace(std::string(name), value);
    if (!added) {
        at->second.append(" ").append(value);
    }
}

int websWrite(webs_t wp, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    wp->output += text;
    return static_cast<int>(text.size());
}

int websWriteBlock(webs_t wp, const char* bytes, int count)
{
    // Also keeps a negative count from turning into a huge size in the cast below.
    if (count <= 0) {
        return 0;
    }
    wp->output.append(bytes, static_cast<size_t>(count));
    return count;
}

void websHeader(webs_t wp)
{
    websWrite(wp,
              "HTTP/1.0 200 OK\r\nServer: %s\r\nPragma: no-cache\r\nCache-control: no-cache\r\n"
              "Content-Type: text/html\r\n\r\n<html>\n",
              kServerName);
}

void websFooter(webs_t wp) { websWrite(wp, "</html>\n"); }

void websDone(webs_t wp, int code)
{
    // The first code stays; later calls change nothing. Text written afterwards is still appended
    // to output.
    if (!wp->done) {
        wp->done = true;
        wp->code = code;
    }
}

void websRedirect(webs_t wp, const char* url)
{
    if (url == nullptr) {
        return;
    }
    std::string location = url;
    if (location.find("://") == std::string::npos) {
        const std::string host = wp->host.empty() ? "localhost" : wp->host;
        location = "http://" + host + (location.starts_with("/") ? "" : "/") + location;
    }
    websWrite(wp,
              "HTTP/1.0 302 Redirect\r\nServer: %s\r\nPragma: no-cache\r\nCache-control: no-cache\r\n"
              "Content-Type: text/html\r\nLocation: %s\r\n\r\n"
              "<html><head></head><body>\r\nThis document has moved to a new <a href=\"%s\">location</a>.\r\n"
              "Please update your documents to reflect the new location.\r\n</body></html>\r\n",
              kServerName, location.c_str(), htmlEscaped(location).c_str());
    websDone(wp, 302);
}

void websError(webs_t wp, int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Escaped after formatting, so that the arguments, often parts of the URL, are escaped too.
    const std::string message = htmlEscaped(vformat(format, args));
    va_end(args);
    const char* reason = reasonOf(code);
    websWrite(wp, "HTTP/1.0 %d %s\r\nServer: %s\r\nPragma: no-cache\r\nCache-control: no-cache\r\n", code, reason,
              kServerName);
    // A browser asks its user for a password only when a 401 carries this header. It has to come
    // before the blank line that ends the headers.
    if (code == 401) {
        websWrite(wp, "WWW-Authenticate: Basic realm=\"Lumisight\"\r\n");
    }
    websWrite(wp,
              "Content-Type: text/html\r\n\r\n<html><head><title>Document Error: %s</title></head>\r\n"
              "<body><h2>Access Error: %s</h2>\r\n<p>%s</p></body></html>\r\n",
              reason, reason, message.c_str());
    websDone(wp, code);
}

std::string websRefusal(int code, const char* message)
{
    websRec wp;
    // The message goes in as an argument, not as the format, so a percent sign in it stays plain
    // text.
    websError(&wp, code, "%s", message);
    return std::move(wp.output);
}

const char* websGetBoundary(webs_t wp) { return wp->boundary.c_str(); }

char* websGetBody(webs_t wp) { return wp->body; }

int32_t websGetBodyLength(webs_t wp) { return wp->bodyLength; }

void websSetBody(webs_t wp, char* body, int32_t length)
{
    // The record takes over the new body and frees the old one. Passing the current pointer again
    // only changes the length, as freeing it would leave the record with a dead block.
    if (body != wp->body) {
        bfree(wp->body);
    }
    wp->body = body;
    wp->bodyLength = body == nullptr ? 0 : length;
}

const char* websGetQuery(webs_t wp) { return wp->query.c_str(); }

void websAppendQuery(webs_t wp, std::string_view text)
{
    // Keeps the fields apart: "a=1" and then "b=2" give "a=1&b=2". The append may move the text,
    // so earlier pointers from websGetQuery end here.
    if (!wp->query.empty()) {
        wp->query += '&';
    }
    wp->query += text;
}

uint32_t websGetFlags(webs_t wp) { return wp->flags; }
