#pragma once
// Helpers of the Portstead tests: sensor files in a temporary data root and a
// stand-in timer-queue task that records the indication messages it gets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/ioLib.h"

namespace lmsx::test {

inline std::optional<std::string> readSensorFile(const char* name) {
    std::ifstream in(volumeResolve(name).value_or(""), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeSensorFile(const char* name, const std::string& content) {
    FILE* file = ioFopen(name, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// The codes raised since the last clear, oldest first.
inline std::vector<int> raisedErrors() {
    SystemError::Instance()->save_to_flash();
    std::vector<int> codes;
    for (const std::string& line : splitLines(readSensorFile(SystemError::kLogFile).value_or(""))) {
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos) {
            codes.push_back(std::atoi(line.c_str() + blank + 1));
        }
    }
    return codes;
}

inline bool raised(int code) {
    const std::vector<int> codes = raisedErrors();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

inline void clearRaisedErrors() { SystemError::Instance()->clear_system_error_log(); }

// Forgets the uptime singleton, so that the next user reads "uptime.log" of
// the current data root. The system-error singleton holds the uptime service,
// so it goes too; an earlier test of this program may have made it.
inline void resetUptimeSingleton() {
    delete SystemError::m_system_error_ptr;
    SystemError::m_system_error_ptr = nullptr;
    delete SystemUptime::m_instance_ptr;
    SystemUptime::m_instance_ptr = nullptr;
}

// Registered under TASK_ID 6 while it lives. Takes every command it gets.
class FakeStq : public BaseTask {
public:
    FakeStq() { registerTask(TASK_STQ); }
    ~FakeStq() override { TaskList::Instance()->SetTask(TASK_STQ, nullptr); }

    int putQueue(CMF_Command_VAR* command) override {
        ++waitingPosts;
        return take(command);
    }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return take(command); }

    // Values of the 1136 messages, in order of arrival.
    std::vector<int> indications;
    int otherMessages = 0;
    int waitingPosts = 0;
    // Runs inside each post, before the command is taken.
    std::function<void()> onPost;

private:
    int take(CMF_Command_VAR* command) {
        if (onPost) {
            onPost();
        }
        if (command->messageType == 1136 && command->getParam1().tag == VT_UI1) {
            indications.push_back(command->getParam1().value.u8);
        } else {
            ++otherMessages;
        }
        delete command;
        return 0;
    }
};

}  // namespace lmsx::test
