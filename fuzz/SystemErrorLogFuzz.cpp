// The system-error logs on flash, which the sensor reads back to count the
// errors of earlier runs and to show them. The input is both the numbered
// log and the catastrophic log.
#include "FuzzHarness.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

using namespace lmsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    const std::string log = fuzz::bytesOf(data, size);
    storagetest::writeHostFile(storagetest::hostPath(SystemError::kLogFile), log);
    storagetest::writeHostFile(storagetest::hostPath(SystemError::kCatastrophicLogFile), log);
    SystemError errors;
    errors.display_info();
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    ioRemove(SystemError::kLogFile);
    ioRemove(SystemError::kCatastrophicLogFile);
    SystemError errors;
    for (int32_t code : {1, 37, SystemError::SE_FILE_SYSTEM_FULL, 9999}) {
        errors.set_system_error(code);
    }
    errors.save_to_flash();
    seeds.add("syserr.log", storagetest::readHostFile(storagetest::hostPath(SystemError::kLogFile)));
    errors.set_catastrophic_system_error("imager lost: no frame after 3 triggers");
    seeds.add("csyserr.log", storagetest::readHostFile(storagetest::hostPath(SystemError::kCatastrophicLogFile)));
}
