/*
 * Checks the texts for Winsock-style error codes and the path from a Linux errno to them.
 * SocketErrorText turns a code into a text, SocketErrorCode turns an errno value into such a code,
 * and CWinSock2Async::GetSocketErrorText is checked for both steps together on the current errno.
 * The last case takes its errno from a real refused connect.
 */
#include "engine/SocketErrorText.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "engine/CWinSock2Async.h"

namespace flashlane {
namespace {

// The codes the table names: single codes and ranges.
std::vector<int32_t> ListedCodes()
{
    std::vector<int32_t> codes = {0, 10004, 10009, 10013, 10014, 10022, 10024, 10101, 10107, 8, 995, 996, 997, 87, 6};
    // Both ends of a range belong to it, hence the <= in the inner loop.
    for (const auto& [first, last] : {std::pair{10035, 10071}, std::pair{10091, 10093}, std::pair{11001, 11004}}) {
        for (int32_t code = first; code <= last; ++code) {
            codes.push_back(code);
        }
    }
    return codes;
}

TEST(SocketErrorTextTest, EveryListedCodeHasATextOfItsOwnWithinTheBound)
{
    const std::vector<int32_t> codes = ListedCodes();
    // 15 single codes plus ranges of 37, 3 and 4 make 59. A code added to or dropped from the list
    // has to change this number too.
    ASSERT_EQ(codes.size(), 59u);
    std::set<std::string> texts;
    size_t longest = 0;
    for (const int32_t code : codes) {
        SCOPED_TRACE(code);
        const std::string text = SocketErrorText(code);
        EXPECT_NE(text, "unknown error");
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), kSocketErrorTextMax);
        longest = std::max(longest, text.size());
        // The set keeps equal texts once, so it ends up smaller than the list of codes if two of
        // them share a text.
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), codes.size()) << "no two codes share a text";
    // The longest text fills its destination whole, nothing cut.
    EXPECT_EQ(longest, kSocketErrorTextMax);
    EXPECT_EQ(SocketErrorText(996), "Overlapped I/O event object not in signaled state");
}

TEST(SocketErrorTextTest, NamedTextsAndCodesTheTableLacks)
{
    // The unknown codes sit right at the edges, such as 10034 and 10072 around 10035 to 10071, so
    // a range that is off by one shows up here.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {10035, "Operation would block"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10092, "Winsock version not supported"},
        {11001, "Host not found"},
        {6, "Event object handle not valid"},
        // Beside the listed codes and ranges.
        {10005, "unknown error"},
        {10034, "unknown error"},
        {10072, "unknown error"},
        {10090, "unknown error"},
        {10094, "unknown error"},
        {11000, "unknown error"},
        {11005, "unknown error"},
        {7, "unknown error"},
        {998, "unknown error"},
        {kNoSocketErrorCode, "unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SocketErrorText(c.code), c.text) << c.code;
    }
}

// This platform's errno values take the text of the library code of the same
// meaning; one without a counterpart is unknown, even where its number is a
// listed code (ENXIO is 6 on Linux).
TEST(SocketErrorTextTest, LinuxErrorsTakeTheTextOfTheirLibraryCode)
{
    const struct {
        int errorNumber;
        int32_t code;
        const char* text;
    } cases[] = {
        {0, 0, "No error"},
        {ETIMEDOUT, 10060, "Connection timed out"},
        {ECONNREFUSED, 10061, "Connection refused"},
        {EAGAIN, 10035, "Operation would block"},
        {EINPROGRESS, 10036, "Operation now in progress"},
        {ECONNRESET, 10054, "Connection reset by peer"},
        {EHOSTUNREACH, 10065, "No route to host"},
        {ENOMEM, 8, "Insufficient memory available"},
        {ENXIO, kNoSocketErrorCode, "unknown error"},
        {EIO, kNoSocketErrorCode, "unknown error"},
        {EPERM, kNoSocketErrorCode, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorNumber);
        EXPECT_EQ(SocketErrorCode(c.errorNumber), c.code);
        // Set right before the call that reads it, since the checks above may change errno.
        // ETIMEDOUT, for example, has to come out as 10060 and then as "Connection timed out".
        errno = c.errorNumber;
        EXPECT_EQ(CWinSock2Async::GetSocketErrorText(), c.text);
    }

    // The error a refused connect leaves.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in closed{};
    closed.sin_family = AF_INET;
    closed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing should listen on this loopback port, so the connect below is refused at once without
    // leaving the machine.
    closed.sin_port = htons(static_cast<uint16_t>(flashlane_test::UnusedTcpPort()));
    ASSERT_NE(connect(fd, reinterpret_cast<const sockaddr*>(&closed), sizeof closed), 0);
    // Read before close, which could overwrite the errno that connect left.
    EXPECT_EQ(CWinSock2Async::GetSocketErrorText(), "Connection refused");
    close(fd);
}

}  // namespace
}  // namespace flashlane
