// The escaped text form of inspection scripts, read from scripts that come
// from outside. The input is decoded as escaped text into destinations of
// several sizes; its bytes up to the first zero are escaped into exact and
// short destinations and decoded again.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "script/EscapeChar.h"

using namespace lmsx;

namespace {

// Exactly `size` bytes, so that a write past them is caught.
std::unique_ptr<char[]> block(size_t size)
{
    return std::make_unique<char[]>(size);
}

int decode(const char* text, char* out, size_t room)
{
    return Remove_Escape_Char(text, out, out + room - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzz::bytesOf(data, size);  // the C string ends at the first zero byte
    const char* escaped = text.c_str();
    const int decodedLength = Strlen_wo_Escape_Char(escaped);
    fuzz::check(decodedLength >= 0 && static_cast<size_t>(decodedLength) <= std::strlen(escaped),
                "decoded length within the text");
    for (size_t room : {static_cast<size_t>(decodedLength) + 1, size / 2 + 1, size_t{1}}) {
        auto out = block(room);
        const int got = decode(escaped, out.get(), room);
        fuzz::check(got >= 0 && static_cast<size_t>(got) < room, "decoded within the destination");
        fuzz::check(out[static_cast<size_t>(got)] == '\0', "decoded text terminated");
        if (room > static_cast<size_t>(decodedLength)) {
            fuzz::check(got == decodedLength, "decoded length as announced");
        }
    }

    const char* raw = escaped;
    const size_t rawLength = std::strlen(raw);
    const int escapedLength = Strlen_w_Escape_Char(raw);
    auto exact = block(static_cast<size_t>(escapedLength) + 1);
    fuzz::check(Add_Escape_Char(raw, exact.get(), exact.get() + escapedLength) == escapedLength,
                "escaped length as announced");
    auto back = block(rawLength + 1);
    fuzz::check(decode(exact.get(), back.get(), rawLength + 1) == static_cast<int>(rawLength),
                "every byte decoded again");
    fuzz::check(std::memcmp(back.get(), raw, rawLength) == 0, "bytes kept");

    // A short destination gets whole escapes only: what it holds decodes to a
    // prefix of the bytes.
    const size_t small = static_cast<size_t>(escapedLength) / 2 + 1;
    auto cut = block(small);
    const int cutLength = Add_Escape_Char(raw, cut.get(), cut.get() + small - 1);
    if (cutLength >= 0) {
        fuzz::check(std::strlen(cut.get()) == static_cast<size_t>(cutLength), "cut text terminated");
        auto prefix = block(static_cast<size_t>(cutLength) + 1);
        const int prefixLength = decode(cut.get(), prefix.get(), static_cast<size_t>(cutLength) + 1);
        fuzz::check(prefixLength >= 0 && static_cast<size_t>(prefixLength) <= rawLength &&
                        std::memcmp(prefix.get(), raw, static_cast<size_t>(prefixLength)) == 0,
                    "cut text decodes to a prefix");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const auto escapedOf = [](const std::string& raw) {
        std::string out(raw.size() * 4 + 1, '\0');
        const int n = Add_Escape_Char(raw.c_str(), out.data(), out.data() + raw.size() * 4);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    seeds.add("barcode-data", escapedOf("ABC-123 \"lot\" {7} [x] $y\\z"));
    seeds.add("control-bytes", escapedOf("\t\r\n\x01\x1B\x7F"));
    seeds.add("high-bytes", escapedOf("\x80\xC8\xFF"));
    seeds.add("short-octal", "\\3\\07");
    seeds.add("trailing-backslash", "end\\");
}
