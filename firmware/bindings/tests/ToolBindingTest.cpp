// The pieces of the tool bindings: the parameter list, the rotation tool,
// the run step, the plain condition, the statistics range, the maker and
// the real-number word.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <list>
#include <stdexcept>
#include <string>

#include "bindings/ShimWords.h"
#include "bindings/ToolBinding.h"
#include "bindings/tests/BindTestSupport.h"
#include "bindings/tests/ToolScriptFixture.h"

namespace lmsx::tool_binding_test {

using bindtest::dropWords;
using bindtest::wordsOf;
using test::tool_script::ToolScriptTest;

// Drives the binding helpers one by one, some through the interpreter that the fixture holds and
// some as plain functions. Words built for a call are gathered in the fixture and released after
// each test. Small shims with fixed answers steer the run step and the maker into their outcomes,
// while tables of cases cover the limits and odd words. The parameter list works on an array in
// the interpreter, so its tests also look at what is left there afterwards.
class ToolBindingTest : public ToolScriptTest {
protected:
    void TearDown() override
    {
        // The words are released first, while the state of the base fixture is still up.
        dropWords(m_words);
        ToolScriptTest::TearDown();
    }
    // The caller passes the word count separately, so it has to match the list: three words go
    // with load(3, ...).
    Tcl_Obj* const* words(std::initializer_list<const char*> list) { return wordsOf(m_words, list); }

    bool arrayExists(const char* name)
    {
        return evalOk(std::string("array exists ") + name) == "1";
    }

private:
    std::vector<Tcl_Obj*> m_words;
};

// Answers a fixed relocation, or refuses one.
class RelocatingShim : public Shim {
public:
    RelocatingShim() : Shim("finder", TT_LOCATE) { own.translation_x = 7.0; }
    int AccessShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int CreateShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    BaseTool* GetToolPtr() override { return nullptr; }
    // The pointer is written on a refusal too, so a caller has to go by the code: 0 means found, 1
    // means no relocation.
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override
    {
        *relocation = &own;
        return found ? 0 : 1;
    }
    // Its address is handed out, so the shim has to outlive every use of the relocation.
    TY_TRANS_ROT_DATA own;
    bool found = true;
};

// Keys after the first refusal are not read, as the creation stops there.
TEST_F(ToolBindingTest, ParameterListStopsAtTheFirstRefusalAndUnsetsTheArray)
{
    Tcl_Interp* tcl = interp->get();
    ShimParameterList list(tcl, "tcl_piece");
    // The third word holds key and value pairs, and each pair becomes an element of the array
    // tcl_piece.
    ASSERT_EQ(list.load(3, words({"piece", "p", "param_a 1 param_b x param_c y"}), "piece name list"), TCL_OK);
    EXPECT_TRUE(arrayExists("tcl_piece"));
    std::string seen;
    // Records the value before refusing it, so a key read after the first refusal would show up in
    // seen.
    auto refuse = [&](const char* text) {
        seen += text;
        return badValue(tcl, "param", text);
    };
    list.apply("param_a", [&](const char* text) {
        seen += text;
        return TCL_OK;
    });
    list.apply("param_b", refuse);
    list.apply("param_c", refuse);
    list.apply("param_missing", refuse);
    // param_a adds "1" and param_b adds "x" and fails; reading param_c as well would have given
    // "1xy".
    EXPECT_EQ(seen, "1x");
    EXPECT_TRUE(list.failed());
    // finish hands the earlier refusal on as its code, keeps the message of that refusal as the
    // result and removes the array.
    EXPECT_EQ(list.finish(), TCL_ERROR);
    EXPECT_EQ(interp->result(), "bad param \"x\"");
    EXPECT_FALSE(arrayExists("tcl_piece"));
}

TEST_F(ToolBindingTest, ParameterListRefusesWrongWordCountsAndBadListsWithoutLeavingElements)
{
    Tcl_Interp* tcl = interp->get();
    {
        // Each list lives in its own block, so its destructor has run before the next step looks
        // at the array.
        ShimParameterList list(tcl, "tcl_piece");
        EXPECT_EQ(list.load(2, words({"piece", "p"}), "piece name list"), TCL_ERROR);
        EXPECT_NE(interp->result().find("piece name list"), std::string::npos);
    }
    // An element left by someone else under the same array name must not pass for a parameter of
    // the next list.
    evalOk("set tcl_piece(param_stale) 1");
    {
        ShimParameterList list(tcl, "tcl_piece");
        // Three elements cannot form pairs. The complete pair in front, param_a 1, is not kept
        // either, as get shows below.
        EXPECT_EQ(list.load(3, words({"piece", "p", "param_a 1 param_b"}), "usage"), TCL_ERROR);
        EXPECT_NE(interp->result().find("bad parameter list"), std::string::npos) << interp->result();
        EXPECT_EQ(list.get("param_a"), nullptr);
    }
    EXPECT_FALSE(arrayExists("tcl_piece"));
    {
        evalOk("set tcl_piece(param_stale) 1");
        ShimParameterList list(tcl, "tcl_piece");
        ASSERT_EQ(list.load(3, words({"piece", "p", "param_a 1"}), "usage"), TCL_OK);
        // A successful load also starts from an empty array: only param_a is there, not the older
        // element.
        EXPECT_EQ(list.get("param_stale"), nullptr);
        // Left without finish (an early return): the array still goes.
    }
    EXPECT_FALSE(arrayExists("tcl_piece"));
}

TEST_F(ToolBindingTest, RotationTypeTakesOnlyTheExactWords)
{
    struct Case {
        const char* word;
        int code;
        ROTATIONTYPE type;
    };
    // Another case, an empty word and a trailing blank are refused, and the type then stays at the
    // absolute rotation a new ShimRotation has.
    const Case cases[] = {{"absolute", TCL_OK, ROTATION_ABSOLUTE}, {"relative", TCL_OK, ROTATION_RELATIVE},
                          {"Relative", TCL_ERROR, ROTATION_ABSOLUTE}, {"", TCL_ERROR, ROTATION_ABSOLUTE},
                          {"relative ", TCL_ERROR, ROTATION_ABSOLUTE}};
    for (const Case& c : cases) {
        // Made anew for each word; otherwise the "relative" accepted earlier would still be set
        // when a later word is refused.
        ShimRotation rotation;
        EXPECT_EQ(rotation.setType(interp->get(), c.word), c.code) << c.word;
        EXPECT_EQ(rotation.type, c.type) << c.word;
    }
}

TEST_F(ToolBindingTest, RunStepFollowsTheRotationToolOnlyWhenRelativeAndWhileToolsMayRun)
{
    RelocatingShim finder;
    TY_TRANS_ROT_DATA own;
    struct Case {
        ROTATIONTYPE type;
        bool withTool;
        bool found;
        bool mayRun;
        ToolRunStep step;
        const TY_TRANS_ROT_DATA* relocation;
    };
    // Only a relative rotation with a tool takes the finder's relocation. Without a tool it falls
    // back to the caller's own, and a tool that finds nothing ends the step instead of falling
    // back.
    const Case cases[] = {
        {ROTATION_ABSOLUTE, true, true, true, ToolRunStep::RUN, &own},
        {ROTATION_RELATIVE, true, true, true, ToolRunStep::RUN, &finder.own},
        {ROTATION_RELATIVE, true, false, true, ToolRunStep::NO_RELOCATION, nullptr},
        {ROTATION_RELATIVE, false, true, true, ToolRunStep::RUN, &own},
        {ROTATION_RELATIVE, true, true, false, ToolRunStep::NOT_RUNNING, nullptr},
    };
    for (const Case& c : cases) {
        running(c.mayRun);
        finder.found = c.found;
        ShimRotation rotation{c.type, c.withTool ? &finder : nullptr};
        TY_TRANS_ROT_DATA* relocation = nullptr;
        EXPECT_EQ(beginToolRun(manager, rotation, &own, relocation), c.step);
        // The relocation is compared for RUN alone; the other steps promise nothing about the
        // pointer.
        if (c.step == ToolRunStep::RUN) {
            EXPECT_EQ(relocation, c.relocation);
        }
        // Called after every outcome, not just RUN. The result is "1" even for NO_RELOCATION and
        // turns "0" only when tools may not run.
        finishToolRun(manager, interp->get());
        EXPECT_EQ(interp->result(), c.mayRun ? "1" : "0");
    }
}

TEST_F(ToolBindingTest, PlainConditionTakesTeachOrTolerancedLimitsInclusive)
{
    std::list<TestCondition> conditions(2);
    conditions.front().name = "result_average";
    conditions.front().enabled = 1;
    conditions.front().first.value = 10.0f;
    conditions.front().second.value = 20.0f;
    conditions.front().toleratedLow = 5.0f;
    conditions.front().toleratedHigh = 25.0f;
    conditions.back().name = "result_std_dev";
    conditions.back().enabled = 0;
    struct Case {
        const char* name;
        float value;
        bool teach;
        bool pass;
    };
    // Teach checks against first and second, 10 to 20; otherwise the tolerated limits 5 to 25
    // count. So 22 fails in teach and passes outside it. A disabled condition and an unknown name
    // pass with whatever value is given.
    const Case cases[] = {{"result_average", 10.0f, true, true},   {"result_average", 20.0f, true, true},
                          {"result_average", 9.9f, true, false},   {"result_average", 22.0f, true, false},
                          {"result_average", 22.0f, false, true},  {"result_average", 25.0f, false, true},
                          {"result_average", 25.5f, false, false}, {"result_std_dev", 1000.0f, false, true},
                          {"result_unknown", -1.0f, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(plainConditionPasses(&conditions, c.name, c.value, c.teach), c.pass)
            << c.name << " " << c.value << " teach " << c.teach;
    }
}

TEST(ToolBindingStatistics, FirstValueSetsBothLaterOnesOnlyWiden)
{
    double low = -1.0;
    double high = -1.0;
    // The first value replaces both ends; merely widening from -1 would have left low at -1.
    widenStatistic(low, high, 5.0, true);
    EXPECT_EQ(low, 5.0);
    EXPECT_EQ(high, 5.0);
    widenStatistic(low, high, 7.0, false);
    // 6 lies between 5 and 7, so it moves neither end.
    widenStatistic(low, high, 6.0, false);
    EXPECT_EQ(low, 5.0);
    EXPECT_EQ(high, 7.0);
    widenStatistic(low, high, 2.0, false);
    EXPECT_EQ(low, 2.0);
}

// A binding whose tool could not be made, and one whose making throws.
class ToollessShim : public Shim {
public:
    ToollessShim(const char* name, Tcl_HashTable*) : Shim(name, TT_EDGE) {}
    int AccessShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int CreateShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    BaseTool* GetToolPtr() override { return nullptr; }
};
class OutOfMemoryShim : public ToollessShim {
public:
    // Throws once the base part is built, so the language destroys that part again before the
    // exception reaches the maker.
    OutOfMemoryShim(const char* name, Tcl_HashTable* table) : ToollessShim(name, table) { throw std::bad_alloc(); }
};

TEST_F(ToolBindingTest, MakerRefusesABindingWithoutItsTool)
{
    EXPECT_EQ(makeToolShim<ToollessShim>("e", shimTable(), TT_EDGE), nullptr);
    // The exception does not leave the maker, so callers have one failure to check for: a null
    // pointer.
    EXPECT_EQ(makeToolShim<OutOfMemoryShim>("e", shimTable(), TT_EDGE), nullptr);
}

// Numbers read as atoi and atof read them: the number at the start of the
// word, 0 without one; a real beyond a double's range, "inf", "nan" and
// hexadecimal forms are no number.
TEST(ToolBindingWords, NumbersAndFlagsOfAnyWord)
{
    // The integer stops at the first character that is no digit, so " -2e3 " gives -2 but the real
    // -2000. "1e999" still has the integer 1, while its real is out of range and becomes 0. An
    // integer that is too large is held at INT32_MAX.
    const struct {
        const char* text;
        int32_t integer;
        double real;
    } numbers[] = {{"1.5", 1, 1.5},       {" -2e3 ", -2, -2000.0}, {"+7", 7, 7.0},       {"12", 12, 12.0},
                   {"", 0, 0.0},          {"abc", 0, 0.0},         {"1.5x", 1, 1.5},     {"inf", 0, 0.0},
                   {"nan", 0, 0.0},       {"0x10", 0, 0.0},        {"1e999", 1, 0.0},    {"1 2", 1, 1.0},
                   {".5", 0, 0.5},        {"-", 0, 0.0},           {"3e", 3, 3.0},       {"99999999999", INT32_MAX, 99999999999.0}};
    for (const auto& c : numbers) {
        EXPECT_EQ(integerOfWord(c.text), c.integer) << c.text;
        EXPECT_EQ(realOfWord(c.text), c.real) << c.text;
    }
    EXPECT_EQ(integerOfWord(nullptr), 0);
    EXPECT_EQ(realOfWord(nullptr), 0.0);
    for (const char* word : {"1", "true", "TRUE", "True"}) {
        EXPECT_TRUE(flagOfWord(word)) << word;
    }
    // Other Tcl spellings of true, such as "yes" and "on", do not count, nor does "true" with a
    // trailing blank.
    for (const char* word : {"0", "yes", "on", "01", "", "true "}) {
        EXPECT_FALSE(flagOfWord(word)) << word;
    }
    EXPECT_TRUE(exactFlagOfWord("true"));
    // The exact form is stricter about case than flagOfWord, which takes "TRUE" above.
    EXPECT_FALSE(exactFlagOfWord("TRUE"));
    EXPECT_FALSE(flagOfWord(nullptr));
}

}  // namespace lmsx::tool_binding_test
