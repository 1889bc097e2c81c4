// Rows of the sensor's identity, camera mode and image transfer, exposure,
// gain and white balance, field of view, focus and the NTSC video output.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "pclink/CommsMgr.h"
#include "pclink/SensorDescription.h"

namespace lmsx {

namespace {

constexpr int kEthernetBytes = 6;

CMF_Variant textOf(const char* text, int length)
{
    CMF_Variant value;
    value.tag = VT_LPSTR;
    value.count = length;
    value.value.str = const_cast<char*>(text);
    return value;
}

void obsoleteVersion(CommsMgr& comms)
{
    const LMSXVersionObject& version = VersionManager::OBSOLETE_CAMERA_SW_VERSION_B;
    comms.reply(textOf(version.GetVersionText(), version.GetVersionTextLength()));
}

void sensorDescription(CommsMgr& comms)
{
    SensorDescription words = describeSensor();
    CMF_Variant value;
    value.tag = VT_ARRAY_UI4;
    value.count = kSensorDescriptionWords;
    value.value.u32s = words.data();
    comms.reply(value);
}

void productIdentity(CommsMgr& comms)
{
    const char* text = ProductManager::ID;
    comms.reply(textOf(text, static_cast<int>(std::strlen(text))));
}

void ethernetAddress(CommsMgr& comms)
{
    // A board without a stored address reports zeros rather than garbage.
    uint8_t address[kEthernetBytes] = {};
    if (sysEnetAddrGet(0, address) != OK) {
        std::fill(std::begin(address), std::end(address), 0);
    }
    CMF_Variant value;
    value.tag = VT_ARRAY_UI1;
    value.count = kEthernetBytes;
    value.value.bytes = address;
    comms.reply(value);
}

void zoomCapability(CommsMgr& comms)
{
    const CommsMgr::ZoomCapability& zoom = comms.zoom();
    int16_t levels[3] = {static_cast<int16_t>(zoom.supported == 1 ? 1 : 0), static_cast<int16_t>(zoom.lowest),
                         static_cast<int16_t>(zoom.highest)};
    CMF_Variant value;
    value.tag = VT_ARRAY_I2;
    value.count = 3;
    value.value.i16s = levels;
    comms.reply(value);
}

constexpr PcMessageRow kRows[] = {
    {1000, obsoleteVersion, PcReply::Variant, VT_LPSTR},
    {1207, ethernetAddress, PcReply::Variant, VT_ARRAY_UI1},
    {1213, sensorDescription, PcReply::Variant, VT_ARRAY_UI4},
    {1222, zoomCapability, PcReply::Variant, VT_ARRAY_I2},
    {1228, productIdentity, PcReply::Variant, VT_LPSTR},
};

}  // namespace

std::span<const PcMessageRow> identityAndCameraRows() { return kRows; }

}  // namespace lmsx
