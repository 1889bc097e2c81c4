// The profile tool's result item: every result set of the peer in every
// mode, and its tool type.
#include <gtest/gtest.h>

#include "OutputTestSupport.h"
#include "ConvertingItemPeer.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/output/CommToolDataProfile.h"

namespace lmsx {
namespace {


// Reads the peer's results line field by field, in record order.
class ProfilePeerFields {
public:
    // The tokens are only borrowed, so the peer case they came from must outlive this reader.
    explicit ProfilePeerFields(const converting_item_peer::Tokens& t) : m_tokens(t) {}
    int32_t whole() { return converting_item_peer::toInt(m_tokens[m_next++]); }
    float number() { return converting_item_peer::toFloat(m_tokens[m_next++]); }
    Point point()
    {
        // A point uses up two tokens, x before y, and both are parsed in double precision, unlike
        // number().
        const double x = converting_item_peer::toDouble(m_tokens[m_next++]);
        return Point{x, converting_item_peer::toDouble(m_tokens[m_next++])};
    }

private:
    const converting_item_peer::Tokens& m_tokens;
    // Reading starts at 1 because token 0 is the keyword the caller has already matched.
    size_t m_next = 1;
};

struct ProfilePeerTool {
    ProfileTool tool{"Profile1"};
    // Stays -1 when the case has no profileparams line, and the comparison with the item's type
    // then uses -1.
    int expectedToolType = -1;

    explicit ProfilePeerTool(const converting_item_peer::PeerCase& c)
    {
        for (const converting_item_peer::Tokens& t : c.itemLines) {
            if (t[0] == "profileparams") {
                tool.GetParamsPtr()->toolType = converting_item_peer::toInt(t[1]);
                // Token 1 is the tool's own type and token 2 the type the item has to report, so
                // the mapping between them comes from the peer and is not repeated here.
                expectedToolType = converting_item_peer::toInt(t[2]);
            } else if (t[0] == "profileresults") {
                readResults(t);
            } else if (t[0] == "profilestats") {
                tool.GetStatsPtr()->executionTimeMin = converting_item_peer::toDouble(t[1]);
                tool.GetStatsPtr()->executionTimeMax = converting_item_peer::toDouble(t[2]);
            } else {
                ADD_FAILURE() << "unknown peer line " << t[0];
            }
        }
    }

    // The statement order is the record layout. A number or whole takes one token and a point two,
    // so fitQuality is token 5, lineMidPoint tokens 6 and 7, and the last point tokens 29 and 30.
    // Moving or dropping a statement shifts every field after it.
    void readResults(const converting_item_peer::Tokens& t)
    {
        ProfileToolResults& r = *tool.GetResultsPtr();
        ProfilePeerFields f(t);
        r.success = f.whole();
        r.executionTime = f.number();
        r.toolType = f.whole();
        r.profileFound = f.whole();
        r.fitQuality = f.number();
        r.lineMidPoint = f.point();
        r.lineStartPoint = f.point();
        r.lineEndPoint = f.point();
        r.lineAngleDegrees = f.number();
        r.lineLength = f.number();
        r.lineWorstPointDistance = f.number();
        r.lineWorstPoint = f.point();
        r.circleCenter = f.point();
        r.circleRadius = f.number();
        r.circleStartAngleDegrees = f.number();
        r.circleEndAngleDegrees = f.number();
        r.circleArcAngleDegrees = f.number();
        r.circleArcLength = f.number();
        r.circleCircumference = f.number();
        r.circleMinRadius = f.number();
        r.circleMaxRadius = f.number();
        r.circleMinRadiusPoint = f.point();
        r.circleMaxRadiusPoint = f.point();
    }
};

TEST(CommToolDataProfilePeer, EveryResultSetInEveryModeMatchesThePeer)
{
    for (const converting_item_peer::PeerCase& c : converting_item_peer::runPeer("profile.py")) {
        SCOPED_TRACE(c.name);
        ProfilePeerTool peerTool(c);
        // The converter must be in place before the item is built, because an item works with the
        // one it found at construction. peerTool comes earlier still, since the item points into
        // its tool.
        output_test::CameraConverterScope built(c.itemConverter);
        CommToolDataProfile item(&peerTool.tool);
        EXPECT_EQ(item.toolType(), peerTool.expectedToolType);
        converting_item_peer::addDirectives(item, c);
        converting_item_peer::checkEveryMode(item, c);
    }
}

}  // namespace
}  // namespace lmsx
