// The camera file lmsx.cam, which the updater and users edit. The input is
// loaded as the file; whatever a load keeps must save and load again to the
// same settings, so the second save equals the first.
#include <cstring>

#include "FuzzHarness.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// Every setting the reader can fill goes into the file, the names included.
void shapeSaves()
{
    CameraFileIO::m_system_init_complete_flag1 = 0;  // setters keep their changes in memory
    CameraFileIO::m_system_init_complete_flag2 = 0;
    LMSXFileIO::SetSaveInspNames(true);
    LMSXFileIO::SetNumInspNamesToSave(12);
    LMSXFileIO::SetDefaultMaxPixels(640, 480);
}

void load(LMSXFileIO& file, const std::string& text)
{
    FILE* stream = fuzz::openBytes(text);
    file.FileIOLoad(stream);
    std::fclose(stream);
}

std::string saved(LMSXFileIO& file)
{
    return fuzz::writtenText([&](FILE* stream) { file.FileIOSave(stream); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    shapeSaves();
    LMSXFileIO file;
    load(file, fuzz::bytesOf(data, size));
    const std::string first = saved(file);

    LMSXFileIO again;
    load(again, first);
    fuzz::check(saved(again) == first, "a saved camera file loads to the same settings");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    shapeSaves();
    LMSXFileIO defaults;
    seeds.add("defaults.cam", saved(defaults));

    // Quoted texts with quotes and blanks, channel delimiters, changed ports,
    // outputs, pins, triggers and conversion.
    LMSXFileIO changed;
    changed.SetSimSource("host:c:/images/\"bottle\" caps");
    changed.SetInspectionLogDir("/RamDisk0/logs/");
    changed.SetInspectionName(1, "Label \"A\"");
    changed.SetInspectionName(3, "Cap check");
    changed.SetCameraMode(FILEIO_CAMERA_INSPECT);
    changed.SetInspectionLogMode(LOGALL);
    changed.SetFOVWidth(12.5);
    changed.SetLineSpeed(0.25);
    changed.set_current_fov(tagRECT{10, 20, 629, 459});
    changed.set_trigger_mode(TRIGGER_TRIGGERED);
    changed.set_trigger_delay(15);
    const uint32_t whiteBalance[3] = {120, 128, 140};
    changed.SetWhiteBalanceValues(whiteBalance);
    TY_FILEIO_SER_PORT_CONFIG serial{FILEIO_SERVER, 9600, 7, FILEIO_PARITY_EVEN, 2.0f, FILEIO_FLOW_SOFTWARE};
    changed.set_ser_comm_port_config(FILEIO_COM2, &serial);
    TY_FILEIO_IP_PORT_CONFIG ip{FILEIO_CLIENT, FILEIO_UDP_IP, 0xC0A8000Au, 0xFFFFFF00u, 30010};
    changed.set_ip_comm_port_config(FILEIO_IP1, &ip);
    TY_FILEIO_RCC_CONFIG rcc{};
    changed.get_rcc_config(FILEIO_RCC0, rcc);
    rcc.enabled = 1;
    rcc.port = IP1;
    std::strcpy(rcc.startText, "\\x02");
    std::strcpy(rcc.endText, "\\r\\n");
    std::strcpy(rcc.commandDelimiter, ",");
    changed.set_rcc_config(FILEIO_RCC0, &rcc);
    _OutputSettings output = changed.GetOutputProperty(OUTPUT_INDEX_PASS);
    output.delay = 250;
    changed.SetOutputProperty(OUTPUT_INDEX_PASS, output);
    seeds.add("changed.cam", saved(changed));
}
