// The web task and its forms.
#include "pclink/WebPages.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "acquisition/FileOps.h"
#include "board/AtomicFile.h"
#include "board/netIdentity.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "hal/CpApex.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "pclink/CcpSvr.h"
#include "runtime/portstead/SystemError.h"
#include "script/TclScriptModel.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/recordedMutex.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"
#include "web/WebServer.h"

namespace lmsx {

namespace {

// Stored inspections have the locations 1 to 999. Location 0, the working copy, can be uploaded to
// but not fetched.
constexpr uint32_t kLastStoredLocation = 999;
constexpr size_t kHostNameLength = 120;
constexpr int kBlockSize = 512;
// Bit 4 of the LED mask from CpApex; sensorState derives the ready state from this LED.
constexpr uint8_t kReadyLedBit = 0x10;
// A count above this is only reported on the console; getLogCount still answers with it.
constexpr int32_t kLogCountLimit = 10;

void setPriority(int priority) { taskPrioritySet(taskIdSelf(), priority); }

// The consistency report of the forms: it says where and carries on.
void reportAssertion(int line) { conPrintf("\n%s, line %i:  Assertion failed.\n\n", __FILE__, line); }

// Ends a form that failed while it ran at the transfer priority.
void failTransfer(webs_t wp, int code)
{
    // The error page goes out at the transfer priority, and only then does the task return to the
    // serving priority. Failures that occur before the priority was changed call
    // generateErrorMessage directly.
    generateErrorMessage(wp, code);
    setPriority(WebPages::kServePriority);
}

// The location variable: a decimal number, or "ramdisk" (the page
// ProdChange.html's first choice) for the working copy 0. False when it is
// missing, empty or anything else: read as atoi would, such a text meant
// location 0 and an upload went to the RAM disk instead of where it was sent.
// The whole value counts: "1%00x" is no number, though its C string reads "1".
bool locationOf(webs_t wp, int& location)
{
    const std::optional<std::string_view> value = websGetVarText(wp, "location");
    if (!value || value->find('\0') != std::string_view::npos) {
        return false;
    }
    const char* text = value->data();
    if (std::strcmp(text, "ramdisk") == 0) {
        location = 0;
        return true;
    }
    // strtol would skip leading blanks by itself; asking for a digit right after the optional sign
    // keeps " 5" and an empty value out. A negative number such as "-3" passes here and is left to
    // the checks of the forms.
    const char* digits = *text == '-' || *text == '+' ? text + 1 : text;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) {
        return false;
    }
    // strtol reports overflow through errno but never clears it, so an ERANGE left from an earlier
    // call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The conversion must have reached the terminator, so "12a" fails. The INT limits matter where
    // long is wider than int and ERANGE would not catch the excess.
    if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    location = static_cast<int>(number);
    return true;
}

struct SensorState {
    char hostName[kHostNameLength + 1] = {};
    char inspectionName[FileOps::kNameSize] = {};
    int inspection = -1;
    int32_t systemError = 0;
    bool guiAttached = false;
    bool ready = false;
};

// Gathers one snapshot for both information forms. A part that is not up leaves its default:
// inspection -1 with an empty name, no GUI attached, not ready.
SensorState sensorState()
{
    SensorState state;
    std::snprintf(state.hostName, sizeof state.hostName, "%s", netHostNameGet().c_str());
    if (InspMgrTask* manager = InspMgrTask::Instance()) {
        manager->get_current_inspection(state.inspection);
    }
    // With -1 there is no inspection to name, and the cast would turn it into location 4294967295.
    if (state.inspection >= 0) {
        FileOps::Instance()->getInspectionsUserName(static_cast<uint32_t>(state.inspection), state.inspectionName);
    }
    state.systemError = SystemError::Instance()->get_system_error();
    // dynamic_cast of a null pointer gives null, so a server that is not registered and a task of
    // another type both read as no GUI attached.
    auto* server = dynamic_cast<CcpSvr*>(TaskList::Instance()->GetTask(TASK_CCPSVR));
    state.guiAttached = server != nullptr && server->isConnected();
    unsigned char leds = 0;
    if (CpApex* apex = CpApex::Instance()) {
        apex->getLedMask(leds);
    }
    state.ready = (leds & kReadyLedBit) != 0;
    return state;
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The sensor path of an inspection location; false for a number that names none.
bool pathOf(uint32_t location, char (&path)[FileOps::kNameSize])
{
    // Cleared first, so that a path which getInspectionName leaves untouched reads as empty
    // instead of as stack contents.
    path[0] = '\0';
    FileOps::Instance()->getInspectionName(location, path);
    return path[0] != '\0';
}

// GetLog's answer slots whose answer came too late: kept so that the log
// task writes into memory that is still there, and freed by a later GetLog.
RecordedMutex abandonedMutex;
// Filled by getLog when its wait runs out and emptied by reclaimAnsweredSlots, both under
// abandonedMutex.
std::vector<LogBlockSlot*> abandonedSlots;

void reclaimAnsweredSlots()
{
    std::lock_guard<RecordedMutex> hold(abandonedMutex);
    std::erase_if(abandonedSlots, [](LogBlockSlot* slot) {
        // The acquire load makes the block's bytes visible together with its pointer, given a
        // release store on the writer's side. A slot that is still null stays in the list.
        char* block = slot->load(std::memory_order_acquire);
        if (block == nullptr) {
            return false;
        }
        delete[] block;
        delete slot;
        return true;
    });
}

uint32_t bigEndianWord(const char* bytes)
{
    // Read as unsigned bytes, so that a byte of 0x80 or more is not sign-extended before the
    // shift. The bytes 00 00 01 2C give 300.
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

int WebPages::logWaitTicks = 500;
WebPages* WebPages::instance = nullptr;

// The first call creates the object, whose constructor registers it as TASK_HTTP. The destructor
// clears the pointer again, so a later call makes a new one.
WebPages* WebPages::GetInstance()
{
    if (instance == nullptr) {
        instance = new WebPages();
    }
    return instance;
}

WebPages::WebPages() { registerTask(TASK_HTTP); }

WebPages::~WebPages()
{
    // The task goes first because it runs TaskMain on this object. The registration and the
    // instance pointer are cleared only if they still refer to this object, so a successor's
    // entries survive.
    deleteTask();
    if (TaskList::Instance()->GetTask(TASK_HTTP) == this) {
        TaskList::Instance()->SetTask(TASK_HTTP, nullptr);
    }
    if (instance == this) {
        instance = nullptr;
    }
}

bool WebPages::Initialize(SEM_ID startup) { return spawnTask(TASK_HTTP, &WebPages::MainWrapper, startup); }

int WebPages::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<WebPages*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void WebPages::TaskMain(SEM_ID startup)
{
    if (initWebs() < 0) {
        conPrintf("Error: WebPages::TaskMain() Initializing GoAhead's HTTP Server failed ********\n");
    }
    websFormDefine("GetInfo", getInformation);
    websFormDefine("GetInfo.html", getInformationHtml);
    websFormDefine("SaveIns", saveInspection);
    websFormDefine("GetIns", getInspection);
    websFormDefine("ProdChange", productChange);
    websFormDefine("GetLog", getLog);
    websFormDefine("GetLogCount", getLogCount);
    // Given only after the forms are defined, so whoever waits on it finds them in place; after
    // that websvxmain takes over this task.
    semGive(startup);
    websvxmain();
}

// Sends a complete response, from status line and headers to a small page, and ends the request
// with websDone. A caller must therefore return without writing anything more to wp.
void generateErrorMessage(webs_t wp, int code)
{
    websWrite(wp, "HTTP/1.0 %03d\n", code);
    websWrite(wp, "Pragma: no-cache\n");
    websWrite(wp, "Cache-control:  no-cache\n");
    websWrite(wp, "Content-Type: text/html\n\n");
    websWrite(wp, "<head><title>Error %3d</title></head>\n", code);
    websWrite(wp, "<body><H1>Error %3d</H1><H2>Error in operation</H2></body>\n", code);
    websDone(wp, code);
}

// Accepts an inspection container only if the platform and imager ids in its inspection manager's
// settings equal those of this sensor. A missing or empty id counts as a refusal.
bool isTclFileOK(const char* path)
{
    TclScriptModel model;
    model.SetFilename(path);
    model.InitFromInspectionContainer();
    char identity[256] = {};
    if (!model.GetToolStringParam("theinspmgr", "param_config_sensor_id", identity, sizeof identity) ||
        identity[0] == '\0') {
        conPrintf("Error: WebPages::isTclFileOK() - can't get config sensor id\n");
        return false;
    }
    // One text holds two hexadecimal numbers, and the second conversion starts where the first
    // stopped: "1A 3" gives platform 26 and imager 3. If only one number is there, the imager
    // reads as 0.
    char* end = nullptr;
    const unsigned long platform = std::strtoul(identity, &end, 16);
    const unsigned long imager = std::strtoul(end, nullptr, 16);
    const ProductManager& product = ProductManager::GetConfiguration();
    if (platform != static_cast<unsigned long>(product.GetPlatformType()) ||
        imager != static_cast<unsigned long>(product.GetActualImagerType())) {
        conPrintf("Info: WebPages::isTclFileOK() Platform or Imager mismatch\n");
        return false;
    }
    return true;
}

void getInformation(webs_t wp, char*, char*)
{
    const SensorState state = sensorState();
    websHeader(wp);
    websWrite(wp, "Sensor Name:  %s\n", state.hostName);
    websWrite(wp, "Firmware Version: %s\n", VersionManager::CAMERA_SW_VERSION.GetVersionText());
    websWrite(wp, "Current Inspection: %s\n", state.inspectionName);
    websWrite(wp, "Inspection Location: %d\n", state.inspection);
    websWrite(wp, "System Error: %d\n", static_cast<int>(state.systemError));
    websWrite(wp, "GUI attached: %d\n", state.guiAttached ? 1 : 0);
    websWrite(wp, "Ready : %d\n", state.ready ? 1 : 0);
    websFooter(wp);
    websDone(wp, 200);
}

void getInformationHtml(webs_t wp, char*, char*)
{
    const SensorState state = sensorState();
    websHeader(wp);
    websWrite(wp, "<head>\n    <title>Lumisight Vision Sensor Information</title>\n    </head>\n\n    "
                  "<body bgcolor=black text=yellow>\n    <H1 ALIGN=center>Lumisight Vision Sensor</H1>\n    "
                  "<H2 ALIGN=center>Sensor Information</H2>");
    websWrite(wp, "<P>Sensor Name:  %s</P>\n", state.hostName);
    websWrite(wp, "<P>Firmware Version: %s</P>\n", VersionManager::CAMERA_SW_VERSION.GetVersionText());
    websWrite(wp, "<P>Current Inspection: %s (%d)</P>\n", state.inspectionName, state.inspection);
    websWrite(wp, "<P>System Error: %s</P>\n", yesNo(state.systemError != 0));
    websWrite(wp, "<P>GUI attached: %s</P>\n", yesNo(state.guiAttached));
    websWrite(wp, "<P>Ready : %s</P>\n", yesNo(state.ready));
    websWrite(wp, "</body>\n");
    websFooter(wp);
    websDone(wp, 200);
}

// The checks run from cheap to costly: location, then body, then the written temporary file. The
// inspection manager is told last, when commit has put the new file in place, so that it does not
// pick up the old one.
void saveInspection(webs_t wp, char*, char*)
{
    int location = 0;
    if (!locationOf(wp, location)) {
        conPrintf("Error: WebPages::saveInspection()  getting location\n");
        generateErrorMessage(wp, WebPages::kErrorLocation);
        return;
    }
    // The unsigned comparison also catches negative numbers: -1 becomes 4294967295 and is refused,
    // while 0 is allowed.
    if (static_cast<uint32_t>(location) > kLastStoredLocation) {
        conPrintf("Error: WebPages::saveInspection()  attempt to save out of valid range %d to %d\n", 0,
                  static_cast<int>(kLastStoredLocation));
        generateErrorMessage(wp, WebPages::kErrorLocation);
        return;
    }
    const int32_t length = websGetBodyLength(wp);
    const char* file = websGetBody(wp);
    if (length <= 0 || file == nullptr) {
        conPrintf("Error: WebPages::saveInspection() no file specified \n");
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    char path[FileOps::kNameSize];
    pathOf(static_cast<uint32_t>(location), path);
    // The upload is written and checked beside the location, which it
    // replaces only once accepted: a refused or failed upload keeps the
    // inspection stored there.
    AtomicFile upload(path, "wb");
    if (!upload.isOpen()) {
        conPrintf("Error: WebPages::saveInspection() Can not open file %s\n", path);
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    setPriority(WebPages::kTransferPriority);
    const size_t written = std::fwrite(file, 1, static_cast<size_t>(length), upload.stream());
    // The flush belongs to the test because isTclFileOK opens the file by name and would miss
    // bytes still held in this stream's buffer. It also brings out a write error that fwrite had
    // not yet met.
    if (written != static_cast<size_t>(length) || std::fflush(upload.stream()) != 0) {
        conPrintf("Error: WebPages::saveInspection() writing to %s.  Wrote %d / %d bytes\n", path,
                  static_cast<int>(written), static_cast<int>(length));
        failTransfer(wp, WebPages::kErrorNoFile);
        return;
    }
    if (!isTclFileOK(upload.temporaryName().c_str())) {
        conPrintf("Error: WebPages::saveInspection() bad inspection type\n");
        failTransfer(wp, WebPages::kErrorNotForThisSensor);
        return;
    }
    if (!upload.commit()) {
        conPrintf("Error: WebPages::saveInspection() writing to %s.  Wrote %d / %d bytes\n", path, 0,
                  static_cast<int>(length));
        failTransfer(wp, WebPages::kErrorNoFile);
        return;
    }
    InspMgrTask::Instance()->newInspectionSaved(static_cast<uint32_t>(location));
    setPriority(WebPages::kServePriority);
    websHeader(wp);
    websWrite(wp, "<p> saveInspection successful to location %d / %s<br>\n", location, path);
    websFooter(wp);
    websDone(wp, 200);
}

void getInspection(webs_t wp, char*, char*)
{
    int location = 0;
    if (!locationOf(wp, location)) {
        conPrintf("Error getting location\n");
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    // Only stored inspections and the special copy have a file; any other
    // number would name no path at all.
    if (location <= 0 ||
        (static_cast<uint32_t>(location) > kLastStoredLocation && static_cast<uint32_t>(location) != InspMgrTask::kSpecialCopy)) {
        generateErrorMessage(wp, WebPages::kErrorLocation);
        return;
    }
    char path[FileOps::kNameSize];
    pathOf(static_cast<uint32_t>(location), path);
    const int fd = ioOpen(path, O_RDONLY, 0);
    if (fd < 0) {
        conPrintf("Error: WebPages::getInspection() Can not open file %s\n", path);
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    struct stat info {};
    // The size is needed before the first byte of the body, for the Content-Length header.
    if (fstat(fd, &info) != 0) {
        conPrintf("Error: WebPages::getInspection() Can not stat file %s\n", path);
        ioClose(fd);
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    setPriority(WebPages::kTransferPriority);
    const auto size = static_cast<int>(info.st_size);
    websWrite(wp, "HTTP/1.0 %d OK\n", 200);
    websWrite(wp, "Pragma: no-cache\n");
    websWrite(wp, "Cache-control:  no-cache\n");
    websWrite(wp, "Content-Length: %d\n", size);
    websWrite(wp, "Content-Type: application/octet-stream\n");
    websWrite(wp, "\n");
    char block[kBlockSize];
    // A read may return less than a full block, so sent adds up what really came: a file of 1300
    // bytes can go out as 512, 512 and 276.
    for (int sent = 0; sent < size;) {
        const int count = ioRead(fd, block, sizeof block);
        if (count <= 0) {
            conPrintf("Error: WebPages::getInspection() Error in WebPages::getInspection() while reading "
                      "Inspection Container\n");
            break;
        }
        websWriteBlock(wp, block, count);
        sent += count;
    }
    websDone(wp, 200);
    ioClose(fd);
    setPriority(WebPages::kServePriority);
}

// The change itself runs on the inspection manager's task once it takes command 1244. No result
// comes back to this form, so it checks beforehand that the location has a name and that its
// inspection can be read.
void productChange(webs_t wp, char*, char*)
{
    int location = 0;
    if (!locationOf(wp, location)) {
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        return;
    }
    char path[FileOps::kNameSize] = {};
    if (!FileOps::Instance()->getInspectionName(static_cast<uint32_t>(location), path)) {
        conPrintf("Error: WebPages::productChange(%d) = %s - no file\n", location, path);
        generateErrorMessage(wp, WebPages::kErrorLocation);
        return;
    }
    // An inspection the manager cannot read would not replace the running
    // one: say so rather than answer a change that does not happen.
    if (!FileOps::Instance()->canReadInspection(static_cast<uint32_t>(location))) {
        conPrintf("Error: WebPages::productChange(%d) = %s - can not read the inspection\n", location, path);
        generateErrorMessage(wp, WebPages::kErrorLocation);
        return;
    }
    CMF_Variant value;
    value.tag = VT_UI2;
    value.value.u16 = static_cast<uint16_t>(location);
    auto* command = new CMF_Command_VAR(1244, value);
    // A nonzero result means the queue did not take the command, so it still belongs to this code
    // and has to be deleted here.
    if (TaskList::Instance()->PostCommand(TASK_INSPMGR, command) != 0) {
        delete command;
    }
    websHeader(wp);
    websWrite(wp, "<p> productChange success\n");
    websFooter(wp);
    websDone(wp, 200);
}

// Gets the log from the log task through a shared slot: the slot's address goes out in command
// 1299, and a pointer that turns up in it is the answer block. With an answer, block and slot are
// freed here; without one, the slot moves to abandonedSlots.
void getLog(webs_t wp, char*, char*)
{
    setPriority(WebPages::kTransferPriority);
    reclaimAnsweredSlots();
    // On the heap: an answer that comes after the wait still has its slot.
    auto* slot = new LogBlockSlot(nullptr);
    CMF_Variant value;
    value.tag = VT_UI4;
    value.value.data = slot;
    auto* command = new CMF_Command_VAR(1299, value);
    if (TaskList::Instance()->PostCommand(TASK_INSPLOGTASK, command) != 0) {
        delete command;
    }
    char* block = nullptr;
    // Looks once a tick, so an early answer ends the wait within about a tick. At the default
    // logWaitTicks the limit is kLogWaitRounds times 500 ticks.
    for (int waited = 0; waited < WebPages::kLogWaitRounds * WebPages::logWaitTicks; ++waited) {
        block = slot->load(std::memory_order_acquire);
        if (block != nullptr) {
            break;
        }
        taskDelay(1);
    }
    if (block == nullptr) {
        // One more look, as the answer may have come during the last taskDelay, after the loop's
        // final check.
        block = slot->load(std::memory_order_acquire);
    }
    if (block == nullptr) {
        conPrintf("Error: WebPages::getLog() Did not get response for log command.\n");
        generateErrorMessage(wp, WebPages::kErrorNoFile);
        std::lock_guard<RecordedMutex> hold(abandonedMutex);
        abandonedSlots.push_back(slot);
        setPriority(WebPages::kServePriority);
        return;
    }
    const uint32_t count = bigEndianWord(block);
    websHeader(wp);
    websWrite(wp, "\nLogStart:");
    // The block starts with its length in four big-endian bytes that the length itself does not
    // count. A length of 300 therefore sends 304 bytes, prefix included.
    if (websWriteBlock(wp, block, static_cast<int>(count + 4)) != static_cast<int>(count + 4)) {
        reportAssertion(__LINE__);
    }
    if (websWriteBlock(wp, "LogEnd.\n", 8) != 8) {
        reportAssertion(__LINE__);
    }
    websFooter(wp);
    websDone(wp, 200);
    delete[] block;
    delete slot;
    setPriority(WebPages::kServePriority);
}

void getLogCount(webs_t wp, char*, char*)
{
    setPriority(WebPages::kTransferPriority);
    CMF_Variant value;
    value.tag = VT_I4;
    CMF_Command_VAR query(1203, value);
    // The call runs on this task and returns the count itself, so the query can be a local object.
    // Commands posted to a queue, as in getLog and productChange, have to outlive the function and
    // come from new.
    const long count = InspLogTask::Instance()->handle_message(&query);
    if (count > kLogCountLimit) {
        reportAssertion(__LINE__);
    }
    char number[24];
    std::snprintf(number, sizeof number, "%ld", count);
    websHeader(wp);
    websWrite(wp, "Log Count:  %s\n", number);
    websFooter(wp);
    websDone(wp, 200);
    setPriority(WebPages::kServePriority);
}

}  // namespace lmsx
