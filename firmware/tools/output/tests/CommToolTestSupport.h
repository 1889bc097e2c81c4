#pragma once
// Helpers of the communication tool's tests: the comm ports of a fresh
// camera file in the test's own data root, a python3 receiver on a TCP or
// serial port, items that render known texts, and the parameter record as
// the script binding fills it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/FrameNumber.h"
#include "messaging/tests/MessagePeerSupport.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "tools/output/CommTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataEOL.h"
#include "tools/output/CommToolDataInspResults.h"
#include "tools/output/CommToolDataString.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx::comm_tool_support {

// The frame number every test item reports.
constexpr int32_t kFrame = 1234;
inline int32_t testFrame() { return kFrame; }

// Where a receiver's bytes are read.
enum class PeerPort { Tcp, Serial };

// The system's python3 (PATH may put a slow launcher in front of it).
inline std::string python3()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// A python3 receiver on one port (peers/comm_port_peer.py). It reads until
// one byte more than expected came, or, once the expected bytes are in, the
// line stayed quiet, so that anything beyond them shows; a pause of the
// sender before then does not end the read.
class PortPeer {
public:
    // firstSeconds: how long it waits for the expected bytes in all (a hang
    // guard: only a sender that stopped takes this long).
    PortPeer(PeerPort kind, const std::string& where, size_t expected, double firstSeconds = 30.0)
        : pipe_(popen((python3() + " '" + LMSX_SOURCE_DIR + "/firmware/tools/output/tests/peers/comm_port_peer.py' " +
                       (kind == PeerPort::Tcp ? "tcp" : "serial") + " '" + where + "' " +
                       std::to_string(expected + 1) + " " + std::to_string(firstSeconds) + " 0.25")
                          .c_str(),
                      "r"))
    {
    }
    ~PortPeer() { finish(); }
    PortPeer(const PortPeer&) = delete;
    PortPeer& operator=(const PortPeer&) = delete;

    // True once it is connected (TCP) or has the line in raw mode (serial).
    bool ready() { return nextLine() == "ready"; }
    // What it got; waits for it to finish (bounded by its own time-outs).
    std::string received()
    {
        const peer_test::Bytes bytes = peer_test::fromHex(nextLine());
        finish();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    // Its next output line without the line end; "" once it has ended.
    std::string nextLine()
    {
        std::string line;
        char chunk[4096];
        while (pipe_ != nullptr && std::fgets(chunk, sizeof chunk, pipe_) != nullptr) {
            line += chunk;
            if (line.back() == '\n') {
                line.pop_back();
                break;
            }
        }
        return line;
    }
    void finish()
    {
        if (pipe_ != nullptr) {
            pclose(pipe_);
            pipe_ = nullptr;
        }
    }

    FILE* pipe_;
};

// 100 bytes a time until the buffer overflows: its last 100-byte string
// does not fit into 16384 bytes, so it keeps 16300.
class FillingItem : public CommToolData {
public:
    static constexpr int KEPT = 16300;

    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat*) override
    {
        const std::string chunk(100, 'x');
        for (int i = 0; i < 200; ++i) {
            buffer->add_string(chunk.c_str());
        }
        return !buffer->is_overflowed();
    }
};

// The item that reports the frame number at PLC location 5.
inline CommToolData* frameItem()
{
    auto* item = new CommToolDataInspResults;
    item->AddDirective(TR_FRAME_COUNT, COMM_TOOL_RESULT, 5, 1, 0, nullptr);
    return item;
}

// Items by word: "frame", "eol", "fill", "none" (renders nothing), any
// other word a text item.
inline std::list<CommToolData*>* makeItems(const std::vector<std::string>& words)
{
    auto* items = new std::list<CommToolData*>;
    for (const std::string& word : words) {
        if (word == "frame") {
            items->push_back(frameItem());
        } else if (word == "eol") {
            items->push_back(new CommToolDataEOL);
        } else if (word == "fill") {
            items->push_back(new FillingItem);
        } else if (word == "none") {
            items->push_back(new CommToolDataInspResults);
        } else {
            items->push_back(new CommToolDataString(word.c_str()));
        }
    }
    return items;
}

// A new[] copy, as the binding makes the record's strings; null stays null.
inline char* recordString(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// The record as the binding fills it.
struct ToolSetup {
    std::vector<TY_COMM_PORT_ID> ports = {};
    std::vector<std::string> items = {"frame"};
    const char* start = nullptr;
    const char* end = nullptr;
    const char* delimiter = nullptr;
    TY_EOL_TYPE eol = EOL_CR_LF;
    bool labels = false;
    bool output = true;
    bool rcc = false;

    TY_COMM_TOOL_PARAMS record() const
    {
        TY_COMM_TOOL_PARAMS params;
        params.ports = new std::list<TY_COMM_PORT_ID>(ports.begin(), ports.end());
        params.start_string = recordString(start);
        params.end_string = recordString(end);
        params.delimiter = recordString(delimiter);
        params.eol_type = eol;
        params.labels = labels;
        params.output_enabled = output;
        params.items = makeItems(items);
        params.rcc = rcc;
        return params;
    }
};

// The tool's buffers as the receiver gets them, one string per item.
inline std::vector<std::string> renderedBuffers(CommTool& tool)
{
    std::vector<std::string> texts;
    for (const CommToolBuffer* buffer : tool.get_results_ptr()->buffers) {
        texts.emplace_back(buffer->get_buffer_head_ptr(), static_cast<size_t>(buffer->GetNumBytesInBuffer()));
    }
    return texts;
}

// A fresh camera file with free TCP numbers in the test's own data root,
// ports COM1 (serial, pseudo-server), IP1 and IP2 (TCP servers) built, and
// every item's frame number kFrame.
class CommPortsFixture : public testing::Test {
protected:
    CommPortsFixture()
    {
        ttyDevsCreate();
        test::setBootLine("");
        test::resetCommSingletons();
        numbers_ = test::useFreeIpPortNumbers();
        for (TY_COMM_PORT_ID id : {COM1, IP1, IP2}) {
            handler().initialize_port(id);
        }
        setFrameNumberGetter(&testFrame);
    }
    ~CommPortsFixture() override
    {
        setFrameNumberGetter(nullptr);
        test::resetCommSingletons();
    }

    static CommPortHandler& handler() { return *CommPortHandler::Instance(); }

    // The port's connection state, as its proxy tells it.
    static bool portConnected(TY_COMM_PORT_ID id)
    {
        CommPortProxy* proxy = nullptr;
        if (handler().get_port_proxy(id, proxy) != COMM_OK) {
            return false;
        }
        const bool connected = proxy->is_connected();
        handler().release_port_proxy(id);
        return connected;
    }
    // Users of the port other than the caller.
    static int32_t portUsers(TY_COMM_PORT_ID id)
    {
        CommPortProxy* proxy = nullptr;
        if (handler().get_port_proxy(id, proxy) != COMM_OK) {
            return -1;
        }
        const int32_t users = proxy->get_ref_count() - 1;
        handler().release_port_proxy(id);
        return users;
    }

    // A receiver on a TCP port (IP1, IP2) or on COM1's outside end, ready and,
    // for TCP, accepted by the port.
    std::unique_ptr<PortPeer> connectPeer(TY_COMM_PORT_ID id, size_t expected)
    {
        const bool serial = id == COM1;
        auto peer = std::make_unique<PortPeer>(serial ? PeerPort::Serial : PeerPort::Tcp,
                                               serial ? ttyPeerPath(0) : std::to_string(numbers_[id]), expected,
                                               expected == 0 ? 1.0 : 10.0);
        EXPECT_TRUE(peer->ready()) << "peer on port " << id;
        if (!serial) {
            EXPECT_TRUE(test::waitUntil([&] { return portConnected(id); })) << "port " << id << " never accepted";
        }
        return peer;
    }

    TempDataRoot root_;
    std::vector<int> numbers_;
};

}  // namespace lmsx::comm_tool_support
