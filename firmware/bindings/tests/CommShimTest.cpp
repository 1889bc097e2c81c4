// The communication binding through scripts on a BMP scene: creation with
// good and bad parameter lists, the port words, the output-list grammar and
// the items and directives it builds for every tool type, the bytes a
// python3 receiver reads on a TCP port, PLC mode, RCC mode, conditional
// output, conditions on the tool's own results, teach mode and the
// snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "acquisition/FrameNumber.h"
#include "bindings/CommShim.h"
#include "bindings/LocateShim.h"
#include "bindings/tests/ResultToolsFixture.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "tools/output/CommToolDataEOL.h"
#include "tools/output/CommToolDataImage.h"
#include "tools/output/CommToolDataString.h"
#include "tools/output/CommToolOutputMessage.h"
#include "tools/output/tests/CommToolTestSupport.h"
#include "tools/output/tests/PlcTableFixture.h"

namespace lmsx::comm_shim_test {

using comm_tool_support::PortPeer;
using comm_tool_support::PeerPort;
using test::result_tools::ResultToolShimTest;

// An arbitrary number that the tests recognise in the output: frame_count has to come out as 4321
// in the TCP, PLC and remote-command cases.
constexpr int32_t kFrameOfTest = 4321;
// A plain function, because setFrameNumberGetter is handed a function pointer; SetUp installs it
// and TearDown replaces it with null.
int32_t frameOfTest() { return kFrameOfTest; }

// One item as the tests describe it: its kind and tool type, then each
// directive as id/type/location/count/length (a tool name's text after
// a colon).
std::string described(const CommToolData& item)
{
    // The three cases without a tool type get a fixed word. Any other item falls through to its
    // number, which is why gray's items read "type3". The + binds tighter than the conditional, so
    // the number is joined to "type" only.
    std::string text = dynamic_cast<const CommToolDataString*>(&item) != nullptr ? "text"
                       : dynamic_cast<const CommToolDataEOL*>(&item) != nullptr ? "eol"
                       : dynamic_cast<const CommToolDataImage*>(&item) != nullptr
                           ? "image"
                           : "type" + std::to_string(item.toolType());
    // The first field of a directive follows a space and the other four a slash, so two directives
    // read like "3/4/9/1/12 0/5/0/0/0" after the item's kind.
    for (const TY_COMM_TOOL_TOOL_DATA& d : item.directives()) {
        // Appended piece by piece: GCC 12 sees a false overflow in chained
        // string additions at -O2.
        const char* separator = " ";
        // The casts give the two enum fields the type of the other three; a braced list in a
        // range-for needs one common element type.
        for (const int32_t field : {static_cast<int32_t>(d.id), static_cast<int32_t>(d.type), d.location,
                                    d.count, d.length}) {
            text += separator;
            text += std::to_string(field);
            separator = "/";
        }
        // Directives that carry no name have a null text, and appending a null char pointer to a
        // std::string is undefined.
        if (d.text != nullptr) {
            text += std::string(":") + d.text;
        }
    }
    return text;
}

// Holds what the comm tests share: a "comm" instance called "out" by default, real TCP ports on
// free numbers, and a fixed frame number. A test creates its tool, connects a receiver with
// peerOn, and only then runs the tool, since the bytes go out during the run.
class CommShimTest : public ResultToolShimTest {
protected:
    CommShimTest() : ResultToolShimTest("comm", "out") {}

    void SetUp() override
    {
        // The base comes first because the rest builds on it. The TCP numbers are chosen after the
        // singletons are reset and before the ports are initialized, so that the ports open on the
        // same numbers that peerOn later reads from m_numbers.
        ResultToolShimTest::SetUp();
        ttyDevsCreate();
        test::setBootLine("");
        test::resetCommSingletons();
        m_numbers = test::useFreeIpPortNumbers();
        for (TY_COMM_PORT_ID id : {COM1, IP1, IP2}) {
            CommPortHandler::Instance()->initialize_port(id);
        }
        setFrameNumberGetter(&frameOfTest);
    }
    void TearDown() override
    {
        // The interpreter goes first and takes its tool commands with it, so no tool is left using
        // the ports when their singletons are reset. The base teardown runs last, the reverse of
        // SetUp.
        interp.reset();
        setFrameNumberGetter(nullptr);
        test::resetCommSingletons();
        ResultToolShimTest::TearDown();
    }

    CommShim& comm(const char* name = "out") { return shimOf<CommShim>(name, TT_COMM); }
    // The cast is unchecked and relies on the name belonging to a comm instance.
    CommTool& tool(const char* name = "out") { return *static_cast<CommTool*>(comm(name).GetToolPtr()); }

    // Reads the list through its pointer without a check, so the named tool must have been created
    // with a param_output_list.
    std::vector<std::string> items(const char* name = "out")
    {
        std::vector<std::string> texts;
        for (const CommToolData* item : *comm(name).GetItems()) {
            texts.push_back(described(*item));
        }
        return texts;
    }

    // A python3 receiver connected to a TCP port and accepted by it.
    std::unique_ptr<PortPeer> peerOn(TY_COMM_PORT_ID id, size_t expected)
    {
        // The peer is told how many bytes to expect. When that is zero there is no last byte to
        // end the wait, so it gets the short limit of 1.0 instead of 30.0.
        auto peer = std::make_unique<PortPeer>(PeerPort::Tcp, std::to_string(m_numbers[id]), expected,
                                               expected == 0 ? 1.0 : 30.0);
        // These are EXPECT and not ASSERT because a fatal assertion can only return from a void
        // function, and this one returns the peer.
        EXPECT_TRUE(peer->ready());
        // The peer being ready does not yet mean that the port has taken the connection. A tool
        // run before that would have no receiver to send to.
        EXPECT_TRUE(test::waitUntil([id] { return test::result_tools::portAccepted(id); }))
            << "port " << id << " never accepted";
        return peer;
    }

private:
    // Indexed by port id: m_numbers[IP1] is the TCP number on which IP1 listens in this test.
    std::vector<int> m_numbers;
};

// Only the ports refuse a list; every other value is read or left out.
TEST_F(CommShimTest, CreationRefusesOnlyMissingOrUnknownPorts)
{
    // Each row holds a parameter list, whether creation succeeds, and the error text to look for.
    // COM1 and ip11 show that port words match by case and in full. The last row has a key without
    // a value and fails as a list before any port is parsed. Backslashes are doubled for C++, and
    // the braces keep Tcl from expanding them, so the tool receives the escape as text.
    checkCreationsWithInputs({
        {"param_port {ip1}", true, ""},
        {"param_port {com1 rcc} param_eol <lf> param_labels enabled param_delimiter {} param_start_string {\\x02}",
         true, ""},
        {"param_port {ip1} param_output_list {param_string Hi gray {result_average} param_eol}", true, ""},
        {"param_port {ip1} param_image_export_format bmp param_image_export_resolution 16:1 "
         "param_image_export_type bayer",
         true, ""},
        {"", false, "Parsing Port Names"},
        {"param_output_list {param_eol}", false, "Parsing Port Names"},
        {"param_port {COM1}", false, "Parsing Port Names"},
        {"param_port {ip11}", false, "Parsing Port Names"},
        {"param_port {ip1} param_eol <crlf>", true, ""},
        {"param_port {ip1} param_start_string {a\\x00b}", true, ""},
        {"param_port {ip1} param_image_export_format png", true, ""},
        {"param_port {ip1} param_image_export_resolution 2:1", true, ""},
        {"param_port {ip1} param_image_export_type rgb", true, ""},
        {"param_port {ip1} param_conditional nowhere", true, ""},
        {"param_port {ip1} param_output_list {nowhere {result_success}}", true, ""},
        {"param_port {ip1} param_output_list {gray {result_colour}}", true, ""},
        {"param_port {ip1} param_output_list {gray}", true, ""},
        {"param_port {ip1} param_output_list {param_string}", true, ""},
        {"param_port {ip1} param_output_list {gray {{result_average 1}x}}", true, ""},
        {"param_port {ip1} param_output_list {gray {{}}}", true, ""},
        {"param_port", false, "bad parameter list"},
    });
    // Neither the accepted nor the refused creations may leave an array of this name in the
    // interpreter.
    EXPECT_EQ(evalOk("array exists tcl_comm"), "0");
    // The console names what the lists above leave out.
    const std::string lines = consoleOf("comm t3 {param_port {ip1} param_image_export_format png "
                                        "param_image_export_type rgb param_output_list {gray {{result_average 1}x}}}");
    // The third message comes from {result_average 1}x: Tcl does not accept characters directly
    // after a closing brace, so the text cannot be split as a list.
    for (const char* line : {"ParseImageExportFormat() t3 - Invalid format (png)",
                             "ParseImageExportType() - Invalid type (rgb)", "Comm Tool invalid inputs list"}) {
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    }
    // A tool type without an output item is left out with its list; a name
    // that is no instance is left out alone, so its list is read as a name.
    evalOk("comm other {param_port {ip2}}");
    // Traced: "other" is a comm tool and is dropped together with {result_success}; "nowhere" is
    // dropped by itself, so param_eol is read as the next word and becomes the one item. Had
    // "nowhere" also taken the word after it, the list would be empty.
    evalOk("comm t2 {param_port {ip1} param_output_list {other {result_success} nowhere param_eol}}");
    ASSERT_NE(comm("t2").GetItems(), nullptr);
    EXPECT_EQ(comm("t2").GetItems()->size(), 1u) << "only the end of line";
    // The port words' console line, as it has always read.
    const std::string console = consoleOf("comm bad {param_port {COM1}}");
    // The blank and the newline at the end are part of the text searched for.
    EXPECT_NE(console.find("CommShim - Error parsing inspection TCL file - Parsing Port Names \n"), std::string::npos)
        << console;
}

TEST_F(CommShimTest, PortWordsAndConditionStatesTakeTheirValues)
{
    const struct {
        const char* words;
        std::vector<TY_COMM_PORT_ID> ports;
        // The word rcc sets this flag and adds no port, so {rcc} alone leaves the port list empty.
        // plcdata, in contrast, is a port in the list like ip2.
        bool rcc;
    } portCases[] = {
        {"{ip1}", {IP1}, false},
        {"{com1 rcc}", {COM1}, true},
        {"{rcc}", {}, true},
        {"{plcdata ip2}", {COMM_PORT_PLCDATA, IP2}, false},
    };
    int n = 0;
    for (const auto& c : portCases) {
        std::string name = "p";
        name += std::to_string(++n);
        create(std::string("param_port ") + c.words, name.c_str());
        const std::list<TY_COMM_PORT_ID>& ports = *comm(name.c_str()).GetPorts();
        // The comparison includes the order: ports are kept as the script lists them.
        EXPECT_EQ(std::vector<TY_COMM_PORT_ID>(ports.begin(), ports.end()), c.ports) << c.words;
        EXPECT_EQ(comm(name.c_str()).GetRccFlag(), c.rcc) << c.words;
    }
    const struct {
        const char* word;
        // The words are read without regard to case: pass gives 1 and fail gives 2. Another word,
        // here "always", gives 0.
        int state;
    } stateCases[] = {{"pass", 1}, {"PASS", 1}, {"Fail", 2}, {"always", 0}};
    for (const auto& c : stateCases) {
        // The word goes into the name so that each case has its own instance; "s_pass" and
        // "s_PASS" are different commands, as Tcl names are case-sensitive.
        const std::string name = std::string("s_") + c.word;
        create(std::string("param_port {ip1} param_conditional gray param_conditional_state ") + c.word, name.c_str());
        EXPECT_EQ(comm(name.c_str()).GetConditionState(), c.state) << c.word;
        EXPECT_EQ(comm(name.c_str()).GetConditionTool(), FindShim(shimTable(), "gray"));
    }
}

TEST_F(CommShimTest, TheOutputListBuildsItemsAndTheirDirectives)
{
    // These ids are taken from the enum so that the expected texts follow it; the remaining
    // numbers in the table are written out.
    const std::string average = std::to_string(TR_RESULT_AVERAGE);
    const std::string deviation = std::to_string(TR_RESULT_STD_DEV);
    const std::string success = std::to_string(TR_RESULT_SUCCESS);
    evalOk("avggray _under {param_region {rectangle 20 20 59 59 0 0 0}}");
    const struct {
        // In a flat list a number after a result name is its location: {result_success 5
        // result_average} gives locations 5 and 0, with count and length 0. A param_eol inside a
        // tool's list becomes a directive of that tool (0/5), while one at the top level becomes
        // an item of its own.
        const char* list;
        // Sublists in braces read location, count and length. Count starts at 1 and length at 40,
        // and each given value carries on to later sublists only: {result_average 4}
        // {result_std_dev 6 2} gives 4/1/40, then 6/2/40. A word that is not a whole number counts
        // as 0, so "x 2y" gives 0/0/40 and not the starting count of 1.
        std::vector<std::string> items;
    } cases[] = {
        {"param_string Hello gray {result_success 5 result_average}",
         {"text", "type3 " + success + "/1/5/0/0 " + average + "/1/0/0/0"}},
        // Count and length left out take the list's last ones.
        {"gray {{result_average 1 3 8} {result_std_dev 2}}",
         {"type3 " + average + "/1/1/3/8 " + deviation + "/1/2/3/8"}},
        {"gray {{result_average 4} {result_std_dev 6 2}}",
         {"type3 " + average + "/1/4/1/40 " + deviation + "/1/6/2/40"}},
        {"gray {{result_average x 2y}}", {"type3 " + average + "/1/0/0/40"}},
        {"gray {result_success param_eol result_average 7}",
         {"type3 " + success + "/1/0/0/0 0/5/0/0/0 " + average + "/1/7/0/0"}},
        // The tool's name is output without its leading underscore.
        {"_under {{param_tool_name 9 1 12}}", {"type3 3/4/9/1/12:under"}},
        {"inspection_results {frame_count 7} param_eol", {"type4 137/1/7/0/0", "eol"}},
        {"param_eol param_string {two words}", {"eol", "text"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "l";
        name += std::to_string(++n);
        create(std::string("param_port {ip1} param_output_list {") + c.list + "}", name.c_str());
        EXPECT_EQ(items(name.c_str()), c.items) << c.list;
    }
}

TEST_F(CommShimTest, EveryToolTypeWithResultsGetsItsItem)
{
    // Registers the maker of locate tools before the script below creates "finder".
    put(TT_LOCATE, makeToolShim<LocateShim>);
    // The colour tools learn from the scene in colour.
    source.colour = true;
    // The source is switched to colour before the scene is shown, and the scene is shown before
    // the tools that learn from it are created.
    show(test::result_tools::discsAndSquare());
    // m, sum and t refer to left, right and gray, which the fixture has already made. The other
    // tools work from constants or from their own regions and lines.
    evalOk("measure m {param_input1 left param_input2 right};"
           "math sum {param_inputs {{gray result_average 1 n}} param_operation abs};"
           "coordinate c {param_coordinate_x {{USERCONST c 1 n}} param_coordinate_y {{USERCONST c 2 n}} "
           "param_coordinate_angle {{USERCONST c 3 n}}};"
           "str s {param_operand_1 {USERCONST userconst A} param_operation string_compare};"
           "test t {param_input1 gray};"
           "edge e {param_start_point {100 200} param_end_point {400 200} param_roi_width 5};"
           "object o {param_start_point {300 100} param_end_point {600 100} param_roi_width 5};"
           "barcode b {param_region {rectangle 400 300 599 459 0 0 0}};"
           "locate finder {param_start_point {100 240} param_end_point {500 240} param_roi_width 5 "
           "param_detection_type absolute param_detection_value 120 param_edge_type dark_to_bright_edge "
           "param_reference_point {200 240}};"
           "averagecolor shade {param_region {rectangle 110 110 189 169 0 0 0}};"
           "colormatch hue {param_region {rectangle 110 110 189 169 0 0 0}};"
           "bead seam {param_roi_clicks {{100 240} {500 240}} param_roi_span 60 param_sample_rate 1 "
           "param_min_width_allowed 6 param_max_width_allowed 16 param_bead_color dark_on_light "
           "param_threshold_type absolute param_absolute_threshold 128 param_runtime_init false};"
           "profile_line border {param_start_point {250 240} param_end_point {390 240} param_roi_width 60 "
           "param_profile_sample_rate 1 param_polarity dark_to_bright_edge "
           "param_search_for search_for_line_all_points};"
           "profile_circle rim {param_region {circle 320 240 160 160 0 0 0} param_start_angle 0 "
           "param_stop_angle 0 param_roi_width 30 param_profile_sample_rate 1 param_polarity any_edge "
           "param_search_for search_for_circle_all_points}");
    const struct {
        const char* tool;
        TOOLTYPE type;
    } cases[] = {
        {"gray", TT_AVGGRAY}, {"left", TT_BLOB}, {"m", TT_MEASURE}, {"sum", TT_MATH},  {"c", TT_COORDINATE},
        {"s", TT_STR},        {"t", TT_TEST},    {"e", TT_EDGE},    {"o", TT_OBJECT}, {"b", TT_BARCODE},
        {"finder", TT_LOCATE}, {"shade", TT_AVERAGECOLOR}, {"hue", TT_COLORMATCH}, {"seam", TT_BEAD},
        {"border", TT_PROFILE_LINE}, {"rim", TT_PROFILE_CIRCLE},
    };
    std::string all;
    for (const auto& c : cases) {
        const std::string name = std::string("to_") + c.tool;
        create(std::string("param_port {ip1} param_output_list {") + c.tool + " {result_success}}", name.c_str());
        // Fatal, because the next line reads front(), which is undefined on an empty list.
        ASSERT_EQ(comm(name.c_str()).GetItems()->size(), 1u) << c.tool;
        EXPECT_EQ(comm(name.c_str()).GetItems()->front()->toolType(), c.type) << c.tool;
        all += std::string(" ") + c.tool + " {result_success}";
    }

    // One run of every tool (but the barcode tool, which needs a code to
    // read), and every item's text on the port.
    runInputs();
    // The barcode tool stays in the combined list below, so its item is rendered from a tool that
    // has not run.
    for (const auto& c : cases) {
        if (c.type != TT_BARCODE) {
            evalOk(c.tool);
        }
    }
    create("param_port {ip1} param_output_list {" + all + "}", "all");
    // Each item should be one digit for result_success and the default delimiter, a blank: 16
    // tools make 32 bytes.
    std::unique_ptr<PortPeer> peer = peerOn(IP1, 2 * std::size(cases));
    evalOk("all");
    const std::vector<std::string> buffers = comm_tool_support::renderedBuffers(tool("all"));
    ASSERT_EQ(buffers.size(), std::size(cases));
    std::string expected;
    // One buffer belongs to each item; joined in item order they must equal the stream that the
    // receiver read.
    for (const std::string& buffer : buffers) {
        expected += buffer;
    }
    EXPECT_EQ(peer->received(), expected);
    // The expected text comes from the tool itself, so the comparison above would also pass if an
    // item came out blank. The length catches that.
    EXPECT_EQ(expected.size(), 2 * std::size(cases)) << expected;
}

TEST_F(CommShimTest, ARunSendsTheItemsToATcpPortAsAPython3ReceiverReadsThem)
{
    runInputs();
    const struct {
        const char* parameters;
        // No delimiter follows an end of line, but start and end strings are followed by one. The
        // second case runs: \x02 and a comma, "Hello,", "200,", the \n of <lf>, then \r\n and a
        // comma. The length of this text is also the byte count given to the receiver, 14 for the
        // first case.
        std::string expected;
    } cases[] = {
        {"param_output_list {param_string Hello gray {result_average result_success} param_eol}",
         "Hello 200 1 \r\n"},
        {"param_start_string {\\x02} param_end_string {\\r\\n} param_delimiter , param_eol <lf> "
         "param_output_list {param_string Hello gray {result_average} param_eol}",
         "\x02,Hello,200,\n\r\n,"},
        {"param_labels true param_output_list {gray {result_average}}", "Average Gray Scale Value = 200 "},
        {"param_output_list {inspection_results {frame_count} _left {param_tool_name result_num_blobs}}",
         "4321 left 1 "},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "run" + std::to_string(++n);
        // _left is made here and not before the loop, because the cleanup at the end of each pass
        // would remove it. Its leading underscore must not appear in the output, which reads
        // "left".
        if (n == 4) {
            evalOk("blob _left {param_region {rectangle 0 100 299 379 0 0 0} param_blob_type bright_blobs "
                   "param_threshold 128}; _left");
        }
        create(std::string("param_port {ip1} ") + c.parameters, name.c_str());
        std::unique_ptr<PortPeer> peer = peerOn(IP1, c.expected.size());
        EXPECT_EQ(evalOk(name), "1") << c.parameters;
        EXPECT_EQ(peer->received(), c.expected) << c.parameters;
        EXPECT_EQ(evalOk(name + " result_success"), "1") << c.parameters;
        // Each pass starts afresh. The inputs have to be run again after being recreated, or the
        // next tool would have no gray average to send.
        eval("cleanup");
        recreateInputs();
        runInputs();
    }
}

TEST_F(CommShimTest, OutputFollowsTheConditionToolsVerdict)
{
    // Both comparisons run once here, so that there is a verdict to follow: "yes" compares A with
    // A and passes, "no" compares A with B and fails.
    evalOk("str yes {param_operand_1 {USERCONST userconst A} param_operand_2 {USERCONST userconst A} "
           "param_operation string_compare}; yes;"
           "str no {param_operand_1 {USERCONST userconst A} param_operand_2 {USERCONST userconst B} "
           "param_operation string_compare}; no");
    const struct {
        const char* condition;
        const char* state;
        // Output is sent when the verdict matches the state, so "no" with "fail" sends. The state
        // "none" is neither pass nor fail and sends even though "no" has failed.
        bool sent;
    } cases[] = {
        {"yes", "pass", true}, {"no", "pass", false}, {"no", "fail", true},
        {"yes", "fail", false}, {"no", "none", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "cond" + std::to_string(++n);
        create(std::string("param_port {ip1} param_conditional ") + c.condition + " param_conditional_state " +
                   c.state + " param_output_list {param_string X}",
               name.c_str());
        std::unique_ptr<PortPeer> peer = peerOn(IP1, c.sent ? 2 : 0);
        // The run returns 1 whether or not the output was due; only the receiver shows the
        // difference.
        EXPECT_EQ(evalOk(name), "1");
        EXPECT_EQ(peer->received(), c.sent ? "X " : "") << c.condition << " " << c.state;
        // Not due: only the ports' state is looked at.
        EXPECT_EQ(evalOk(name + " result_success"), "1");
        // A run that was not due reports exactly 0. The time of a run that sent is not checked,
        // since it varies.
        if (!c.sent) {
            EXPECT_EQ(evalOk(name + " result_execution_time"), "0");
        }
    }
}

TEST_F(CommShimTest, PlcDataModeStoresEveryDirectiveAtItsLocation)
{
    // Declared before the tool is created, so the table is in place when the run writes to it.
    PlcTableFixture plc;
    runInputs();
    // The number after each name is its place in the table: the average 200 goes to 3, the success
    // 1 to 8 and the frame number to 5. Two items with different sources write into the same
    // table.
    create("param_port {plcdata} param_output_list {gray {{result_average 3} {result_success 8}} "
           "inspection_results {{frame_count 5}}}");
    EXPECT_EQ(evalOk("out"), "1");
    EXPECT_EQ(plc.value(3), 200u);
    EXPECT_EQ(plc.value(8), 1u);
    EXPECT_EQ(plc.value(5), static_cast<uint32_t>(kFrameOfTest));
}

// The remote-command task as the channel's output reaches it: the bytes of
// every message 1330, freed as the real task frees it.
class RemoteCommandStandIn : public BaseTask {
public:
    // Takes the task's slot on construction, so the object has to exist before the tool runs.
    RemoteCommandStandIn() { registerTask(TASK_RCMDTASK); }
    // Empties the slot, so the task list keeps no pointer to a destroyed object.
    ~RemoteCommandStandIn() override { TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr); }
    // Both ways of posting end in the same function, so it does not matter which one the sender
    // uses.
    int putQueue(CMF_Command_VAR* command) override { return putNoWaitQueue(command); }
    // Takes ownership of the command: each of the two paths frees it, and the caller must not
    // touch it afterwards.
    int putNoWaitQueue(CMF_Command_VAR* command) override
    {
        char* name = nullptr;
        CommToolBuffer* buffer = nullptr;
        // The type is tested first, so the parameter is read as comm output only when the message
        // is of that type.
        if (command->messageType == COMM_TOOL_OUTPUT_MESSAGE &&
            readCommToolOutputMessage(command->getParam1(), name, buffer)) {
            // The bytes are copied before the message is deleted, because the buffer goes with it.
            // The explicit length keeps zero bytes that a C string would end at.
            posted.emplace_back(buffer->get_buffer_head_ptr(), static_cast<size_t>(buffer->GetNumBytesInBuffer()));
            deleteCommToolOutputMessage(command);
            return 0;
        }
        // Messages of other kinds are freed from the inside out: what the parameter refers to,
        // then its array, then the command.
        freeRccCommandMessage(command->getParam1());
        command->getParam1().deleteArray();
        delete command;
        return 0;
    }
    std::vector<std::string> posted;
};

TEST_F(CommShimTest, RccModePostsEachItemToTheRemoteCommandTask)
{
    // The channel is set up before the run, and a failure here ends the test, as nothing after it
    // would mean anything.
    ASSERT_TRUE(test::setChannel(true, IP5));
    RemoteCommandStandIn task;
    runInputs();
    create("param_port {rcc} param_labels true param_start_string S "
           "param_output_list {gray {result_average} inspection_results {frame_count}}");
    EXPECT_EQ(evalOk("out"), "1");
    // One message per item, in list order, each value closed by the byte 0x1F. The labels and the
    // start string S are set on the tool but do not appear here.
    EXPECT_EQ(task.posted, (std::vector<std::string>{"200\x1F", "4321\x1F"}));
}

TEST_F(CommShimTest, ConditionsOnItsOwnResultsAreEvaluated)
{
    create("param_port {ip1} param_output_list {param_string X}");
    std::unique_ptr<PortPeer> peer = peerOn(IP1, 2);
    evalOk("out");
    EXPECT_EQ(peer->received(), "X ");
    // The second and third numbers are the lower and upper limit. A success of 1 lies in 1..1 but
    // not in 2..5; a run time cannot lie in -2..-1, but does lie in 0..100000.
    checkVerdicts("out", {
                             {"result_success {1 1 1 0 0}", "1"},
                             {"result_success {1 2 5 0 0}", "0"},
                             {"result_execution_time {1 -2 -1 0 0}", "0"},
                             {"result_execution_time {1 0 100000 0 0}", "1"},
                         });
}

TEST_F(CommShimTest, TeachModeMakesTheToolWithItsOutputOff)
{
    // Teach mode holds only while the tool is created. The run happens in inspect mode, so the
    // silence on the port comes from how the tool was made.
    mode(INSPECT_MODE_TEACH);
    create("param_port {ip1} param_output_list {param_string X}");
    mode(INSPECT_MODE_INSPECT);
    std::unique_ptr<PortPeer> peer = peerOn(IP1, 0);
    EXPECT_EQ(evalOk("out"), "1");
    EXPECT_EQ(peer->received(), "");
    // The item is still rendered; just the sending is off.
    EXPECT_EQ(comm_tool_support::renderedBuffers(tool()), (std::vector<std::string>{"X "}));
}

TEST_F(CommShimTest, RunsStopWithTheManagerAndTheSnapshotKeepsTheRun)
{
    create("param_port {ip1} param_output_list {param_string X}");
    std::unique_ptr<PortPeer> peer = peerOn(IP1, 2);
    evalOk("out");
    EXPECT_EQ(peer->received(), "X ");
    // Taken while the manager still runs, so the block holds the successful run and not the
    // stopped ones that follow.
    std::unique_ptr<ToolDataBlock> block = snapshotOf("out");

    // Once stopped, the run and the result queries answer 0, with or without a value after the
    // key, while asking for a parameter gives an empty text.
    running(false);
    EXPECT_EQ(evalOk("out"), "0");
    EXPECT_EQ(evalOk("out result_success"), "0");
    EXPECT_EQ(evalOk("out result_success 5"), "0");
    EXPECT_EQ(evalOk("out param_port"), "");

    // The tool is removed before the block is read, which shows that the block does not depend on
    // it.
    eval("cleanup");
    const auto* results = block->results<TY_COMM_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->success, 1);
    // The success is kept, but the bytes sent are not: the buffers are empty although the run sent
    // "X ".
    EXPECT_TRUE(results->buffers.empty());
    EXPECT_NE(block->statistics<TY_COMM_TOOL_STATS>(), nullptr);
}

}  // namespace lmsx::comm_shim_test
