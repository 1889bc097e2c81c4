#include "vision/ImageProcessing/ROI/SpokesROI.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace lmsx {
namespace {

constexpr float kTwoPi = 6.2831855f;

// A line region counting its destructions.
class CountedLine : public LineROI {
public:
    explicit CountedLine(int& destroyed) : LineROI({0, 0}, {10, 0}, 1, 1), destroyed_(destroyed) {}
    ~CountedLine() override { ++destroyed_; }

private:
    int& destroyed_;
};

// The spoke region is abstract; a shape completes it.
class Spokes : public SpokesROI {
public:
    using SpokesROI::SpokesROI;
    void applyTransform(const PointTransform&) override {}
    bool fitsWithinFOV(int32_t, int32_t, int32_t, int32_t) const override { return false; }

    void addLine(int& destroyed) { myLines.push_back(std::make_unique<CountedLine>(destroyed)); }
    size_t lineCount() const { return myLines.size(); }
    // The list holds line regions, not any region.
    static_assert(std::is_same_v<decltype(myLines)::value_type::element_type, LineROI>);
};

TEST(SpokesROI, ConstructorsStoreThroughTheSetters)
{
    const Spokes full({10, 20}, 5.0f, 30.0f, 3.0f, 8u);
    EXPECT_EQ(FloatCartesianPoint(10, 20), full.getCenter());
    EXPECT_EQ(5.0f, full.getStartRadius());
    EXPECT_EQ(30.0f, full.getEndRadius());
    EXPECT_EQ(3.0f, full.getLineWidth());
    EXPECT_EQ(0.0f, full.getStartAngle());
    EXPECT_EQ(kTwoPi, full.getAngluarRange());
    EXPECT_EQ(8u, full.getSpokeCount());
    EXPECT_EQ(0u, full.lineCount());

    const Spokes part({1, 2}, 40.0f, 10.0f, 1.5f, 7.0f, 9.0f, 3u);
    EXPECT_NEAR(0.7168145f, part.getStartAngle(), 1e-6f);
    EXPECT_EQ(kTwoPi, part.getAngluarRange());
    EXPECT_EQ(3u, part.getSpokeCount());
}

TEST(SpokesROI, AnglesAreLimitedToATurn)
{
    struct Case {
        float given, start, range;
    };
    const Case cases[] = {
        {7.0f, 0.7168145f, kTwoPi},
        {-1.0f, -1.0f, -1.0f},  // negative angles are kept
        {13.0f, 13.0f - 2 * kTwoPi, kTwoPi},
        {3.0f, 3.0f, 3.0f},
        // The float 2 pi lies just above the double 2 pi, so it comes down to 0.
        {kTwoPi, 0.0f, kTwoPi},
        // 159 turns taken off one by one gather their rounding (a remainder
        // computed at once would be 0.97354).
        {1000.0f, 0.9726133f, kTwoPi},
        // A turn no longer changes an angle this large: it is kept.
        {2.0e8f, 2.0e8f, kTwoPi},
    };
    for (const Case& c : cases) {
        Spokes spokes({0, 0}, 1.0f, 2.0f, 1.0f, 4u);
        spokes.setStartAngle(c.given);
        spokes.setAngularRange(c.given);
        EXPECT_NEAR(c.start, spokes.getStartAngle(), 2e-6f) << c.given;
        EXPECT_EQ(c.range, spokes.getAngluarRange()) << c.given;
    }
}

TEST(SpokesROI, InnerAndOuterRadius)
{
    for (const auto& [start, end] : {std::pair{10.0f, 40.0f}, std::pair{40.0f, 10.0f}}) {
        const Spokes spokes({0, 0}, start, end, 1.0f, 4u);
        EXPECT_EQ(40.0, spokes.getOuterRadius());
        EXPECT_EQ(10.0, spokes.getInnerRadius());
    }
}

TEST(SpokesROI, LineRegionsAreOwned)
{
    int destroyed = 0;
    {
        Spokes spokes({0, 0}, 1.0f, 2.0f, 1.0f, 4u);
        spokes.addLine(destroyed);
        spokes.addLine(destroyed);
        spokes.setSpokeCount(9u);  // setters leave the lines alone
        spokes.setCenter({5, 5});
        EXPECT_EQ(2u, spokes.lineCount());
        spokes.recomputeSpokes();
        EXPECT_EQ(0u, spokes.lineCount());
        EXPECT_EQ(2, destroyed);
        spokes.addLine(destroyed);
    }
    EXPECT_EQ(3, destroyed);
}

}  // namespace
}  // namespace lmsx
