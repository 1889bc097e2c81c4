// The shell's own commands, entered in the symbol table as the kernel's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskInfo.h"
#include "vxworks/taskLib.h"

namespace {

// A shell call passes each argument as a machine word: a quoted string as its address, a missing
// argument as 0, which comes out here as a null pointer.
const char* textArg(intptr_t arg)
{
    return reinterpret_cast<const char*>(arg);
}

// Gives a copy of the calling thread's session folder, or the volume's root when the thread runs
// no session.
std::string sessionFolder()
{
    ShellSession* session = ShellSession::current();
    return session != nullptr ? session->folder() : "/Tffs0";
}

// A name as the session means it: absolute names as they are, others below
// its folder; "." and ".." steps resolved, never above the volume's root.
std::string sessionPath(const char* name)
{
    std::string path = (name != nullptr && name[0] == '/') ? name : sessionFolder() + "/" + (name ? name : "");
    std::vector<std::string> parts;
    // Starts behind the leading slash. In folder "/Tffs0/a" the name "../b" becomes
    // "/Tffs0/a/../b": the parts grow to Tffs0 and a, ".." drops a, b is added, and the result is
    // "/Tffs0/b".
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // The first part is the volume's name and stays: "/Tffs0/../.." still gives "/Tffs0".
            if (parts.size() > 1) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            // Empty parts come from doubled or trailing slashes and are dropped along with ".".
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) {
        joined += "/" + part;
    }
    return joined.empty() ? "/" : joined;
}

// A path that cannot be looked up counts as no folder, so callers need no separate test for
// existence.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return ioStat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

intptr_t shLkup(intptr_t text)
{
    lkup(textArg(text) ? textArg(text) : "");
    return 0;
}

// ld(symbols, noAbort, name): the module's id, or 0 when it did not load.
intptr_t shLd(intptr_t, intptr_t, intptr_t name)
{
    if (textArg(name) == nullptr) {
        conPrintf("ld: no file name\n");
        return 0;
    }
    int fd = ioOpen(textArg(name), O_RDONLY, 0);
    if (fd < 0) {
        conPrintf("ld: cannot open \"%s\"\n", textArg(name));
        return 0;
    }
    MODULE_ID id = loadModule(fd, LOAD_ALL_SYMBOLS);
    // The descriptor is needed only while loading, so it is closed whether or not a module came
    // out of it.
    ioClose(fd);
    return reinterpret_cast<intptr_t>(id);
}

intptr_t shUnld(intptr_t name)
{
    return unld(textArg(name), 0) == OK ? 0 : -1;
}

// The task list: name, id and priority of every task.
intptr_t shI()
{
    // The list holds at most this many ids; tasks beyond it are not shown.
    constexpr int kMaxTasks = 512;
    std::vector<int> ids(kMaxTasks);
    int count = taskIdListGet(ids.data(), kMaxTasks);
    conPrintf("\n  NAME              TID       PRI   STATUS\n");
    conPrintf("----------------  --------  ---  ----------\n");
    for (int n = 0; n < count; ++n) {
        const char* name = taskName(ids[n]);
        int priority = 0;
        if (name == nullptr || taskPriorityGet(ids[n], &priority) != OK) {
            continue;  // ended meanwhile
        }
        conPrintf("%-16s  %8x  %3d  READY\n", name, static_cast<unsigned>(ids[n]), priority);
    }
    return 0;
}

intptr_t shPwd()
{
    conPrintf("%s\n", sessionFolder().c_str());
    return 0;
}

// Without a name the session returns to the volume's root. Outside a session the call fails, as
// there is no folder to change.
intptr_t shCd(intptr_t name)
{
    ShellSession* session = ShellSession::current();
    std::string path = sessionPath(textArg(name) ? textArg(name) : "/Tffs0");
    if (session == nullptr || !isFolder(path)) {
        conPrintf("cd: no such folder \"%s\"\n", path.c_str());
        return -1;
    }
    // folder() gives access to the session's own string. Only a resolved path that was just found
    // to be a folder is stored, so later relative names build on an absolute path without dot
    // steps.
    session->folder() = path;
    return 0;
}

intptr_t shLs(intptr_t name)
{
    std::string path = sessionPath(textArg(name) ? textArg(name) : ".");
    DIR* dir = ioOpendir(path.c_str());
    if (dir == nullptr) {
        conPrintf("Can't open \"%s\".\n", path.c_str());
        return -1;
    }
    // readdir promises no order and may reuse its entry at the next call, so the names are copied
    // first and sorted afterwards.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
        conPrintf("%s\n", entry.c_str());
    }
    return 0;
}

// A folder that already exists counts as made: callers only need it to be there.
intptr_t shMkdir(intptr_t name)
{
    if (textArg(name) == nullptr) {
        return -1;
    }
    std::string path = sessionPath(textArg(name));
    // Making the folder is tried first and the look-up only explains a failure. A plain file of
    // that name is no folder, so the call then still gives -1.
    return (ioMkdir(path.c_str()) == 0 || isFolder(path)) ? 0 : -1;
}

intptr_t shRmdir(intptr_t name)
{
    if (textArg(name) == nullptr) {
        return -1;
    }
    return ioRmdir(sessionPath(textArg(name)).c_str()) == 0 ? 0 : -1;
}

// Does nothing outside a session. In one, run() tests the logged-out state before its next prompt,
// and execute() leaves out the value line.
intptr_t shLogout()
{
    if (ShellSession* session = ShellSession::current()) {
        session->logout();
    }
    return 0;
}

// "1234567" as "1,234,567".
std::string grouped(uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the digits left, itself included, are a multiple
        // of three. For "1234567" that is at i = 1 (six left) and i = 4 (three left); the test for
        // i > 0 keeps "123456" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// One switch for the whole process, not per session. It is atomic because a shell thread may read
// it while another thread sets it.
std::atomic<bool> olderDosFsLabels{false};

intptr_t shDosFsConfigShow(intptr_t name)
{
    const char* volume = textArg(name) ? textArg(name) : "/Tffs0/";
    struct statvfs fs {};
    if (ioStatfs(volume, &fs) != 0) {
        conPrintf("dosFsConfigShow: no volume \"%s\"\n", volume);
        return -1;
    }
    // statvfs counts both f_blocks and f_bavail in units of f_frsize, so this is the factor that
    // turns them into bytes.
    uint64_t unit = fs.f_frsize;
    conPrintf("\ndevice name:               %s\n", volume);
    conPrintf("bytes per sector:          %" PRIu64 "\n", unit);
    conPrintf("total sectors:             %" PRIu64 "\n", static_cast<uint64_t>(fs.f_blocks));
    // The label is padded to 27 columns to line up with the values above. The block count is
    // widened before the multiplication: 1,048,576 blocks of 4096 bytes are 4,294,967,296 bytes,
    // one more than 32 bits can hold.
    conPrintf("%-27s%s bytes\n", olderDosFsLabels ? "available space:" : "free space on volume:",
              grouped(uint64_t(fs.f_bavail) * unit).c_str());
    return 0;
}

struct HelpLine {
    // Shown to the user as an example. In the firmware list its first word is also the symbol that
    // entryLoaded() looks up, so it must be spelled exactly like the entry point.
    const char* call;
    const char* what;
};

// The shell's own commands, always there.
constexpr HelpLine kShellHelp[] = {
    {"help", "Print this list"},
    {"i", "Summary of the tasks"},
    {"lkup \"text\"", "List the symbols whose names contain text"},
    {"ls [\"folder\"]", "List a folder"},
    {"cd \"folder\"", "Change the session's folder"},
    {"pwd", "Print the session's folder"},
    {"mkdir \"folder\"", "Make a folder"},
    {"rmdir \"folder\"", "Remove an empty folder"},
    {"ld 0,0,\"file\"", "Load a module"},
    {"unld \"module\"", "Unload a module"},
    {"gunzip \"from\",\"to\"", "Decompress a gzip file"},
    {"dosFsConfigShow [\"volume\"]", "Show a volume's size and free space"},
    {"logout", "End the telnet session"},
};

// The firmware's main entry points, listed once their module has loaded.
constexpr HelpLine kFirmwareHelp[] = {
    {"runSerCtrl", "Run the service console's command menu"},
    {"ROV \"name\"", "Print a value, e.g. \"FirmwareVersion\""},
    {"modes", "Print the software modes"},
    {"start_inspection n", "Inspect with stored inspection n"},
    {"stop_inspection", "Stop the inspection"},
    {"cat \"file\"", "Print a text file"},
    {"read_mac", "Print the Ethernet address"},
    {"MfgTestFunctions", "List the manufacturing test functions"},
    {"rbc", "Reboot the sensor"},
};

void printHelpLine(const HelpLine& line)
{
    conPrintf("%-28s %s\n", line.call, line.what);
}

// The name a help line calls: its text up to the first blank.
bool entryLoaded(const HelpLine& line)
{
    // strcspn gives the length up to the first blank, or the whole length when there is none: "ROV
    // \"name\"" is looked up as "ROV", "rbc" as it stands.
    const std::string name(line.call, std::strcspn(line.call, " "));
    char* value = nullptr;
    SYM_TYPE type = 0;
    // Only the presence of the symbol counts; its address and type are fetched because the call
    // delivers them, and are then dropped.
    return symFindByName(sysSymTbl, name.c_str(), &value, &type) == OK;
}

intptr_t shHelp()
{
    conPrintf("\n");
    for (const HelpLine& line : kShellHelp) {
        printHelpLine(line);
    }
    conPrintf("\n");
    for (const HelpLine& line : kFirmwareHelp) {
        // The table is asked anew at each help, so the list follows what is loaded at that moment.
        if (entryLoaded(line)) {
            printHelpLine(line);
        }
    }
    conPrintf("\nA line calls a function by name: name arg, ... or name(arg, ...); a quoted\n"
              "string passes its address, a missing argument passes 0.\n\n");
    return 0;
}

void addCommand(const char* name, void* function)
{
    // The type matters: ShellSession::execute() calls a symbol only when its type without
    // SYM_GLOBAL is SYM_TEXT, and would print anything else as a variable.
    symAdd(sysSymTbl, name, static_cast<char*>(function), SYM_GLOBAL | SYM_TEXT);
}

}  // namespace

// Changes only the label of the free-space line in dosFsConfigShow, not the number behind it.
void shellOlderDosFsLabels(bool older)
{
    olderDosFsLabels = older;
}

void shellCommandsAdd()
{
    // Several callers, also at the same time, enter the commands only once; a late caller returns
    // after they are in the table.
    static std::once_flag added;
    std::call_once(added, [] {
        addCommand("help", reinterpret_cast<void*>(shHelp));
        addCommand("lkup", reinterpret_cast<void*>(shLkup));
        addCommand("ld", reinterpret_cast<void*>(shLd));
        addCommand("unld", reinterpret_cast<void*>(shUnld));
        addCommand("i", reinterpret_cast<void*>(shI));
        addCommand("pwd", reinterpret_cast<void*>(shPwd));
        addCommand("cd", reinterpret_cast<void*>(shCd));
        addCommand("ls", reinterpret_cast<void*>(shLs));
        addCommand("mkdir", reinterpret_cast<void*>(shMkdir));
        addCommand("rmdir", reinterpret_cast<void*>(shRmdir));
        addCommand("logout", reinterpret_cast<void*>(shLogout));
        addCommand("dosFsConfigShow", reinterpret_cast<void*>(shDosFsConfigShow));
    });
}
