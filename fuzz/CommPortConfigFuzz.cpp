// The comm ports' settings as the handler reads them from the camera file.
// The input is loaded as the camera file; every port's record is then made
// from it, and whatever the file held, a record keeps only values the
// transports take.
#include "FuzzHarness.h"
#include "runtime/portstead/CommPortConfigData.h"
#include "runtime/portstead/CommPortHandler.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

void checkSerial(const CommPortConfigDataSerial& record)
{
    fuzz::check(record.get_baud_rate() >= SER_BAUD_110 && record.get_baud_rate() <= SER_BAUD_115200,
                "baud rate offered");
    fuzz::check(record.get_data_bits() >= SER_DATA_BITS_5 && record.get_data_bits() <= SER_DATA_BITS_8,
                "data bits offered");
    fuzz::check(record.get_parity() >= SER_PARITY_EVEN && record.get_parity() <= SER_PARITY_SPACE, "parity known");
    fuzz::check(record.get_stop_bits() >= SER_STOP_BITS_1 && record.get_stop_bits() <= SER_STOP_BITS_2,
                "stop bits offered");
    fuzz::check(record.get_flow_control() != SER_FLOW_HARDWARE, "no hardware flow control");
}

void checkIp(const CommPortConfigDataIP& record)
{
    fuzz::check(record.get_port_number() >= CommPortConfigDataIP::MIN_PORT_NUMBER &&
                    record.get_port_number() <= CommPortConfigDataIP::MAX_PORT_NUMBER,
                "port number in range");
    fuzz::check(record.get_comm_protocol() == COMM_PROTOCOL_TCP || record.get_comm_protocol() == COMM_PROTOCOL_UDP,
                "IP protocol");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    // A fresh camera file with defaults for every input.
    LMSXFileIO::DeleteInstance();
    FILE* stream = fuzz::openBytes(fuzz::bytesOf(data, size));
    LMSXFileIO::Instance()->FileIOLoad(stream);
    std::fclose(stream);

    CommPortHandler handler;
    for (TY_COMM_PORT_ID id : {COM1, COM2}) {
        CommPortConfigDataSerial record;
        fuzz::check(handler.populate_serial_config_data(id, &record) == COMM_OK, "serial record made");
        checkSerial(record);
    }
    for (int id = IP1; id <= SIP5; ++id) {
        const auto port = static_cast<TY_COMM_PORT_ID>(id);
        CommPortConfigDataIP record;
        const int result = id >= SIP1 ? handler.populate_system_ip_config_data(port, &record)
                                      : handler.populate_user_ip_config_data(port, &record);
        fuzz::check(result == COMM_OK, "IP record made");
        checkIp(record);
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    auto section = [](LMSXFileIO& file) {
        return fuzz::writtenText([&](FILE* stream) {
            file.FileIO_CameraCommunications(LMSXFileIO::FILEIO_WRITE, stream);
            std::fputs("ENDOFFILE\n", stream);
        });
    };
    LMSXFileIO defaults;
    seeds.add("defaults.cam", section(defaults));

    // Ports the handler must repair: hardware flow control, 1.5 stop bits,
    // a baud rate and a port number it does not offer.
    LMSXFileIO changed;
    TY_FILEIO_SER_PORT_CONFIG com1{FILEIO_PSEUDO_SERVER, 57600, 7, FILEIO_PARITY_ODD, 1.5f, FILEIO_FLOW_HARDWARE};
    changed.set_ser_comm_port_config(FILEIO_COM1, &com1);
    TY_FILEIO_SER_PORT_CONFIG com2{FILEIO_CLIENT, 250000, 9, FILEIO_PARITY_MARK, 2.0f, FILEIO_FLOW_SOFTWARE};
    changed.set_ser_comm_port_config(FILEIO_COM2, &com2);
    TY_FILEIO_IP_PORT_CONFIG ip2{FILEIO_SERVER, FILEIO_UDP_IP, 0x0A000001u, 0xFF000000u, 502};
    changed.set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(1), &ip2);
    TY_FILEIO_IP_PORT_CONFIG sip1{FILEIO_CLIENT, FILEIO_TCP_IP, 0xC0A80001u, 0xFFFFFF00u, 60000};
    changed.set_ip_comm_port_config(FILEIO_SIP1, &sip1);
    seeds.add("repaired.cam", section(changed));
}
