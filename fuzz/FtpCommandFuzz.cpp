// Command lines a client sends the FTP server: the line parser, the client
// path mapping and the PORT argument. A parsed verb is 3 or 4 capitals; a
// mapped name stays inside /Tffs0 or /RamDisk0 (or is the volume list "/").
#include <cctype>
#include <string>

#include "FuzzHarness.h"
#include "vxworks/ftpProtocol.h"

namespace {

bool insideVolumes(const std::string& name)
{
    if (name == "/") {
        return true;
    }
    const std::string inside = name + "/";
    bool volume = inside.rfind("/Tffs0/", 0) == 0 || inside.rfind("/RamDisk0/", 0) == 0;
    return volume && inside.find("/../") == std::string::npos && inside.find("//") == std::string::npos &&
           inside.find(':') == std::string::npos;
}

void checkLine(const std::string& line)
{
    std::optional<FtpCommand> command = ftpParseCommand(line);
    if (!command) {
        return;
    }
    fuzz::check(command->verb.size() >= 3 && command->verb.size() <= 4, "verb of 3 or 4 letters");
    for (char c : command->verb) {
        fuzz::check(std::isupper(static_cast<unsigned char>(c)) != 0, "verb in capitals");
    }
    for (const char* current : {"/", "/Tffs0", "/RamDisk0/Sub"}) {
        std::optional<std::string> name = ftpSensorPath(current, command->argument);
        fuzz::check(!name || insideVolumes(*name), "mapped name inside the volumes");
    }
    std::optional<FtpHostPort> target = ftpParseHostPort(command->argument);
    fuzz::check(!target || target->port != 0, "PORT never gives port 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::bytesOf(data, size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        checkLine(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // Sessions as lftp, curl and the updater's client send them.
    seeds.add("login", "USER target\r\nPASS quillmark\r\nTYPE I\r\nPWD\r\n");
    seeds.add("passive-store", "PASV\r\nSTOR /Tffs0/lmsx.cam\r\nEPSV\r\nRETR tffs0/LMSX.CAM\r\n");
    seeds.add("active-list", "PORT 127,0,0,1,4,1\r\nLIST -la /RamDisk0\r\nCWD Tffs0\r\nCDUP\r\n");
    seeds.add("folders", "MKD /RamDisk0/New\r\nRMD \\RamDisk0\\New\r\nDELE ./x\r\nSIZE a/b\r\n");
    seeds.add("climbing", "RETR /Tffs0/../../etc/passwd\r\nSTOR host:c:/x\r\nCWD ..\r\n");
    // ABOR during a transfer, as ftplib sends it (plain, its line feed urgent)
    // and after the Telnet interrupt and Synch of RFC 959; option
    // negotiation, a doubled IAC in a name and an IAC left last on a line.
    seeds.add("abort", "STOR /Tffs0/x\r\nABOR\r\n\xff\xf4\xff\xf2" "ABOR\r\nNOOP\r\n");
    seeds.add("telnet", "\xff\xfd\x01NOOP\r\nSTOR /RamDisk0/a\xff\xff" "b\r\nABOR\xff\r\n\xff\r\n");
    // A byte 255 that begins no Telnet command, as curl sends it in a name;
    // a sub-negotiation holding an escaped IAC before SE; QUIT sent during
    // an upload.
    seeds.add("byte-255", "STOR /Tffs0/c\xff" "d\r\nDELE a\xff" "b\r\nRETR \xff\x01x\r\n");
    seeds.add("subnegotiation", "\xff\xfa\x27\x02\x03USER\x01\xff\xff\xf0" "ev\xff\xf0NOOP\r\n");
    seeds.add("quit-during-upload", "PASV\r\nSTOR /RamDisk0/up.bin\r\nQUIT\r\n");
}
