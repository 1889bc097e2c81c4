// Frames from the network: counts, lengths and depths that do not fit the
// bytes received are refused without crashing or leaking.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "messaging/ByteOrder.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Variant.h"
#include "messaging/CMF_VariantArray.h"
#include "WireBytes.h"

namespace lmsx {
namespace {

using test::Bytes;
using test::hexBytes;

// Feeds raw bytes to the readers of variants, variant arrays and command frames, and expects
// kRefused whenever a count, length or depth does not fit what was received. The fixed cases go
// through readVariant, which reads one variant and frees it. The random cases start in
// FrameFuzzer, which builds a variant tree and marshals it into a frame; readFrame then reads the
// frame, intact or damaged, and marshals accepted variants again for comparison. One seeded
// generator drives the trees and the damage alike, so adding or moving a pick call changes the
// frames that follow.
int32_t readVariant(const Bytes& wire)
{
    CMF_Variant v;
    const int32_t used = v.toHost(wire.data(), static_cast<uint32_t>(wire.size()));
    if (used == CMF_Variant::kRefused) {
        EXPECT_EQ(v.tag, VT_EMPTY) << "a refused variant must be left empty";
        EXPECT_EQ(v.value.data, nullptr);
    }
    // Runs after a refusal too, because the expectations above do not end the function. An
    // accepted variant gives back what the read allocated; a refused one should be empty by now
    // and have nothing to free.
    v.deleteArray();
    return used;
}

// `depth` nested arrays of one element each around an empty variant.
Bytes nestedChain(int depth)
{
    Bytes wire;
    for (int i = 0; i < depth; ++i) {
        // Six bytes per level: the two-byte tag of a nested array, then a big-endian count of 1.
        // With the two zero bytes of the innermost empty variant, a depth of 2 gives 14 bytes.
        const Bytes level = hexBytes("20 0C 00 00 00 01");
        wire.insert(wire.end(), level.begin(), level.end());
    }
    wire.push_back(0);
    wire.push_back(0);
    return wire;
}

TEST(CMF_VariantRefusal, HostileCountsAreRefused)
{
    struct Case {
        const char* name;
        Bytes wire;
    };
    // Each wire is a two-byte tag, a four-byte count for strings and arrays, then the data. In
    // "nested element cut short" the string "x" is complete and the u32 after it has two of its
    // four bytes, so the refusal comes once an element has already been read.
    const Case cases[] = {
        {"no tag", hexBytes("00")},
        {"scalar cut short", hexBytes("00 03 00 00 05")},
        {"count cut short", hexBytes("20 13 00 00 00")},
        {"string longer than the frame", hexBytes("00 1E 00 00 00 04 61 62 63")},
        // count + 1 would wrap to 0 in 32 bits
        {"string count at the top", hexBytes("00 1E FF FF FF FF 61 62 63")},
        // count x 8 wraps to 8 in 32 bits, which the frame does hold
        {"double count wrapping", hexBytes("20 05 20 00 00 01 00 00 00 00 00 00 00 00")},
        // count x 4 wraps to 4
        {"u32 count wrapping", hexBytes("20 13 40 00 00 01 00 00 00 00")},
        {"u64 count wrapping", hexBytes("20 28 20 00 00 01 00 00 00 00 00 00 00 00")},
        {"image bytes missing", hexBytes("20 11 00 00 03 E8 01 02")},
        {"nested count beyond the frame", hexBytes("20 0C 7F FF FF FF 00 00 00 00")},
        {"nested element cut short", hexBytes("20 0C 00 00 00 02 00 1E 00 00 00 01 78 00 13 00 00")},
        {"nested too deep", nestedChain(CMF_Variant::kMaxNesting + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readVariant(c.wire), CMF_Variant::kRefused);
    }
}

TEST(CMF_VariantRefusal, NestingUpToTheLimitIsRead)
{
    // Together with the kMaxNesting + 1 case above, this pins the limit from both sides.
    const Bytes wire = nestedChain(CMF_Variant::kMaxNesting);
    EXPECT_EQ(readVariant(wire), static_cast<int32_t>(wire.size()));
}

TEST(CMF_VariantRefusal, EveryStrictPrefixOfAVariantIsRefused)
{
    const char* wires[] = {
        "00 05 3F F0 00 00 00 00 00 00",
        "00 1E 00 00 00 03 61 62 63",
        "20 28 00 00 00 01 00 00 00 03 00 00 00 04",
        "20 0C 00 00 00 02 00 12 00 07 20 0C 00 00 00 01 00 1E 00 00 00 01 78",
    };
    for (const char* text : wires) {
        const Bytes wire = hexBytes(text);
        // Starts at 0, so empty input is covered, and stops short of the full size, which would be
        // accepted. The four wires put the cuts inside tags, counts, plain data and elements two
        // levels down.
        for (size_t cut = 0; cut < wire.size(); ++cut) {
            SCOPED_TRACE(std::string(text) + " cut at " + std::to_string(cut));
            EXPECT_EQ(readVariant(Bytes(wire.begin(), wire.begin() + static_cast<long>(cut))),
                      CMF_Variant::kRefused);
        }
    }
}

// A variant array read on its own: a refusal part way removes only what this
// read added.
TEST(CMF_VariantRefusal, ArrayReadKeepsWhatWasThereBefore)
{
    CMF_VariantArray list;
    CMF_Variant mine;
    list.Add(&mine);
    // The string "x" takes 7 bytes (2 tag, 4 count, 1 text). The VT_I4 after it has one of its
    // four value bytes, so reading two variants fails on the second, after the first was read.
    const Bytes wire = hexBytes("00 1E 00 00 00 01 78 00 03 00");
    EXPECT_EQ(list.toHost(wire.data(), static_cast<uint32_t>(wire.size()), 2), CMF_Variant::kRefused);
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list.GetVariant(0), &mine);

    // The same bytes limited to the complete string: one variant is asked for and 7 bytes are
    // consumed.
    EXPECT_EQ(list.toHost(wire.data(), 7, 1), 7);
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_STREQ(list.GetVariant(1)->value.str, "x");
    CMF_Variant* read = list.GetVariant(1);
    // The read allocated both the text and the variant, so the text goes first; deleting the
    // variant first would lose the pointer to it. The variant at index 0 lives on the stack and
    // must not be deleted.
    read->deleteArray();
    delete read;
}

// Random variant trees, marshalled into command frames, then cut and
// corrupted. Whatever the reader accepts must marshal back to exactly the
// bytes it consumed; whatever it refuses must leave nothing allocated.
class FrameFuzzer {
public:
    explicit FrameFuzzer(uint32_t seed) : m_random(seed) {}

    Bytes randomFrame()
    {
        CMF_Variant v = randomVariant(0);
        CMF_Command_VAR command(pick(0, 2000), v);
        Bytes frame(command.getMarshalSize());
        command.toNet(frame.data());
        // Comes after toNet so that the tree's strings and arrays still exist while the command is
        // marshalled.
        freeTree(v);
        return frame;
    }

    // Both ends are included, so callers pass size - 1 for an index, and low must not exceed high.
    uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(m_random); }

private:
    CMF_Variant randomVariant(int depth)
    {
        // The final 7 stands for a tag that carries no value and travels as two bytes.
        static const uint16_t kTags[] = {
            VT_EMPTY,     VT_I2,        VT_I4,        VT_R4,        VT_R8,        VT_I1,
            VT_UI1,       VT_UI2,       VT_UI4,       VT_LPSTR,     VT_U_LONGLONG, VT_ARRAY_I2,
            VT_ARRAY_I4,  VT_ARRAY_R4,  VT_ARRAY_R8,  VT_ARRAY_I1,  VT_ARRAY_UI1, VT_ARRAY_UI2,
            VT_ARRAY_UI4, VT_ARRAY_U_LONGLONG, VT_ARRAY_VARIANT, 7,
        };
        CMF_Variant v;
        v.tag = kTags[pick(0, std::size(kTags) - 1)];
        // Ends the recursion: the root has depth 0, so nested arrays occur at depths 0 to 2 and
        // whatever would nest at depth 3 becomes a VT_I4.
        if (v.tag == VT_ARRAY_VARIANT && depth >= 3) {
            v.tag = VT_I4;
        }
        // Gives every scalar tag random bits whatever its width. The string and array cases below
        // overwrite them with a pointer.
        v.value.raw = (uint64_t{pick(0, UINT32_MAX)} << 32) | pick(0, UINT32_MAX);
        const uint32_t n = pick(0, 12);
        switch (v.tag) {
        case VT_LPSTR:
        case VT_ARRAY_I1:
            v.value.str = new char[n + 1];
            for (uint32_t i = 0; i < n; ++i) {
                // Starts at 1 because a string's count is taken from its text: a zero byte in the
                // middle would shorten it.
                v.value.str[i] = static_cast<char>(pick(1, 255));
            }
            v.value.str[n] = '\0';
            v.count = static_cast<int32_t>(n);
            break;
        case VT_ARRAY_VARIANT:
            v.value.array = new CMF_VariantArray;
            for (uint32_t i = 0; i < n / 3; ++i) {
                v.value.array->Add(new CMF_Variant(randomVariant(depth + 1)));
            }
            v.count = static_cast<int32_t>(v.value.array->GetSize());
            break;
        default:
            if ((v.tag & VT_ARRAY) != 0) {
                v.count = static_cast<int32_t>(n);
                // Eight bytes per element cover the widest element type; narrower ones use the
                // front of the block. With n = 3 the block has 25 bytes, of which a VT_ARRAY_I2
                // marshals 6.
                v.value.bytes = new uint8_t[8 * n + 1];
                for (uint32_t i = 0; i < 8 * n; ++i) {
                    v.value.bytes[i] = static_cast<uint8_t>(pick(0, 255));
                }
            }
            break;
        }
        return v;
    }

    static void freeTree(CMF_Variant& v)
    {
        if (v.tag == VT_ARRAY_VARIANT) {
            // Children go before the array that holds the pointers to them.
            for (uint32_t i = 0; i < v.value.array->GetSize(); ++i) {
                freeTree(*v.value.array->GetVariant(i));
                delete v.value.array->GetVariant(i);
            }
            v.deleteArray();
        } else if ((v.tag & VT_ARRAY) != 0 && v.tag != VT_ARRAY_I1) {
            delete[] v.value.bytes;  // allocated as bytes above, whatever the element type
        } else {
            v.deleteArray();
        }
    }

    std::mt19937 m_random;
};

// Reads a frame; checks the round-trip property. Returns the reader's result.
int32_t readFrame(const Bytes& frame)
{
    CMF_Command_VAR command;
    const int32_t used = command.toHost(frame.data(), static_cast<uint32_t>(frame.size()));
    if (used != CMF_Variant::kRefused) {
        // The result counts the variant without its header, so a VT_I4 in a 14-byte frame gives 6.
        // Bytes may be left over behind an accepted variant, hence less or equal.
        EXPECT_LE(static_cast<uint32_t>(used) + CMF_NetMessageHeader::msgHeaderLength, frame.size());
        CMF_Variant& v = command.getParam1();
        Bytes again(v.getMarshalSize());
        EXPECT_EQ(again.size(), static_cast<size_t>(used));
        EXPECT_EQ(v.toNet(again.data()), static_cast<uint32_t>(used));
        EXPECT_EQ(again, Bytes(frame.begin() + 8, frame.begin() + 8 + used));
    }
    command.getParam1().deleteArray();
    return used;
}

TEST(CMF_VariantRefusal, RandomCutAndCorruptedFramesNeverCrashOrLeak)
{
    FrameFuzzer fuzz(20240611);
    int accepted = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        const Bytes frame = fuzz.randomFrame();
        // At least 2, since even an empty variant has a tag, so payload - 1 below cannot wrap.
        const uint32_t payload = static_cast<uint32_t>(frame.size() - 8);
        ASSERT_EQ(readFrame(frame), static_cast<int32_t>(payload));

        // Cut, with a header that announces only what is left.
        Bytes cut(frame.begin(), frame.begin() + 8 + fuzz.pick(0, payload - 1));
        // With the announced length made to match, the refusal has to come from the variant itself
        // and not from a header that disagrees with the frame.
        storeBE32(cut.data() + 4, static_cast<uint32_t>(cut.size() - 8));
        ASSERT_EQ(readFrame(cut), CMF_Variant::kRefused);

        // Cut, with the header still announcing the whole payload.
        cut = Bytes(frame.begin(), frame.begin() + fuzz.pick(0, static_cast<uint32_t>(frame.size() - 1)));
        ASSERT_EQ(readFrame(cut), CMF_Variant::kRefused);

        // A few bytes of the payload overwritten.
        Bytes corrupted = frame;
        for (uint32_t k = fuzz.pick(1, 4); k > 0; --k) {
            // Positions may repeat and a byte may be replaced by its own value, so either outcome
            // is allowed here; readFrame checks whichever occurs.
            corrupted[8 + fuzz.pick(0, payload - 1)] = static_cast<uint8_t>(fuzz.pick(0, 255));
        }
        accepted += readFrame(corrupted) != CMF_Variant::kRefused;

        // Noise behind a plausible header.
        Bytes noise(8 + fuzz.pick(0, 64));
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(fuzz.pick(0, 255));
        }
        storeBE32(noise.data() + 4, static_cast<uint32_t>(noise.size() - 8));
        // Makes the first tag byte that of an array or of a scalar, so that more of the noise gets
        // past the tag. The remainder keeps the index inside a frame of 8 bytes, where it becomes
        // 0; in longer frames it is 8.
        noise[8 % noise.size()] = static_cast<uint8_t>(fuzz.pick(0, 1) != 0 ? 0x20 : 0x00);
        readFrame(noise);
    }
    // Corruption that lands in values rather than counts still reads.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace lmsx
