#pragma once
// The sensor side of the one-shot tool-run tests: the engine fixture's
// camera and picture, an idle inspection manager, a camera that snaps on
// request and the PC link on a free port; the test lays its cases out as
// JSON for a python client, which builds the requests and the expected
// replies with struct from the message layouts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "barcode/tests/ZintSymbols.h"
#include "inspection/InspMgrTask.h"
#include "pclink/tests/PcLinkTestSupport.h"
#include "tools/inspection/tests/EngineToolTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/kernelCore.h"

namespace lmsx::test::tool_run_support {

// A float or double as JSON text that reads back to the same value (python
// reads NaN and Infinity too).
inline std::string real(double value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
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
inline std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// The modes in which the runs are accepted: an idle inspection manager and a
// camera that snaps on request. The runs read them from the singletons; those
// made here hold the test's facade and camera file, so they go with it.
class RunModes {
public:
    RunModes()
        : m_ownsManager(InspMgrTask::m_instance_ptr == nullptr), m_ownsCamera(CamTask::m_instance_ptr == nullptr)
    {
        InspMgrTask::Instance();
        CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
    }
    ~RunModes()
    {
        if (m_ownsManager) {
            delete InspMgrTask::m_instance_ptr;
            InspMgrTask::m_instance_ptr = nullptr;
        }
        if (m_ownsCamera) {
            camtask_support::dropCameraSingletons();
        }
    }
    RunModes(const RunModes&) = delete;
    RunModes& operator=(const RunModes&) = delete;

private:
    const bool m_ownsManager;
    const bool m_ownsCamera;
};

class ToolRunTest : public inspection_test_support::EngineToolTest, protected pclink_support::PcLinkRig {
protected:
    void SetUp() override
    {
        EngineToolTest::SetUp();
        modes = std::make_unique<RunModes>();
        // After the fixture's kernel is up, so that the link's tasks print into it.
        console = std::make_unique<ConsoleCapture>();
        PcLinkRig::bringUp();
    }
    void TearDown() override
    {
        PcLinkRig::takeDown();
        console.reset();
        modes.reset();
        EngineToolTest::TearDown();
    }

    // Writes the cases (JSON objects) into a file of the data root and runs
    // the scenario of a python peer over them.
    void runCases(const std::string& peerFile, const std::string& scenario, const std::vector<std::string>& cases)
    {
        const std::string file = root.path() + "/tool_runs.json";
        {
            std::ofstream out(file);
            out << "[";
            for (size_t i = 0; i < cases.size(); ++i)
                out << (i ? "," : "") << cases[i];
            out << "]";
        }
        handOverPicture();
        const pclink_support::PeerRun run =
            pclink_support::runPeerScript(peerFile, std::to_string(port) + " " + scenario + " " + file);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        handOverPicture();
    }

    // The dispatcher task reads the picture while it runs a request; the peer
    // that sends it is another process, which orders nothing between the two.
    // Waiting under the kernel's lock until the dispatcher waits for its next
    // command does: before a run it sees what was painted, after it the test
    // may paint again or drop the picture.
    void handOverPicture()
    {
        const int dispatcher = comms->get_task_id();
        bool idle = false;
        for (int wait = 0; wait < 10000 && !(idle = vxk::taskIsPendedForTest(dispatcher)); ++wait) {
            usleep(1000);
        }
        EXPECT_TRUE(idle) << "the dispatcher is still busy";
    }

    // runCases over a table of cases, each laid out by its json().
    template <typename Case>
    void runTable(const std::string& peerFile, const std::string& scenario, const std::vector<Case>& cases)
    {
        std::vector<std::string> json;
        for (const Case& c : cases)
            json.push_back(c.json());
        runCases(peerFile, scenario, json);
    }

    // Shows a zint symbol, module 3 pixels, centred at (cx, cy).
    void showSymbol(const char* type, const char* data, double cx, double cy, double rowHeight)
    {
        const zint_symbols::Modules m = zint_symbols::make(type, data);
        ASSERT_GT(m.width, 0) << type;
        zint_symbols::Canvas canvas(kW, kH);
        zint_symbols::paint(canvas, m, 3.0, 3.0 * rowHeight, cx, cy, 0.0);
        images.gray.setAllPixels(canvas.pixels.data());
        showPicture();
    }

    // Every pixel of the picture `dark` plus (`light` - `dark`) times the
    // share of its 4 x 4 sub-samples inside `bright` (pixel x covering
    // [x, x + 1)), then shown.
    template <typename Inside>
    void paintShares(Inside bright, int dark, int light)
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                int in = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        in += bright(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0) ? 1 : 0;
                images.gray.pixels[y * kW + x] = static_cast<unsigned char>(dark + (light - dark) * in / 16);
            }
        }
        showPicture();
    }

    std::unique_ptr<RunModes> modes;
    std::unique_ptr<ConsoleCapture> console;
};

}  // namespace lmsx::test::tool_run_support
