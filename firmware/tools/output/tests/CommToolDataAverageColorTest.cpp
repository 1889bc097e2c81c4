// The average colour item against its python3 peer, and the record writers
// it names.
#include <gtest/gtest.h>

#include "tools/inspection/AverageColorTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataAverageColor.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/tests/ItemPeerSupport.h"
#include "tools/output/tests/OutputTestSupport.h"

namespace lmsx {
namespace average_color_item_test {

using item_peer::ItemPeerTest;
using item_peer::PeerCase;

// Runs each average colour case of the peer against an item built on a real tool. The subject owns
// both: its constructor writes the case's values into the tool's own results and stats through
// item_peer::writable, and item() hands out the item for the comparison. The last test needs no
// tool and calls the record writers directly, changing the format between calls on one buffer.
class AverageColorSubject : public item_peer::PeerSubject {
public:
    explicit AverageColorSubject(const PeerCase& c) : tool_("Color1"), item_(&tool_)
    {
        auto& r = item_peer::writable(tool_.GetResultsPtr());
        r.success = c.intValue("success");
        r.executionTime = c.floatValue("time");
        item_peer::fillTimeStats(item_peer::writable(tool_.GetStatsPtr()), c);
        const std::pair<const char*, ChannelResult*> channels[] = {
            {"red", &r.red}, {"green", &r.green}, {"blue", &r.blue},
            {"hue", &r.hue}, {"saturation", &r.saturation}, {"intensity", &r.intensity}};
        // The case holds two keys for a channel: "red" gives the average and "red_sd" the
        // deviation.
        for (const auto& [name, channel] : channels) {
            channel->average = c.intValue(name);
            channel->stdDev = c.floatValue(std::string(name) + "_sd");
        }
    }
    CommToolData& item() override { return item_; }

private:
    // Must stay above item_: members are constructed in declaration order and item_ takes this
    // tool's address; in reverse order the item is destroyed first.
    AverageColorTool tool_;
    CommToolDataAverageColor item_;
};

TEST_F(ItemPeerTest, AverageColorItemMatchesThePeerInEveryMode)
{
    item_peer::expectPeerCasesOf<AverageColorSubject>("average_color_item.py");
}

TEST_F(ItemPeerTest, AverageColorWritersPutLabelValueAndDelimiter)
{
    CommToolDataFormat format;
    format.set_delimiter_string(" ");
    format.set_labels_enabled_flag(true);
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    writeAverageColorInt(&buffer, &format, "Red (Average)", 120);
    writeAverageColorFloat(&buffer, &format, "Red (Std. Dev.)", 3.24f);
    format.set_labels_enabled_flag(false);
    // Without labels only the value and the delimiter are written. The -1.0 comes out as
    // 99999999.9, while 3.24 above is cut to one decimal.
    writeAverageColorFloat(&buffer, &format, "Red (Std. Dev.)", -1.0f);
    EXPECT_EQ("Red (Average) = 120 Red (Std. Dev.) = 3.2 99999999.9 ", output_test::bufferBytes(buffer));
}

}  // namespace average_color_item_test
}  // namespace lmsx
