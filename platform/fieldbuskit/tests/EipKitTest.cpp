// The kit's entry points over the program's hooks: the order of the hooks
// at initialisation, a refused assembly, and a scanner (scapy's ENIP layers,
// python struct for CIP, tshark over a capture of the exchange) against the
// kit behind real loopback sockets.
#include "fieldbuskit/EipKit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "EipTestSite.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace {

TEST(EipKitTest, InitialisationAsksTheHooksInTheKitsOrder)
{
    EipTestSite site;
    const std::vector<std::string> expected = {
        "eips_userobj_init",
        "eips_usersock_init",
        "eips_usersys_init",
        "eips_userobj_getSerialNumber",
        "eips_userobj_getAsmPtr 112 240",
        "eips_userobj_getAsmPtr 100 16",
        "eips_userobj_getAsmPtr 101 240",
        "eips_userobj_getAsmPtr 102 240",
        "eips_userobj_getAsmPtr 103 240",
        "eips_userobj_getAsmPtr 104 240",
        "eips_usersock_getInterfaceConfig",
        "eips_usersock_getIPStartupCfg",
        "eips_usersock_getHostName",
        "eips_usersock_getMacAddress",
        "eips_usersock_getLinkSpeed",
        "eips_usersock_getLinkStatus",
        "eips_usersock_getLinkDuplex",
    };
    EXPECT_EQ(site.calls(), expected);
}

// A datagram socket with a bounded receive.
int boundedDatagramSocket()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    timeval bound{0, 300000};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return socket;
}

TEST(EipKitTest, RefusedAssemblyIsFatalAndTheKitAnswersNothing)
{
    EipTestSite site(103);
    const std::vector<std::string> calls = site.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "fatal eips_userobj_getAsmPtr 103");

    const int socket = boundedDatagramSocket();
    const unsigned char listIdentity[24] = {0x63};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(site.udpPort());
    ASSERT_EQ(::sendto(socket, listIdentity, sizeof listIdentity, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 24);
    unsigned char answer[100];
    EXPECT_LT(::recv(socket, answer, sizeof answer, 0), 0);
    ::close(socket);
}

// Runs the scanner against the site; the whole run is bounded.
int runScanner(const EipTestSite& site, const std::string& pcap, std::string& output)
{
    const std::string command = ktest::peerGuarded(
        "/usr/bin/python3 " + std::string(LMSX_SOURCE_DIR) + "/platform/fieldbuskit/tests/peers/eip_scanner.py 127.0.0.1 " +
        std::to_string(site.tcpPort()) + " " + std::to_string(site.udpPort()) + " " + std::to_string(site.ioPort()) +
        " " + pcap + " 2>&1");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char chunk[512];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EipKitTest, ScannerDiscoversNegotiatesAndExchangesIoData)
{
    EipTestSite site;
    site.setOutputWord(0, 0x0A0B);
    site.setOutputWord(7, 0x0708);
    char folder[] = "/tmp/eip-kit-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string output;
    const int exitCode = runScanner(site, std::string(folder) + "/exchange.pcap", output);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(exitCode, 0) << output;

    // The O->T data landed in the input area: the trigger bit and the rest.
    EXPECT_EQ(site.inputWord(0), 1);
    EXPECT_EQ(site.inputWord(239), 0x0100 + 239);
    const auto writes = site.asmWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], (std::pair<uint16_t, uint16_t>{112, 240}));
    // The scanner closed its connection.
    EXPECT_TRUE(ktest::eventually([&] { return !site.connectionOpen(); }));
}

}  // namespace
