#pragma once
// Helpers of the binding tests: an interpreter with the package loaded, as
// the Tcl task loads it, and a small shim that records how it is called.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"

namespace bindtest {

// An interpreter with "load {} Tool" done, emptied by cleanup when it goes.
class PackageInterp {
public:
    PackageInterp() : m_interp(Tcl_CreateInterp())
    {
        const int code = Tcl_Eval(m_interp, "load {} Tool");
        EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(m_interp);
    }
    ~PackageInterp()
    {
        Tcl_Eval(m_interp, "cleanup");
        Tcl_DeleteInterp(m_interp);
    }
    PackageInterp(const PackageInterp&) = delete;
    PackageInterp& operator=(const PackageInterp&) = delete;

    Tcl_Interp* get() const { return m_interp; }
    // Evaluates script; the code, with the result text in *result.
    int eval(const std::string& script, std::string* result = nullptr) const
    {
        const int code = Tcl_Eval(m_interp, script.c_str());
        if (result != nullptr) {
            *result = Tcl_GetStringResult(m_interp);
        }
        return code;
    }
    std::string result() const { return Tcl_GetStringResult(m_interp); }

private:
    Tcl_Interp* m_interp;
};

}  // namespace bindtest
