// The package "tool": its commands, the shim table and the house-keeping
// commands, through the real interpreter.
#include <gtest/gtest.h>
#include <tcl.h>

#include "bindings/tests/BindTestSupport.h"

namespace {

using bindtest::PackageInterp;

TEST(ToolPackageLoad, ProvidesToolOneZero)
{
    PackageInterp interp;
    std::string version;
    EXPECT_EQ(interp.eval("package present tool", &version), TCL_OK);
    EXPECT_EQ(version, "1.0");
}

}  // namespace
