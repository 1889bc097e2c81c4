// The Tcl task: the interpreter, the package load, the confinement of the
// interpreter and the scripts it runs.
#include "inspection/TclTask.h"

#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "acquisition/Heartbeat.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr int32_t kTclErrorIncompleteMessage = 406;
constexpr int32_t kTclErrorInvalidMessage = 407;
constexpr const char* kSeparator = "\n------------------------------------------------------------------------\n";
// Tcl reads a script file up to this character, as its source command does.
constexpr char kEndOfFile = '\x1A';

void initialiseTcl()
{
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

// The whole file, at most a stored script's largest size; false when it
// cannot be read.
bool readScript(const char* name, std::string& text)
{
    FILE* stream = ioFopen(name, "rb");
    if (stream == nullptr) {
        return false;
    }
    char chunk[4096];
    size_t got = 0;
    bool fits = true;
    while (fits && (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        fits = text.size() + got <= static_cast<size_t>(InspectionContainer::MAX_MEMBER_SIZE);
        text.append(chunk, got);
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    return fits && !failed;
}

}  // namespace

TclTask* TclTask::m_instance_ptr = nullptr;
SEM_ID TclTask::m_sync_tcltask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

TclTask* TclTask::Instance()
{
    MutexHold hold(m_sync_tcltask_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new TclTask();
    }
    return m_instance_ptr;
}

TclTask::TclTask()
    : m_interp(nullptr),
      m_system_error(SystemError::Instance()),
      m_end_of_script(new CMF_Command_VAR(1147)),
      m_run(true)
{
    registerTask(TASK_TCLTASK);
}

TclTask::~TclTask()
{
    deleteTask();
    if (TaskList::Instance()->GetTask(TASK_TCLTASK) == this) {
        TaskList::Instance()->SetTask(TASK_TCLTASK, nullptr);
    }
    delete m_end_of_script;
}

int TclTask::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool TclTask::Initialize(SEM_ID startup) { return spawnTask(TASK_TCLTASK, &TclTask::MainWrapper, startup); }

int TclTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<TclTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

CMF_MessageQueue* TclTask::scriptQueue(Tcl_Interp* interp)
{
    return static_cast<CMF_MessageQueue*>(Tcl_GetAssocData(interp, kQueueAssocKey, nullptr));
}

void TclTask::TaskMain(SEM_ID startup)
{
    // The interpreter belongs to this thread: Tcl keeps its data per thread,
    // so nothing else prepares the task for it.
    createInterpreter();
    postHeartbeat(TASK_TCLTASK);
    semGive(startup);

    while (m_run) {
        if (CMF_Command_VAR* command = nextCommand(m_system_error, kTclErrorIncompleteMessage)) {
            dispatch(command);
        }
    }
    Tcl_DeleteInterp(m_interp);
    m_interp = nullptr;
    Tcl_FinalizeThread();
}

void TclTask::createInterpreter()
{
    initialiseTcl();
    m_interp = Tcl_CreateInterp();
    if (Tcl_Eval(m_interp, "load {} Tool") != TCL_OK) {
        printErrorInfo("An error occurred while processing the TCL /Tffs0/init.tcl':\n");
    }
    // The queue's own address, carried as a pointer: the inspection manager
    // command of the package reads this task's queue through it.
    Tcl_SetAssocData(m_interp, kQueueAssocKey, nullptr, get_task_msg_q_ptr());
    Tcl_Eval(m_interp, "qset");
    confineInterpreter();
    Tcl_ResetResult(m_interp);
}

void TclTask::confineInterpreter()
{
    // Hiding exec, open and the like alone is not enough in a trusted
    // interpreter: "interp invokehidden" reaches hidden commands and the
    // file ensemble's ::tcl::file::* commands stay visible. A safe
    // interpreter closes both; the standard output channels stay usable.
    Tcl_MakeSafe(m_interp);
    Tcl_RegisterChannel(m_interp, Tcl_GetStdChannel(TCL_STDOUT));
    Tcl_RegisterChannel(m_interp, Tcl_GetStdChannel(TCL_STDERR));
}

void TclTask::dispatch(CMF_Command_VAR* command)
{
    switch (command->messageType) {
    case 68:
        runScript(*command);
        break;
    case 1070:
        postHeartbeat(TASK_TCLTASK);
        break;
    case 1072:
        m_run = false;
        break;
    default:
        m_system_error->set_system_error(kTclErrorInvalidMessage);
        break;
    }
    command->getParam1().deleteArray();
    delete command;
}

void TclTask::runScript(CMF_Command_VAR& command)
{
    char name[kScriptNameSize] = {};
    const CMF_Variant& variant = command.getParam1();
    if (variant.tag == VT_LPSTR && variant.value.str != nullptr) {
        size_t limit = kScriptNameSize - 1;
        if (variant.count > 0) {
            limit = std::min(limit, static_cast<size_t>(variant.count));
        }
        std::memcpy(name, variant.value.str, strnlen(variant.value.str, limit));
    }
    Tcl_SetVar(m_interp, "scriptname", name, 0);
    invoke("scriptset");
    if (evalScriptFile(name) != TCL_OK) {
        char heading[kScriptNameSize + 64];
        std::snprintf(heading, sizeof heading, "An error occurred while processing the TCL in '%s':\n\n", name);
        printErrorInfo(heading);
    }
    invoke("cleanup");
    if (TaskList::Instance()->PostCommand(TASK_INSPMGR, m_end_of_script) != 0) {
        conPrintf("TclTask: end of script not reported, no inspection manager\n");
    }
}

int TclTask::evalScriptFile(const char* name)
{
    std::string text;
    if (!readScript(name, text)) {
        Tcl_SetObjResult(m_interp, Tcl_ObjPrintf("couldn't read file \"%s\"", name));
        // Starts the error information with the message.
        Tcl_AddErrorInfo(m_interp, "");
        return TCL_ERROR;
    }
    text.resize(std::min(text.size(), text.find(kEndOfFile)));
    Tcl_DString utf;
    Tcl_ExternalToUtfDString(nullptr, text.data(), static_cast<int>(text.size()), &utf);
    int code = Tcl_EvalEx(m_interp, Tcl_DStringValue(&utf), Tcl_DStringLength(&utf), 0);
    Tcl_DStringFree(&utf);
    if (code == TCL_RETURN) {
        // A return at the top of the file ends the script normally.
        code = TCL_OK;
    } else if (code == TCL_ERROR) {
        Tcl_AppendObjToErrorInfo(m_interp, Tcl_ObjPrintf("\n    (file \"%s\" line %d)", name,
                                                         Tcl_GetErrorLine(m_interp)));
    }
    return code;
}

void TclTask::invoke(const char* word)
{
    Tcl_Obj* command = Tcl_NewStringObj(word, -1);
    Tcl_IncrRefCount(command);
    Tcl_EvalObjv(m_interp, 1, &command, 0);
    Tcl_DecrRefCount(command);
    // Its error, if any, must not pass for the script's.
    Tcl_ResetResult(m_interp);
}

void TclTask::printErrorInfo(const char* heading)
{
    const char* info = Tcl_GetVar(m_interp, "errorInfo", 0);
    conPrintf("%s", kSeparator);
    conPrintf("%s", heading);
    conPrintf("%s", info != nullptr ? info : "");
    conPrintf("%s\n", kSeparator);
}

}  // namespace lmsx
