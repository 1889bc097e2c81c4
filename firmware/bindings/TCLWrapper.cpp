// The interpreter calls of the argument readers, list access and quoting.
#include "bindings/TCLWrapper.h"

#include <tcl.h>

#include <strings.h>

#include "bindings/ShimWords.h"
#include "script/ScriptRecords.h"
#include "vxworks/sensorAtoi.h"

namespace lmsx {

// The words are evaluated as ready-made objects, not parsed as script, so a word such as "$x" or
// "[cmd]" reaches the command as it stands.
int TCLWrapper::TclInvoke(Tcl_Interp* interp, int argc, const char* const argv[])
{
    std::vector<Tcl_Obj*> words;
    words.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        Tcl_Obj* word = Tcl_NewStringObj(argv[i], -1);
        // A new object has no references; holding one per word keeps it alive through the
        // evaluation, and the loop after it releases it again on success and error alike.
        Tcl_IncrRefCount(word);
        words.push_back(word);
    }
    const int code = Tcl_EvalObjv(interp, argc, words.data(), 0);
    for (Tcl_Obj* word : words) {
        Tcl_DecrRefCount(word);
    }
    return code;
}

const char* TCLWrapper::Tcl_GetVar2(Tcl_Interp* interp, const char* array, const char* element, int flags)
{
    // The leading :: picks the Tcl library's function; without it the name would find this member
    // again.
    return ::Tcl_GetVar2(interp, array, element, flags);
}

void TCLWrapper::Tcl_SetStringObj(Tcl_Interp* interp, const char* text, int length)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text != nullptr ? text : "", text != nullptr ? length : 0));
}

TclList::TclList(const char* text) : m_valid(false)
{
    Tcl_Obj* list = Tcl_NewStringObj(text != nullptr ? text : "", -1);
    Tcl_IncrRefCount(list);
    int count = 0;
    Tcl_Obj** items = nullptr;
    // With a null interpreter a malformed text leaves no error message behind. The items belong to
    // the list object, so they are copied before its reference is released.
    if (Tcl_ListObjGetElements(nullptr, list, &count, &items) == TCL_OK) {
        m_valid = true;
        m_elements.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_elements.emplace_back(Tcl_GetString(items[i]));
        }
    }
    Tcl_DecrRefCount(list);
}

const std::string& TclList::text(int index) const
{
    // Static, so the reference returned for a negative index or one past the end stays valid.
    static const std::string kEmpty;
    return index >= 0 && index < size() ? m_elements[static_cast<size_t>(index)] : kEmpty;
}

int TclList::toInt(int index) const { return sensorAtoi(text(index).c_str()); }
double TclList::toDouble(int index) const { return realOfWord(text(index).c_str()); }

std::string listParseReason(Tcl_Interp* interp, const char* text)
{
    int count = 0;
    const char** elements = nullptr;
    if (Tcl_SplitList(interp, text != nullptr ? text : "", &count, &elements) == TCL_OK) {
        // Tcl_SplitList puts the pointers and the strings in one block, so one free releases both.
        Tcl_Free(reinterpret_cast<char*>(elements));
        return {};
    }
    return Tcl_GetStringResult(interp);
}

int tclRegionShape(const std::string& word)
{
    if (strcasecmp(word.c_str(), "rectangle") == 0) {
        return TCL_RECTANGLE;
    }
    if (strcasecmp(word.c_str(), "ellipse") == 0) {
        return TCL_ELLIPSE;
    }
    if (strcasecmp(word.c_str(), "circle") == 0) {
        return TCL_CIRCLE;
    }
    return -1;
}

std::string tclQuoteElement(const char* text)
{
    const char* source = text != nullptr ? text : "";
    // Backslashes rather than braces: the element then stays on one line
    // (a line feed becomes \n), as the line-based script model needs.
    int flags = 0;
    const int room = Tcl_ScanElement(source, &flags);
    std::string quoted(static_cast<size_t>(room) + 1, '\0');
    const int length = Tcl_ConvertElement(source, &quoted[0], flags | TCL_DONT_USE_BRACES);
    quoted.resize(static_cast<size_t>(length));
    return quoted;
}

void setIntResult(Tcl_Interp* interp, long value) { Tcl_SetObjResult(interp, Tcl_NewLongObj(value)); }
void setDoubleResult(Tcl_Interp* interp, double value) { Tcl_SetObjResult(interp, Tcl_NewDoubleObj(value)); }
void setStringResult(Tcl_Interp* interp, const char* text) { TCLWrapper::Tcl_SetStringObj(interp, text); }

}  // namespace lmsx
