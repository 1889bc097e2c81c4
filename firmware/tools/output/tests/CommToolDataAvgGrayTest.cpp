// The average grey item against its python3 peer.
#include <gtest/gtest.h>

#include "tools/inspection/AvgGrayTool.h"
#include "tools/output/CommToolDataAvgGray.h"
#include "tools/output/tests/ItemPeerSupport.h"

namespace lmsx {
namespace avg_gray_item_test {

using item_peer::ItemPeerTest;
using item_peer::PeerCase;

// Serves one average grey case of the peer from plain records, without a tool. The item gets the
// records' addresses, or null where the case carries no_results or no_stats, and the test runs
// this subject over avg_gray_item.py.
class AvgGraySubject : public item_peer::PeerSubject {
public:
    explicit AvgGraySubject(const PeerCase& c)
        : item_(nullptr, c.has("no_results") ? nullptr : &results_,
                c.has("no_stats") ? nullptr : &stats_)
    {
        // Filled even when the item was given null; the values then stay in records it does not
        // know.
        results_.success = c.intValue("success");
        results_.executionTime = c.intValue("time");
        results_.average = c.intValue("average");
        results_.stdDev = c.floatValue("sd");
        item_peer::fillTimeStats(stats_, c);
    }
    CommToolData& item() override { return item_; }

private:
    // Both records stand before item_, so they are destroyed after it.
    TY_AVGGRAY_TOOL_RESULTS results_;
    TY_AVGGRAY_TOOL_STATS stats_;
    CommToolDataAvgGray item_;
};

TEST_F(ItemPeerTest, AvgGrayItemMatchesThePeerInEveryMode)
{
    item_peer::expectPeerCasesOf<AvgGraySubject>("avg_gray_item.py");
}

}  // namespace avg_gray_item_test
}  // namespace lmsx
