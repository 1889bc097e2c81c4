// The byte stream on the Kestrel head link as the simulated camera head
// reads it: whatever arrives is split into frames of two to four bytes
// without ever holding more than one, and the head's handling of a frame
// stays within its registers and tables.
#include <string>

#include "FuzzHarness.h"
#include "sensorhw/CameraHead.h"
#include "sensorhw/HeadLinkParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sensorhw::HeadLinkParser parser;
    size_t framed = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto frame = parser.feed(data[i]);
        if (!frame) {
            continue;
        }
        fuzz::check(frame->length >= 2 && frame->length <= 4, "a frame is two to four bytes");
        framed += frame->length;
        fuzz::check(framed <= i + 1, "a frame holds only bytes already fed");
        const std::vector<uint8_t> answer = sensorhw::CameraHead::instance().handle(*frame);
        fuzz::check(answer.size() == 0 || answer.size() == 2, "answers are two bytes");
    }
    fuzz::check(size - framed < 4, "at most one partial frame is held");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The frames the firmware's head link sends (HeadRegs, HeadLinkRegIO.h).
    std::string table = std::string("\x05\x0A\x00\x02\x05\x0E\x00", 7);
    for (int i = 0; i < 256; ++i) {
        table.push_back(static_cast<char>(i));
    }
    table += std::string("\x05\x0A\x00\x00", 4);
    seeds.add("table-load", table);
    seeds.add("register-writes", std::string("\x05\x0A\x00\x04\x15\x35\x00\x20\x10\x00\x00\xFF", 12));
    seeds.add("queries", std::string("\x25\x08\x25\xFF\x35\x0B", 6));
    seeds.add("lattice", std::string("\xF5\x01\x11\x22\xF5\x01\x33\x00\xF5\x00\x00\x00", 12));
    seeds.add("partial", std::string("\x05\x0C", 2));
}
