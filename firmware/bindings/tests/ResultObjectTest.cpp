// The commands' results replace the interpreter's result with a new object:
// a caller in C may hand them an interpreter whose result object is shared
// (here with a list element), which must stay as it was.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "bindings/ToolPackage.h"
#include "bindings/tests/CameraScriptFixture.h"

namespace lmsx::test::camera_script {
namespace {

using ResultObjectTest = CameraScriptTest;

// Runs an instance command through the package's handler with the result
// object shared; the command's result text.
std::string callWithSharedResult(Tcl_Interp* interp, const std::vector<std::string>& words)
{
    Tcl_Obj* list = Tcl_NewStringObj("kept other", -1);
    Tcl_IncrRefCount(list);
    Tcl_Obj* element = nullptr;
    Tcl_ListObjIndex(interp, list, 0, &element);
    Tcl_SetObjResult(interp, element);
    EXPECT_TRUE(Tcl_IsShared(Tcl_GetObjResult(interp)));

    std::vector<Tcl_Obj*> objv;
    for (const std::string& word : words) {
        objv.push_back(Tcl_NewStringObj(word.c_str(), -1));
        Tcl_IncrRefCount(objv.back());
    }
    GetShim(shimTable(), interp, static_cast<int>(objv.size()), objv.data());
    const std::string result = Tcl_GetStringResult(interp);
    for (Tcl_Obj* word : objv) {
        Tcl_DecrRefCount(word);
    }
    EXPECT_STREQ(Tcl_GetString(element), "kept");
    Tcl_DecrRefCount(list);
    return result;
}

TEST_F(ResultObjectTest, EveryKindOfResultIsANewObject)
{
    running(true, true);
    evalOk("camera cam; trigger trig {param_divide 2}; focus f; test t {param_bool_op OR}");
    drainCamera();
    struct Case {
        std::vector<std::string> words;
        const char* result;
    };
    const Case cases[] = {
        {{"cam", "param_gain", "4"}, "4"},
        {{"cam", "param_adj_fov_region"}, "{rectangle 0 0 639 479} "},
        {{"cam", "no_snap"}, "1"},
        {{"trig", "param_divide"}, "2"},
        {{"trig", "param_polarity"}, "positive"},
        {{"f", "param_region"}, "{rectangle 0 0 0 0} "},
        {{"t"}, "0"},
        {{"t", "param_bool_op"}, "1"},
        {{"t", "param_input1", "cam"}, "cam"},
        {{"t", "param_condition1", "result_x {1 1 2 0 0}"}, "{result_x 1 0 1.00 2.00 0 0 1.00 2.00} "},
        {{"cam", "param_exposure", "bad"}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
        EXPECT_EQ(callWithSharedResult(interp->get(), c.words), c.result);
    }
}

}  // namespace
}  // namespace lmsx::test::camera_script
