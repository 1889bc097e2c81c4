// The serial console's menu, as an operator (or the updater) types at a shell
// session: the input is every line typed into the console, commands and the
// answers to their prompts. The console runs with recorders for the tasks'
// queues and without the other services; it must come back to the shell, and
// what it sent must be a command the recorder could take.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "FuzzHarness.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "service/SerCtrl.h"
#include "vxworks/console.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"

namespace {

// A task's queue that frees what it is sent, except the console's own
// long-lived commands.
class FuzzQueueRecorder : public lmsx::BaseTask {
public:
    int putQueue(lmsx::CMF_Command_VAR* command) override
    {
        fuzz::check(command != nullptr, "a command is posted");
        if (command != console_->snapCommand() && command != console_->updateImageBufferCommand() &&
            command != console_->softTriggerCommand()) {
            command->getParam1().deleteArray();
            delete command;
        }
        return 0;
    }
    void serve(lmsx::SerCtrl* console) { console_ = console; }

private:
    lmsx::SerCtrl* console_ = nullptr;
};

bool fuzzConsoleEnded = false;

// The shell calls what it finds with ten word arguments: the starter has
// that type, so that clang's function-type check holds.
intptr_t runFuzzConsole(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                        intptr_t)
{
    FuzzQueueRecorder camera;
    FuzzQueueRecorder trigger;
    FuzzQueueRecorder manager;
    lmsx::SerCtrlServices services;
    services.cameraQueue = &camera;
    services.triggerQueue = &trigger;
    services.managerQueue = &manager;
    lmsx::SerCtrl console(services);
    for (FuzzQueueRecorder* recorder : {&camera, &trigger, &manager}) {
        recorder->serve(&console);
    }
    lmsx::SerCtrl::MainWrapper(&console);
    fuzzConsoleEnded = true;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool added =
        symAdd(sysSymTbl, "runFuzzConsole", reinterpret_cast<char*>(&runFuzzConsole), SYM_GLOBAL | SYM_TEXT) == OK;
    fuzz::check(added, "the console's starter is known to the shell");

    // "rbc" reboots the sensor, which ends the process: inputs that could
    // type it are left out (the session edits no lines).
    const std::string typed = fuzz::bytesOf(data, size);
    std::string lower = typed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("rbc") != std::string::npos) {
        return 0;
    }
    // The commands that store settings write them below the data root.
    fuzz::dataRoot();
    const std::string input = "runFuzzConsole\n" + typed;
    fuzzConsoleEnded = false;
    size_t offset = 0;
    ConsoleCapture quiet;
    // A byte at a time, and nothing once the console has ended: lines after
    // its "q" would otherwise reach the shell itself.
    ShellSession session(&quiet, [&](char* buffer, size_t room) {
        if (fuzzConsoleEnded || offset == input.size() || room == 0) {
            return 0;
        }
        buffer[0] = input[offset++];
        return 1;
    }, nullptr);
    session.run();
    fuzz::check(fuzzConsoleEnded, "the console comes back to the shell");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The words the updater and an operator type, with the answers the
    // console's tests give its prompts.
    seeds.add("help", "?\nHELP\nQ\n");
    seeds.add("invalid", "q \n\nsystime\n" + std::string(150, 'k') + "\nq\n");
    seeds.add("updater", "idle\ntm\nMSNAP\nversion\nq\n");
    seeds.add("exposure", "exp\nq\n");
    seeds.add("strobe", "stp\n0\nstp\n2\nstp\nhigh\nstp\n1\ngain\n70000\nstrb\n7\nstrb\n3\nq\n");
    seeds.add("fov", "fov\n2\n641\n4\n481\nsstp\n-5\ndeclev\n65539\nq\n");
    seeds.add("buffers", "stm\ndpb\ndib\nflush\nsnap\nuib\nsofttrig\nq\n");
    seeds.add("inspection", "inspect\nteach\neval\nmim\ncei\n12\nsoftover\n257\nmax_iter\n9\nsi\nprodchange\ntimeout\nq\n");
    seeds.add("registers", "r\n65537\nw\n3\nmanualwb\n10\n20\n300\nq\n");
    seeds.add("cut-short", "fov\n2\n");
}
