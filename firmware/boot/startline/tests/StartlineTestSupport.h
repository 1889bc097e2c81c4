#pragma once
// Helpers of the start-up's tests: the start-up module's state for one test
// (fresh system errors in the test's data root, the objects it keeps
// forgotten, the process's new-handler put back), sensor files, the console
// of the test's task, and a child process for what may only happen once per
// boot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include "boot/product/LMSXVersionObject.h"
#include "boot/product/ProductManager.h"
#include "boot/startline/Startup.h"
#include "boot/startline/StartupObjects.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/tests/PortsteadTestSupport.h"
#include "runtime/watchpost/tests/WatchpostTestSupport.h"
#include "storage/CameraFileIO.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test::startline_support {

using watchpost_support::reportedCodes;

// Construct after the data root: the system errors are those of the root.
class StartlineState {
public:
    StartlineState() : m_newHandler(std::get_new_handler())
    {
        resetUptimeSingleton();
        forget();
        startline::system_error = SystemError::Instance();
        CameraFileIO::m_system_init_complete_flag1 = 0;
        CameraFileIO::m_system_init_complete_flag2 = 0;
    }
    ~StartlineState()
    {
        std::set_new_handler(m_newHandler);
        forget();
        LMSXFileIO::DeleteInstance();
        resetUptimeSingleton();
    }
    StartlineState(const StartlineState&) = delete;
    StartlineState& operator=(const StartlineState&) = delete;

private:
    static void forget()
    {
        using namespace startline;
        forgetStartupStop();
        system_error = nullptr;
        config_file_ptr = nullptr;
        msgrep_ptr = nullptr;
        camhal_ptr = nullptr;
        sysstat_ptr = nullptr;
        videobuf_ptr = nullptr;
        globisr_ptr = nullptr;
        stq_task_ptr = nullptr;
        cam_task_ptr = nullptr;
        bit_task_ptr = nullptr;
        backmon_task_ptr = nullptr;
        fast_task_ptr = nullptr;
        idlecalc_task_ptr = nullptr;
        ccpsvr_task_ptr = nullptr;
        backxfer_task_ptr = nullptr;
        dataxfer_task_ptr = nullptr;
        bitmapxfer_task_ptr = nullptr;
        commsmgr_task_ptr = nullptr;
        discover_server = nullptr;
        web_server = nullptr;
        autoExposure_ptr = nullptr;
        comm_port_handler_ptr = nullptr;
    }

    std::new_handler m_newHandler;
};

// A data root of the test's own and the start-up module's state for it.
class StartlineTest : public testing::Test {
protected:
    TempDataRoot root;
    StartlineState state;
};

// Writes a sensor file, making its folder.
inline void putSensorFile(const char* name, const std::string& content)
{
    const std::filesystem::path host(volumeResolve(name).value());
    std::filesystem::create_directories(host.parent_path());
    ASSERT_TRUE(writeSensorFile(name, content)) << name;
}

inline bool sensorFileExists(const char* name)
{
    std::error_code ec;
    return std::filesystem::exists(volumeResolve(name).value_or(""), ec);
}

// The hardware descriptor is fixed once per boot: in-process tests share an
// R8 board, the default product's, whichever of them fixes it first.
inline void lockR8Board()
{
    ProductManager::LockConfiguration("R8Type4", LMSXVersionObject());
    ASSERT_EQ(ProductManager::GetConfiguration().GetPlatformType(), LMSX_R8_PLATFORM);
}

// For a statement that runs as a boot of its own in a child process (the
// death test's re-run of the test): the child gives up the data root its
// re-run made and takes the parent's, which the parent's test removes.
inline const char* const kParentRootVariable = "LMSX_STARTLINE_ROOT";

inline void takeParentRoot(const std::string& own)
{
    std::error_code ignored;
    std::filesystem::remove_all(own, ignored);
    volumeSetDataRoot(std::getenv(kParentRootVariable));
}

// Bound on a child that hangs: it ends with 3.
inline void boundChild()
{
    std::thread([] {
        std::this_thread::sleep_for(3 * ktest::kPatience);
        std::fprintf(stderr, "failed: the child hung\n");
        std::_Exit(3);
    }).detach();
}

// Ends the child with 1 when `holds` is false; what failed goes to stderr.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

}  // namespace lmsx::test::startline_support
