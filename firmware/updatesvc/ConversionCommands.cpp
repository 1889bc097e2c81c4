// The converter's shell commands.
#include "updatesvc/ConversionCommands.h"

#include "updatesvc/Converter.h"
#include "updatesvc/InspFileLayout.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

using lmsx::Converter;

namespace {

// Lets the shell start an up or down conversion in a task of its own and poll its progress. Both
// start commands go through spawnConversion, and the spawned task works on the same Converter
// instance that get_conversion_status reads. A result of 0 from a start command means that the
// task was spawned, not that the conversion has finished.
constexpr int kSpawningPriority = 10;
constexpr int kConversionPriority = 56;
constexpr int kConversionStack = 51200;

int upConversionTask()
{
    Converter::Instance()->runUpConvert();
    return 0;
}

int downConversionTask(intptr_t target)
{
    Converter::Instance()->runDownConvert(static_cast<int>(target));
    return 0;
}

// Spawns the conversion task with the caller raised to the spawning priority,
// then gives the caller (the shell) its own priority back.
template <typename Entry, typename... Arguments>
int spawnConversion(const char* name, Entry entry, Arguments... arguments)
{
    Converter::Instance();
    int ownPriority = 0;
    const bool known = taskPriorityGet(0, &ownPriority) == OK;
    // In VxWorks a lower number is more urgent, so a caller at 10 is not preempted by the new task
    // at 56.
    taskPrioritySet(0, kSpawningPriority);
    const int tid = taskSpawn(name, kConversionPriority, 0, kConversionStack, entry, arguments...);
    // Without a successful read, ownPriority holds no real priority to go back to.
    if (known) {
        taskPrioritySet(0, ownPriority);
    }
    if (tid == ERROR) {
        conPrintf("%s: failed to spawn the conversion task.\n", name);
        return 1;
    }
    return 0;
}

}  // namespace

int run_up_conversion() { return spawnConversion("UpConversion", upConversionTask); }

int run_down_conversion(int32_t target)
{
    if (target < 1 || target > lmsx::inspstore::MAX_INP_INSPECTIONS) {
        conPrintf("run_down_conversion: target count %d is outside 1 to %d.\n", static_cast<int>(target),
                  lmsx::inspstore::MAX_INP_INSPECTIONS);
        return 1;
    }
    return spawnConversion("DownConversion", downConversionTask, static_cast<intptr_t>(target));
}

int get_conversion_status()
{
    const Converter* converter = Converter::Instance();
    conPrintf("{%d-%u-%u}\n", static_cast<int>(Converter::convertStatus.load()), converter->convertedCount(),
              converter->totalCount());
    return 0;
}
