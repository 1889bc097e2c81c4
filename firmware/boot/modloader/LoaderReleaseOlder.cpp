// The R7 loader: no hardware id, the kit without its PDF417 decoder, and
// one FPGA image per Dale family, whatever the board.
#include "boot/modloader/LoaderRelease.h"

#include <array>

namespace lmsx {

namespace {

constexpr std::array<const char*, 2> kBarcodeKit = {"icDM_lib", "icL_lib"};

}  // namespace

bool bootHardwareId(char* buffer, int size)
{
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    return true;
}

std::span<const char* const> barcodeKitModules() { return kBarcodeKit; }

bool chooseDaleImage(std::initializer_list<DaleBoard> boards, const char*, const char*,
                     std::vector<ConfigImage>& images)
{
    images = {boards.begin()->image};
    return true;
}

}  // namespace lmsx
