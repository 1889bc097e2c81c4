// The boot information file "Bootup.txt", through which the updater learns a
// sensor's product, firmware version and network address.
#include "boot/product/DumpVersionInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Writes the boot information file as a "[SensorInfo]" section of three name=value lines.
// DumpVersionInfo opens the file, reads the board's address and asks ReportedProduct which product
// to name. ReportedProduct looks the running product up in a table of base and variant pairs, then
// lets the presence of the variant's module file decide between the two.
struct BarcodeVariant {
    const ProductID* base;
    const ProductID* variant;
};

const BarcodeVariant kBarcodeVariants[] = {
    {&ProductID::R8_DALE, &ProductID::R8_DALE_QUAY},
    {&ProductID::R8_DALE_13, &ProductID::R8_DALE_QUAY_13},
    {&ProductID::R8_COLOR_DALE, &ProductID::R8_COLOR_DALE_QUAY},
    {&ProductID::KESTREL, &ProductID::KESTREL_QUAY},
    {&ProductID::KESTREL_COLOR, &ProductID::KESTREL_COLOR_QUAY},
    {&ProductID::KESTREL_13, &ProductID::KESTREL_QUAY_13},
};

// Null equals nothing here, not even another null, so a product without a text matches no row.
bool sameText(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Whether the product module of a product is on the working volume.
bool productModulePresent(const ProductID& product)
{
    const std::string name =
        std::string(ProductID::GetFileNameFromEnum(ProductID::GetEnumFromString(product))) + ".gz";
    struct stat st;
    // A directory of that name does not count as the module.
    return ioStat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const ProductID& ReportedProduct(const ProductID& running)
{
    for (const BarcodeVariant& row : kBarcodeVariants) {
        if (sameText(running, *row.base)) {
            // The first row whose base matches settles the answer: without the variant's file,
            // R8_DALE stays R8_DALE.
            return productModulePresent(*row.variant) ? *row.variant : running;
        }
    }
    return running;
}

}  // namespace lmsx

extern "C" int DumpVersionInfo(const char* path)
{
    using namespace lmsx;
    FILE* file = path != nullptr ? ioFopen(path, "w") : nullptr;
    if (file == nullptr) {
        return 1;
    }
    // What a board that gives no address reports.
    unsigned char mac[6] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Read into a second buffer so that a failed call cannot leave part of an address in mac,
    // which then prints as 00:FF:FF:FF:FF:FF.
    unsigned char read[6];
    if (sysEnetAddrGet(0, read) == OK) {
        std::memcpy(mac, read, sizeof mac);
    }
    const char* product = ReportedProduct(ProductManager::ID);
    std::fprintf(file, "[SensorInfo]\n");
    std::fprintf(file, "Resource.ProductID=%s\n", product != nullptr ? product : "");
    std::fprintf(file, "Resource.FirmwareVersion=%s\n", VersionManager::CAMERA_SW_VERSION.GetVersionText());
    std::fprintf(file, "Resource.MACAddress=%02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4],
                 mac[5]);
    std::fclose(file);
    return 0;
}
