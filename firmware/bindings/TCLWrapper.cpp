// The interpreter calls of the argument readers, list access and quoting.
#include "bindings/TCLWrapper.h"

#include <tcl.h>

namespace lmsx {

namespace {

// A list object of the text, held by the caller until released.
class ListObject {
public:
    explicit ListObject(const char* text) : m_obj(Tcl_NewStringObj(text != nullptr ? text : "", -1))
    {
        Tcl_IncrRefCount(m_obj);
    }
    ~ListObject() { Tcl_DecrRefCount(m_obj); }
    ListObject(const ListObject&) = delete;
    ListObject& operator=(const ListObject&) = delete;

    // False when the text is not a list; no message is left in interp.
    bool elements(int& count, Tcl_Obj**& items) { return Tcl_ListObjGetElements(nullptr, m_obj, &count, &items) == TCL_OK; }

private:
    Tcl_Obj* m_obj;
};

}  // namespace

int TCLWrapper::TclInvoke(Tcl_Interp* interp, int argc, const char* const argv[])
{
    std::vector<Tcl_Obj*> words;
    words.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        Tcl_Obj* word = Tcl_NewStringObj(argv[i], -1);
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
    return ::Tcl_GetVar2(interp, array, element, flags);
}

void TCLWrapper::Tcl_SetStringObj(Tcl_Interp* interp, const char* text, int length)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text != nullptr ? text : "", text != nullptr ? length : 0));
}

bool tclListElement(Tcl_Interp*, const char* list, int index, std::string& element)
{
    ListObject object(list);
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (!object.elements(count, items)) {
        return false;
    }
    element.clear();
    if (index >= 0 && index < count) {
        element = Tcl_GetString(items[index]);
    }
    return true;
}

int tclListLength(Tcl_Interp*, const char* list)
{
    ListObject object(list);
    int count = 0;
    Tcl_Obj** items = nullptr;
    return object.elements(count, items) ? count : -1;
}

bool tclSplitList(Tcl_Interp*, const char* list, std::vector<std::string>& elements)
{
    ListObject object(list);
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (!object.elements(count, items)) {
        return false;
    }
    elements.clear();
    for (int i = 0; i < count; ++i) {
        elements.emplace_back(Tcl_GetString(items[i]));
    }
    return true;
}

std::string tclQuoteElement(const char* text)
{
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text != nullptr ? text : "", -1));
    std::string quoted = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return quoted;
}

void setIntResult(Tcl_Interp* interp, long value) { Tcl_SetObjResult(interp, Tcl_NewLongObj(value)); }
void setDoubleResult(Tcl_Interp* interp, double value) { Tcl_SetObjResult(interp, Tcl_NewDoubleObj(value)); }
void setStringResult(Tcl_Interp* interp, const char* text) { TCLWrapper::Tcl_SetStringObj(interp, text); }

}  // namespace lmsx
