// Command framing on the remote command channel. The input's first two lines
// are the start and end delimiters in escaped form, as the camera file holds
// them; the rest is the byte stream a client sends, framed after every
// received byte as the server port's reading task does.
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "RccEscaped.h"
#include "runtime/portstead/RCCEscape.h"
#include "runtime/portstead/RCCFrameRing.h"
#include "storage/LMSXFileIOTypes.h"

using namespace lmsx;

namespace {

// As many raw delimiter bytes as the server port takes.
constexpr int kMaxDelimiter = 20;

struct Delimiter {
    char bytes[kMaxDelimiter + 1] = {};
    int length = 0;
};

// The next line of the input (without its line end) as a delimiter.
Delimiter nextDelimiter(const std::string& input, size_t& at)
{
    const size_t end = std::min(input.find('\n', at), input.size());
    std::string text = input.substr(at, end - at).substr(0, RCC_TEXT_SIZE - 1);
    at = std::min(end + 1, input.size());
    Delimiter delimiter;
    delimiter.length = rccDelimRemoveEscChar(text.c_str(), static_cast<int>(strnlen(text.c_str(), RCC_TEXT_SIZE)),
                                             delimiter.bytes, kMaxDelimiter);
    return delimiter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::bytesOf(data, size);
    size_t at = 0;
    const Delimiter start = nextDelimiter(input, at);
    const Delimiter end = nextDelimiter(input, at);

    RCCFrameRing ring;
    char text[RCCFrameRing::MAX_TEXT + 1];
    for (; at < input.size(); ++at) {
        ring.store(input[at]);
        fuzz::check(ring.count() <= RCCFrameRing::SIZE, "ring within its size");
        while (ring.count() > 0) {
            const int before = ring.count();
            const RCCFrameRing::Frame frame =
                ring.frameOne(start.bytes, start.length, end.bytes, end.length, text);
            if (frame == RCCFrameRing::Frame::None) {
                break;
            }
            fuzz::check(ring.count() < before, "a framed command is consumed");
            if (frame == RCCFrameRing::Frame::Text) {
                const size_t length = std::strlen(text);
                fuzz::check(length > 0 && length <= static_cast<size_t>(RCCFrameRing::MAX_TEXT), "command text");
            }
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto session = [&](const std::string& start, const std::string& end, const std::string& stream) {
        return escapedText(start) + "\n" + escapedText(end) + "\n" + stream;
    };
    seeds.add("crlf", session("", "\r\n", "TRIGGER\r\nGET RESULT\r\n\r\nPARTIAL"));
    seeds.add("stx-etx", session("\x02", "\x03", "noise\x02RUN 3\x03\x02\x03tail"));
    seeds.add("long-command", session("<", ">", "<" + std::string(450, 'x') + ">"));
}
