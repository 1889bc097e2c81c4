// Checks the identity and release of the product module it is linked with:
//   ProductIdentity_<Module> <module> <product text> <version> <protocol> <release label>
// Exit code 0 when all agree; each difference is printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"

using namespace lmsx;

namespace {

int differences = 0;

// A null actual counts as a difference and prints as (null), because strcmp needs a real string;
// expected must never be null.
void expectText(const char* what, const char* actual, const char* expected)
{
    if (actual == nullptr || std::strcmp(actual, expected) != 0) {
        std::printf("%s: \"%s\", expected \"%s\"\n", what, actual != nullptr ? actual : "(null)", expected);
        ++differences;
    }
}

void expectNumber(const char* what, long actual, long expected)
{
    if (actual != expected) {
        std::printf("%s: %ld, expected %ld\n", what, actual, expected);
        ++differences;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Five arguments plus the program name make 6. Status 2 keeps a wrong call apart from a
    // mismatch, which gives 1.
    if (argc != 6) {
        std::printf("usage: %s <module> <product text> <version> <protocol> <release label>\n", argv[0]);
        return 2;
    }
    const ProductID& id = ProductManager::ID;
    const LMSXVersionObject& version = VersionManager::CAMERA_SW_VERSION;
    const long protocol = std::strtol(argv[4], nullptr, 10);
    expectText("product text", id, argv[2]);
    // The running ID's text is turned into its enum and then into a file name, so this also checks
    // that the two lookups agree.
    expectText("product file name", ProductID::GetFileNameFromEnum(ProductID::GetEnumFromString(id)), argv[1]);
    expectText("firmware version", version.GetVersionText(), argv[3]);
    // The number held in the version object is compared apart from the constant it was built from,
    // so a version built before that constant was set would show here.
    expectNumber("firmware version's protocol", version.GetProtocolVersion(), protocol);
    expectNumber("protocol version", VersionManager::CAMERA_PROTOCOL_VERSION, protocol);
    expectText("release label", VersionManager::RELEASE_LABEL, argv[5]);
    expectText("build suffix", VersionManager::BUILD_SUFFIX, "");
    expectText("firmware version's suffix", version.GetSuffix(), "");
    std::printf("%s: %d difference(s)\n", argv[1], differences);
    // The count is reduced to 0 or 1, as an exit status may keep only its low 8 bits and 256 would
    // read as success.
    return differences == 0 ? 0 : 1;
}
