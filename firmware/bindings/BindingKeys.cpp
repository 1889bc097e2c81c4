// Key setters and answers shared by the locate, colour, bead and profile
// bindings.
#include "bindings/BindingKeys.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A refusal of the instance call: the console line and the same text as
// the Tcl error.
int refuseCall(Tcl_Interp* interp, const std::string& line)
{
    // The line goes out through a "%s" format, so a percent sign in a key name that the script
    // supplied prints as it stands.
    conPrintf("%s", line.c_str());
    std::string reason = line;
    // The Tcl error drops the newline that ends the console line. A text that ends in another
    // character, like the refusal to modify a parameter, is passed on whole.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    setStringResult(interp, reason.c_str());
    return TCL_ERROR;
}

}  // namespace

void appendPointList(const char* word, std::vector<Point>& points)
{
    const TclList list(word);
    for (int i = 0; i < list.size(); ++i) {
        points.push_back(pointOfWords(list.text(i).c_str()));
    }
}

void applyChoiceKey(ShimParameterList& list, const ChoiceKey& choice, int32_t& field)
{
    // The fallback's word is looked up first because both console lines below name it.
    const char* fallbackWord = wordOfValue(choice.fallback, choice.words, choice.count);
    const char* word = list.get(choice.key);
    if (word == nullptr) {
        conPrintf(choice.missingLine, choice.key, fallbackWord);
        field = choice.fallback;
        return;
    }
    // The field is written on every path through this function, so the caller need not preset it.
    for (size_t i = 0; i < choice.count; ++i) {
        if (std::strcmp(word, choice.words[i].word) == 0) {
            field = choice.words[i].value;
            return;
        }
    }
    conPrintf("ERROR: '%s' is a bad string for %s, defaulting to %s\n", word, choice.key, fallbackWord);
    field = choice.fallback;
}

int finishToolCreation(ShimParameterList& list, Tcl_Interp* interp, const char* tool,
                       const std::function<bool()>& initialise)
{
    // The list is finished first, so a refused key returns here and initialise() never runs on
    // half-read parameters.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    if (!initialise()) {
        setStringResult(interp,
                        (std::string("bad ") + tool + " parameters: the tool could not be initialised").c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

bool answerNumberKey(Tcl_Interp* interp, const char* key, std::initializer_list<NumberAnswer> answers)
{
    if (key == nullptr) {
        return false;
    }
    // The first entry with an equal key wins. Integers travel as doubles too and are cut back to
    // long here, so an entry of 12.0 with real false answers 12.
    for (const NumberAnswer& answer : answers) {
        if (std::strcmp(key, answer.key) == 0) {
            if (answer.real) {
                setDoubleResult(interp, answer.value);
            } else {
                setIntResult(interp, static_cast<long>(answer.value));
            }
            return true;
        }
    }
    return false;
}

int answerReadOnlyCall(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* shim,
                       const std::function<bool(const char* key)>& answer)
{
    // The count includes the command word: 2 is a key alone, 3 a key with a value. The caller must
    // deal with a count of 1 before this, since objv[1] is read below.
    if (objc > 3) {
        return refuseCall(interp, std::string("Wrong number of arguments to ") + shim + "::AccessShim\n");
    }
    if (objc == 3) {
        return refuseCall(interp, std::string("Attempt to modify a parameter using ") + shim +
                                      "::AccessShim.\n  This feature is not currently supported.");
    }
    const char* key = Tcl_GetString(objv[1]);
    // The callback sets the interpreter's result itself when it knows the key; only a false answer
    // is turned into an error text here.
    if (!answer(key)) {
        return refuseCall(interp, std::string(shim) + "::AccessShim request for unsupported paramter: '" + key + "'\n");
    }
    return TCL_OK;
}

}  // namespace lmsx
