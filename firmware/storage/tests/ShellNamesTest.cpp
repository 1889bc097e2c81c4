// The target shell finds the module's commands and switches by their plain
// names in the symbol table, as the dynamic linker does here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "storage/MemoryCheck.h"
#include "storage/MemorySentinel.h"
#include "storage/TrackingLog.h"

using namespace lmsx;

namespace {

// One expected symbol: the text looked up at run time and the address the same identifier has in
// this program.
struct ShellName {
    const char* name;
    const void* address;
};

// A C++ name inside a namespace is normally mangled in the symbol table, so a lookup by its plain
// text works only when the declaration has C linkage. Comparing addresses, not just testing for
// null, also catches a symbol of the same name that belongs to something else.
TEST(ShellNamesTest, CommandsAndSwitchesHavePlainNames)
{
    // The functions need reinterpret_cast because a function pointer does not convert to const
    // void* by itself; the variables' addresses do.
    const ShellName names[] = {
        {"TrackingLogEnable", reinterpret_cast<const void*>(&TrackingLogEnable)},
        {"TrackingLogDisable", reinterpret_cast<const void*>(&TrackingLogDisable)},
        {"TrackingLogHideDebug", reinterpret_cast<const void*>(&TrackingLogHideDebug)},
        {"TrackingLogShowDebug", reinterpret_cast<const void*>(&TrackingLogShowDebug)},
        {"TrackingLogDeltas", reinterpret_cast<const void*>(&TrackingLogDeltas)},
        {"TrackingLogResetTypeMask", reinterpret_cast<const void*>(&TrackingLogResetTypeMask)},
        {"TrackingLogResetClassMask", reinterpret_cast<const void*>(&TrackingLogResetClassMask)},
        {"TrackingLogAddTypeMask", reinterpret_cast<const void*>(&TrackingLogAddTypeMask)},
        {"TrackingLogRemoveTypeMask", reinterpret_cast<const void*>(&TrackingLogRemoveTypeMask)},
        {"TrackingLogAddClassMask", reinterpret_cast<const void*>(&TrackingLogAddClassMask)},
        {"TrackingLogRemoveClassMask", reinterpret_cast<const void*>(&TrackingLogRemoveClassMask)},
        {"tl_EntryTypeMask", &tl_EntryTypeMask},
        {"tl_EntryClassMask", &tl_EntryClassMask},
        {"tl_TotalEntries", &tl_TotalEntries},
        {"tl_LogEnabled", &tl_LogEnabled},
        {"tl_LogDeltas", &tl_LogDeltas},
        {"tl_AbsoluteTimer", &tl_AbsoluteTimer},
        {"tl_DeltaTimer", &tl_DeltaTimer},
        {"memCheck", reinterpret_cast<const void*>(&memCheck)},
        {"memCheckSetup", reinterpret_cast<const void*>(&memCheckSetup)},
        {"memCheckTest", reinterpret_cast<const void*>(&memCheckTest)},
        {"MMReset", reinterpret_cast<const void*>(&MMReset)},
        {"MMInfo", reinterpret_cast<const void*>(&MMInfo)},
    };
    for (const ShellName& n : names) {
        SCOPED_TRACE(n.name);
        // dlsym gives null for a name it cannot find, which no real address equals. EXPECT_EQ lets
        // the loop go on, so one run reports each failing name.
        EXPECT_EQ(dlsym(RTLD_DEFAULT, n.name), n.address);
    }
}

}  // namespace
