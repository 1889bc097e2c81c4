// The math item against its python3 peer.
#include <gtest/gtest.h>

#include "tools/inspection/MathTool.h"
#include "tools/output/CommToolDataMath.h"
#include "tools/output/tests/ItemPeerSupport.h"

namespace lmsx {
namespace math_item_test {

using item_peer::ItemPeerTest;
using item_peer::PeerCase;

// Compares the math result item with its Python peer. The subject owns a MathTool and an item
// bound to it, fills the tool's results and statistics from one peer case, and hands the item to
// the shared check through item().
class MathSubject : public item_peer::PeerSubject {
public:
    explicit MathSubject(const PeerCase& c) : tool_("Math1"), item_(&tool_)
    {
        auto& r = item_peer::writable(tool_.GetResultsPtr());
        r.valid = c.intValue("success");
        r.executionTime = c.floatValue("time");
        item_peer::fillTimeStats(item_peer::writable(tool_.GetStatsPtr()), c);
        r.output = c.floatValue("output");
    }
    CommToolData& item() override { return item_; }

private:
    // Must stay declared before item_, which is constructed with its address.
    MathTool tool_;
    CommToolDataMath item_;
};

TEST_F(ItemPeerTest, MathItemMatchesThePeerInEveryMode)
{
    item_peer::expectPeerCasesOf<MathSubject>("math_item.py");
}

}  // namespace math_item_test
}  // namespace lmsx
