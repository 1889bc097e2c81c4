#pragma once
// WebPages: the web task "Http". It sets the web server up, registers the
// seven forms below and runs the server's loop, in which the forms answer
// one request at a time:
//   GetInfo, GetInfo.html   the sensor's state as text or as a page
//   SaveIns                 stores an uploaded inspection at "location"
//   GetIns                  returns the inspection at "location"
//   ProdChange              asks the inspection manager for that inspection (1244)
//                           when its script can be read
//   GetLog, GetLogCount     the inspection log's oldest entry, its entry count
// Failures answer an error page: 550 bad or missing location (for ProdChange
// also an inspection that cannot be read), 553 not an inspection for this
// sensor, 555 no file, a file system error or no answer.
// The task reads no commands and does not answer the heartbeat.
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"
#include "webserver/webs.h"

namespace lmsx {

class WebPages : public BaseTask {
public:
    static constexpr int kErrorLocation = 550;
    static constexpr int kErrorNotForThisSensor = 553;
    static constexpr int kErrorNoFile = 555;
    // Priorities of the task while it serves and while a form moves data.
    static constexpr int kServePriority = 57;
    static constexpr int kTransferPriority = 220;
    // GetLog waits for the log's answer in 10 rounds of this many ticks.
    static int logWaitTicks;
    static constexpr int kLogWaitRounds = 10;

    // Created on first use (by the start-up, before the task runs).
    static WebPages* GetInstance();

    // Registers under TASK_HTTP.
    WebPages();
    ~WebPages() override;

    // Spawns "Http"; true when it was spawned.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

private:
    void TaskMain(SEM_ID startup);

    static WebPages* instance;
};

// The form handlers, as the server calls them.
void getInformation(webs_t wp, char* path, char* query);
void getInformationHtml(webs_t wp, char* path, char* query);
void saveInspection(webs_t wp, char* path, char* query);
void getInspection(webs_t wp, char* path, char* query);
void productChange(webs_t wp, char* path, char* query);
void getLog(webs_t wp, char* path, char* query);
void getLogCount(webs_t wp, char* path, char* query);

// The error page of a form, written without the server's header, and the
// request's end with that code.
void generateErrorMessage(webs_t wp, int code);
// True when the stored inspection at the sensor path is for this sensor:
// its sensor identity names this product's platform and the imager found.
bool isTclFileOK(const char* path);

}  // namespace lmsx
