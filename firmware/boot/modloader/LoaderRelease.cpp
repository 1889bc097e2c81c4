/*
 * Settles the current release's loader choices, with the hardware id read through the loader's own
 * lookup and the chosen image handed back in the caller's vector.
 */
#include "boot/modloader/LoaderRelease.h"

#include <array>
#include <cstring>

#include "boot/modloader/SmartLoader.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr std::array<const char*, 3> kBarcodeKit = {"icDM_lib", "icL_lib", "icDecPDF417"};

}  // namespace

bool bootHardwareId(char* buffer, int size) { return getHardwarePlatformID(buffer, size); }

std::span<const char* const> barcodeKitModules() { return kBarcodeKit; }

bool chooseDaleImage(std::initializer_list<DaleBoard> boards, const char* hardwareId, const char* family,
                     std::vector<ConfigImage>& images)
{
    // A null id matches no board and ends at the notice. On a match the vector is replaced, not
    // appended to.
    for (const DaleBoard& board : boards) {
        if (hardwareId != nullptr && std::strcmp(board.hardwareId, hardwareId) == 0) {
            images = {board.image};
            return true;
        }
    }
    conPrintf("Invalid / Unknown Hardware PlatformID Detected for %s Sensor Type\n", family);
    return false;
}

}  // namespace lmsx
