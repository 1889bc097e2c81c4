#pragma once
// Key setters and answers of the locate, colour, bead and profile bindings,
// beside the shared ones of ShimValues.h.
//
// Tcl task only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "bindings/ShimWords.h"
#include "bindings/ToolBinding.h"
#include "script/ScriptRecords.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace lmsx {

// A list of {x y} pairs, each as pointOfWords reads it, appended to the
// points; a text that is no list adds none.
void appendPointList(const char* word, std::vector<Point>& points);

// A key whose value is one word of a table (exact letter case), read at
// creation: a missing key prints `missingLine` (key, default word) and takes
// the default; a word outside the table prints "ERROR: '%s' is a bad string
// for %s, defaulting to %s\n" and takes the default too.
struct ChoiceKey {
    const char* key;
    const WordValue* words;
    size_t count;
    int32_t fallback;
    const char* missingLine;
};
// The usual missing-key line.
constexpr const char* kMissingKeyLine = "ERROR: %s missing from TCL, defaulting to %s\n";
void applyChoiceKey(ShimParameterList& list, const ChoiceKey& choice, int32_t& field);

// The end of a creation: the list unset, and then, when every key was
// taken, initialise() run. TCL_OK, the list's first refusal, or a Tcl error
// "bad <tool> parameters: the tool could not be initialised" when
// initialise() answers false (the tool names the reason on the console).
int finishToolCreation(ShimParameterList& list, Tcl_Interp* interp, const char* tool,
                       const std::function<bool()>& initialise);

// One number a key answers: an integer, or a real when `real`.
struct NumberAnswer {
    const char* key;
    double value;
    bool real;
};
// Sets the result to the number of the key; false when no entry holds it.
bool answerNumberKey(Tcl_Interp* interp, const char* key, std::initializer_list<NumberAnswer> answers);

// The instance call of a binding whose keys can only be read (word 1 the
// key; the run, one word, is the binding's). A value given, more words, or a
// key that `answer` does not know is a Tcl error with the console line the
// binding has always printed, naming `shim` ("BeadShim").
int answerReadOnlyCall(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* shim,
                       const std::function<bool(const char* key)>& answer);

}  // namespace lmsx
