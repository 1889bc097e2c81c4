// Frames and variants from the PC link. The input is read as a command frame,
// a reply frame, a lone variant and a variant list; whatever is accepted must
// marshal back to the very bytes it was read from.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Reply_VAR.h"
#include "messaging/CMF_Variant.h"
#include "messaging/CMF_VariantArray.h"

using namespace lmsx;

namespace {

constexpr uint32_t kHeader = 8;

// A frame marshalled again: same type, the payload up to where the read
// stopped, and a header that announces exactly that payload.
void checkFrameRemarshals(CMF_NetMessageHeader& message, const uint8_t* input, uint32_t payloadRead)
{
    const std::unique_ptr<uint8_t[]> frame(message.toNet());
    fuzz::check(frame != nullptr, "an accepted frame marshals");
    fuzz::check(message.getMarshalSize() == kHeader + payloadRead, "marshal size is the payload read");
    fuzz::check(std::memcmp(frame.get(), input, 4) == 0, "message type kept");
    fuzz::check(loadBE32(frame.get() + 4) == payloadRead, "header announces the payload");
    fuzz::check(std::memcmp(frame.get() + kHeader, input + kHeader, payloadRead) == 0, "payload bytes kept");
}

void checkVariantRemarshals(CMF_Variant& variant, const uint8_t* input, int32_t used)
{
    const uint32_t size = variant.getMarshalSize();
    fuzz::check(size == static_cast<uint32_t>(used), "variant size is the bytes read");
    auto out = std::make_unique<uint8_t[]>(size);
    fuzz::check(variant.toNet(out.get()) == size, "variant accounts its bytes");
    fuzz::check(std::memcmp(out.get(), input, size) == 0, "variant bytes kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));

    CMF_Command_VAR command;
    const int32_t commandRead = command.toHost(data, length);
    if (commandRead >= 0) {
        checkFrameRemarshals(command, data, static_cast<uint32_t>(commandRead));
    }
    command.getParam1().deleteArray();

    CMF_Reply_VAR reply;
    const int32_t replyRead = reply.toHost(data, length);
    if (replyRead >= 0) {
        checkFrameRemarshals(reply, data, 4 + static_cast<uint32_t>(replyRead));
    }
    reply.getParam1().deleteArray();

    CMF_Variant variant;
    const int32_t variantRead = variant.toHost(data, length);
    if (variantRead >= 0) {
        checkVariantRemarshals(variant, data, variantRead);
    }
    variant.deleteArray();

    // A list whose count comes first, as a nested variant carries it.
    if (length >= 4) {
        CMF_VariantArray list;
        const auto count = static_cast<int32_t>(loadBE32(data));
        const int32_t listRead = list.toHost(data + 4, length - 4, count);
        if (listRead >= 0) {
            fuzz::check(list.GetSize() == static_cast<uint32_t>(count), "every listed variant kept");
            fuzz::check(list.getMarshalSize() == static_cast<uint32_t>(listRead), "list size is the bytes read");
        }
        list.RemoveAll(1);
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto frame = [&](const char* name, CMF_NetMessageHeader& message) {
        const std::unique_ptr<uint8_t[]> bytes(message.toNet());
        seeds.add(name, std::string(reinterpret_cast<const char*>(bytes.get()), message.getMarshalSize()));
    };

    CMF_Command_VAR empty(1001);
    frame("command-empty", empty);

    CMF_Variant number;
    number.tag = VT_I4;
    number.value.i32 = -42;
    CMF_Command_VAR withNumber(1120, number);
    frame("command-i4", withNumber);

    char text[] = "Inspection \"1\"";
    CMF_Variant name;
    name.tag = VT_LPSTR;
    name.value.str = text;
    CMF_Reply_VAR named(1302, -1, name);
    frame("reply-string", named);

    double values[] = {0.5, -1.0e300, 3.0};
    CMF_Variant doubles;
    doubles.tag = VT_ARRAY_R8;
    doubles.count = 3;
    doubles.value.f64s = values;
    CMF_Command_VAR withDoubles(1205, doubles);
    frame("command-r8-array", withDoubles);

    // A list of a float, a 64-bit value and a list of one byte array.
    CMF_Variant scalar;
    scalar.tag = VT_R4;
    scalar.value.f32 = 1.25f;
    CMF_Variant wide;
    wide.tag = VT_U_LONGLONG;
    wide.value.u64 = {0x01020304u, 0xA0B0C0D0u};
    uint8_t bytes[] = {0, 1, 2, 0xFF};
    CMF_Variant byteArray;
    byteArray.tag = VT_ARRAY_UI1;
    byteArray.count = 4;
    byteArray.value.bytes = bytes;
    CMF_VariantArray inner;
    inner.Add(&byteArray);
    CMF_Variant innerList;
    innerList.tag = VT_ARRAY_VARIANT;
    innerList.value.array = &inner;
    CMF_VariantArray outer;
    outer.Add(&scalar);
    outer.Add(&wide);
    outer.Add(&innerList);
    CMF_Variant list;
    list.tag = VT_ARRAY_VARIANT;
    list.value.array = &outer;
    CMF_Reply_VAR nested(1290, 0, list);
    frame("reply-nested", nested);
}
