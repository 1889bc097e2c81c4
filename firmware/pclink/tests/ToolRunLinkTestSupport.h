#pragma once
// A fixture for the one-shot tool runs over the command port: the PC link
// with the sensor's own rows on the simulated 640 x 480 camera of the engine
// tool fixture, the inspection manager idle and the camera snapping on
// request so that runs are accepted; and the text helpers the tests use to
// hand the tools' own results to the python client.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "inspection/InspMgrTask.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "tools/inspection/tests/EngineToolTestSupport.h"

namespace lmsx::test::tool_run_link_support {

// A number as JSON, every bit of a float kept.
inline std::string jsonReal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Integers as a JSON list.
template <typename T>
std::string jsonList(const std::vector<T>& values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        text += std::to_string(static_cast<long long>(values[i]));
    }
    text += ']';
    return text;
}

// Bytes as a hex string.
inline std::string hexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

class ToolRunLinkTest : public inspection_test_support::EngineToolTest, protected pclink_support::PcLinkRig {
protected:
    void SetUp() override
    {
        EngineToolTest::SetUp();
        // The runs read the manager's and the camera's modes; singletons made
        // here hold this test's facade and camera file, so they go with it.
        m_ownsManager = InspMgrTask::m_instance_ptr == nullptr;
        m_ownsCamera = CamTask::m_instance_ptr == nullptr;
        InspMgrTask::Instance();
        CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
        PcLinkRig::bringUp();
    }
    void TearDown() override
    {
        PcLinkRig::takeDown();
        if (m_ownsManager) {
            delete InspMgrTask::m_instance_ptr;
            InspMgrTask::m_instance_ptr = nullptr;
        }
        if (m_ownsCamera) {
            camtask_support::dropCameraSingletons();
        }
        EngineToolTest::TearDown();
    }

    bool m_ownsManager = false;
    bool m_ownsCamera = false;
};

}  // namespace lmsx::test::tool_run_link_support
