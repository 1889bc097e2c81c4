// Tool values over the terminal: coordinate, math, string and OCV tools
// found by number or name in a table of real tools, their values read,
// quoted and set, and every refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fieldbus/rcmd/RcmdToolAccess.h"
#include "fieldbus/rcmd/tests/RemoteCmdTestSupport.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/ocr/OcrTool.h"

namespace lmsx::test::rcmd_support {
namespace {

// A coordinate tool whose inputs are constants but which takes no new value.
class RefusingCoordinateTool : public CoordinateTool {
public:
    using CoordinateTool::CoordinateTool;
    using CoordinateTool::SetParam;
    // SetUp gives this tool three constant inputs, so the -308 for "SET COORDTOOL stubborn Y 4"
    // comes from this refusal and not from an input that holds no constant.
    bool SetParam(const char*, const float&, int) override { return false; }
};

// The script's tools in their order, each held and run as the package does.
class ToolTableOfTest : public RcmdToolAccess {
public:
    // The table owns the tool from here on. A test that needs the tool later must keep a raw
    // pointer before the move, as SetUp does.
    void add(TOOLTYPE kind, std::unique_ptr<BaseTool> tool) { m_tools.emplace_back(kind, std::move(tool)); }

    // Only counts, and locks nothing: each hold must be matched by one release, and TearDown waits
    // until the balance is back at 0.
    void holdTable() override { ++holds; }
    void releaseTable() override { --holds; }
    // Numbers start at 1 and count only tools of the same kind, in the order they were added:
    // coordinate tool 2 is "_stubborn", whatever tools of other kinds stand between. A number of 0
    // or below, or one past the last, gives false and leaves the buffer as it was.
    bool toolNameByNumber(TOOLTYPE kind, int n, char* name) override
    {
        int seen = 0;
        for (auto& [type, tool] : m_tools) {
            // The count moves only when the kind matches, because && skips ++seen otherwise.
            if (type == kind && ++seen == n) {
                // The caller's buffer must hold kNameSize bytes; a longer name is cut and still
                // terminated.
                std::snprintf(name, kNameSize, "%s", tool->GetName());
                return true;
            }
        }
        return false;
    }
    Found findTool(TOOLTYPE kind, const char* name) override
    {
        // The whole stored name must match, leading underscore and letter case included. The
        // terminal says "coord" for "_coord", so the underscore has to be there before this call,
        // and "Coord" finds nothing.
        for (auto& [type, tool] : m_tools) {
            if (type == kind && std::string(tool->GetName()) == name) {
                // One object fills both members of the result. The pointers are borrowed from the
                // table and stay valid as long as it does.
                return Found{tool.get(), tool.get()};
            }
        }
        return {};
    }
    void takeRun(const Found&) override { ++runs; }
    void giveRun(const Found&) override { --runs; }

    // Counted on the task, read by the test.
    std::atomic<int> holds{0};
    std::atomic<int> runs{0};

private:
    // The order is part of the test data: it decides which number each tool has within its kind.
    std::vector<std::pair<TOOLTYPE, std::unique_ptr<BaseTool>>> m_tools;
};

CoordinateInputs_t coordinateConstant(float value)
{
    CoordinateInputs_t input;
    input.constant = value;
    return input;
}

// Marks the input as a user constant that has text; the other fields keep their defaults.
StringInput stringConstant(const std::string& text)
{
    StringInput input;
    input.resultId = TR_USER_CONSTANT;
    input.hasText = true;
    input.text = text;
    return input;
}

class RemoteCmdToolValuesTest : public RemoteCmdTest {
protected:
    void SetUp() override
    {
        RemoteCmdTest::SetUp();
        auto coordinate = std::make_unique<CoordinateTool>("_coord");
        // Stored in the order X, Y, angle, which is also the order in which GET COORDTOOL lists
        // them: 12.500,3.000,-45.000.
        for (float value : {12.5f, 3.0f, -45.0f}) {
            coordinate->StoreInputs(coordinateConstant(value));
        }
        // "_unrun" below gets neither inputs nor a run, and reading its X is answered with -307.
        coordinate->Execute();
        // Taken before the move empties the unique_ptr; the table keeps the tool alive for the
        // rest of the test.
        coordinateTool = coordinate.get();
        tools.add(TT_COORDINATE, std::move(coordinate));
        auto refusing = std::make_unique<RefusingCoordinateTool>("_stubborn");
        for (float value : {1.0f, 2.0f, 3.0f}) {
            refusing->StoreInputs(coordinateConstant(value));
        }
        tools.add(TT_COORDINATE, std::move(refusing));
        tools.add(TT_COORDINATE, std::make_unique<CoordinateTool>("_unrun"));

        auto math = std::make_unique<MathTool>("_math");
        MathInputs_t constant;
        constant.constant = 2.5f;
        math->StoreInputs(constant);
        MathInputs_t fromTool;
        // The first operand keeps the default valueType and its constant. This one is no constant,
        // so reading and setting OPERAND_2 both end in -308.
        fromTool.valueType = 0;
        math->StoreInputs(fromTool);
        tools.add(TT_MATH, std::move(math));

        auto text = std::make_unique<StringTool>("_str");
        // Holds a quote, a backslash and a control character, the ones an answer has to escape.
        // The space after \x01 also ends the hex escape: without it the compiler would read \x01d
        // as one character.
        text->StoreInput(stringConstant("a\"b\\c\x01 d"), StringTool::OPERAND_1);
        stringTool = text.get();
        tools.add(TT_STR, std::move(text));
        tools.add(TT_OCR, std::make_unique<OcrTool>("_ocr"));

        bringUp();
        // bringUp creates the task, so the table can be handed over only after it, and must be
        // before the first tool command.
        task->setToolAccess(&tools);
        startInspection();
    }
    void TearDown() override
    {
        // The task lets go of the table after it has answered: the last
        // answer may arrive before that.
        EXPECT_TRUE(ktest::eventually([this] { return tools.holds == 0; })) << "the table was left held";
        EXPECT_TRUE(ktest::eventually([this] { return tools.runs == 0; })) << "a tool was left held";
        // Ends the task while the table still exists. The table is a member of this class and is
        // destroyed before the base's members, so the task must not outlive this call.
        RemoteCmdTest::TearDown();
    }

    ToolTableOfTest tools;
    CoordinateTool* coordinateTool = nullptr;
    StringTool* stringTool = nullptr;
};

// A successful read is two lines, the code 0 and then the value: "3.000" becomes 10 bytes, 3 for
// the code line and 7 for the value line.
std::string answered(const std::string& value) { return "0\r\n" + value + "\r\n"; }

TEST_F(RemoteCmdToolValuesTest, ReadsAndRefusals)
{
    struct Case {
        std::string line;
        std::string expected;
    };
    // Without a number the first tool of the kind is meant, and without an item a coordinate tool
    // gives all three values. The refusals differ by cause: -305 for no such tool, -307 for a tool
    // without a run, -308 for an operand without a constant.
    const Case cases[] = {
        {"GET COORDTOOL", answered("12.500,3.000,-45.000")},
        {"GET COORDTOOL 1 Y", answered("3.000")},
        {"get coordtool coord angle", answered("-45.000")},
        {"GET COORDTOOL 3 X", "-307\r\n"},
        {"GET COORDTOOL 4", "-305\r\n"},
        {"GET COORDTOOL Coord", "-305\r\n"},
        {"GET MATHTOOL", answered("2.500")},
        {"GET MATHTOOL 1 OPERAND_2", "-308\r\n"},
        {"GET STRINGTOOL 1 OPERAND_1", answered("\"a\\x22b\\x5Cc\\x01 d\"")},
        {"GET STRINGTOOL str OPERAND_2", "-308\r\n"},
        {"GET OCVTOOL", "-305\r\n"},  // not set to verify
        {"GET OCVTOOL 2", "-305\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line, c.expected.size()), c.expected);
    }
    // Each ask stops at the expected length, so surplus bytes would spill into the next answer;
    // this catches those after the last one.
    EXPECT_EQ(drain(), "");
}

TEST_F(RemoteCmdToolValuesTest, SetsReportWhetherTheToolTookTheValue)
{
    struct Case {
        std::string line;
        std::string expected;
    };
    // The accepted sets are read back below, so a refused one that changed a value after all would
    // show there too.
    const Case cases[] = {
        {"SET COORDTOOL 1 X -7.25", "0\r\n"},
        {"SET COORDTOOL 1", "-308\r\n"},
        {"SET COORDTOOL stubborn Y 4", "-308\r\n"},
        {"SET COORDTOOL 9 X 1", "-305\r\n"},
        {"SET MATHTOOL 1 OPERAND_1 -0.5", "0\r\n"},
        {"SET MATHTOOL 1 OPERAND_2 1", "-308\r\n"},
        {"SET STRINGTOOL 1 OPERAND_1 \"x y\\x41\"", "0\r\n"},
        {"SET STRINGTOOL 1 OPERAND_2 \"z\"", "-308\r\n"},
        {"SET OCVTOOL 1 EXP_STRING \"ABC\"", "-308\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line, c.expected.size()), c.expected);
    }
    // The next lines read the tool directly from the test's thread, so the task must first have
    // finished its writes.
    settle();
    float x = 0;
    EXPECT_TRUE(coordinateTool->GetInputX(x));
    EXPECT_FLOAT_EQ(x, -7.25f);
    const std::string math = answered("-0.500");
    EXPECT_EQ(ask("GET MATHTOOL 1 OPERAND_1", math.size()), math);
    // A lone sign is the sign times 0, and reads back with its sign.
    EXPECT_EQ(ask("SET MATHTOOL 1 OPERAND_1 -", 3), "0\r\n");
    const std::string negativeZero = answered("-0.000");
    EXPECT_EQ(ask("GET MATHTOOL 1 OPERAND_1", negativeZero.size()), negativeZero);
    // A value read back can be sent back unchanged.
    const std::string text = answered("\"x yA\"");
    // The \x41 sent above was decoded when the value was set, and a plain A needs no escape on the
    // way back.
    EXPECT_EQ(ask("GET STRINGTOOL 1 OPERAND_1", text.size()), text);
}

TEST_F(RemoteCmdToolValuesTest, NoToolsBeforeThePackageHandsItsTableOver)
{
    // With no table both reads and sets answer as if the tool did not exist, though the fixture's
    // tools are still there.
    task->setToolAccess(nullptr);
    EXPECT_EQ(ask("GET COORDTOOL 1", 6), "-305\r\n");
    EXPECT_EQ(ask("SET MATHTOOL 1 OPERAND_1 1", 6), "-305\r\n");
}

}  // namespace
}  // namespace lmsx::test::rcmd_support
