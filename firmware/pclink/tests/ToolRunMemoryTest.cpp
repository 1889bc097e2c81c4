// The one-shot runs given the largest sizes their checks let through: each is
// answered once, the sizes no image needs with the tool's error, and no run
// holds more than a bounded amount of memory while it answers. The
// dispatcher runs each request on the test's task, as the command port would
// hand it over.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "messaging/CMF_Reply_VAR.h"
#include "pclink/CommsMgr.h"
#include "pclink/tests/AllocationHighWater.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "pclink/tests/ToolRunTestSupport.h"

namespace lmsx::test::tool_run_memory_test {
namespace {

// More than any run needs on the largest image (the biggest grid an image
// holds, twice, and its engine table), far less than the gigabytes the
// widest arc once took.
constexpr int64_t kMemoryBound = int64_t{64} << 20;
constexpr int32_t kAnyStatus = -1;

uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

void putBE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A profile request: a ribbon record (64 bytes) and the four settings.
std::vector<uint8_t> profileRequest(int32_t type, std::vector<float> fields)
{
    std::vector<uint8_t> bytes;
    putBE(bytes, static_cast<uint32_t>(type));
    for (float f : fields) {
        putBE(bytes, bitsOf(f));
    }
    bytes.resize(64, 0);
    for (uint32_t setting : {0u, 10u, 0u, 0u}) {
        putBE(bytes, setting);
    }
    return bytes;
}

struct RunCase {
    const char* what;
    uint32_t id;
    uint16_t tag;
    std::vector<uint32_t> words;  // the elements of a 16- or 32-bit array
    std::vector<uint8_t> bytes;   // a byte array's elements
    int32_t status;               // kAnyStatus: any status the frame knows
};

class ToolRunMemoryTest : public inspection_test_support::EngineToolTest {
protected:
    ToolRunMemoryTest() { engineAssists = true; }
    void SetUp() override
    {
        EngineToolTest::SetUp();
        modes = std::make_unique<tool_run_support::RunModes>();
        console = std::make_unique<ConsoleCapture>();
        // The command port server's slot: the status of each answer.
        server = std::make_unique<pchandler_support::ReplyRecorder>();
        server->onReply = [this](CMF_Reply_VAR& reply) { statuses.push_back(reply.getResult()); };
        comms = std::make_unique<CommsMgr>();
        showPicture();
    }
    void TearDown() override
    {
        comms.reset();
        server.reset();
        console.reset();
        modes.reset();
        EngineToolTest::TearDown();
    }

    // Runs the request as the server hands it over (its own copy of the
    // data, which the dispatcher frees); the bytes held at most meanwhile.
    int64_t run(const RunCase& c)
    {
        using pchandler_support::arrayOf;
        std::vector<uint8_t> bytes = c.bytes;
        std::vector<uint16_t> halfWords(c.words.begin(), c.words.end());
        std::vector<uint32_t> words = c.words;
        const CMF_Variant value = pchandler_support::asReceived(c.tag == VT_ARRAY_UI1   ? arrayOf(c.tag, bytes)
                                                                : c.tag == VT_ARRAY_UI2 ? arrayOf(c.tag, halfWords)
                                                                                        : arrayOf(c.tag, words));
        statuses.clear();
        server->frames.clear();
        AllocationHighWater::start();
        comms->handle(new CMF_Command_VAR(c.id, value));
        return AllocationHighWater::stop();
    }

    std::unique_ptr<tool_run_support::RunModes> modes;
    std::unique_ptr<ConsoleCapture> console;
    std::unique_ptr<pchandler_support::ReplyRecorder> server;
    std::vector<int32_t> statuses;
    std::unique_ptr<CommsMgr> comms;
};

TEST_F(ToolRunMemoryTest, LargestRequestsAreAnsweredWithinBoundedMemory)
{
    // The arc's values at the ends of the ranges the runs check: centre
    // (640, 480), axes 1280 and 1280, a full turn.
    const std::vector<uint32_t> widestArc = {bitsOf(640), bitsOf(480), bitsOf(1280), bitsOf(1280),
                                             bitsOf(180), bitsOf(-180), bitsOf(180)};
    auto arcRequest = [&](std::vector<uint32_t> head) {
        head.insert(head.end(), widestArc.begin(), widestArc.end());
        return head;
    };
    const RunCase cases[] = {
        {"edge on the widest arc", 1301, VT_ARRAY_UI4, arcRequest({32767, 4, 0, 255, 5, 2, 65535, 1}), {},
         CommsMgr::kFailed},
        {"object on the widest arc", 1302, VT_ARRAY_UI4,
         arcRequest({32767, 4, 0, 255, 5, 1, 65535, 65535, 2, 1}), {}, CommsMgr::kFailed},
        {"edge on the longest, widest line", 1130, VT_ARRAY_UI2,
         {0, 0, 65535, 65535, 32767, 255, 2, 255, 5, 2, 65535}, {}, kAnyStatus},
        {"object on the longest, widest line", 1131, VT_ARRAY_UI2,
         {0, 0, 65535, 65535, 32767, 255, 2, 255, 5, 1, 65535, 65535, 2}, {}, kAnyStatus},
        {"locate on the longest, widest line", 1121, VT_ARRAY_UI2,
         {0, 0, 65535, 65535, 32767, 255, 2, 255, 5, 0, 65535, 65535}, {}, kAnyStatus},
        // The profile answers its tool's failure in the reply's own fields.
        {"profile, spine rate beyond any image", 1348, VT_ARRAY_UI1, {},
         profileRequest(1, {100, 240, 500, 240, 20, 1e9f, 1e9f}), CommsMgr::kDone},
        {"profile, a grid whose size wraps 32 bits", 1348, VT_ARRAY_UI1, {},
         profileRequest(1, {100, 240, 500, 240, 20, 65536.0f / 400, 65537.0f / 20}), CommsMgr::kDone},
        {"profile on a circle, rates beyond any image", 1348, VT_ARRAY_UI1, {},
         profileRequest(2, {320, 240, 100, 0, 3.14f, 0, 0, 20, 1e9f, 1e9f}), CommsMgr::kDone},
    };
    if (!AllocationHighWater::available()) {
        GTEST_SKIP() << "counting allocations needs a sanitizer's allocator";
    }
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t held = run(c);
        ASSERT_EQ(statuses.size(), 1u);
        if (c.status == kAnyStatus) {
            EXPECT_GE(statuses[0], CommsMgr::kDone);
            EXPECT_LE(statuses[0], CommsMgr::kRefused);
        } else {
            EXPECT_EQ(statuses[0], c.status);
        }
        // Every run allocates its reply at least: the count sees the run.
        EXPECT_GT(held, 0);
        EXPECT_LT(held, kMemoryBound);
    }
}

}  // namespace
}  // namespace lmsx::test::tool_run_memory_test
