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

// The elements of a Tcl list text, read as the interpreter's lindex reads
// them: a text that is not a list has no elements, and an element past the
// end is empty. Numbers convert as the bindings read them (0 for no number).
class TclList {
public:
    explicit TclList(const char* text);
    // False when the text is not a list.
    bool valid() const { return m_valid; }
    int size() const { return static_cast<int>(m_elements.size()); }
    const std::string& text(int index) const;
    // The element as the sensor's atoi reads it (sensorAtoi): 0 without
    // digits, the 32-bit limits beyond them.
    int toInt(int index) const;
    // The element as realOfWord reads it: infinities, NaN and hexadecimal
    // forms are no number (0), so a region never gets a pivot, size or
    // angle that its integer conversions cannot take.
    double toDouble(int index) const;

private:
    bool m_valid;
    std::vector<std::string> m_elements;
};

// Why the interpreter cannot split a text as a list: its own error text,
// which it also leaves as its result; empty when the text is a list.
std::string listParseReason(Tcl_Interp* interp, const char* text);

// The shape (TclRegionShape) of a region list's word: "rectangle",
// "ellipse" or "circle" in any letter case; -1 for any other word.
int tclRegionShape(const std::string& word);

// Text as one element of a Tcl list (Tcl's own quoting, with backslashes):
// any bytes, braces and brackets included, read back unchanged, never end
// the element early and never start a substitution; the element holds no
// line break.
std::string tclQuoteElement(const char* text);

// Result setters on a new object (never on a possibly shared result).
void setIntResult(Tcl_Interp* interp, long value);
void setDoubleResult(Tcl_Interp* interp, double value);
void setStringResult(Tcl_Interp* interp, const char* text);

}  // namespace lmsx
