// The command port's frames as its receive loop reads them: the input is the
// byte stream of one connection, cut into frames by their headers. Each
// frame becomes the request the server would queue to the dispatcher: the
// frame's id with the variant read from its payload, or the malformed
// request of that id. An accepted variant must marshal back to the payload
// bytes it was read from.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_VariantArray.h"
#include "pclink/CcpSvr.h"

using namespace lmsx;

namespace {

constexpr uint32_t kHeader = 8;

void checkRequest(PcRequest* request, uint32_t id, const uint8_t* payload, uint32_t length)
{
    fuzz::check(request != nullptr, "a frame always gives a request");
    CMF_Variant& value = request->getParam1();
    fuzz::check(request->messageType == id, "the request keeps its frame's id");
    if (request->malformed) {
        fuzz::check(value.tag == VT_EMPTY, "a malformed request carries no value");
        return;
    }
    fuzz::check(request->payloadLength == length, "the request keeps its payload length");
    const uint32_t size = value.getMarshalSize();
    fuzz::check(size <= length || (length == 0 && value.tag == VT_EMPTY), "the variant fits its payload");
    if (length == 0) {
        return;
    }
    auto out = std::make_unique<uint8_t[]>(size);
    fuzz::check(value.toNet(out.get()) == size, "the variant accounts its bytes");
    fuzz::check(std::memcmp(out.get(), payload, size) == 0, "the variant marshals to the bytes it was read from");
}

void release(PcRequest* request)
{
    request->getParam1().deleteArray();
    delete request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    uint32_t connection = 1;
    while (size - at >= kHeader) {
        const uint32_t id = loadBE32(data + at);
        const uint32_t length = loadBE32(data + at + 4);
        if (size - at - kHeader < length) {
            break;  // the connection ends inside the payload: nothing is queued
        }
        if (length > CcpSvr::kMaxPayload) {
            // Read and thrown away, then answered as malformed.
            PcRequest* request = CcpSvr::malformedRequest(id, connection);
            checkRequest(request, id, nullptr, 0);
            release(request);
            at += kHeader + length;
            continue;
        }
        // Exactly the frame, as the server reads it into a block of its own.
        auto frame = std::make_unique<uint8_t[]>(kHeader + length);
        std::memcpy(frame.get(), data + at, kHeader + length);
        PcRequest* request = CcpSvr::requestFromFrame(frame.get(), kHeader + length, connection);
        checkRequest(request, id, frame.get() + kHeader, length);
        release(request);
        at += kHeader + length;
        ++connection;
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto frameOf = [](CMF_Command_VAR& command) {
        const std::unique_ptr<uint8_t[]> bytes(command.toNet());
        return std::string(reinterpret_cast<const char*>(bytes.get()), command.getMarshalSize());
    };

    CMF_Command_VAR status(1001);
    CMF_Command_VAR mode(1002, CMF_Variant::ofI32(8));
    uint32_t fov[] = {10, 20, 330, 250};
    CMF_Variant fovArray;
    fovArray.tag = VT_ARRAY_UI4;
    fovArray.count = 4;
    fovArray.value.u32s = fov;
    CMF_Command_VAR setFov(1208, fovArray);
    char address[] = "127.0.0.5";
    CMF_Variant text;
    text.tag = VT_LPSTR;
    text.value.str = address;
    CMF_Command_VAR dataAddress(1104, text);
    uint16_t region[] = {30, 40, 50, 60};
    CMF_Variant regionArray;
    regionArray.tag = VT_ARRAY_UI2;
    regionArray.count = 4;
    regionArray.value.u16s = region;
    CMF_VariantArray inner;
    inner.Add(&regionArray);
    CMF_Variant list;
    list.tag = VT_ARRAY_VARIANT;
    list.value.array = &inner;
    CMF_Command_VAR nested(1043, list);

    seeds.add("status-request", frameOf(status));
    seeds.add("mode-switch", frameOf(mode));
    seeds.add("field-of-view", frameOf(setFov));
    seeds.add("address-text", frameOf(dataAddress));
    seeds.add("nested-list", frameOf(nested));
    // A stream of several requests, as a PC sends them back to back.
    seeds.add("three-in-a-row", frameOf(status) + frameOf(setFov) + frameOf(mode));
    // A header without payload bytes, and one announcing more than follows.
    std::string bare = frameOf(status).substr(0, kHeader);
    seeds.add("no-payload", bare);
    std::string cutShort = frameOf(setFov);
    seeds.add("cut-inside-payload", frameOf(mode) + cutShort.substr(0, cutShort.size() - 3));
    // An array whose count runs past its payload: a malformed request.
    std::string shortArray = frameOf(setFov);
    shortArray[kHeader + 5] = '\x09';
    seeds.add("array-past-payload", shortArray);
}
