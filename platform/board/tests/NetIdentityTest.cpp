// The simulated interface: its address from the data root's setting, and what
// the identity calls accept.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

// Puts the default identity back, so that later tests of the program bind 127.0.0.1.
struct DefaultIdentityAfterwards {
    // Loads from a folder that does not exist, which counts as having no setting and so gives the
    // default address. As a destructor it also runs when a failed ASSERT leaves the test early.
    ~DefaultIdentityAfterwards() { netIdentityLoad("/nonexistent-data-root", nullptr); }
};

// bound is in host byte order. When good is false the load must fail with an error text, and bound
// is the default address it falls back to.
struct AddressSettingCase {
    const char* file;  // nullptr: no setting file
    uint32_t bound;
    bool good;
};

class NetIdentityTest : public testing::TestWithParam<AddressSettingCase> {
protected:
    // Destroyed after dataRoot_, which is declared later; putting the default back does not need
    // the data root.
    DefaultIdentityAfterwards restore_;
    TempDataRoot dataRoot_;
};

TEST_P(NetIdentityTest, SettingFileGivesTheBoundAddress)
{
    const AddressSettingCase& c = GetParam();
    if (c.file != nullptr) {
        std::ofstream(dataRoot_.path() + "/" + kNetAddressSetting) << c.file;
    }
    std::string error;
    EXPECT_EQ(netIdentityLoad(dataRoot_.path(), &error), c.good) << error;
    EXPECT_EQ(error.empty(), c.good);
    // The address that servers bind and the one the interface reports must both be the loaded one.
    // The second comes as text, so it is parsed and turned to host order before it is compared.
    EXPECT_EQ(netBindAddress(), c.bound);
    char text[INET_ADDRSTRLEN] = {};
    ASSERT_EQ(ifAddrGet(kNetInterfaceName, text), OK);
    in_addr reported{};
    ASSERT_EQ(inet_pton(AF_INET, text, &reported), 1);
    EXPECT_EQ(ntohl(reported.s_addr), c.bound);
}

INSTANTIATE_TEST_SUITE_P(Settings, NetIdentityTest,
                         testing::Values(AddressSettingCase{nullptr, 0x7F000001, true},
                                         AddressSettingCase{"127.3.4.5\n", 0x7F030405, true},
                                         AddressSettingCase{"127.0.9.9\r\n", 0x7F000909, true},
                                         AddressSettingCase{"192.168.0.10\n", 0x7F000001, false},
                                         AddressSettingCase{"127.300.0.1\n", 0x7F000001, false},
                                         AddressSettingCase{"", 0x7F000001, false}));

TEST(NetIdentityCalls, OnlyTheOneInterfaceAndLoopbackAddressesAreAccepted)
{
    DefaultIdentityAfterwards restore;
    TempDataRoot root;
    ASSERT_TRUE(netIdentityLoad(root.path(), nullptr));
    EXPECT_EQ(ifAddrSet("eth0", "127.0.0.7"), ERROR);
    EXPECT_EQ(ifAddrSet(kNetInterfaceName, "10.0.0.7"), ERROR) << "the host's network is never claimed";
    EXPECT_EQ(ifAddrSet(kNetInterfaceName, "127.0.0.7"), OK);
    char text[INET_ADDRSTRLEN] = {};
    ASSERT_EQ(ifAddrGet(kNetInterfaceName, text), OK);
    EXPECT_STREQ(text, "127.0.0.7");
    EXPECT_EQ(netBindAddress(), kNetDefaultAddress) << "servers stay where they were bound";
    int mask = 0;
    EXPECT_EQ(ifMaskSet(kNetInterfaceName, static_cast<int>(0xFFFF0000)), OK);
    ASSERT_EQ(ifMaskGet(kNetInterfaceName, &mask), OK);
    EXPECT_EQ(static_cast<uint32_t>(mask), 0xFFFF0000u);
    // Nineteen characters are the most a name may have. The refused one of twenty leaves the
    // earlier name in place.
    EXPECT_EQ(netHostNameSet("a-name-of-nineteen!"), OK);
    EXPECT_EQ(netHostNameSet("a-name-of-twenty-chx"), ERROR);
    EXPECT_EQ(netHostNameGet(), "a-name-of-nineteen!");
}

TEST(NetIdentityCalls, AnAddressAnswersWhenAnotherProcessHoldsItsPort)
{
    DefaultIdentityAfterwards restore;
    TempDataRoot root;
    ASSERT_TRUE(netIdentityLoad(root.path(), nullptr));
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F0A0B0C);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    EXPECT_TRUE(netAddressAnswers(0x7F0A0B0C, port));
    EXPECT_FALSE(netAddressAnswers(0x7F0A0B0D, port));
    EXPECT_FALSE(netAddressAnswers(0x0A000001, port)) << "nothing outside loopback is probed";
    close(holder);
    EXPECT_FALSE(netAddressAnswers(0x7F0A0B0C, port));
}

TEST(NetIdentityCalls, TheBootLineNamesTheInterfaceAddressAfterPowerUp)
{
    DefaultIdentityAfterwards restore;
    TempDataRoot root;
    const char line[] = "emac(0,0)h:f e=192.168.0.10:ffff0000 tn=cam";
    // sizeof counts the terminating zero, so the end of the line is stored too. The line is in
    // place before boardInit, and the setting is loaded before the two are made to agree.
    ASSERT_EQ(sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET), OK);
    ASSERT_EQ(boardInit(), OK);
    std::ofstream(root.path() + "/" + kNetAddressSetting) << "127.3.4.5\n";
    ASSERT_TRUE(netIdentityLoad(root.path(), nullptr));
    ASSERT_EQ(netBootLineAgree(), OK);
    // Only the address in the e= field changes; the mask after the colon and the other fields
    // stay, both in memory and in the stored copy.
    const char agreed[] = "emac(0,0)h:f e=127.3.4.5:ffff0000 tn=cam";
    EXPECT_STREQ(sysBootLine, agreed);
    // One byte more than is read, and zeroed, so the text is terminated even if the line fills its
    // whole space.
    char stored[BOOT_LINE_SIZE + 1] = {};
    ASSERT_EQ(sysNvRamGet(stored, BOOT_LINE_SIZE, NV_BOOT_OFFSET), OK);
    EXPECT_STREQ(stored, agreed);
    // The sensor starts with the agreed line: what it reports as its current
    // address is the one it serves on.
    EXPECT_STREQ(sysBootParams.ead, "127.3.4.5:ffff0000");
    int mask = 0;
    ASSERT_EQ(ifMaskGet(kNetInterfaceName, &mask), OK);
    EXPECT_EQ(static_cast<uint32_t>(mask), 0xFFFF0000u);

    // A line that cannot be parsed is reported and left as it was, not partly rewritten.
    const char broken[] = "emac(0,0)h:f zz=1";
    std::strcpy(sysBootLine, broken);
    EXPECT_EQ(netBootLineAgree(), ERROR);
    EXPECT_STREQ(sysBootLine, broken);
}

}  // namespace
