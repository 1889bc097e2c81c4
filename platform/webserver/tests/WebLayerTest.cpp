// The web layer on requests given as bytes (parsing, variables, handler
// chain, answers) and on a real socket (the loop's steps, port retries).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "webserver/tests/WebClient.h"
#include "webserver/websRec.h"

namespace {

// Drives the web layer mostly through websAnswer, which takes a request as a string and returns
// the answer's bytes; the last two tests open a real port instead. Two small pages, a stub upload
// parser and a form handler stand at the ends of the layer and note what reached them in globals,
// which the tests then compare. SetUp clears these globals and builds the handler chain anew, and
// TearDown closes the server, because the layer's settings live outside the fixture and would
// carry over to the next test.
const unsigned char kIndexBytes[] = "<html>home</html>";
const unsigned char kPictureBytes[] = {0x47, 0x49, 0x46, 0x00, 0x38};

// What the stub parser below saw last.
std::string parsedBoundary;
bool parserRan = false;

}  // namespace

// The text page leaves out its terminating zero, which gives the Content-Length of 17 expected
// below. The picture is counted whole and has a zero byte inside, so its length cannot be found by
// searching for a terminator.
websRomPageIndexType websRomPageIndex[] = {
    {"/index.html", kIndexBytes, sizeof kIndexBytes - 1},
    {"/button.gif", kPictureBytes, sizeof kPictureBytes},
    {nullptr, nullptr, 0},
};

// Stands in the program's parser: one field, and the body as the file.
char* extractUploadedFileContent(webs_t wp, int32_t* length)
{
    parserRan = true;
    parsedBoundary = websGetBoundary(wp);
    websAppendQuery(wp, "parsed=yes");
    // The block holds exactly four bytes with no terminating zero, so the length handed back is
    // the only mark of its end.
    auto* file = static_cast<char*>(balloc(4));
    std::memcpy(file, "FILE", 4);
    *length = 4;
    return file;
}

char* websGetCgiCommName() { return nullptr; }

namespace {

std::string lastFormVars;
std::string lastFormBody;

// A variable's whole value, or "-".
std::string wholeVar(webs_t wp, const char* name) { return std::string(websGetVarText(wp, name).value_or("-")); }

void recordingForm(webs_t wp, char*, char*)
{
    // The three values are joined as a|b|parsed. The "-" from wholeVar tells an absent variable
    // from one present without a value: "b" alone in a query gives "A+ c||-", no "b" at all gives
    // "|-|".
    lastFormVars = wholeVar(wp, "a") + "|" + wholeVar(wp, "b") + "|" + wholeVar(wp, "parsed");
    // Copied by length, since an uploaded body need not end in a zero byte and may contain some.
    lastFormBody.assign(websGetBody(wp) != nullptr ? websGetBody(wp) : "", static_cast<size_t>(websGetBodyLength(wp)));
    websHeader(wp);
    websWrite(wp, "form ran %d", 7);
    websFooter(wp);
    websDone(wp, 200);
}

std::vector<std::string> chainCalls;

// Returning 0 passes the request on to the next handler; the note of prefix and argument shows
// which registration was called, and in what order.
int declining(webs_t, char* prefix, char*, int arg, char*, char*, char*)
{
    chainCalls.push_back(std::string(prefix) + ":" + std::to_string(arg));
    return 0;
}

int homeRedirect(webs_t wp, char*, char*, int, char*, char* path, char*)
{
    // Prefixes match the start of a path, as "/x" does for "/x/page", so a handler for "/" is
    // offered other pages too. Only the bare "/" is redirected; the rest go on down the chain.
    if (std::strcmp(path, "/") != 0) {
        return 0;
    }
    websRedirect(wp, "index.html");
    // A nonzero return ends the chain: the redirect is already the answer.
    return 1;
}

class WebLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parserRan = false;
        parsedBoundary.clear();
        lastFormVars.clear();
        lastFormBody.clear();
        chainCalls.clear();
        websSetPassword("");
        websUrlHandlerDefine("", nullptr, 0, websSecurityHandler, WEBS_HANDLER_FIRST);
        websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
        websUrlHandlerDefine("", nullptr, 0, websDefaultHandler, WEBS_HANDLER_LAST);
        // Defined after the default handler but run before it, because WEBS_HANDLER_LAST keeps
        // that one at the end. Otherwise "GET /" would not reach the redirect.
        websUrlHandlerDefine("/", nullptr, 0, homeRedirect, 0);
        websFormDefine("Record", recordingForm);
    }
    // Runs even when an ASSERT ends a test early, so an open port or a set password does not
    // outlive the test.
    void TearDown() override
    {
        websSetPassword("");
        websCloseServer();
    }

    static std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
};

TEST_F(WebLayerTest, AnswersPagesFormsRedirectsAndRefusals)
{
    struct Case {
        const char* request;
        const char* status;
        const char* contains;
    };
    // The redirect row shows that Location is built from the request's Host header, port included.
    // The second "cannot be read" row has a good request line but no blank line to end its header.
    // The 413 row sends no body at all: the declared length alone is refused.
    const Case cases[] = {
        {"GET /index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "Content-Length: 17\r\n\r\n<html>home</html>"},
        {"GET /button.gif HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 200 OK", "Content-Type: image/gif"},
        {"GET / HTTP/1.0\r\nHost: 127.0.0.9:8080\r\n\r\n", "HTTP/1.0 302 Redirect",
         "Location: http://127.0.0.9:8080/index.html\r\n"},
        {"GET /missing.html HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Site or Page Not Found", "Cannot open URL /missing.html"},
        {"GET /form/Record?a=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "<html>\nform ran 7</html>\n"},
        {"GET /form/Nothing HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Site or Page Not Found", "Form Nothing is not defined"},
        // A URL that tries to put markup into the error page.
        {"GET /%3Cscript%3E HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Site or Page Not Found", "/&lt;script&gt;"},
        {"NONSENSE\r\n\r\n", "HTTP/1.0 400 Page not found", "cannot be read"},
        {"GET /index.html HTTP/1.0\r\nX: y\r\n", "HTTP/1.0 400 Page not found", "cannot be read"},
        {"POST /form/Record HTTP/1.0\r\nContent-Length: 40000000\r\n\r\n", "HTTP/1.0 413 Request Entity Too Large", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string answer = websAnswer(c.request);
        EXPECT_EQ(statusLine(answer), c.status);
        EXPECT_NE(answer.find(c.contains), std::string::npos) << answer;
    }
    // The X value alone is kWebsMaxHeader long, so the request line and field name push the header
    // past the limit. Twelve characters cover the version and status code, leaving the reason
    // phrase unchecked.
    EXPECT_EQ(websAnswer(std::string("GET / HTTP/1.0\r\nX: ") + std::string(kWebsMaxHeader, 'x') + "\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.0 431");
    // A client that sends nothing gets nothing.
    EXPECT_EQ(websAnswer(""), "");
}

TEST_F(WebLayerTest, VariablesComeFromQueryAndBodyDecodedAndJoined)
{
    struct Case {
        std::string request;
        std::string vars;  // a|b|parsed
    };
    const auto post = [](const std::string& target, const std::string& body) {
        return "POST " + target + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // In "%41%2b+c" the escapes give "A" and "+", while the raw plus becomes a space: "A+ c". A
    // plus that came from an escape must not be turned into a space as well. Repeated names are
    // joined with a space, and the cut-off escape "%4" stays as written. The explicit lengths 7
    // and 9 are needed because a string built from a bare literal would stop at its zero byte.
    const Case cases[] = {
        {"GET /form/Record?a=1&b=two HTTP/1.0\r\n\r\n", "1|two|-"},
        {"GET /form/Record?a=%41%2b+c&b HTTP/1.0\r\n\r\n", "A+ c||-"},
        {"GET /form/Record?a=1&a=2&a=3 HTTP/1.0\r\n\r\n", "1 2 3|-|-"},
        {"GET /form/Record?a=%4 HTTP/1.0\r\n\r\n", "%4|-|-"},
        // A decoded zero byte stays in its value, and a name with one names another variable.
        {"GET /form/Record?a=1%00x&b%00=2 HTTP/1.0\r\n\r\n", std::string("1\0x|-|-", 7)},
        {post("/form/Record?a=q", "b=body"), "q|body|-"},
        {post("/form/Record", "a=x&a=y"), "x y|-|-"},
        // A raw zero byte in the body stays in its value, as a decoded one does.
        {post("/form/Record", std::string("a=1\0x&b=2", 9)), std::string("1\0x|2|-", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        websAnswer(c.request);
        // lastFormVars is not cleared between rows, so a request that never reached the form would
        // leave the previous row's value. Neighbouring rows expect different values, which makes
        // that show; keep it so when adding rows.
        EXPECT_EQ(lastFormVars, c.vars);
        EXPECT_FALSE(parserRan);
    }
}

TEST_F(WebLayerTest, MultipartRequestsGoThroughTheParserWithTheirBoundary)
{
    struct Case {
        const char* contentType;
        bool parsed;
        const char* boundary;
    };
    // The boundary comes back with the two dashes that open each part put in front: "----abc"
    // becomes "------abc". Quotes are taken off, parameters after it are cut away, and the media
    // type is matched without regard to case.
    const Case cases[] = {
        {"multipart/form-data; boundary=----abc", true, "------abc"},
        {"multipart/form-data; boundary=\"quoted b\"; charset=x", true, "--quoted b"},
        {"multipart/form-data; boundary=abc; charset=utf-8", true, "--abc"},
        {"Multipart/Form-Data; boundary=abc", true, "--abc"},
        {"multipart/form-data", true, ""},
        {"text/plain; boundary=abc", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        // Only this flag is reset for each row. parsedBoundary keeps what the parser last saw, so
        // a row that bypasses the parser must follow one with the same expected boundary.
        parserRan = false;
        const std::string body = "a=raw";
        websAnswer(std::string("POST /form/Record HTTP/1.0\r\nContent-Type: ") + c.contentType +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(parserRan, c.parsed);
        EXPECT_EQ(parsedBoundary, c.boundary);
        // The parser's file replaces the body; otherwise the body's text is form text.
        EXPECT_EQ(lastFormBody, c.parsed ? "FILE" : "a=raw");
        // With the parser run, "a=raw" is not read as form text, so "a" is absent, and "yes" comes
        // from the query text the stub appended.
        EXPECT_EQ(lastFormVars, c.parsed ? "-|-|yes" : "raw|-|-");
    }
}

TEST_F(WebLayerTest, ChainRunsFirstHandlersFirstAndLastOnesLast)
{
    // Drops the chain built in SetUp; its default handler would otherwise answer before the
    // declining one registered as last.
    websCloseServer();
    websUrlHandlerDefine("", nullptr, 3, declining, WEBS_HANDLER_LAST);
    websUrlHandlerDefine("/x", nullptr, 2, declining, 0);
    websUrlHandlerDefine("", nullptr, 1, declining, WEBS_HANDLER_FIRST);
    websUrlHandlerDefine("/y", nullptr, 9, declining, 0);
    const std::string answer = websAnswer("GET /x/page HTTP/1.0\r\n\r\n");
    // The definitions are made in the order 3, 2, 1, 9 to show that position comes from the flags.
    // The "/y" handler does not match the path and leaves no entry. As every handler called
    // declines, the request ends in a 404.
    EXPECT_EQ(chainCalls, (std::vector<std::string>{":1", "/x:2", ":3"}));
    EXPECT_EQ(statusLine(answer), "HTTP/1.0 404 Site or Page Not Found");
}

TEST_F(WebLayerTest, PasswordGuardsEveryRequest)
{
    websSetPassword("secret");
    // "user:secret" and "user:wrong" in base64.
    struct Case {
        const char* authorization;
        const char* status;
    };
    const Case cases[] = {
        {"", "HTTP/1.0 401 Unauthorized"},
        {"Authorization: Basic dXNlcjp3cm9uZw==\r\n", "HTTP/1.0 401 Unauthorized"},
        {"Authorization: Basic dXNlcjpzZWNyZXQ=\r\n", "HTTP/1.0 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        EXPECT_EQ(statusLine(websAnswer(std::string("GET /index.html HTTP/1.0\r\n") + c.authorization + "\r\n")),
                  c.status);
    }
}

// A null text, as a shell call without its argument gives, changes nothing:
// the password still guards, the form is still the one defined.
TEST_F(WebLayerTest, ANullTextIsAMissingArgument)
{
    websSetPassword("secret");
    for (void (*set)(const char*) : {websSetPassword, websSetHost, websSetIpaddr, websSetDefaultDir,
                                     websSetDefaultPage}) {
        set(nullptr);
    }
    EXPECT_EQ(websFormDefine(nullptr, recordingForm), -1);
    // A 200 here would mean that the null call had replaced the password.
    EXPECT_EQ(statusLine(websAnswer("GET /index.html HTTP/1.0\r\n\r\n")), "HTTP/1.0 401 Unauthorized");
    websSetPassword("");
    EXPECT_EQ(statusLine(websAnswer("GET /form/Record HTTP/1.0\r\n\r\n")), "HTTP/1.0 200 OK");
}

TEST_F(WebLayerTest, LoopServesConnectionsOnTheOpenedPort)
{
    websSetIpaddr("127.0.0.1");
    const int port = websOpenServer(0, 5);
    ASSERT_GT(port, 0);
    EXPECT_EQ(websGetPort(), port);
    // No client has connected yet, so there is nothing to serve.
    EXPECT_EQ(socketReady(-1), 0);
    std::string answer;
    // The exchange blocks until the server closes the connection, and the server moves only when
    // this thread calls socketProcess, so the client needs a thread of its own.
    std::thread client([&] { answer = web_test::exchange(port, "GET /form/Record?a=net HTTP/1.0\r\n\r\n"); });
    // One pass of the loop: the connection arrives within the bound, is answered and closed.
    ASSERT_EQ(socketSelect(-1, 10000), 1);
    socketProcess(-1);
    // The join must come before answer is read, as the client thread writes it.
    client.join();
    EXPECT_EQ(statusLine(answer), "HTTP/1.0 200 OK");
    EXPECT_EQ(lastFormVars, "net|-|-");
}

TEST_F(WebLayerTest, TakenPortMakesTheServerTryTheNextOnes)
{
    // A port somebody else holds: the system's pick, kept bound.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof local;
    // The bind left the port number at zero, so the number actually given has to be asked for.
    getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length);
    const int taken = ntohs(local.sin_port);

    websSetIpaddr("127.0.0.1");
    const int port = websOpenServer(taken, 5);
    EXPECT_GT(port, taken);
    // With 5 further tries allowed, a server refused at port 5000 may end up on 5001 to 5005.
    EXPECT_LE(port, taken + 5);
    websCloseServer();
    // The holder still listens, and with 0 further tries the taken port is the only one attempted.
    EXPECT_EQ(websOpenServer(taken, 0), -1);
    close(holder);
}

}  // namespace
