// The escaped text form of the remote command channel's delimiters, read from
// the camera file and the PC. The input is decoded as escaped text, into
// destinations of several sizes, and encoded as raw bytes; raw bytes encoded
// and decoded again must come back unchanged.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "RccEscaped.h"
#include "runtime/portstead/RCCEscape.h"

using namespace lmsx;

namespace {

// Exactly `size` usable bytes, so that a write past them is caught.
std::unique_ptr<char[]> block(int size) { return std::make_unique<char[]>(static_cast<size_t>(size)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);

    for (int room : {length, length / 2, 1}) {
        auto raw = block(room + 1);
        const int got = rccDelimRemoveEscChar(text, length, raw.get(), room);
        fuzz::check(got >= 0 && got <= room, "decoded within the destination");
    }

    const int escapedSize = rccStrLenWithEscChar(text, length);
    if (length == 0) {
        return 0;
    }
    auto escaped = block(escapedSize);
    rccOutAddEscChar(text, length, escaped.get(), escapedSize);
    fuzz::check(static_cast<int>(std::strlen(escaped.get())) == escapedSize - 1, "escaped length as announced");
    auto back = block(length + 1);
    fuzz::check(rccDelimRemoveEscChar(escaped.get(), escapedSize - 1, back.get(), length) == length,
                "every byte decoded again");
    fuzz::check(std::memcmp(back.get(), text, size) == 0, "bytes kept");

    // A destination too small for the whole text still gets a terminated prefix.
    const int small = escapedSize / 2 + 1;
    auto cut = block(small);
    rccOutAddEscChar(text, length, cut.get(), small);
    fuzz::check(std::strlen(cut.get()) < static_cast<size_t>(small), "cut text terminated");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("crlf", escapedText("\r\n"));
    seeds.add("stx-etx", escapedText(std::string("\x02" "TRIG" "\x03")));
    seeds.add("quotes", escapedText("say \"run\" \\ done"));
    seeds.add("all-bytes", escapedText(std::string("\x00\x7F\x80\xFF", 4)));
}
