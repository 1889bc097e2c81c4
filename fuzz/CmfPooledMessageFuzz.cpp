// Result, picture, error and channel messages read from frames. The input is
// read as a frame of every such class; whatever a class accepts must marshal
// back to the bytes it was read from, and nothing it read may leak.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_1DVideo.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Annotation.h"
#include "messaging/CMF_Command.h"
#include "messaging/CMF_Error_Info.h"
#include "messaging/CMF_Event.h"
#include "messaging/CMF_Feature.h"
#include "messaging/CMF_FeatureImagery.h"
#include "messaging/CMF_RCC_Config.h"

using namespace lmsx;

namespace {

// Eight message classes go through readAs, which gives each a fresh object and hands an accepted
// one to checkRemarshals. CMF_Command is checked apart, because its toNet fills a buffer of the
// caller's. A negative result from toHost is a refusal and ends that class's turn without a
// failure. The seeds take the opposite way, from built messages to frames.
constexpr uint32_t kHeader = 8;

// Marshalled again, a message read from input gives its type and the payload
// up to where the read stopped, announced as that length.
void checkRemarshals(CMF_NetMessageHeader& message, const uint8_t* input)
{
    const uint32_t size = message.getMarshalSize();
    // The lower bound is tested first, since size - kHeader is unsigned and would wrap below
    // eight. Reading less than announced is allowed: with 20 announced and 16 read, size is 24 and
    // passes, and the new header must then say 16.
    fuzz::check(size >= kHeader && size - kHeader <= loadBE32(input + 4), "read within the announced payload");
    const std::unique_ptr<uint8_t[]> frame(message.toNet());
    fuzz::check(frame != nullptr, "an accepted frame marshals");
    // Only the type word is compared with the input; the length word may rightly differ when
    // payload bytes were left unread.
    fuzz::check(std::memcmp(frame.get(), input, 4) == 0, "message type kept");
    fuzz::check(loadBE32(frame.get() + 4) == size - kHeader, "header announces the payload");
    fuzz::check(std::memcmp(frame.get() + kHeader, input + kHeader, size - kHeader) == 0, "payload bytes kept");
}

template <typename Message>
void readAs(const uint8_t* data, uint32_t length)
{
    std::unique_ptr<Message> message(new Message);
    if (!message) {
        return;
    }
    // The message is destroyed on both paths, so a refused frame has to give back what it had read
    // so far too.
    if (message->toHost(data, length) >= 0) {
        checkRemarshals(*message, data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Clamped before the cast, which would otherwise turn a size of 2^32 + 8 into 8.
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    readAs<CMF_Event>(data, length);
    readAs<CMF_Feature>(data, length);
    readAs<CMF_FeatureImagery>(data, length);
    readAs<CMF_1DVideo>(data, length);
    readAs<CMF_2DVideo>(data, length);
    readAs<CMF_Annotation>(data, length);
    readAs<CMF_Error_Info>(data, length);
    readAs<CMF_RCC_Config>(data, length);

    CMF_Command command;
    const int32_t read = command.toHost(data, length);
    if (read >= 0) {
        // Checked before toNet, because the buffer below has room for kMaxParams four-byte
        // parameters and no more.
        fuzz::check(command.getParamCount() <= CMF_Command::kMaxParams, "at most twelve parameters");
        uint8_t frame[kHeader + 4 * CMF_Command::kMaxParams];
        const uint32_t written = command.toNet(frame);
        // toNet counts the header and toHost does not: three parameters read as 12 are written as
        // 20.
        fuzz::check(written == kHeader + static_cast<uint32_t>(read), "every parameter written");
        fuzz::check(std::memcmp(frame, data, 4) == 0 && std::memcmp(frame + kHeader, data + kHeader, read) == 0,
                    "parameters kept");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const auto add = [&](const char* name, CMF_NetMessageHeader& message) {
        const std::unique_ptr<uint8_t[]> bytes(message.toNet());
        // The explicit size keeps the zero bytes inside a frame.
        seeds.add(name, std::string(reinterpret_cast<const char*>(bytes.get()), message.getMarshalSize()));
    };
    char score[] = "Score";
    CMF_Variant name;
    name.tag = VT_LPSTR;
    name.value.str = score;
    CMF_Variant number;
    number.tag = VT_UI4;
    number.value.u32 = 1;
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = 6;
    // Six bytes match the 3 by 2 images below. The variant points at the local array, which must
    // outlive its use.
    imagery.value.bytes = pixels;

    CMF_Event event(7, 3, U_LONGLONG{0, 0}, number);
    add("event", event);
    CMF_Feature feature(11, 5, U_LONGLONG{1, 2}, name);
    add("feature", feature);
    CMF_FeatureImagery featureImagery(3, 1, U_LONGLONG{0, 2}, 3, 2, imagery, number);
    add("feature-imagery", featureImagery);
    CMF_2DVideo video(0, U_LONGLONG{}, 3, 2, imagery, number);
    add("video2d", video);
    CMF_Annotation annotation(9, 4, number, name, imagery);
    add("annotation", annotation);
    CMF_Error_Info error(-5, 2, 3, name);
    add("error-info", error);
    CMF_RCC_Config rcc(1, 2, 1, 3, name, 4, name, name, name, name);
    add("rcc-config", rcc);

    CMF_Command command(1400, 1, 2, 0xFFFFFFFFu);
    // Header plus three four-byte parameters; another parameter needs a larger buffer.
    uint8_t frame[8 + 12];
    command.toNet(frame);
    seeds.add("command", std::string(reinterpret_cast<const char*>(frame), sizeof frame));
}
