#pragma once
// Helpers of the PC handlers' tests: the inspection manager over the
// simulated device (its camera task and timer queue exist but do not run;
// recorders take their slots), a dispatcher that runs one handler on a
// request as the server hands it over, and the replies it sends, as the
// bytes that go on the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/sysLib.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "messaging/CMF_Reply_VAR.h"
#include "pclink/CommsMgr.h"
#include "pclink/PcRowSupport.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::pchandler_support {

// One reply as it leaves: the marshalled frame.
using Frame = std::vector<uint8_t>;

// Big-endian bytes of a frame built from hexadecimal text ("00 00 03 f7 ...").
inline Frame hexFrame(const std::string& text)
{
    Frame bytes;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
        at += 2;
    }
    return bytes;
}

inline CMF_Variant scalar(uint16_t tag, uint32_t value) { return scalarVariant(tag, value); }

// A variant over the caller's array (the caller keeps the data).
template <class T>
CMF_Variant arrayOf(uint16_t tag, std::vector<T>& values)
{
    CMF_Variant variant;
    variant.tag = tag;
    variant.count = static_cast<int32_t>(values.size());
    variant.value.data = values.data();
    return variant;
}

inline CMF_Variant text(std::string& characters)
{
    CMF_Variant variant;
    variant.tag = VT_LPSTR;
    variant.count = static_cast<int32_t>(characters.size());
    variant.value.str = characters.data();
    return variant;
}

// Stands in the command port server's slot: every reply the dispatcher
// sends, marshalled, with a hook that runs as each one leaves.
class ReplyRecorder : public BaseTask {
public:
    ReplyRecorder() { registerTask(TASK_CCPSVR); }
    ~ReplyRecorder() override
    {
        if (TaskList::Instance()->GetTask(TASK_CCPSVR) == this) {
            TaskList::Instance()->SetTask(TASK_CCPSVR, nullptr);
        }
    }
    void Reply(CMF_Reply_VAR* reply) override
    {
        Frame frame(reply->getMarshalSize());
        reply->toNet(frame.data());
        frames.push_back(frame);
        if (onReply) {
            onReply(*reply);
        }
    }
    std::vector<Frame> frames;
    std::function<void(CMF_Reply_VAR&)> onReply;
};

// A copy of the variant as the server hands a request over: read from its
// wire form into data of its own, which the dispatcher frees.
inline CMF_Variant asReceived(CMF_Variant value)
{
    std::vector<uint8_t> wire(value.getMarshalSize());
    value.toNet(wire.data());
    CMF_Variant received;
    EXPECT_EQ(received.toHost(wire.data(), static_cast<uint32_t>(wire.size())), static_cast<int32_t>(wire.size()));
    return received;
}

class PcHandlerTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        ASSERT_EQ(boardInit(), OK);
        // Saving setters write the camera file only once start-up has completed.
        CameraFileIO::m_system_init_complete_flag1 = 1;
        CameraFileIO::m_system_init_complete_flag2 = 1;
        replies = std::make_unique<ReplyRecorder>();
    }
    void TearDown() override
    {
        replies.reset();
        // The heap commands the handlers posted that the recorders kept.
        // The base frees the manager's own (77) but reads every kept command:
        // the recorder forgets them all here.
        freeRecorded(cam.get(), {76, 77, 78, 79, 80, 89, 1117, 1142, 1238, 1269, 1270, 1271, 1272, 1273, 1274, 1275});
        cam->clear();
        CameraFileIO::m_system_init_complete_flag1 = 0;
        CameraFileIO::m_system_init_complete_flag2 = 0;
        InspMgrTest::TearDown();
    }

    // Runs a handler on a request through a dispatcher whose only row is the
    // handler's; the frames it sent.
    std::vector<Frame> run(void (*handler)(CommsMgr&), uint32_t id, const CMF_Variant& value = CMF_Variant{})
    {
        const PcMessageRow rows[] = {{id, handler, PcReply::Handler, 0}};
        const std::array<std::span<const PcMessageRow>, 1> groups = {rows};
        return dispatch(groups, id, value);
    }

    // Runs a request through the sensor's own rows; the frames sent.
    std::vector<Frame> runRow(uint32_t id, const CMF_Variant& value = CMF_Variant{}) { return dispatch({}, id, value); }

    // The status of a single status-only reply, or -1.
    int32_t statusOf(void (*handler)(CommsMgr&), uint32_t id, const CMF_Variant& value = CMF_Variant{})
    {
        return statusIn(run(handler, id, value));
    }
    int32_t rowStatus(uint32_t id, const CMF_Variant& value = CMF_Variant{}) { return statusIn(runRow(id, value)); }

    static int32_t statusIn(const std::vector<Frame>& sent)
    {
        if (sent.size() != 1 || sent[0].size() < 12) {
            ADD_FAILURE() << "expected one reply, got " << sent.size();
            return -1;
        }
        return static_cast<int32_t>(uint32_t{sent[0][8]} << 24 | uint32_t{sent[0][9]} << 16 |
                                    uint32_t{sent[0][10]} << 8 | sent[0][11]);
    }

    // The commands of one id a recorder kept, in order.
    static std::vector<CMF_Command_VAR*> kept(const inspmgr_support::RecorderTask& recorder, uint32_t id)
    {
        std::vector<CMF_Command_VAR*> found;
        for (CMF_Command_VAR* command : recorder.commands()) {
            if (command != nullptr && command->messageType == id) {
                found.push_back(command);
            }
        }
        return found;
    }

    void setInspectMode(TY_INSPECT_MODE mode)
    {
        MutexHold hold(manager->taskMutex());
        manager->m_inspect_mode = mode;
    }

    // A dispatcher over the given groups (the sensor's when none) runs one
    // request as the server hands it over.
    std::vector<Frame> dispatch(std::span<const std::span<const PcMessageRow>> groups, uint32_t id,
                                const CMF_Variant& value)
    {
        replies->frames.clear();
        {
            auto dispatcher = groups.empty() ? std::make_unique<CommsMgr>() : std::make_unique<CommsMgr>(groups);
            dispatcher->handle(new CMF_Command_VAR(id, asReceived(value)));
        }
        // The manager's recorder takes the dispatcher's slot back.
        TaskList::Instance()->SetTask(TASK_COMMSMGR, comms.get());
        return replies->frames;
    }

    // Stands in the server's slot while the test runs.
    std::unique_ptr<ReplyRecorder> replies;

    // The camera file as the next start reads it.
    static std::unique_ptr<LMSXFileIO> reloadCameraFile()
    {
        auto file = std::make_unique<LMSXFileIO>();
        EXPECT_EQ(file->Load(), 1);
        return file;
    }
};

}  // namespace lmsx::test::pchandler_support
