// Replies of the sensor's target shell, as the updater cuts values out of
// them: the text between two marks (values, keys, versions) and the quoting
// of an argument sent back. The first two bytes choose the marks, the third
// the destination size; the rest is the reply.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/CSockClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Three bytes are taken as parameters before any reply text, so a shorter input has no reply
    // to test; exactly three give an empty reply.
    if (size < 3) {
        return 0;
    }
    const char opening = static_cast<char>(data[0]);
    const char closing = static_cast<char>(data[1]);
    // The byte gives 0 to 255, so the zero-size destination is reached as well.
    const size_t room = data[2];
    const std::string reply(reinterpret_cast<const char*>(data + 3), size - 3);

    // The extra byte lies beyond the size passed on and must keep its 0x7f. The non-zero fill also
    // means that a zero found later was written by the extraction.
    std::vector<char> destination(room + 1, '\x7f');
    const bool cut = flashlane::ExtractBetween(reply.c_str(), opening, closing, destination.data(), room);
    fuzz::check(destination[room] == '\x7f', "nothing is written past the destination");
    if (room > 0) {
        // The search stops at room, so a missing terminator shows as length equal to room.
        const size_t length = strnlen(destination.data(), room);
        fuzz::check(length < room, "the destination is terminated");
        fuzz::check(!cut || length > 0, "a cut value is not empty");
        fuzz::check(!cut || std::memchr(destination.data(), closing, length) == nullptr,
                    "a cut value ends before its closing mark");
        fuzz::check(!cut || reply.find(std::string(1, opening) + destination.data() + closing) != std::string::npos,
                    "a cut value stands between its marks in the reply");
    } else {
        fuzz::check(!cut, "nothing fits an empty destination");
    }

    // A reply that gets no quoted form skips these checks.
    if (const auto quoted = flashlane::ShellQuoted(reply)) {
        fuzz::check(quoted->size() == reply.size() + 2 && quoted->front() == '"' && quoted->back() == '"',
                    "quoting adds the two quotes only");
        // The explicit length 4 keeps the NUL in the searched set; without it the string would end
        // after the backslash.
        fuzz::check(quoted->find_first_of(std::string("\r\n\\\0", 4)) == std::string::npos,
                    "no line end, escape or zero in a quoted argument");
        fuzz::check(quoted->substr(1, quoted->size() - 2).find('"') == std::string::npos, "no inner quote");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const auto add = [&](const char* name, const char* marks, const std::string& reply) {
        // Three bytes: opening mark, closing mark, destination size.
        seeds.add(name, std::string(marks, 3) + reply);
    };
    add("value", "\n\r\x80", "ROV(\"FirmwareVersion\")\r\n1.5.2\r\nvalue = 0 = 0x0\r\n-> ");
    add("key", "{}\x40", "UIGenerateFileKey(\"/Tffs0/lmsx.cam\")\r\n{0123456789abcdef0123456789abcdef}\r\nvalue = 0 = 0x0\r\n");
    add("bootrom", "{}\x10", "UIGetBOOTROMVersion\r\n{R8 1.2.3 with a long tail}\r\n");
    // Size 8 just holds the seven characters of 3-12-40 and the terminator.
    add("status", "{}\x08", "get_conversion_status()\r\n{3-12-40}\r\nvalue = 0 = 0x0\r\n");
    add("unclosed", "{}\x40", "{0123");
    add("empty", "{}\x40", "{}");
}
