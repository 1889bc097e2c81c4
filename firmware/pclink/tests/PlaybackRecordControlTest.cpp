// The playback and record switches: what reaches the camera task and the
// timer queue, in which order against the answer.
#include "pclink/PlaybackRecordControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "pclink/BitMap_Xfer.h"
#include "pclink/tests/PcHandlerTestSupport.h"

namespace lmsx::test::playback_record_control_test {

using namespace lmsx::pclink;
using pchandler_support::Frame;
using pchandler_support::hexFrame;

// Calls the playback and record switches directly and checks both the answer and the commands they
// post. run() hands a switch a CommsMgr and returns the reply frames, while cam and stq keep the
// posted commands so that they can be looked up by id. A hook on the reply recorder sees the posts
// at the moment of the answer, which is how the order is checked.
class PlaybackRecordControlTest : public pchandler_support::PcHandlerTest {};

TEST_F(PlaybackRecordControlTest, PlaybackAnswersAs1254ThenDisablesTheOutputs)
{
    BitMap_Xfer::Instance()->SetBitMapModeActiveStatus(false);
    replies->onReply = [&](CMF_Reply_VAR& reply) {
        EXPECT_EQ(reply.messageType, 1254u);
        // Playback is on in the camera before the answer; the outputs go after it.
        EXPECT_EQ(cam->count(76), 1u);
        EXPECT_EQ(stq->count(1151), 0u);
    };
    EXPECT_EQ(run([](CommsMgr& c) { setBMP_Mode_Active(c, true); }, 1253).size(), 1u);
    EXPECT_EQ(kept(*cam, 76).size(), 1u);
    EXPECT_EQ(kept(*cam, 76)[0]->getParam1().value.u16, 3);
    const std::vector<CMF_Command_VAR*> outputs = kept(*stq, 1151);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0]->getParam1().value.u16, 0);
    EXPECT_TRUE(BitMap_Xfer::Instance()->QueryBitMapModeActiveStatus());
}

TEST_F(PlaybackRecordControlTest, RecordAnswersAs1261WithOneCommandTheCameraKeepsNoHoldOf)
{
    // The frame is the id 0x04ed = 1261, a length of 6, then six zero bytes.
    EXPECT_EQ(run([](CommsMgr& c) { setBMP_Record_Mode_Active(c, true); }, 1259),
              std::vector<Frame>{hexFrame("00 00 04 ed 00 00 00 06 00 00 00 00 00 00")});
    EXPECT_EQ(run([](CommsMgr& c) { setBMP_Record_Mode_Active(c, true); }, 1259).size(), 1u);
    const std::vector<CMF_Command_VAR*> posted = kept(*cam, 1259);
    ASSERT_EQ(posted.size(), 2u);
    // Both posts carry the same pointer, so one command object is used again and a receiver must
    // not free it.
    EXPECT_EQ(posted[0], posted[1]);
    // Switching off sends no answer and posts no further 1259, so the count stays at 2.
    EXPECT_TRUE(run([](CommsMgr& c) { setBMP_Record_Mode_Active(c, false); }, 1259).empty());
    EXPECT_EQ(kept(*cam, 1259).size(), 2u);
}

TEST_F(PlaybackRecordControlTest, FiltersPostTheirIdAndAnythingElseIsDontCare)
{
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1269}, {2, 1271}, {6, 1275}, {7, 1271}, {-1, 1271}};
    {
        CommsMgr dispatcher(std::span<const std::span<const PcMessageRow>>{});
        for (const auto& [filter, id] : cases) {
            SCOPED_TRACE(filter);
            // Three of the cases post 1271, so the test compares with the count before the call.
            const size_t before = kept(*cam, id).size();
            setBMP_Record_Mode_Filter(dispatcher, static_cast<TY_BMP_RECORD_INSP_RESULT>(filter));
            EXPECT_EQ(kept(*cam, id).size(), before + 1);
        }
    }
    // The local dispatcher is gone by now; the slot goes back to the fixture's own object.
    TaskList::Instance()->SetTask(TASK_COMMSMGR, comms.get());
}

}  // namespace lmsx::test::playback_record_control_test
