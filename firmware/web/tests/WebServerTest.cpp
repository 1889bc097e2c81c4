// The sensor's web server set up as the web task does it, answering real
// connections on a free port of the loopback address until it is stopped.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board/netIdentity.h"
#include "vxworks/tests/LinkSwapper.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TempHostFolder.h"
#include "web/WebServer.h"
#include "webserver/tests/WebClient.h"

namespace {


class WebServerTest : public ::testing::Test {
protected:
    void start()
    {
        ASSERT_EQ(netHostNameSet("websensor"), OK);
        webServerListenOn(INADDR_LOOPBACK, 0);
        ASSERT_EQ(initWebs(), 0);
        port = websGetPort();
        ASSERT_GT(port, 0);
        loop = std::thread([] { websvxmain(); });
    }
    void TearDown() override
    {
        if (loop.joinable()) {
            // Each test has had an answer, so the loop runs.
            stop();
        }
    }
    // The loop ends after the pass it is in. The handler is called here, not
    // by a signal that would cut its select of 2 s short, so a request wakes
    // the select instead.
    void stop()
    {
        websTermSigHandler(SIGTERM);
        const int poke = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(poke, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            const char request[] = "GET / HTTP/1.0\r\n\r\n";
            send(poke, request, sizeof request - 1, MSG_NOSIGNAL);
        }
        loop.join();
        close(poke);
    }
    TempDataRoot root;
    int port = -1;
    std::thread loop;
};

TEST_F(WebServerTest, ServesTheHomePageTablePagesAndRefusals)
{
    start();
    struct Case {
        const char* target;
        const char* status;
        const char* contains;
    };
    const Case cases[] = {
        {"/", "HTTP/1.0 302 Redirect", "Location: http://sensor/index.html\r\n"},
        {"/index.html", "HTTP/1.0 200 OK", "href=\"SaveIns.html\""},
        {"/SaveIns.html", "HTTP/1.0 200 OK", "enctype=\"multipart/form-data\""},
        {"/GetIns.html", "HTTP/1.0 200 OK", "action=\"form/GetIns\""},
        {"/ProdChange.html", "HTTP/1.0 200 OK", "value=\"ramdisk\""},
        // Each form page is headed by what it is for.
        {"/GetIns.html", "HTTP/1.0 200 OK", "<h2 align=\"center\">Get Inspection</h2>"},
        {"/ProdChange.html", "HTTP/1.0 200 OK", "<h2 align=\"center\">Start New Inspection</h2>"},
        {"/SaveIns.html", "HTTP/1.0 200 OK", "<h2 align=\"center\">Save Inspection</h2>"},
        {"/splash.jpg", "HTTP/1.0 200 OK", "Content-Type: image/jpeg"},
        {"/ws_button1.gif", "HTTP/1.0 200 OK", "Content-Type: image/gif"},
        {"/nothing.html", "HTTP/1.0 404 Site or Page Not Found", "Cannot open URL"},
        {"/form/Nothing", "HTTP/1.0 404 Site or Page Not Found", "Form Nothing is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string answer = web_test::exchange(port, std::string("GET ") + c.target + " HTTP/1.0\r\nHost: sensor\r\n\r\n");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status);
        EXPECT_NE(answer.find(c.contains), std::string::npos) << answer.substr(0, 300);
    }
}

TEST_F(WebServerTest, PasswordSettingGuardsThePages)
{
    std::ofstream(root.path() + "/" + kWebPasswordSetting) << "pw\n";
    start();
    EXPECT_EQ(web_test::exchange(port, "GET /index.html HTTP/1.0\r\n\r\n").substr(0, 12), "HTTP/1.0 401");
    // "any:pw" in base64.
    EXPECT_EQ(web_test::exchange(port, "GET /index.html HTTP/1.0\r\nAuthorization: Basic YW55OnB3\r\n\r\n").substr(0, 12),
              "HTTP/1.0 200");
}

TEST_F(WebServerTest, StopWritesTheMemoryStatisticsAndCloses)
{
    start();
    // An answer shows the loop has begun (it clears the stop request as it starts).
    ASSERT_EQ(web_test::exchange(port, "GET /index.html HTTP/1.0\r\n\r\n").substr(0, 12), "HTTP/1.0 200");
    stop();
    EXPECT_EQ(websGetPort(), -1);
    std::ifstream leaks(root.path() + "/Tffs0/leak.txt");
    std::string line;
    std::getline(leaks, line);
    EXPECT_EQ(line.rfind("Memory pool:", 0), 0u) << line;
}

TEST(WebServerCgiName, TemporaryFilesAreFreshOnTheRamDisk)
{
    TempDataRoot root;
    char* first = websGetCgiCommName();
    char* second = websGetCgiCommName();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(std::string(first).rfind(root.path() + "/RamDisk0/", 0), 0u) << first;
    std::remove(first);
    std::remove(second);
    bfree(first);
    bfree(second);
}

// The RAM disk's folder swapped again and again with a link out while names
// are made: every file is made in the volume, none outside.
TEST(WebServerCgiName, TemporaryFilesAreNeverMadeThroughASwappedVolume)
{
    TempDataRoot root;
    const TempHostFolder outside{"lmsx-cgi-outside-"};
    ASSERT_FALSE(outside.path().empty());
    std::vector<char*> names;
    {
        LinkSwapper swapper(root.path() + "/RamDisk0", outside.path());
        while (swapper.running()) {
            if (char* name = websGetCgiCommName()) {
                names.push_back(name);
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    for (char* name : names) {
        std::remove(name);
        bfree(name);
    }
}

}  // namespace
