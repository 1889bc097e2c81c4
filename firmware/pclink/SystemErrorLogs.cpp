#include "pclink/SystemErrorLogs.h"

#include <cstdio>
#include <cstring>

#include "boot/product/ProductManager.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/ioLib.h"

namespace lmsx::pclink {

namespace {

constexpr size_t kLineBuffer = 137;

// Appends one log's lines; their count, at most kErrorLogLines.
// False when a line no longer fit, which ends the whole text.
bool appendLog(const char* path, std::vector<uint8_t>& out, uint8_t& count)
{
    count = 0;
    FILE* file = ioFopen(path, "r");
    if (file == nullptr) {
        return true;
    }
    bool room = true;
    char line[kLineBuffer];
    while (count < kErrorLogLines && std::fgets(line, sizeof line, file) != nullptr) {
        size_t length = std::strlen(line);
        // Only a line end is dropped: a last line without one keeps its last character.
        if (length > 0 && line[length - 1] == '\n') {
            --length;
        }
        if (out.size() + length + 1 > kErrorLogBytes) {
            room = false;
            break;
        }
        out.insert(out.end(), line, line + length);
        out.push_back(0);
        ++count;
    }
    std::fclose(file);
    return room;
}

}  // namespace

std::vector<uint8_t> errorLogText(const char* systemLog, const char* catastrophicLog)
{
    std::vector<uint8_t> out(2, 0);
    uint8_t system = 0;
    uint8_t catastrophic = 0;
    if (appendLog(systemLog, out, system)) {
        appendLog(catastrophicLog, out, catastrophic);
    }
    out[0] = system;
    out[1] = catastrophic;
    return out;
}

void getSystemErrorLog(CommsMgr& comms)
{
    SystemError::Instance()->save_to_flash();
    std::vector<uint8_t> text =
        errorLogText(ProductManager::SystemErrorLogFullPath, ProductManager::CatastrophicSystemErrorLogFullPath);
    replyArray(comms, VT_ARRAY_UI1, text.data(), static_cast<int32_t>(text.size()));
}

void clearSystemErrorFlag(CommsMgr& comms)
{
    SystemError::Instance()->clear_system_error_flag();
    comms.reply();
}

void clearSystemErrorLog(CommsMgr& comms)
{
    SystemError::Instance()->clear_system_error_log();
    comms.reply();
}

}  // namespace lmsx::pclink
