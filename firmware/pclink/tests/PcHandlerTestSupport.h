#pragma once
// Helpers of the PC handlers' tests: the inspection manager over the
// simulated device (its camera task and timer queue exist but do not run;
// recorders take their slots), requests as the PC sends them, and the
// replies a handler sends, as the bytes that go on the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/sysLib.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "pclink/PcHandlerRequest.h"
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

class PcHandlerTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        ASSERT_EQ(boardInit(), OK);
        // Saving setters write the camera file only once start-up has completed.
        CameraFileIO::m_system_init_complete_flag1 = 1;
        CameraFileIO::m_system_init_complete_flag2 = 1;
    }
    void TearDown() override
    {
        // The heap commands the handlers posted that the recorders kept.
        // The base frees the manager's own (77) but reads every kept command:
        // the recorder forgets them all here.
        freeRecorded(cam.get(), {76, 77, 78, 79, 80, 89, 1117, 1238, 1269, 1270, 1271, 1272, 1273, 1274, 1275});
        cam->clear();
        CameraFileIO::m_system_init_complete_flag1 = 0;
        CameraFileIO::m_system_init_complete_flag2 = 0;
        InspMgrTest::TearDown();
    }

    // Runs a handler on a request as the dispatcher would; the frames it sent.
    template <class Handler>
    std::vector<Frame> run(Handler handler, uint32_t id, const CMF_Variant& value = CMF_Variant{})
    {
        std::vector<Frame> sent;
        CMF_Command_VAR command(id, value);
        PcHandlerRequest request(command, [&sent](CMF_Reply_VAR& reply) {
            Frame frame(reply.getMarshalSize());
            reply.toNet(frame.data());
            sent.push_back(frame);
        });
        handler(request);
        return sent;
    }

    // The status of a single status-only reply, or -1.
    template <class Handler>
    int32_t statusOf(Handler handler, uint32_t id, const CMF_Variant& value = CMF_Variant{})
    {
        const std::vector<Frame> sent = run(handler, id, value);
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

    // The camera file as the next start reads it.
    static std::unique_ptr<LMSXFileIO> reloadCameraFile()
    {
        auto file = std::make_unique<LMSXFileIO>();
        EXPECT_EQ(file->Load(), 1);
        return file;
    }
};

}  // namespace lmsx::test::pchandler_support
