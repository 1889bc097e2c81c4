// The web layer's server: settings, the listening socket, the request's
// environment, the URL handler chain and the loop's steps. Connections are
// read and written by the listener (websListener.cpp).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/beast/http.hpp>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vxworks/sockLib.h"
#include "webserver/websListener.h"
#include "webserver/websRec.h"

namespace http = boost::beast::http;

namespace {

// Keeps the one server's settings, handlers and forms, and turns whole requests into answers.
// websOpenServer binds a socket and hands it to a WebsListener; the loop then asks socketSelect
// whether a request waits and calls socketProcess, which answers in the calling thread. Each
// request gets a record that is filled, given its variables and passed along the handler chain
// until a handler returns nonzero. Only the listener pointer has a lock and the port is atomic;
// settings, handlers and forms have neither, so change them only while no request is being
// answered.
struct UrlHandler {
    std::string prefix;
    std::string webDir;
    int arg;
    WebsUrlHandler handler;
    int flags;
};

struct Form {
    std::string name;
    WebsFormProc proc;
};

struct Server {
    std::string defaultDir;
    std::string ipaddr;
    std::string host;
    std::string defaultPage;
    std::string password;
    std::vector<UrlHandler> handlers;
    std::vector<Form> forms;
    // Handed to the listener when it is built, so a change takes effect at the next
    // websOpenServer.
    WebsLimits limits;
    std::mutex listenerMutex;
    // Shared, so that a thread still using the listener keeps it alive while websCloseServer drops
    // it here.
    std::shared_ptr<WebsListener> listener;
    // Stays -1 while no server is open.
    std::atomic<int> port{-1};
};

Server& server()
{
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being set up.
    static Server instance;
    return instance;
}

std::shared_ptr<WebsListener> listener()
{
    // The lock covers only the copying of the pointer. Callers wait and answer with their copy,
    // without holding up an opening or closing.
    std::lock_guard<std::mutex> lock(server().listenerMutex);
    return server().listener;
}

// 0 when the bytes hold a whole request; else the HTTP code to refuse it
// with, or -1 when there are no bytes to answer.
int parseRequest(std::string_view bytes, http::request_parser<http::string_body>& parser)
{
    // Lets one put go on from the header into the body. The limits have to be set before the first
    // bytes go in.
    parser.eager(true);
    parser.header_limit(kWebsMaxHeader);
    parser.body_limit(kWebsMaxBody);
    if (bytes.empty()) {
        return -1;
    }
    boost::beast::error_code ec;
    while (!bytes.empty() && !parser.is_done()) {
        const size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
        bytes.remove_prefix(used);
        // Running out of bytes is not yet a refusal; the checks after the loop decide. The test
        // for no progress keeps the loop from spinning.
        if (ec == http::error::need_more || (!ec && used == 0)) {
            break;
        }
        if (ec) {
            return websParseRefusal(ec);
        }
    }
    if (parser.is_done()) {
        return 0;
    }
    // put_eof may only be called on a parser that has been given something.
    if (!parser.got_some()) {
        return 400;
    }
    // Clears a leftover need_more. Told that the input has ended, the parser reports a message cut
    // short: a Content-Length of 10 with 4 bytes of body ends as 400.
    ec = {};
    parser.put_eof(ec);
    return parser.is_done() && !ec ? 0 : 400;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size is compared first because std::equal reads as many characters of text as prefix
    // has. The casts are needed as tolower is undefined for negative values.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The boundary parameter of a content type, without the quotes a quoted
// one carries; empty when there is none.
std::string boundaryOf(std::string_view contentType)
{
    const size_t at = contentType.find("boundary=");
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view value = contentType.substr(at + std::strlen("boundary="));
    if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        // Without a closing quote find gives npos, and substr then keeps the whole rest.
        value = value.substr(0, value.find('"'));
    } else {
        // "abc ; charset=x" gives "abc".
        value = trimmed(value.substr(0, value.find(';')));
    }
    return std::string(value);
}

// Stops at the first character outside the alphabet, which the padding '=' is too, and keeps what
// was decoded up to there.
std::string base64Decoded(std::string_view text)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            break;
        }
        // count is the number of bits not yet put out. In "YTpi" the first two characters bring 12
        // bits: 8 become 'a' and 4 stay for the next byte; the whole gives "a:b". Old bits shifted
        // out at the top were used long before.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            decoded += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return decoded;
}

// The decoded bytes, a decoded %00 included.
std::string decoded(std::string_view text)
{
    // websDecodeUrl writes a closing zero, hence the extra byte; the resize then cuts to the
    // decoded length.
    std::string out(text.size() + 1, '\0');
    out.resize(static_cast<size_t>(websDecodeUrl(out.data(), text.data(), static_cast<int>(text.size()))));
    return out;
}

// The record of a parsed request: target, headers and body.
void fillRequest(websRec& wp, http::request<http::string_body>& message)
{
    wp.method = std::string(message.method_string());
    wp.url = std::string(message.target());
    const size_t question = wp.url.find('?');
    // Without a '?' question is npos, and the whole target is the path.
    wp.path = decoded(std::string_view(wp.url).substr(0, question));
    // The handlers take the path as a C string: it ends at a decoded %00.
    wp.path.resize(std::strlen(wp.path.c_str()));
    if (question != std::string::npos) {
        // Left encoded: setEnvironment must split at '&' and '=' before it decodes, or a "%26"
        // inside a value would split it.
        wp.query = wp.url.substr(question + 1);
    }
    if (message.method() == http::verb::post) {
        wp.flags |= WEBS_POST_REQUEST;
    }
    wp.host = std::string(message[http::field::host]);
    // True for any scheme, so a header other than Basic leaves the password empty and still counts
    // as a login attempt in websSecurityHandler.
    wp.credentials = message.find(http::field::authorization) != message.end();
    const std::string_view authorization = message[http::field::authorization];
    if (startsWithNoCase(authorization, "basic ")) {
        const std::string pair = base64Decoded(trimmed(authorization.substr(6)));
        // The first colon ends the user name, which is not kept; the password may hold more of
        // them. "admin:a:b" gives "a:b".
        const size_t colon = pair.find(':');
        wp.password = colon == std::string::npos ? std::string() : pair.substr(colon + 1);
    }
    wp.contentType = std::string(message[http::field::content_type]);
    if (startsWithNoCase(wp.contentType, "multipart/form-data")) {
        // Set even when no boundary is found, in which case wp.boundary stays empty.
        wp.flags |= WEBS_MULTIPART_FORM;
        const std::string boundary = boundaryOf(wp.contentType);
        if (!boundary.empty()) {
            // In the body each delimiter is the boundary with two dashes in front, so it is stored
            // in the form to search for.
            wp.boundary = "--" + boundary;
        }
    }
    std::string& body = message.body();
    if (body.empty()) {
        return;
    }
    if (wp.url.find("cgi-bin") != std::string::npos) {
        // Such bodies go to a temporary file, as a CGI program reads them.
        if (char* name = websGetCgiCommName()) {
            wp.cgiStdin = name;
            bfree(name);
            // A link put in the file's place is not followed.
            const int fd = open(wp.cgiStdin.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            // The file must exist already, since open is not told to create it. Once fdopen
            // succeeds the descriptor belongs to file and fclose closes it; only when fdopen fails
            // is it closed by hand.
            if (FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr) {
                std::fwrite(body.data(), 1, body.size(), file);
                std::fclose(file);
            } else if (fd >= 0) {
                close(fd);
            }
        }
        // wp.body stays null here, so the fields of such a body do not join the query.
        return;
    }
    auto* copy = static_cast<char*>(balloc(body.size() + 1));
    // When no memory is left the request goes on without its body.
    if (copy != nullptr) {
        std::memcpy(copy, body.data(), body.size());
        copy[body.size()] = '\0';
        wp.body = copy;
        wp.bodyLength = static_cast<int32_t>(body.size());
    }
}

// The standard variables, the body's fields, then one variable per
// name=value piece of the query text.
void setEnvironment(websRec& wp)
{
    Server& s = server();
    const std::string port = std::to_string(s.port.load());
    // The query is copied before the body's fields are added below, so QUERY_STRING holds only
    // what stood in the URL.
    const std::pair<const char*, std::string> standard[] = {
        {"QUERY_STRING", wp.query},  {"GATEWAY_INTERFACE", "CGI/1.1"}, {"SERVER_HOST", s.host},
        {"SERVER_NAME", s.host},     {"SERVER_URL", s.host},           {"REMOTE_HOST", wp.remoteAddr},
        {"REMOTE_ADDR", wp.remoteAddr}, {"PATH_INFO", wp.path},        {"SERVER_PORT", port},
        {"SERVER_ADDR", s.ipaddr},   {"SERVER_SOFTWARE", "Lumisight-Webs/1.0"}, {"SERVER_PROTOCOL", "HTTP/1.0"},
        {"CONTENT_TYPE", wp.contentType},
    };
    // Set before the query's pieces: a piece with one of these names is appended to the value
    // after a space instead of replacing it.
    for (const auto& [name, value] : standard) {
        wp.vars[name] = value;
    }
    if (wp.flags & WEBS_MULTIPART_FORM) {
        int32_t length = 0;
        if (char* file = extractUploadedFileContent(&wp, &length)) {
            // The extracted content becomes the request's body, owned by the record from here on.
            websSetBody(&wp, file, length);
        }
    } else if (wp.body != nullptr) {
        websAppendQuery(&wp, std::string_view(wp.body, static_cast<size_t>(wp.bodyLength)));
    }
    // The views point into wp.query, so the loop must not change it; it sets variables only.
    // "a=1&b&&c=%26" sets a to "1", b to an empty value and c to "&", and skips the empty piece.
    std::string_view rest = wp.query;
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const size_t equals = piece.find('=');
        const std::string name = decoded(piece.substr(0, equals));
        const std::string value = equals == std::string_view::npos ? std::string() : decoded(piece.substr(equals + 1));
        // Kept whole: a %00 inside a name or value must not cut it short
        // into another name or a valid value.
        if (!name.empty()) {
            websSetVarText(wp, name, value);
        }
    }
}

void dispatch(websRec& wp)
{
    // Handlers get their own copies: a handler may not change the request's fields.
    std::string url = wp.url;
    // One set of copies serves the whole chain, so a handler that edits them changes what the next
    // one is given.
    std::string path = wp.path;
    std::string query = wp.query;
    // A handler must not define another while this loop runs, since growing or sorting the vector
    // would pull the entries from under it.
    for (UrlHandler& h : server().handlers) {
        if (!path.starts_with(h.prefix)) {
            continue;
        }
        // Zero passes the request on, as websSecurityHandler does after a good password; anything
        // else means it has been answered.
        if (h.handler(&wp, h.prefix.data(), h.webDir.data(), h.arg, url.data(), path.data(), query.data()) != 0) {
            return;
        }
    }
    websError(&wp, 404, "No handler for this request: %s", wp.path.c_str());
}

// Runs a whole request through the environment set-up and the handler chain.
WebsListener::Answer answerMessage(http::request<http::string_body>& message, const std::string& remoteAddr)
{
    websRec wp;
    wp.remoteAddr = remoteAddr;
    fillRequest(wp, message);
    setEnvironment(wp);
    dispatch(wp);
    // Removed only after the chain has run, so that the handlers can still read it.
    if (!wp.cgiStdin.empty()) {
        std::remove(wp.cgiStdin.c_str());
    }
    return {std::move(wp.output), wp.login};
}

int bindListener(uint32_t address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    // Lets a restarted server bind its port again while old connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int bound = sockBindService(fd, address, static_cast<uint16_t>(port));
    if (bound < 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return -1;
    }
    Server& s = server();
    std::lock_guard<std::mutex> lock(s.listenerMutex);
    // The listener owns the descriptor from here on and closes it when it ends, so nothing after
    // this line may close it.
    s.listener = std::make_shared<WebsListener>(fd, s.limits);
    s.port = bound;
    return bound;
}

}  // namespace

std::string websAnswer(std::string_view request)
{
    http::request_parser<http::string_body> parser;
    const int status = parseRequest(request, parser);
    if (status < 0) {
        return {};
    }
    if (status > 0) {
        return websRefusal(status, "The request cannot be read");
    }
    http::request<http::string_body> message = parser.release();
    // Counts as a request from the loopback address. The login outcome is dropped, as there is no
    // connection whose answer could be held back.
    return answerMessage(message, "127.0.0.1").bytes;
}

void websSetLimits(const WebsLimits& limits) { server().limits = limits; }

int socketOpen() { return 0; }

void socketClose() {}

bool websLoginFailing(const char* address)
{
    // Failures are remembered by the listener itself, so without one there are none, and a newly
    // opened server starts afresh.
    const std::shared_ptr<WebsListener> current = listener();
    return current != nullptr && current->loginFailing(address);
}

int socketReady(int sid) { return socketSelect(sid, 0); }

int socketSelect(int, int timeoutMs)
{
    // There is one listener at most, so the socket id is ignored. Without a listener the call
    // returns 0 at once instead of waiting out timeoutMs.
    const std::shared_ptr<WebsListener> current = listener();
    return current != nullptr && current->waitForRequest(timeoutMs) ? 1 : 0;
}

int socketProcess(int)
{
    // The local pointer keeps the listener alive until all waiting requests are answered, even if
    // another thread closes the server meanwhile.
    if (const std::shared_ptr<WebsListener> current = listener()) {
        current->answerWaiting(answerMessage);
    }
    return 0;
}

// Nothing is left to clean: answerMessage removes each request's temporary file itself.
void websCgiCleanup() {}

void emfSchedProcess() {}

int symSubOpen() { return 0; }

void symSubClose() {}

// There is no user table; websSecurityHandler compares a single password, so these calls have
// nothing to load or save.
int umOpen() { return 0; }

void umClose() {}

int umRestore(const char*) { return 0; }

void formDefineUserMgmt() {}

void websSetDefaultDir(const char* dir)
{
    if (dir != nullptr) {
        server().defaultDir = dir;
    }
}

// To be set before websOpenServer, which binds to this address; it is also the SERVER_ADDR
// variable. Text beyond 127 characters is cut off, and null keeps the old value.
void websSetIpaddr(const char* ipaddr)
{
    if (ipaddr != nullptr) {
        server().ipaddr = std::string(ipaddr).substr(0, 127);
    }
}

void websSetHost(const char* host)
{
    if (host != nullptr) {
        server().host = std::string(host).substr(0, 127);
    }
}

void websSetDefaultPage(const char* page)
{
    if (page != nullptr) {
        server().defaultPage = page;
    }
}

void websSetPassword(const char* password)
{
    // Not cleared by a missing one: an empty password lets every request pass.
    if (password != nullptr) {
        server().password = password;
    }
}

int websOpenServer(int port, int retries)
{
    in_addr address{};
    if (inet_aton(server().ipaddr.c_str(), &address) == 0) {
        // An address that cannot be read falls back to loopback, which only programs on the same
        // machine can reach.
        address.s_addr = htonl(INADDR_LOOPBACK);
    }
    // Port 0 lets the system choose, so trying the next number would make no sense. Otherwise port
    // 8080 with 2 retries tries 8080, 8081 and 8082; negative retries count as none.
    const int tries = port == 0 ? 1 : std::max(retries, 0) + 1;
    for (int i = 0; i < tries; ++i) {
        const int bound = bindListener(ntohl(address.s_addr), port + i);
        if (bound >= 0) {
            return bound;
        }
    }
    return -1;
}

int websGetPort() { return server().port.load(); }

void websCloseServer()
{
    Server& s = server();
    std::shared_ptr<WebsListener> closing;
    {
        std::lock_guard<std::mutex> lock(s.listenerMutex);
        // Only the pointer is taken out under the lock. Ending the listener joins its I/O thread,
        // which may take time, and happens after the lock is released.
        closing.swap(s.listener);
    }
    // Closed here unless the loop's task is answering with it right now.
    closing.reset();
    s.port = -1;
    // Handlers and forms must be defined again before the next opening; the other settings stay.
    s.handlers.clear();
    s.forms.clear();
}

void websDefaultClose() {}

int websUrlHandlerDefine(const char* urlPrefix, const char* webDir, int arg, WebsUrlHandler handler, int flags)
{
    std::vector<UrlHandler>& handlers = server().handlers;
    // A null prefix becomes an empty one, which matches every path.
    handlers.push_back({urlPrefix != nullptr ? urlPrefix : "", webDir != nullptr ? webDir : "", arg, handler, flags});
    // First handlers lead the chain and last ones end it; the others keep
    // their order of definition.
    const auto rank = [](const UrlHandler& h) { return (h.flags & WEBS_HANDLER_FIRST) ? 0 : (h.flags & WEBS_HANDLER_LAST) ? 2 : 1; };
    // The sort must be stable to keep that order. Defining A plain, B last, C first and D plain
    // gives the chain C, A, D, B.
    std::stable_sort(handlers.begin(), handlers.end(),
                     [&](const UrlHandler& a, const UrlHandler& b) { return rank(a) < rank(b); });
    return 0;
}

int websFormDefine(const char* name, WebsFormProc proc)
{
    if (name == nullptr) {
        return -1;
    }
    std::vector<Form>& forms = server().forms;
    // A form defined again replaces the earlier one; websFormHandler takes the first match, so an
    // old entry left in place would win.
    forms.erase(std::remove_if(forms.begin(), forms.end(), [&](const Form& f) { return f.name == name; }),
                forms.end());
    forms.push_back({name, proc});
    return 0;
}

// Guards only the handlers behind it in the chain, so it has to be defined to come before them.
// The outcome noted in wp->login travels with the answer to the listener, which holds back the
// answer to a failed login.
int websSecurityHandler(webs_t wp, char*, char*, int, char*, char*, char*)
{
    const std::string& password = server().password;
    if (password.empty()) {
        return 0;
    }
    if (wp->credentials && wp->password == password) {
        wp->login = WebsLogin::passed;
        return 0;
    }
    // Only a request that offered credentials was a guess: a browser's first
    // request offers none and learns from the refusal that it must ask.
    if (wp->credentials) {
        wp->login = WebsLogin::failed;
    }
    websError(wp, 401, "Access Denied");
    return 1;
}

int websFormHandler(webs_t wp, char*, char*, int, char*, char* path, char* query)
{
    std::string_view rest(path);
    // The search starts after the leading slash, so it finds the one that ends the first path
    // part. "/goform/save/x" gives the form name "save"; a path without a second slash gives an
    // empty name.
    const size_t slash = rest.find('/', 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const std::string name(rest.substr(0, rest.find('/')));
    for (const Form& form : server().forms) {
        if (form.name == name) {
            form.proc(wp, path, query);
            // The request counts as handled whatever the form did; writing the answer and ending
            // it is up to the form.
            return 1;
        }
    }
    websError(wp, 404, "Form %s is not defined", name.c_str());
    return 1;
}

int websDefaultHandler(webs_t wp, char*, char*, int, char*, char* path, char*)
{
    // The table of built-in pages ends with an entry whose path is null. The path has to match
    // exactly, upper and lower case included.
    for (const websRomPageIndexType* page = websRomPageIndex; page->path != nullptr; ++page) {
        if (std::strcmp(page->path, path) != 0) {
            continue;
        }
        const std::string_view name(page->path);
        const char* type = name.ends_with(".jpg")   ? "image/jpeg"
                           : name.ends_with(".gif") ? "image/gif"
                                                    : "text/html";
        websWrite(wp, "HTTP/1.0 200 OK\r\nServer: Lumisight-Webs\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n",
                  type, page->size);
        // Written as a block because images hold zero bytes, at which formatted text would end;
        // the size matches the Content-Length sent above.
        websWriteBlock(wp, reinterpret_cast<const char*>(page->page), page->size);
        websDone(wp, 200);
        return 1;
    }
    websError(wp, 404, "Cannot open URL %s", path);
    return 1;
}
