#pragma once
// The serial console: a text menu for service and factory staff, started by
// the shell command runSerCtrl on the console or in a telnet session. It runs
// in the calling shell task, reads one command word per line from that
// session (fioRdString on standard input) and prints into it, until "q".
//
// The updater depends on its prompt, which ends in " >", on the words
// "idle", "tm", "msnap", "version" and "q", and on runSerCtrl answering 0.
//
// The commands drive the other tasks through their singletons and queues.
// Commands that are manufacturing test functions are called by name through
// the shell's symbol table; when one is not there, the console says so and
// goes on.
#include <cstddef>
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

class CamHal;
class CamTask;
class CMF_Command_VAR;
class FileOps;
class InspMgrTask;
class LMSXFileIO;
class TriggerTask;

// What the console reaches. The queues are where its commands for the camera
// task, the trigger task and the inspection manager go (those tasks
// themselves, unless a test stands in for them). A null service makes the
// commands that need it print that it is not available.
struct SerCtrlServices {
    LMSXFileIO* fileIO = nullptr;
    CamHal* camHal = nullptr;
    CamTask* camTask = nullptr;
    TriggerTask* triggerTask = nullptr;
    InspMgrTask* inspMgr = nullptr;
    FileOps* fileOps = nullptr;
    BaseTask* cameraQueue = nullptr;
    BaseTask* triggerQueue = nullptr;
    BaseTask* managerQueue = nullptr;

    // Every singleton, each created when it does not exist yet.
    static SerCtrlServices instances();
};

class SerCtrl : public BaseTask {
public:
    // The line buffer of the menu loop and of every prompt.
    static constexpr size_t kLineSize = 104;

    SerCtrl();
    explicit SerCtrl(const SerCtrlServices& services);
    ~SerCtrl() override;

    static int MainWrapper(SerCtrl* console);
    // The menu loop; returns after "q", or when the session's input ends.
    void TaskMain();

    // The command groups, in the order the loop offers a line to them; 1 when
    // the line was one of the group's words and its command ran.
    int image_acquisition_management(char* line);
    int inspection_management(char* line);
    int system_error(char* line);
    int io_commands(char* line);
    int misc_utils(char* line);
    int common_commands(char* line);
    int image_commands(char* line);
    int system_commands(char* line);

    // Posts message 81 (exposure) to the camera task.
    void sendExpMessage(int exposure);
    void setDebugLED(bool on);

    // The image transfers of the image commands.
    void copy2SRAM(char* line);
    void getSram(char* line);
    void getCurrImage(char* line);
    void putFpgaImage(char* line);
    void getFpgaImage(char* line);
    void getBayerFpgaImage(char* line);

    // For the command groups: prints the prompt and reads the answer into
    // line (empty when the input has ended, which also ends the menu loop).
    void ask(const char* prompt, char* line);
    // ask, then the answer as a number (atoi: 0 for text that is no number).
    int askNumber(const char* prompt, char* line);
    // Posts a new command to a queue (see SerCtrlServices); the queue's answer.
    int post(BaseTask* queue, uint32_t message);
    int post(BaseTask* queue, uint32_t message, uint16_t tag, uint32_t value);
    int postArray(BaseTask* queue, uint32_t message, const uint32_t* values, int32_t count);
    const SerCtrlServices& services() const { return m_services; }

    // The long-lived commands, posted by pointer as often as needed.
    CMF_Command_VAR* snapCommand() { return m_snapCommand; }
    CMF_Command_VAR* updateImageBufferCommand() { return m_updateImageBufferCommand; }
    CMF_Command_VAR* softTriggerCommand() { return m_softTriggerCommand; }

private:
    void printMenu();

    SerCtrlServices m_services;
    CMF_Command_VAR* m_snapCommand;
    CMF_Command_VAR* m_updateImageBufferCommand;
    CMF_Command_VAR* m_softTriggerCommand;
    bool m_showMenu = false;
    bool m_inputEnded = false;
};

}  // namespace lmsx

// The most recently started console, while it runs.
extern lmsx::SerCtrl* pSerCtrl;

extern "C" {
// Runs the console in the calling task until "q"; 0.
int32_t runSerCtrl();
}
