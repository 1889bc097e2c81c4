#pragma once
// TCLWrapper: the narrow door through which the argument readers reach the
// interpreter, and the list quoting with which outside text enters script
// text. Every function runs in the interpreter's own task.
#include <string>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

namespace lmsx {

class TCLWrapper {
public:
    // Runs a command given as words, without substitution (unknown commands
    // go through the interpreter's unknown handler). The Tcl code.
    static int TclInvoke(Tcl_Interp* interp, int argc, const char* const argv[]);
    // An array element's text, or null when it does not exist.
    static const char* Tcl_GetVar2(Tcl_Interp* interp, const char* array, const char* element, int flags);
    // Sets the interpreter result to a new string object.
    static void Tcl_SetStringObj(Tcl_Interp* interp, const char* text, int length = -1);
};

// Element `index` of a Tcl list text, as the interpreter's lindex gives it:
// empty past the end. False when the text is not a list.
bool tclListElement(Tcl_Interp* interp, const char* list, int index, std::string& element);
// Number of elements of a list text; -1 when the text is not a list.
int tclListLength(Tcl_Interp* interp, const char* list);
// All elements of a list text; false when the text is not a list.
bool tclSplitList(Tcl_Interp* interp, const char* list, std::vector<std::string>& elements);

// Text as one element of a Tcl list (Tcl's own quoting): braces or
// backslashes as needed, so that any bytes, braces and brackets included,
// read back unchanged and never end the element early.
std::string tclQuoteElement(const char* text);

// Result setters on a new object (never on a possibly shared result).
void setIntResult(Tcl_Interp* interp, long value);
void setDoubleResult(Tcl_Interp* interp, double value);
void setStringResult(Tcl_Interp* interp, const char* text);

}  // namespace lmsx
