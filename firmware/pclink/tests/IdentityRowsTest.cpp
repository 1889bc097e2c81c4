// The identity rows over the command port, with the sensor's own row table,
// checked by the python PC client: the obsolete version text, the product,
// the Ethernet address, the zoom capability and the 38-word description.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/bootRom.h"
#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "pclink/tests/PcLinkTestSupport.h"

namespace lmsx::identity_rows_test {

using test::pclink_support::PcLinkTest;

namespace {

class IdentityRowsTest : public PcLinkTest {
protected:
    void SetUp() override { bringUp(); }
};

TEST_F(IdentityRowsTest, AnswersTheSensorsIdentity)
{
    const uint8_t mac[6] = {0x00, 0x0a, 0x8b, 0x12, 0x34, 0xfe};
    ASSERT_EQ(sysEnetAddrSet(0, mac), OK);
    ASSERT_EQ(sysBootRomVerSet("7.8.9.rom-label"), OK);
    const LMSXVersionObject& firmware = VersionManager::CAMERA_SW_VERSION;
    char version[64];
    std::snprintf(version, sizeof version, "%d.%d.%d", firmware.GetMajorVersion(), firmware.GetMinorVersion(),
                  firmware.GetBuildNumber());
    const std::string suffix = firmware.GetSuffix();
    peer("identity", "'" + std::string(static_cast<const char*>(ProductManager::ID)) + "' 000a8b1234fe " + version + " '" +
                         suffix + "' 7.8.9 rom-label");
}

}  // namespace
}  // namespace lmsx::identity_rows_test
