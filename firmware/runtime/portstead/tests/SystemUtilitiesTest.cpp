// The sensor's address and mask in the boot line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/sysLib.h"
#include "runtime/portstead/SystemUtilities.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

struct ConvertCase {
    const char* text;
    uint32_t address;
    uint32_t mask;
};

// Parts and mask are read as strtoul reads them: leading blanks are skipped
// and a conversion ends at the first character that is no digit; the mask is
// its first 8 characters.
TEST(ConvertIpString, ParsesAddressAndOptionalMask) {
    // A missing or empty mask gives 0xFFFFFF00, whereas an explicit 0 stays 0. Parts are decimal
    // even with leading zeros, so 010 is 10 and not octal 8. The mask is hexadecimal, with or
    // without 0x.
    const ConvertCase cases[] = {
        {"192.168.0.10:ffff0000", 0xC0A8000A, 0xFFFF0000},
        {"192.168.0.10", 0xC0A8000A, 0xFFFFFF00},
        {"10.1.2.3:ffffff00", 0x0A010203, 0xFFFFFF00},
        {"0.0.0.0:0", 0, 0},
        {"255.255.255.255:FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
        {"010.001.002.003:ff00", 0x0A010203, 0x0000FF00},
        {" 10.1.2.3", 0x0A010203, 0xFFFFFF00},               // leading blank
        {"10.1.2.3 ", 0x0A010203, 0xFFFFFF00},               // trailing blank
        {"10.1.2.3\r", 0x0A010203, 0xFFFFFF00},              // carriage return
        {"10.1.2.3:ffff0000\r", 0x0A010203, 0xFFFF0000},
        {"10.1.2.3:ffff0000 ", 0x0A010203, 0xFFFF0000},
        {"10.1.2.3:", 0x0A010203, 0xFFFFFF00},               // empty mask
        {"10.1.2.3:123456789", 0x0A010203, 0x12345678},      // 9-digit mask: its first 8
        {"10.1.2.3:0xff00", 0x0A010203, 0x0000FF00},
        {"00000010.1.2.3", 0x0A010203, 0xFFFFFF00},          // 8 characters
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 1 in either field, so a field the conversion failed to write would show.
        TY_IP_ADDRESS ip{1, 1};
        ASSERT_EQ(convert_ip_string_to_ip_struct(c.text, &ip), 0);
        EXPECT_EQ(ip.address, c.address);
        EXPECT_EQ(ip.mask, c.mask);
    }
}

TEST(ConvertIpString, RefusesMalformedTextAndLeavesTheRecord) {
    // The last text has a first part of 9 characters and is refused, although its value is only 1;
    // the 8-character 00000010 in the accepted cases marks the other side of that limit.
    const char* texts[] = {
        "300.1.1.1",           // a part above 255 would wrap to 44
        "1.2.3.256",
        "-1.2.3.4",
        "10..1.1",             // empty part
        ".1.2.3",
        "10.1.2",              // ends before the fourth part
        "10.1.2.",
        "",
        "000000001.2.3.4",     // part longer than 8 characters
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TY_IP_ADDRESS ip{0x01020304, 0xFFFF0000};
        EXPECT_EQ(convert_ip_string_to_ip_struct(text, &ip), 1);
        EXPECT_EQ(ip.address, 0x01020304u);
        EXPECT_EQ(ip.mask, 0xFFFF0000u);
    }
    TY_IP_ADDRESS ip{};
    EXPECT_EQ(convert_ip_string_to_ip_struct(nullptr, &ip), 1);
    EXPECT_EQ(convert_ip_string_to_ip_struct("1.2.3.4", nullptr), 1);
}

class BootLineAddressTest : public testing::Test {
protected:
    // Sets the boot line in NVRAM and powers up with it.
    void bootWith(const char* line) {
        // The length includes the terminating zero, so the stored line ends there and nothing left
        // in NVRAM from a longer line is read as part of it.
        ASSERT_EQ(sysNvRamSet(line, static_cast<int>(std::strlen(line)) + 1, NV_BOOT_OFFSET), OK);
        ASSERT_EQ(boardInit(), OK);
    }

    std::string nvramBootLine() {
        // The extra byte leaves room for the terminator of a line that fills BOOT_LINE_SIZE. The
        // check below is an EXPECT because the ASSERT macros return without a value and so cannot
        // be used in a function that returns a string.
        char line[BOOT_LINE_SIZE + 1];
        EXPECT_EQ(sysNvRamGet(line, BOOT_LINE_SIZE, NV_BOOT_OFFSET), OK);
        return line;
    }

    TempDataRoot root_;
};

TEST_F(BootLineAddressTest, ChangedAddressIsStoredAndUsedFromTheNextBoot) {
    bootWith("emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 h=192.168.0.1 tn=lmsx o=console=0");
    TY_IP_ADDRESS wanted{0x0A010203, 0xFFFF0000};
    ASSERT_EQ(change_ip_address_in_bootline(&wanted), 0);
    // Only the e= field differs from the line booted with; the fields before and after it must
    // come through unchanged, both in sysBootLine and in NVRAM.
    const std::string stored = "emac(0,0)host:vxWorks e=10.1.2.3:ffff0000 h=192.168.0.1 tn=lmsx o=console=0";
    EXPECT_EQ(std::string(sysBootLine), stored);
    EXPECT_EQ(nvramBootLine(), stored);

    TY_IP_ADDRESS inUse{};
    TY_IP_ADDRESS inBootLine{};
    ASSERT_EQ(get_ip_address_from_bootline(&inUse, &inBootLine), 0);
    EXPECT_EQ(inBootLine.address, 0x0A010203u);
    EXPECT_EQ(inBootLine.mask, 0xFFFF0000u);
    EXPECT_EQ(inUse.address, 0xC0A8000Au);
    EXPECT_EQ(inUse.mask, 0xFFFFFF00u);

    // Powering up again takes the stored line into use, so both records now agree on the address.
    ASSERT_EQ(boardInit(), OK);
    ASSERT_EQ(get_ip_address_from_bootline(&inUse, &inBootLine), 0);
    EXPECT_EQ(inUse.address, 0x0A010203u);
}

TEST_F(BootLineAddressTest, MaskIsWrittenInHexadecimalWithoutLeadingZeros) {
    bootWith("emac(0,0)h:f e=1.1.1.1");
    // The line had no mask and gains one: 0x0000FF00 is written as ff00, and 0xFF000001 as
    // 255.0.0.1.
    TY_IP_ADDRESS wanted{0xFF000001, 0x0000FF00};
    ASSERT_EQ(change_ip_address_in_bootline(&wanted), 0);
    EXPECT_EQ(std::string(sysBootLine), "emac(0,0)h:f e=255.0.0.1:ff00");
}

TEST_F(BootLineAddressTest, BootLineThatDoesNotParseIsLeftAlone) {
    bootWith("emac(0,0)h:f e=1.1.1.1");
    const char broken[] = "emac(0,0)h:f zz=1";
    // Only the copy in memory is overwritten, terminator included, so NVRAM still holds the good
    // line. The checks below can thus tell a refused change from one that stored something.
    std::memcpy(sysBootLine, broken, sizeof broken);
    TY_IP_ADDRESS wanted{0x0A010203, 0xFFFFFF00};
    EXPECT_EQ(change_ip_address_in_bootline(&wanted), 1);
    EXPECT_STREQ(sysBootLine, broken);
    EXPECT_EQ(nvramBootLine(), "emac(0,0)h:f e=1.1.1.1");

    TY_IP_ADDRESS inUse{};
    TY_IP_ADDRESS inBootLine{};
    EXPECT_EQ(get_ip_address_from_bootline(&inUse, &inBootLine), 1);
    EXPECT_EQ(change_ip_address_in_bootline(nullptr), 1);
    EXPECT_EQ(get_ip_address_from_bootline(nullptr, &inBootLine), 1);
    EXPECT_EQ(get_ip_address_from_bootline(&inUse, nullptr), 1);
}

TEST_F(BootLineAddressTest, FieldThatDoesNotConvertFailsButTheOtherIsFilled) {
    bootWith("emac(0,0)h:f e=10.0.0.5:ffffff00");
    const char withoutAddress[] = "emac(0,0)h:f tn=x";
    std::memcpy(sysBootLine, withoutAddress, sizeof withoutAddress);
    TY_IP_ADDRESS inUse{};
    // The 7s show that the record for the boot line is not touched when the e= field is missing,
    // while the address in use, taken at boot, is still delivered despite the result 1.
    TY_IP_ADDRESS inBootLine{7, 7};
    EXPECT_EQ(get_ip_address_from_bootline(&inUse, &inBootLine), 1);
    EXPECT_EQ(inBootLine.address, 7u);
    EXPECT_EQ(inBootLine.mask, 7u);
    EXPECT_EQ(inUse.address, 0x0A000005u);
}

}  // namespace
}  // namespace lmsx
