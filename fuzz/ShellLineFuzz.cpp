// What a telnet peer sends the target shell: the session splits it into lines
// (telnet commands, CR LF, backspaces, over-long lines) and each line is
// parsed as a call. Nothing is called.
#include <algorithm>
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "vxworks/shellLib.h"
#include "vxworks/shellParse.h"

namespace {

class DiscardConsole : public Console {
public:
    void write(const char*, size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsole console;
    size_t offset = 0;
    ShellSession session(&console, [&](char* buffer, size_t room) {
        // Small reads, so that telnet commands and line ends fall across them.
        size_t n = std::min({room, size - offset, size_t(7)});
        std::memcpy(buffer, data + offset, n);
        offset += n;
        return static_cast<int>(n);
    }, nullptr);
    std::string line;
    while (session.readLine(&line, true)) {
        fuzz::check(line.size() < kShellMaxLine, "lines shorter than the limit");
        ShellCall call;
        std::string error;
        if (shellParseLine(line, &call, &error)) {
            fuzz::check(call.args.size() <= kShellMaxArgs, "at most the arguments a call takes");
            fuzz::check(!call.name.empty() || call.args.empty(), "arguments only with a name");
        } else {
            fuzz::check(!error.empty() && call.name.empty(), "a refused line names its fault");
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("lkup", "lkup \"ROV\"\nlkup \"stop_inspection\"\n");
    seeds.add("ld", "ld(1,1,\"/RamDisk0/Flashserve.out\")\r\n");
    seeds.add("rov", std::string("ROV(\"FirmwareVersion\")\r") + '\0' + "stop_inspection\n");
    seeds.add("numbers", "f 0x1d, -1, 'a', '\\n', 4294967295\n");
    seeds.add("telnet", "\xff\xfb\x01\xff\xfd\x03\xff\xfa\x18\x00xterm\xff\xf0i\r\n");
    // A byte 255 that begins no Telnet command; a sub-negotiation holding an escaped IAC before SE.
    seeds.add("byte-255", "cd \"/Tffs0/a\xff" "b\"\r\n\xff\xfa\x27\x02\x03USER\x01\xff\xff\xf0" "ev\xff\xf0i\r\n");
    seeds.add("backspace", "mkdur\b\bir \"/Tffs0/Config\"\x7f\"\n");
}
