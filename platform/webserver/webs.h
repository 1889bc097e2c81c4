#pragma once
// The embedded web server the sensor's web task runs: the calls its set-up,
// loop and form handlers make, under the names they use, over Boost.Beast's
// HTTP parser and Asio sockets. Connections are read and written side by
// side on the layer's own I/O thread; a request that has arrived whole waits
// for the loop's task, which runs the URL handler chain and the forms one
// request at a time (they need not be thread-safe). Each connection carries
// one request and is closed after its answer (HTTP/1.0).
//
// The program that links this layer supplies three things by name:
//   websRomPageIndex             the pages served (path, bytes, size; ended
//                                by an entry with a null path);
//   extractUploadedFileContent   the multipart parser run before the handlers;
//   websGetCgiCommName           a temporary file for "cgi-bin" POST bodies.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "vxworks/loginDelay.h"

struct websRec;
using webs_t = websRec*;

// A URL handler: nonzero when it answered the request, 0 to pass it on.
using WebsUrlHandler = int (*)(webs_t wp, char* urlPrefix, char* webDir, int arg, char* url, char* path,
                               char* query);
// A form: answers the request itself (ending with websDone).
using WebsFormProc = void (*)(webs_t wp, char* path, char* query);

constexpr int WEBS_HANDLER_FIRST = 0x1;
constexpr int WEBS_HANDLER_LAST = 0x2;
// Request flag: the content type is multipart/form-data.
constexpr uint32_t WEBS_MULTIPART_FORM = 0x80000;
constexpr uint32_t WEBS_POST_REQUEST = 0x100;
// bopen flag: take the pool from the heap.
constexpr int B_USE_MALLOC = 0x1;

// Bounds of one request: larger ones are refused (413, 431).
constexpr size_t kWebsMaxHeader = 16 * 1024;
constexpr size_t kWebsMaxBody = 32 * 1024 * 1024;

// Limits of the server's connections. Fixed at build time: the sensor has no
// web settings file. Beyond maxConnectionsPerAddress from the client's
// address (well below maxConnections, so that one client leaves room for the
// others), a connection is answered 503 and closed. At maxConnections, a
// connection from an address that holds none replaces one whose request has
// not arrived yet, one of an address whose logins failed lately first, then
// one of the address that holds the most (addressSlots.h), so that a crowd
// of addresses cannot shut out another; from any other address it does so
// only where that one stands before it, else it is answered 503 and closed. The
// bodies being received may hold at most maxBufferedBody bytes in all (a
// request beyond it gets 503), so that many uploads at once cannot exhaust
// memory. The header must arrive within headerTimeoutMs of the
// connection; after that, a connection is closed when it moves no byte for
// idleTimeoutMs, so that a slow upload that is still moving is never cut.
// A request whose credentials are wrong is answered only after loginDelay,
// counted per client address; the connection waits, nothing else does. A
// request with credentials from an address still inside such a delay waits
// until it has ended, and the address's requests before it are checked,
// before it is checked; a short line of such requests waits per address,
// and the others are refused at once (401) without being checked.
// A client that hangs up while its request or answer waits frees its
// connection at once.
struct WebsLimits {
    int maxConnections = 512;
    unsigned maxConnectionsPerAddress = 32;
    size_t maxBufferedBody = 2 * kWebsMaxBody;
    int headerTimeoutMs = 10000;
    int idleTimeoutMs = 10000;
    LoginDelayPolicy loginDelay;
};
// Replaces the limits (tests shorten them); they apply from the next
// websOpenServer on.
void websSetLimits(const WebsLimits& limits);
// Whether the open server remembers failed logins from address (dotted), as
// a delay to come; false while none is open. For tests: a login's outcome is
// recorded before its answer is sent.
bool websLoginFailing(const char* address);

struct websRomPageIndexType {
    const char* path;
    const unsigned char* page;
    int size;
};
extern websRomPageIndexType websRomPageIndex[];

// --- supplied by the program ---
// Parses the request's multipart body: appends its text fields to the query
// text and returns the uploaded file's bytes (balloc'd, *length set), or null.
char* extractUploadedFileContent(webs_t wp, int32_t* length);
// The name of a new temporary file for a "cgi-bin" body (balloc'd), or null.
char* websGetCgiCommName();

// --- buffer pool: heap allocations counted for the statistics ---
int bopen(void* buffer, int size, int flags);
void bclose();
void* balloc(size_t size);
void bfree(void* block);
// Writes the pool's figures through the writer (handle, format, arguments).
void bstats(int handle, void (*writer)(int handle, const char* format, ...));

// --- socket layer and the loop's steps ---
int socketOpen();
void socketClose();
// Whether a whole request waits for its handlers (without waiting).
int socketReady(int sid);
// Waits at most timeoutMs for a whole request; 1 when one is there.
int socketSelect(int sid, int timeoutMs);
// Runs every waiting request through the handler chain in the calling task
// and hands its answer to the I/O thread; returns without waiting for the
// answers to be sent.
int socketProcess(int sid);
void websCgiCleanup();
void emfSchedProcess();

// --- symbol tables and user management (no users: the password guards all) ---
int symSubOpen();
void symSubClose();
int umOpen();
void umClose();
// Loads a user-management file; there is none to load here, so 0.
int umRestore(const char* filename);
void formDefineUserMgmt();

// --- server set-up ---
// A null text, as a missing argument, leaves the setting as it was.
void websSetDefaultDir(const char* dir);
// The address the server binds (dotted), and the host name it reports.
void websSetIpaddr(const char* ipaddr);
void websSetHost(const char* host);
void websSetDefaultPage(const char* page);
// Empty: every request passes; otherwise HTTP basic authentication with any
// user name and this password.
void websSetPassword(const char* password);
// Listens on port, or on one of the next `retries` ports when it is taken
// (port 0: one the system picks). A port below 1024 the process may not bind
// becomes port + 8000. The port bound, or -1.
int websOpenServer(int port, int retries);
// The port the server listens on, -1 while closed.
int websGetPort();
void websCloseServer();
void websDefaultClose();

int websUrlHandlerDefine(const char* urlPrefix, const char* webDir, int arg, WebsUrlHandler handler, int flags);
// -1 for a null name.
int websFormDefine(const char* name, WebsFormProc proc);
int websSecurityHandler(webs_t wp, char* urlPrefix, char* webDir, int arg, char* url, char* path, char* query);
int websFormHandler(webs_t wp, char* urlPrefix, char* webDir, int arg, char* url, char* path, char* query);
int websDefaultHandler(webs_t wp, char* urlPrefix, char* webDir, int arg, char* url, char* path, char* query);

// --- inside a handler ---
// The variable's value, or defaultValue when it is not set (or name is
// null). A value with a
// zero byte inside (a decoded %00) reads only up to it: a parser that must
// see the whole value uses websGetVarText.
const char* websGetVar(webs_t wp, const char* name, const char* defaultValue);
// The variable's whole decoded value, zero bytes included; nullopt when it
// is not set. The view lasts as long as the request.
std::optional<std::string_view> websGetVarText(webs_t wp, const char* name);
// Sets a variable; a name already set gets its previous value, a space and this one.
void websSetVar(webs_t wp, const char* name, const char* value);
int websWrite(webs_t wp, const char* format, ...) __attribute__((format(printf, 2, 3)));
int websWriteBlock(webs_t wp, const char* bytes, int count);
// The status line and headers of a 200 page, and "<html>".
void websHeader(webs_t wp);
void websFooter(webs_t wp);
// Sends what was written and ends the request with this code.
void websDone(webs_t wp, int code);
// A null url does nothing.
void websRedirect(webs_t wp, const char* url);
void websError(webs_t wp, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Decodes %XX escapes and '+' of len bytes of token into decoded (len + 1
// bytes) and ends it with a zero byte; the decoded length (a %00 decodes to
// a zero byte that counts).
int websDecodeUrl(char* decoded, const char* token, int len);

// The request's fields the upload parsing reads and changes.
const char* websGetBoundary(webs_t wp);
char* websGetBody(webs_t wp);
int32_t websGetBodyLength(webs_t wp);
// Takes over a balloc'd body of length bytes (followed by a zero byte).
void websSetBody(webs_t wp, char* body, int32_t length);
const char* websGetQuery(webs_t wp);
// Appends text to the query: after "&" when the query is not empty. Zero
// bytes in text are kept, so that a form sees them as it sees a %00.
void websAppendQuery(webs_t wp, std::string_view text);
uint32_t websGetFlags(webs_t wp);
