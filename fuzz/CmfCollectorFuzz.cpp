// Frames read by the collector from a socket. The input is the byte stream a
// peer sends (then it closes); the collector reads frames until the stream
// ends. Every message it returns must marshal back to the frame it came from,
// and a refused frame must leave nothing allocated.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_1DVideo.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Collector.h"
#include "messaging/CMF_Event.h"
#include "messaging/CMF_Feature.h"
#include "messaging/CMF_FeatureImagery.h"

using namespace lmsx;

namespace {

constexpr uint32_t kHeader = 8;
// What a socket pair takes without a reader; longer inputs are cut.
constexpr size_t kMaxStream = 64 * 1024;

// The stream as the peer's end of a socket pair, written and closed; the
// collector's end is returned (-1 on failure).
int streamOf(const uint8_t* data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return -1;
    }
    const int buffer = static_cast<int>(2 * kMaxStream);
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (size != 0) {
        (void)send(ends[0], data, size, MSG_DONTWAIT);
    }
    close(ends[0]);
    return ends[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = std::min(size, kMaxStream);
    const int socket = streamOf(data, size);
    if (socket < 0) {
        return 0;
    }
    CMF_Collector collector(socket);
    size_t at = 0;
    for (;;) {
        CMF_MessageType type = 0;
        const std::unique_ptr<CMF_NetMessageHeader> message(collector.ReceiveMessage(&type));
        if (collector.getReceiveStatus() != CMF_Collector::RECEIVE_OK) {
            fuzz::check(message == nullptr, "no message from an incomplete frame");
            break;
        }
        fuzz::check(at + kHeader <= size, "a header was read from the stream");
        const uint32_t announced = loadBE32(data + at + 4);
        if (announced > CMF_Collector::kMaxFrameSize - kHeader) {
            fuzz::check(message == nullptr, "too long a frame refused");
            break;  // its payload was left unread: the stream is out of step
        }
        if (message) {
            fuzz::check(type == message->messageType && type == loadBE32(data + at), "type stored");
            const uint32_t marshalled = message->getMarshalSize();
            fuzz::check(marshalled >= kHeader && marshalled - kHeader <= announced, "read within the frame");
            const std::unique_ptr<uint8_t[]> frame(message->toNet());
            fuzz::check(frame != nullptr, "a collected message marshals");
            fuzz::check(std::memcmp(frame.get() + kHeader, data + at + kHeader, marshalled - kHeader) == 0,
                        "payload bytes kept");
        }
        at += kHeader + announced;
    }
    close(socket);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const auto frameOf = [](CMF_NetMessageHeader& message) {
        const std::unique_ptr<uint8_t[]> bytes(message.toNet());
        return std::string(reinterpret_cast<const char*>(bytes.get()), message.getMarshalSize());
    };
    CMF_Variant number;
    number.tag = VT_I4;
    number.value.i32 = -1;
    uint8_t pixels[] = {9, 8, 7, 6};
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = 4;
    imagery.value.bytes = pixels;

    CMF_Event event(7, 3, U_LONGLONG{0, 0}, number);
    CMF_Feature feature(11, 5, U_LONGLONG{0, 6}, number);
    CMF_FeatureImagery featureImagery(3, 1, U_LONGLONG{0, 2}, 2, 2, imagery, number);
    CMF_1DVideo line(2, U_LONGLONG{0, 1}, 4, 1, imagery);
    CMF_2DVideo image(0, U_LONGLONG{}, 2, 2, imagery, number);
    seeds.add("every-type",
              frameOf(event) + frameOf(feature) + frameOf(featureImagery) + frameOf(line) + frameOf(image));

    // A type the collector does not rebuild, then an event.
    std::string other = frameOf(event);
    storeBE32(reinterpret_cast<uint8_t*>(other.data()), 1003);
    seeds.add("other-type", other + frameOf(event));

    // An image whose last bytes never arrive.
    const std::string whole = frameOf(image);
    seeds.add("cut-short", whole.substr(0, whole.size() - 3));
}
