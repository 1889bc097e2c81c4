// The Kestrel camera head: frames of the head link, power and design loads,
// the LVDS lock by head and speed, answers, tables and reprogramming.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SensorHwTestSupport.h"
#include "sensorhw/CameraHead.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/tests/TempDataRoot.h"

namespace sensorhw::test::camera_head_test {

using Design = CameraHead::Design;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSupply = 0x00040000;
constexpr uint32_t kHighSpeed = 1u << 11;
constexpr uint32_t kClock = 1u << 12;
constexpr uint32_t kData = 1u << 13;
constexpr uint32_t kInterface = 1u << 14;

std::vector<HeadLinkFrame> parse(const Bytes& stream)
{
    HeadLinkParser parser;
    std::vector<HeadLinkFrame> frames;
    for (uint8_t byte : stream) {
        if (auto frame = parser.feed(byte)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

TEST(HeadLinkParser, SplitsTheStreamByLeadingByte)
{
    Bytes stream = {0x25, 0x08, 0x35, 0x02, 0x05, 0x0A, 0x00, 0x04, 0x15, 0x01, 0x12, 0x34,
                    0x10, 0x00, 0x00, 0xFF, 0xF5, 0x01, 0xAA, 0xBB, 0x05, 0x0D, 0x00};
    for (int i = 0; i < 64 * 4; ++i) {
        stream.push_back(static_cast<uint8_t>(i));  // table data, never taken for commands
    }
    stream.insert(stream.end(), {0xF5, 0x00, 0x00, 0x00});
    const std::vector<HeadLinkFrame> frames = parse(stream);
    const HeadLinkFrame::Kind kinds[] = {
        HeadLinkFrame::Query,      HeadLinkFrame::ImagerRead, HeadLinkFrame::FpgaWrite, HeadLinkFrame::ImagerWrite,
        HeadLinkFrame::BoardWrite, HeadLinkFrame::Lattice,    HeadLinkFrame::TableStart};
    ASSERT_EQ(frames.size(), 7u + 64u + 1u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(frames[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(frames[0].length, 2);
    EXPECT_EQ(frames[6].length, 3);
    EXPECT_EQ(frames[7].kind, HeadLinkFrame::TableData);
    EXPECT_EQ(frames[7 + 63].bytes[3], 255);
    EXPECT_EQ(frames.back().kind, HeadLinkFrame::Lattice);
}

class CameraHeadTest : public testing::Test {
protected:
    void SetUp() override { device().reset(); }
    void TearDown() override
    {
        CameraHead::instance().install(nullptr);
        device().reset();
    }
    void plug(const char* name)
    {
        CameraHead::instance().install(nullptr);
        CameraHead::instance().install(ImagerHead::headByName(name));
    }
    static void gpio(uint32_t value) { device().writeOnChip(kGpio0Or, value); }
    static void control(uint32_t value) { writeReg(fpga::kControl1, value); }
    static bool lvdsLocked() { return (readReg(fpga::kStatus1) & (1u << 22)) == 0; }
    // Clocks an image in the way the sensor does, in the given bit order.
    static void clockIn(const Bytes& image, bool msbFirst, uint32_t speed)
    {
        control(speed);
        for (uint8_t byte : image) {
            for (int i = 0; i < 8; ++i) {
                const int bit = msbFirst ? 7 - i : i;
                const uint32_t data = ((byte >> bit) & 1) != 0 ? kData : 0;
                control(speed | data);
                control(speed | data | kClock);
            }
        }
        control(speed | kInterface);
    }
    static uint16_t identification()
    {
        const std::vector<uint8_t> answer = CameraHead::instance().handle({HeadLinkFrame::Query, 2, {0x25, 0x08}});
        return answer.size() == 2 ? static_cast<uint16_t>(answer[0] << 8 | answer[1]) : 0xFFFF;
    }

    TempDataRoot root;
};

TEST_F(CameraHeadTest, PowerStartsTheHeldDesignAndLoadsReplaceIt)
{
    plug("kestrel-micron752-colour");
    EXPECT_FALSE(lvdsLocked()) << "unpowered";
    control(kHighSpeed | kInterface);
    gpio(kSupply);
    EXPECT_TRUE(lvdsLocked());
    EXPECT_EQ(identification(), 0x0103);
    clockIn(CameraHead::designImage(Design::Boot, false), false, kHighSpeed);
    EXPECT_EQ(CameraHead::instance().runningDesign(), Design::Boot);
    EXPECT_EQ(identification(), 0x42);
    gpio(0);
    EXPECT_FALSE(lvdsLocked());
    EXPECT_TRUE(CameraHead::instance().handle({HeadLinkFrame::Query, 2, {0x25, 0x08}}).empty()) << "no answer off";
    gpio(kSupply);
    EXPECT_EQ(CameraHead::instance().runningDesign(), Design::Micron) << "the held design again";
}

TEST_F(CameraHeadTest, LockDependsOnHeadDesignAndSpeed)
{
    struct Case {
        const char* head;
        Design design;
        bool bitStream;
        uint32_t speed;
        bool locks;
    };
    const Case cases[] = {
        {"kestrel-ccd640", Design::SonyFast, false, kHighSpeed, true},
        {"kestrel-ccd640", Design::SonyFast, false, 0, false},
        {"kestrel-ccd640-lowspeed", Design::SonySlow, true, 0, true},
        {"kestrel-ccd640-lowspeed", Design::SonyFast, false, kHighSpeed, false},
        {"kestrel-ccd640-lowspeed", Design::Boot, false, kHighSpeed, false},
        {"kestrel-fillfactory1280", Design::Micron, false, kHighSpeed, false},
        {"kestrel-fillfactory1280", Design::Ibis, false, kHighSpeed, true},
        {"kestrel-micron752", Design::Ibis, true, kHighSpeed, false},  // wrong bit order: garbage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.head) + " case " + std::to_string(&c - cases));
        plug(c.head);
        gpio(kSupply);
        clockIn(CameraHead::designImage(c.design, c.bitStream), c.bitStream, c.speed);
        EXPECT_EQ(lvdsLocked(), c.locks);
    }
}

TEST_F(CameraHeadTest, TablesAnswerInTurnAfterTheRestartPulse)
{
    plug("kestrel-micron752-colour");
    control(kHighSpeed);
    gpio(kSupply);
    CameraHead& head = CameraHead::instance();
    head.handle({HeadLinkFrame::TableStart, 3, {0x05, 13, 0x00}});
    for (int i = 0; i < 64; ++i) {
        const uint8_t b = static_cast<uint8_t>(4 * i);
        head.handle({HeadLinkFrame::TableData,
                     4,
                     {b, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2), static_cast<uint8_t>(b + 3)}});
    }
    EXPECT_EQ(head.table(1)[200], 200);
    head.handle({HeadLinkFrame::FpgaWrite, 4, {0x05, 10, 0x00, 0x20}});
    head.handle({HeadLinkFrame::FpgaWrite, 4, {0x05, 10, 0x00, 0x10}});
    Bytes second;
    for (int e = 0; e < 512; ++e) {
        const std::vector<uint8_t> answer = head.handle({HeadLinkFrame::Query, 2, {0x25, 0xFF}});
        ASSERT_EQ(answer.size(), 2u);
        if (e >= 256) {
            second.push_back(answer[1]);
        }
    }
    EXPECT_EQ(second[7], 7);
    EXPECT_EQ(second[255], 255);
}

// Each reprogramming replaces what the Lattice device held; one beyond its
// capacity is refused and leaves the held design in place.
TEST_F(CameraHeadTest, EachReprogrammingReplacesTheHeldDesign)
{
    plug("kestrel-ccd640");
    control(kHighSpeed);
    gpio(kSupply);
    EXPECT_FALSE(lvdsLocked()) << "a CCD head holds no design";
    CameraHead& head = CameraHead::instance();
    const auto image = [](Design design, size_t size) {
        Bytes bytes = CameraHead::designImage(design, false);
        bytes.resize(std::max(size, bytes.size() + bytes.size() % 2), 0x5A);
        return bytes;
    };
    const Bytes ccd = image(Design::SonyFast, 0);
    const Bytes other = image(Design::Ibis, 0);
    const Bytes full = image(Design::SonyFast, CameraHead::kLatticeCapacity);
    const Bytes beyond = image(Design::SonyFast, CameraHead::kLatticeCapacity + 2);
    struct Step {
        const char* what;
        const Bytes& sent;
        bool refused;
        const Bytes& held;
        bool locks;
    };
    const Step steps[] = {
        {"the CCD design", ccd, false, ccd, true},
        {"another head's design after it", other, false, other, false},
        {"the CCD design filling the device", full, false, full, true},
        {"another head's design again", other, false, other, false},
        {"the CCD design beyond the capacity", beyond, true, other, false},
        {"the CCD design after a refusal", ccd, false, ccd, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (size_t i = 0; i < step.sent.size(); i += 2) {
            head.handle({HeadLinkFrame::Lattice, 4, {0xF5, 0x01, step.sent[i], step.sent[i + 1]}});
        }
        head.handle({HeadLinkFrame::Lattice, 4, {0xF5, 0x00, 0x00, 0x00}});
        EXPECT_EQ(head.latticeRefused(), step.refused);
        EXPECT_TRUE(head.latticeBytes() == step.held) << head.latticeBytes().size() << " bytes held";
        gpio(0);
        gpio(kSupply);
        EXPECT_EQ(lvdsLocked(), step.locks);
    }
}

}  // namespace sensorhw::test::camera_head_test
