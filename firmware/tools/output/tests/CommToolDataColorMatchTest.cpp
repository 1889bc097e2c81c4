// The colour match item against its python3 peer.
#include <gtest/gtest.h>

#include "tools/inspection/ColorMatchTool.h"
#include "tools/output/CommToolDataColorMatch.h"
#include "tools/output/tests/ItemPeerSupport.h"

namespace lmsx {
namespace color_match_item_test {

using item_peer::ItemPeerTest;
using item_peer::PeerCase;

// Builds a colour match tool from one peer case and hands its output item to the shared
// comparison, which works from color_match_item.py. The constructor writes the case's values
// straight into the tool's results, statistics and parameters, so the item has data to render
// although the tool is not run.
class ColorMatchSubject : public item_peer::PeerSubject {
public:
    explicit ColorMatchSubject(const PeerCase& c) : tool_("Match1"), item_(&tool_)
    {
        auto& r = item_peer::writable(tool_.GetResultsPtr());
        r.success = c.intValue("success");
        r.executionTime = c.floatValue("time");
        item_peer::fillTimeStats(item_peer::writable(tool_.GetStatsPtr()), c);
        r.testResult = c.intValue("test_result");
        r.matchPercent = c.intValue("match");
        tool_.GetParamsPtr()->matchPercentThreshold = c.intValue("threshold");
        r.brightness = c.intValue("brightness");
        r.brightnessLowerLimit = c.intValue("lower");
    }
    CommToolData& item() override { return item_; }

private:
    // Must stay above item_, which is built from this tool's address; members are destroyed in
    // reverse order, so the tool outlives the item.
    ColorMatchTool tool_;
    CommToolDataColorMatch item_;
};

TEST_F(ItemPeerTest, ColorMatchItemMatchesThePeerInEveryMode)
{
    item_peer::expectPeerCasesOf<ColorMatchSubject>("color_match_item.py");
}

}  // namespace color_match_item_test
}  // namespace lmsx
