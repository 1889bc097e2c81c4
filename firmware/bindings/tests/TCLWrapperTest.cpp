// The interpreter door of the readers: commands run without substitution,
// list access as lindex answers it, and the quoting of outside text.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdint>
#include <string>

#include "bindings/TCLWrapper.h"
#include "bindings/tests/BindTestSupport.h"

namespace {

using bindtest::PackageInterp;
using namespace lmsx;

// Each word reaches the command as it stands, so the brackets and the dollar of the third one end
// up as plain characters in the value. Evaluated as a script, the same text would run the
// bracketed command and set injected.
TEST(TclWrapper, InvokeRunsWordsWithoutSubstitution)
{
    PackageInterp interp;
    const char* words[] = {"set", "tcl_wrapped", "[set injected 1] $x"};
    // The array has no closing null, so the count of 3 has to match its words.
    EXPECT_EQ(TCLWrapper::TclInvoke(interp.get(), 3, words), TCL_OK);
    EXPECT_STREQ(TCLWrapper::Tcl_GetVar2(interp.get(), "tcl_wrapped", nullptr, 0), "[set injected 1] $x");
    EXPECT_EQ(Tcl_GetVar(interp.get(), "injected", 0), nullptr);
    EXPECT_EQ(TCLWrapper::Tcl_GetVar2(interp.get(), "tcl_none", "param_x", 0), nullptr);
    TCLWrapper::Tcl_SetStringObj(interp.get(), "answer");
    EXPECT_EQ(interp.result(), "answer");
}

TEST(TclWrapper, ListsReadAsLindexReadsThem)
{
    const struct {
        const char* text;
        bool valid;
        int size;
        // What element 1 reads as: empty where the list is invalid or has fewer than two elements.
        const char* second;
    } cases[] = {
        {"a {b c} d", true, 3, "b c"}, {"", true, 0, ""}, {"one", true, 1, ""},
        {"a {b", false, 0, ""},        {"{a}{b}", false, 0, ""}, {"a \"b c\"", true, 2, "b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TclList list(c.text);
        EXPECT_EQ(list.valid(), c.valid);
        EXPECT_EQ(list.size(), c.size);
        EXPECT_EQ(list.text(1), c.second);
        // An index outside the list gives an empty text or 0 instead of an error, so a reader may
        // ask for an item without checking the size first.
        EXPECT_EQ(list.text(-1), "");
        EXPECT_EQ(list.toInt(99), 0);
    }
    EXPECT_EQ(TclList("3.75 x").toDouble(0), 3.75);
    // Regions read their pivots and angles so: no infinity or NaN gets in.
    for (const char* word : {"inf", "-Infinity", "nan", "0x10", "1e999"}) {
        SCOPED_TRACE(word);
        // A plain strtod would give 16 for 0x10 and infinity for 1e999; here such words read as
        // 0.0.
        EXPECT_EQ(TclList(word).toDouble(0), 0.0);
    }
    EXPECT_EQ(TclList("3.75 x").toInt(0), 3);
    // Values beyond 32 bits stop at the nearer limit, where a narrowing cast could give an
    // unrelated number.
    EXPECT_EQ(TclList("99999999999 -99999999999").toInt(0), INT32_MAX);
    EXPECT_EQ(TclList("99999999999 -99999999999").toInt(1), INT32_MIN);
    EXPECT_EQ(TclList(nullptr).size(), 0);
}

TEST(TclWrapper, QuotedOutsideTextReadsBackUnchangedAndRunsNothing)
{
    PackageInterp interp;
    const std::string texts[] = {
        "plain",
        "",
        "two words",
        "}; set injected 1; {",
        "{unbalanced",
        "unbalanced}",
        "[set injected 1]",
        "$injected",
        "back\\slash\\",
        "quote\" and \\\"",
        "line\nfeed\r",
        std::string("tab\tand ctrl \x01 bytes \xC3\xA9"),
        "{}",
        "# not a comment",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string quoted = tclQuoteElement(text.c_str());
        EXPECT_EQ(quoted.find_first_of("\r\n"), std::string::npos) << quoted;
        // As the value of a script line: the script stays complete and the
        // line gives the text back.
        const std::string script = "set tcl_quoted " + quoted + "\n";
        // An unbalanced brace or quote would leave the script waiting for more input, so
        // completeness is checked before the script runs.
        EXPECT_TRUE(Tcl_CommandComplete(script.c_str()));
        ASSERT_EQ(interp.eval(script), TCL_OK);
        EXPECT_EQ(interp.result(), text);
        // One interpreter serves the whole loop and no case sets injected on purpose, so any value
        // here means a text was run as a command.
        EXPECT_EQ(Tcl_GetVar(interp.get(), "injected", 0), nullptr);
        // As one element of a parameter list.
        const TclList list(("param_text " + quoted + " param_next 1").c_str());
        ASSERT_EQ(list.size(), 4);
        EXPECT_EQ(list.text(1), text);
    }
}

TEST(TclWrapper, ResultSettersLeaveASharedResultAlone)
{
    PackageInterp interp;
    Tcl_Obj* held = Tcl_NewStringObj("held", -1);
    // With this reference the object is shared as soon as it is also the result, and Tcl forbids
    // changing a shared object in place. Each setter therefore has to install a new one.
    Tcl_IncrRefCount(held);
    Tcl_SetObjResult(interp.get(), held);
    setIntResult(interp.get(), 42);
    EXPECT_EQ(interp.result(), "42");
    Tcl_SetObjResult(interp.get(), held);
    setDoubleResult(interp.get(), 2.5);
    EXPECT_EQ(interp.result(), "2.5");
    Tcl_SetObjResult(interp.get(), held);
    setStringResult(interp.get(), "text");
    EXPECT_EQ(interp.result(), "text");
    // A setter that wrote into the shared object would show here as a changed text.
    EXPECT_STREQ(Tcl_GetString(held), "held");
    Tcl_DecrRefCount(held);
}

}  // namespace
