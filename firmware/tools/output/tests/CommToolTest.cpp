// The communication tool: records read by a python3 receiver on a TCP port
// and on a serial line, the modes and their edge cases from one table, the
// posts to the remote-command task (never waiting, freed when they cannot
// be delivered), a run with the channel disabled, the PLC run's bracket, and
// the results it does not offer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommToolTestSupport.h"
#include "PlcTableFixture.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "tools/output/CommToolOutputMessage.h"
#include "tools/output/PlcTableSequence.h"
#include "vxworks/console.h"

namespace lmsx::comm_tool_test {
namespace {

using comm_tool_support::CommPortsFixture;
using comm_tool_support::FillingItem;
using comm_tool_support::kFrame;
using comm_tool_support::PortPeer;
using comm_tool_support::renderedBuffers;
using comm_tool_support::ToolSetup;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// Stands in for the remote-command task (TASK_ID 10) while it lives: keeps
// the name and bytes of every message 1330 it takes and frees the message
// as the real receiver does. A refusing stand-in takes no message 1330, as
// a full queue does. What the comm ports post to the task is freed unread.
class OutputTaskStandIn : public BaseTask {
public:
    // Both fields are copies, because the message they came from is freed as soon as it has been
    // read.
    struct Post {
        std::string name;
        std::string bytes;
    };

    explicit OutputTaskStandIn(bool refusing = false) : refusing_(refusing) { registerTask(TASK_RCMDTASK); }
    // Clears the entry in the task list, so that a later post finds no task instead of a destroyed
    // object.
    ~OutputTaskStandIn() override { TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr); }

    // The waiting call takes output messages as well, so that nothing leaks, but it counts them;
    // the tests require that count to stay 0.
    int putQueue(CMF_Command_VAR* command) override
    {
        if (command->messageType == COMM_TOOL_OUTPUT_MESSAGE) {
            ++waitingPosts;
        }
        return take(command);
    }
    int putNoWaitQueue(CMF_Command_VAR* command) override
    {
        if (command->messageType == COMM_TOOL_OUTPUT_MESSAGE) {
            // Counted before the refusal, so offered also covers posts that were turned away.
            ++offered;
            if (refusing_) {
                // A refused message is left untouched and still belongs to the sender, who has to
                // free it.
                return 1;
            }
        }
        return take(command);
    }

    std::vector<Post> posts;
    int offered = 0;
    int waitingPosts = 0;

private:
    // Takes over the command and frees it on both paths.
    int take(CMF_Command_VAR* command)
    {
        if (command->messageType != COMM_TOOL_OUTPUT_MESSAGE) {
            // Freed from the inside out: first what the message refers to, then the array that
            // holds it, then the command.
            freeRccCommandMessage(command->getParam1());
            command->getParam1().deleteArray();
            delete command;
            return 0;
        }
        char* name = nullptr;
        CommToolBuffer* buffer = nullptr;
        // name and buffer are set by the call and used only before the message is deleted below.
        // The bytes are copied with an explicit length, as rendered output need not end in a zero
        // byte.
        if (readCommToolOutputMessage(command->getParam1(), name, buffer)) {
            posts.push_back({name, std::string(buffer->get_buffer_head_ptr(),
                                               static_cast<size_t>(buffer->GetNumBytesInBuffer()))});
        } else {
            ADD_FAILURE() << "message 1330 of another shape";
        }
        // Runs for a message of the wrong shape too, so a failed check does not also cause a leak.
        deleteCommToolOutputMessage(command);
        return 0;
    }

    bool refusing_;
};

// Drops the tool names, leaving the bytes in the order they were posted, ready to compare with a
// case's list.
std::vector<std::string> postedBytes(const OutputTaskStandIn& task)
{
    std::vector<std::string> bytes;
    for (const OutputTaskStandIn::Post& post : task.posts) {
        bytes.push_back(post.bytes);
    }
    return bytes;
}

// Checks the three parts of the status together; the component is the communication tool whatever
// the outcome.
void expectStatus(const TY_COMM_TOOL_RESULTS& results, StatRepGenCodeType generic, CommToolStatusCode specific)
{
    EXPECT_EQ(results.status.GetComponentId(), TT_COMM);
    EXPECT_EQ(results.status.GetGenericCode(), generic);
    EXPECT_EQ(results.status.GetSpecificCode(), specific);
}

class CommToolTest : public CommPortsFixture {};

TEST_F(CommToolTest, RecordsReachReceiversOnTcpAndSerialPorts)
{
    struct Case {
        const char* name;
        ToolSetup setup;
        std::string expected;
        bool success;
        CommToolStatusCode status;
    };
    // What remains of the filling item's text once its buffer has overflowed. The next item has a
    // buffer of its own, so its "1234 " still follows in the output.
    const std::string filled(FillingItem::KEPT, 'x');
    const Case cases[] = {
        {"one blank when no delimiter is given, CR LF",
         {.items = {"frame", "eol"}}, "1234 \r\n", true, COMM_STATUS_EXECUTED},
        {"labels and a comma",
         {.items = {"frame", "frame", "eol"}, .delimiter = ",", .labels = true},
         "Frame Number = 1234,Frame Number = 1234,\r\n", true, COMM_STATUS_EXECUTED},
        {"delimiter EOL takes the end of line LF",
         {.items = {"frame", "A"}, .delimiter = "EOL", .eol = EOL_LF}, "1234\nA\n", true, COMM_STATUS_EXECUTED},
        {"LF CR", {.items = {"frame", "eol"}, .delimiter = ";", .eol = EOL_LF_CR}, "1234;\n\r", true,
         COMM_STATUS_EXECUTED},
        {"CR", {.items = {"eol", "frame"}, .delimiter = ";", .eol = EOL_CR}, "\r1234;", true, COMM_STATUS_EXECUTED},
        {"start and end strings are text items around the items",
         {.items = {"frame", "B"}, .start = "<", .end = ">", .delimiter = ","}, "<,1234,B,>,", true,
         COMM_STATUS_EXECUTED},
        {"an overflowed buffer goes out with what it holds, the next item after it",
         {.items = {"fill", "frame"}}, filled + "1234 ", false, COMM_STATUS_BUFFER_OVERFLOW},
    };
    // The same table runs over TCP and over the serial line, and both must deliver identical
    // bytes.
    for (const TY_COMM_PORT_ID port : {IP1, COM1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (port == COM1 ? " on COM1" : " on IP1"));
            // The table is const and used for both ports, so the port is put into a copy.
            ToolSetup setup = c.setup;
            setup.ports = {port};
            TY_COMM_TOOL_PARAMS params = setup.record();
            CommTool tool("Comm1");
            ASSERT_TRUE(tool.comm_tool_set(params));
            // Connected after the tool has been set up but before the run, since a run on a port
            // without a receiver fails. The receiver is told how many bytes to expect.
            auto peer = connectPeer(port, c.expected.size());
            EXPECT_EQ(tool.execute(), c.success);
            EXPECT_EQ(peer->received(), c.expected);
            expectStatus(*tool.get_results_ptr(), c.success ? STATREP_OK : STATREP_TOOL_FAILED, c.status);
        }
    }
}

TEST_F(CommToolTest, ModesAndTheirEdgeCases)
{
    // A table word as the fill byte 0xA5 leaves it, showing that no store took place.
    constexpr uint32_t kUntouched = 0xA5A5A5A5;
    struct Case {
        const char* name;
        ToolSetup setup;
        bool channelEnabled;
        TY_COMM_PORT_ID channelPort;
        // Each port named here also needs an entry in received, even an empty one, because the
        // lookup at the end throws for a missing key.
        std::vector<TY_COMM_PORT_ID> clients;  // ports a receiver connects to
        // Whether the setup succeeds. It is kept apart from executed because two ports with one
        // unconnected give a good setup and a failed run.
        bool initialized;
        bool executed;
        StatRepGenCodeType generic;
        CommToolStatusCode specific;
        std::map<TY_COMM_PORT_ID, std::string> received;
        std::vector<std::string> posted;  // to the remote-command task
        // One entry for each item's buffer. Comparing it with received and posted separates what
        // was rendered from what was sent.
        std::vector<std::string> rendered;
        uint32_t plcWord;  // at location 5
        // Not the same as success: with one port plus the remote command channel the run succeeds,
        // yet the unconnected port is reported.
        bool connected;    // is_connected after the run
        const char* console;
    };
    const auto plcdata = COMM_PORT_PLCDATA;
    // The place of plcdata in the port list matters. In first place it selects the PLC mode and
    // the ports after it are not opened; further back it is treated like an ordinary port, which
    // fails the setup and must release the ports already taken.
    const Case cases[] = {
        {"plcdata first: PLC mode, COM1 never opened", {.ports = {plcdata, COM1}}, false, IP5, {}, true, true,
         STATREP_OK, COMM_STATUS_EXECUTED, {}, {}, {}, uint32_t(kFrame), true, ""},
        {"plcdata later: an ordinary id the handler refuses, COM1 released", {.ports = {COM1, plcdata}}, false,
         IP5, {}, false, false, STATREP_NOT_INITIALIZED, COMM_STATUS_EXECUTED, {}, {}, {}, kUntouched, true,
         "CommTool::initialize() ERROR get_port_proxy failed \n"},
        {"a port plus rcc: output only to the remote command task, the port still checked",
         {.ports = {IP1}, .rcc = true}, true, IP5, {}, true, true, STATREP_OK, COMM_STATUS_EXECUTED, {},
         {"1234\x1F"}, {"1234\x1F"}, kUntouched, false, ""},
        {"only rcc: no labels, delimiter 0x1F, start and end strings dropped",
         {.items = {"frame", "eol"}, .start = "S", .end = "E", .delimiter = ",", .labels = true, .rcc = true},
         true, IP5, {}, true, true, STATREP_OK, COMM_STATUS_EXECUTED, {}, {"1234\x1F", "\r\n"},
         {"1234\x1F", "\r\n"}, kUntouched, true, ""},
        {"output disabled: rendered, nothing sent", {.ports = {IP1}, .output = false}, false, IP5, {IP1}, true,
         true, STATREP_OK, COMM_STATUS_EXECUTED, {{IP1, ""}}, {}, {"1234 "}, kUntouched, true, ""},
        {"output disabled in PLC mode: stored all the same", {.ports = {plcdata}, .output = false}, false, IP5,
         {}, true, true, STATREP_OK, COMM_STATUS_EXECUTED, {}, {}, {}, uint32_t(kFrame), true, ""},
        {"two ports, the first disconnected: the second gets every buffer",
         {.ports = {IP1, IP2}, .items = {"frame", "frame"}}, false, IP5, {IP2}, true, false, STATREP_TOOL_FAILED,
         COMM_STATUS_PORT_NOT_CONNECTED, {{IP2, "1234 1234 "}}, {}, {"1234 ", "1234 "}, kUntouched, false, ""},
        {"an empty item list: nothing rendered or sent", {.ports = {IP1}, .items = {}}, false, IP5, {IP1}, true,
         true, STATREP_OK, COMM_STATUS_EXECUTED, {{IP1, ""}}, {}, {}, kUntouched, true, ""},
        {"the channel's port in the list: not initialised", {.ports = {IP1}}, true, IP1, {}, false, false,
         STATREP_NOT_INITIALIZED, COMM_STATUS_PORT_USED_BY_RCC, {}, {}, {}, kUntouched, true,
         "CommTool::execute() ERROR - object not initialized \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The channel setting outlasts a case, so it is set anew for each one, before the tool is
        // set up: a tool that lists the channel's own port is refused.
        ASSERT_TRUE(test::setChannel(c.channelEnabled, c.channelPort));
        PlcTableFixture plc;
        plc.fill(0xA5);
        // Declared before the tool so that it is registered for the whole of the tool's life.
        OutputTaskStandIn task;
        ConsoleCapture console;
        TY_COMM_TOOL_PARAMS params = c.setup.record();
        {
            // The tool lives in an inner block so that the port count after it shows what its
            // destructor gave back.
            CommTool tool("Comm1");
            EXPECT_EQ(tool.comm_tool_set(params), c.initialized);
            EXPECT_EQ(tool.is_initialized(), c.initialized);
            // Holds for every case, including the two that list COM1: one never opens it, the
            // other has to release it.
            EXPECT_EQ(portUsers(COM1), 0) << "COM1 is never held";
            std::map<TY_COMM_PORT_ID, std::unique_ptr<PortPeer>> peers;
            for (TY_COMM_PORT_ID id : c.clients) {
                // The expected size is 0 for a port without an entry in received.
                peers[id] = connectPeer(id, c.received.count(id) ? c.received.at(id).size() : 0);
            }
            EXPECT_EQ(tool.execute(), c.executed);
            EXPECT_EQ(tool.get_results_ptr()->success, c.executed ? 1 : 0);
            expectStatus(*tool.get_results_ptr(), c.generic, c.specific);
            EXPECT_EQ(tool.is_connected(), c.connected);
            for (auto& [id, peer] : peers) {
                EXPECT_EQ(peer->received(), c.received.at(id)) << "port " << id;
            }
            EXPECT_THAT(postedBytes(task), ElementsAreArray(c.posted));
            EXPECT_EQ(task.waitingPosts, 0);
            // The buffers are looked at only after a good setup; a tool that failed to initialise
            // is left out.
            if (c.initialized) {
                EXPECT_THAT(renderedBuffers(tool), ElementsAreArray(c.rendered));
            }
            // Location 5 is where the frame item stores its number, and it changes in PLC mode
            // only.
            EXPECT_EQ(plc.value(5), c.plcWord);
        }
        EXPECT_EQ(portUsers(IP1), 0) << "every proxy released";
        if (*c.console != '\0') {
            // Other lines may surround the message, so a substring is enough. A case with an empty
            // text makes no statement about the console.
            EXPECT_THAT(console.text(), HasSubstr(c.console));
        }
    }
}

TEST_F(CommToolTest, SecondInitializeIsRefusedAndTheFirstSetupStays)
{
    TY_COMM_TOOL_PARAMS first = ToolSetup{.ports = {IP1}}.record();
    // The refused record stays the caller's.
    ToolSetup secondSetup{.ports = {IP2}, .items = {"A"}, .delimiter = ","};
    TY_COMM_TOOL_PARAMS second = secondSetup.record();
    CommTool tool("Comm1");
    ASSERT_TRUE(tool.comm_tool_set(first));
    {
        ConsoleCapture console;
        EXPECT_FALSE(tool.comm_tool_set(second));
        EXPECT_EQ(console.text(), "CommTool::initialize() ERROR - object already initialized \n");
    }
    // The refusal must come before the second record's port is taken.
    EXPECT_EQ(portUsers(IP2), 0);
    // Five bytes is the length of "1234 ", which the first setup's item and its default blank
    // give. The second setup would have produced "A,".
    auto peer = connectPeer(IP1, 5);
    EXPECT_TRUE(tool.execute());
    EXPECT_EQ(peer->received(), "1234 ");
    // Freed by hand, since the tool did not take the record over: the delimiter as an array, the
    // items one by one before the list that holds them.
    delete second.ports;
    delete[] second.delimiter;
    for (CommToolData* item : *second.items) {
        delete item;
    }
    delete second.items;
}

TEST_F(CommToolTest, FailedInitializeMayBeFollowedByAnother)
{
    // The first record's port cannot be had; the second shares its items.
    TY_COMM_TOOL_PARAMS params = ToolSetup{.ports = {COM2}, .delimiter = ";"}.record();
    CommTool tool("Comm1");
    {
        ConsoleCapture console;
        EXPECT_FALSE(tool.comm_tool_set(params));
        // A run after the failed setup must fail by itself, leaving the status at not initialised.
        EXPECT_FALSE(tool.execute());
    }
    expectStatus(*tool.get_results_ptr(), STATREP_NOT_INITIALIZED, COMM_STATUS_EXECUTED);
    // A shallow copy, so the items and the delimiter are the very objects of the first record. The
    // final "1234;" shows that the failed setup did not free them.
    TY_COMM_TOOL_PARAMS retry = params;
    // Only the port list is new, and it names a port that can be had.
    retry.ports = new std::list<TY_COMM_PORT_ID>{IP1};
    ASSERT_TRUE(tool.comm_tool_set(retry));
    auto peer = connectPeer(IP1, 5);
    EXPECT_TRUE(tool.execute());
    EXPECT_EQ(peer->received(), "1234;");
}

// A run while the channel is disabled posts nothing and fails, whatever the
// success field held before: a new tool's 1, a good run's 1 or a reset's 0.
TEST_F(CommToolTest, RunWithTheChannelDisabledFails)
{
    enum class Before { NewTool, GoodRun, Reset };
    for (const Before before : {Before::NewTool, Before::GoodRun, Before::Reset}) {
        SCOPED_TRACE(static_cast<int>(before));
        // A new task for each round, so its list of posts starts empty.
        OutputTaskStandIn task;
        TY_COMM_TOOL_PARAMS params = ToolSetup{.rcc = true}.record();
        CommTool tool("Comm1");
        // From the second round on the channel is still disabled here, so the setup has to succeed
        // without it; only the run checks the channel.
        ASSERT_TRUE(tool.comm_tool_set(params));
        if (before != Before::NewTool) {
            ASSERT_TRUE(test::setChannel(true, IP5));
            ASSERT_TRUE(tool.execute());
        }
        if (before == Before::Reset) {
            tool.reset_results();
        }
        ASSERT_TRUE(test::setChannel(false, IP5));
        // The good run has already posted, so the count is compared with this value and not with
        // zero.
        const size_t postsBefore = task.posts.size();
        EXPECT_FALSE(tool.execute());
        EXPECT_EQ(tool.get_results_ptr()->success, 0);
        expectStatus(*tool.get_results_ptr(), STATREP_TOOL_FAILED, COMM_STATUS_RCC_DISABLED);
        EXPECT_EQ(task.posts.size(), postsBefore) << "a refused run posts nothing";
    }
}

TEST_F(CommToolTest, OutputPostsNeverWaitAndUndeliveredOnesAreFreed)
{
    struct Case {
        const char* name;
        bool taskPresent;
        bool refusing;
        size_t posts;
        const char* console;
    };
    // A full queue is reported once for each refused buffer, here twice. A missing task is
    // reported once for the whole run, although two buffers held bytes.
    const Case cases[] = {
        {"taken", true, false, 2, ""},
        {"queue full", true, true, 0,
         "CommTool::execute() ERROR - remote command task queue refused the output \n"
         "CommTool::execute() ERROR - remote command task queue refused the output \n"},
        {"no task", false, false, 0, "CommTool::execute() ERROR - no remote command task, output dropped \n"},
    };
    ASSERT_TRUE(test::setChannel(true, IP5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null in the last case, leaving the task list without an entry for the
        // remote-command task.
        std::unique_ptr<OutputTaskStandIn> task;
        if (c.taskPresent) {
            task = std::make_unique<OutputTaskStandIn>(c.refusing);
        }
        // The middle item renders nothing, so three items lead to just two posts: an empty buffer
        // is not offered.
        TY_COMM_TOOL_PARAMS params = ToolSetup{.items = {"frame", "none", "frame"}, .rcc = true}.record();
        CommTool tool("Comm1");
        ASSERT_TRUE(tool.comm_tool_set(params));
        ConsoleCapture console;
        // The run goes on and succeeds whatever became of the posts.
        EXPECT_TRUE(tool.execute());
        EXPECT_EQ(console.text(), c.console);
        if (task != nullptr) {
            EXPECT_EQ(task->waitingPosts, 0);
            EXPECT_EQ(task->offered, 2) << "buffers holding bytes only";
            ASSERT_EQ(task->posts.size(), c.posts);
            for (const OutputTaskStandIn::Post& post : task->posts) {
                EXPECT_EQ(post.name, "Comm1");
                EXPECT_EQ(post.bytes, "1234\x1F");
            }
        }
    }
}

// Stores nothing; checks whether a reader could copy the table meanwhile.
class PlcSequenceProbe : public CommToolData {
public:
    void StorePlcData() override
    {
        uint8_t copy[4];
        ++stores;
        // copyConsistent() refuses to vouch for a copy made while a store is in progress, so its
        // false means that a reader is held off at this moment. The copied bytes themselves are
        // not looked at.
        readerBlocked = !PlcTableSequence::copyConsistent(plcDataBase, copy, sizeof copy, 1);
    }

    // Expected to be 1, which proves that the run reached the probe at all; without it
    // readerBlocked would say nothing.
    int stores = 0;
    bool readerBlocked = false;
};

TEST_F(CommToolTest, PlcRunIsOneStepForTheTableReader)
{
    PlcTableFixture plc;
    // The accepted record belongs to the tool, so nothing here deletes the probe. The pointer
    // stays usable while the tool is alive.
    auto* probe = new PlcSequenceProbe;
    TY_COMM_TOOL_PARAMS params = ToolSetup{.ports = {COMM_PORT_PLCDATA}, .items = {}}.record();
    params.items->push_back(probe);
    CommTool tool("Comm1");
    ASSERT_TRUE(tool.comm_tool_set(params));
    ASSERT_TRUE(tool.execute());
    EXPECT_EQ(probe->stores, 1);
    EXPECT_TRUE(probe->readerBlocked) << "a copy made during the stores would be taken as consistent";
    uint8_t copy[4];
    // The same copy succeeds after the run, so the tool has closed its bracket; one left open
    // would shut readers out for good.
    EXPECT_TRUE(PlcTableSequence::copyConsistent(plc.bytes(), copy, sizeof copy, 1));
}

TEST_F(CommToolTest, OffersNoResultsOfItsOwn)
{
    CommTool tool("Comm1");
    // Values chosen to be recognised again: the calls return true but must leave all three outputs
    // as they were.
    int count = 7;
    float value = 2.5f;
    tagFPOINT point{1.0f, 2.0f};
    ConsoleCapture console;
    // The type of the second argument selects the overload, so these three calls reach three
    // different functions, each printing the same line.
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, count, 0));
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, value, 0, false));
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, point, 0, false));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(point.y, 2.0f);
    const std::string line = "CommTool::GetResult functions not defined at this time\n";
    EXPECT_EQ(console.text(), line + line + line);
}

TEST_F(CommToolTest, ResetEmptiesEveryBufferAndMarksTheToolNotRun)
{
    TY_COMM_TOOL_PARAMS params = ToolSetup{.items = {"frame", "A"}}.record();
    CommTool tool("Comm1");
    ASSERT_TRUE(tool.comm_tool_set(params));
    ASSERT_TRUE(tool.execute());
    // Each item renders into its own buffer, which is why two entries appear and not one joined
    // text.
    EXPECT_THAT(renderedBuffers(tool), ElementsAreArray({"1234 ", "A "}));
    // Even a very short run counts as at least 1, so the 0 after the reset can only mean that the
    // tool has not run.
    EXPECT_GE(tool.get_results_ptr()->execution_time, 1);
    tool.reset_results();
    // The buffers are kept and only emptied, so there are still two entries.
    EXPECT_THAT(renderedBuffers(tool), ElementsAreArray({"", ""}));
    EXPECT_EQ(tool.get_results_ptr()->success, 0);
    EXPECT_EQ(tool.get_results_ptr()->execution_time, 0);
    // The same status as for a run without a setup, although this tool is still set up.
    expectStatus(*tool.get_results_ptr(), STATREP_NOT_INITIALIZED, COMM_STATUS_EXECUTED);
}

}  // namespace
}  // namespace lmsx::comm_tool_test
