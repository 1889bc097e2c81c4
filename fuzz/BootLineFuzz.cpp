// The boot line kept in NVRAM, which the boot ROM's prompt and the updater
// change. The input is parsed as a boot line; a line that parses whole and
// that the writer accepts must parse and write again to the same text.
#include <cstring>
#include <memory>

#include "FuzzHarness.h"
#include "board/bootLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser takes a terminated text and may write into it.
    auto line = std::make_unique<char[]>(size + 1);
    std::memcpy(line.get(), data, size);
    line[size] = '\0';
    BOOT_PARAMS params;
    const char* stop = bootStringToStruct(line.get(), &params);
    fuzz::check(stop >= line.get() && stop <= line.get() + std::strlen(line.get()), "stop inside the text");
    if (*stop != '\0') {
        return 0;
    }
    char written[BOOT_LINE_SIZE + 1];
    if (bootStructToString(written, &params) != OK) {
        return 0;
    }
    fuzz::check(std::strlen(written) <= static_cast<size_t>(BOOT_LINE_SIZE), "written line within its size");
    // The line written from what it parses to is the line itself.
    char copy[BOOT_LINE_SIZE + 1];
    std::memcpy(copy, written, sizeof copy);
    BOOT_PARAMS again;
    fuzz::check(*bootStringToStruct(copy, &again) == '\0', "a written line parses");
    char rewritten[BOOT_LINE_SIZE + 1];
    fuzz::check(bootStructToString(rewritten, &again) == OK, "a parsed written line writes");
    fuzz::check(std::strcmp(rewritten, written) == 0, "the written line is stable");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto add = [&](const char* name, const BOOT_PARAMS& params) {
        char line[BOOT_LINE_SIZE + 1] = "";
        check(bootStructToString(line, &params) == OK, "seed boot line written");
        seeds.add(name, line);
    };
    const BOOT_PARAMS every{.bootDev = "emac",
                            .hostName = "host",
                            .targetName = "lmsx",
                            .ead = "192.168.0.10:ffffff00",
                            .bad = "10.0.0.2",
                            .had = "192.168.0.1",
                            .gad = "192.168.0.254",
                            .bootFile = "vxWorks",
                            .startupScript = "host:/scripts/start.cmd",
                            .usr = "target",
                            .passwd = "secret",
                            .other = "console=0",
                            .procNum = 2,
                            .flags = 0x8,
                            .unitNum = 1};
    add("every-field", every);
    // The default line: the optional fields empty.
    BOOT_PARAMS usual = every;
    usual.bad[0] = usual.gad[0] = usual.startupScript[0] = usual.passwd[0] = usual.other[0] = '\0';
    usual.procNum = usual.flags = usual.unitNum = 0;
    add("usual", usual);
}
