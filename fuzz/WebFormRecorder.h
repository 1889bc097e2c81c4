#pragma once
// The web harnesses' form: sets the server's handler chain up as the
// sensor's set-up does (without a socket) and, for each request that reaches
// the form, checks what a form handler relies on.
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "web/WebServer.h"
#include "webserver/websRec.h"

namespace fuzz {

inline bool webFormRan = false;

inline void webCheckingForm(webs_t wp, char*, char*)
{
    webFormRan = true;
    const char* body = websGetBody(wp);
    const int32_t length = websGetBodyLength(wp);
    check(length >= 0, "body length not negative");
    check(body != nullptr || length == 0, "a body length has a body");
    if (body != nullptr) {
        check(body[length] == '\0', "the body is followed by a zero byte");
    }
    for (const char* name : {"location", "filename", "filedata"}) {
        const char* value = websGetVar(wp, name, nullptr);
        check(value == nullptr || std::strlen(value) < kWebsMaxBody, "variables are bounded");
    }
    websHeader(wp);
    websWrite(wp, "%s", websGetVar(wp, "location", ""));
    websFooter(wp);
    websDone(wp, 200);
}

inline void webServerChain()
{
    static const bool ready = [] {
        websUrlHandlerDefine("", nullptr, 0, websSecurityHandler, WEBS_HANDLER_FIRST);
        websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
        websUrlHandlerDefine("", nullptr, 0, websDefaultHandler, WEBS_HANDLER_LAST);
        websUrlHandlerDefine("/", nullptr, 0, websHomePageHandler, 0);
        websFormDefine("SaveIns", webCheckingForm);
        return true;
    }();
    (void)ready;
}

// An answer is nothing (the client sent nothing) or begins with a status line.
inline void checkAnswer(const std::string& answer)
{
    check(answer.empty() || answer.rfind("HTTP/1.0 ", 0) == 0, "answer begins with a status line");
}

}  // namespace fuzz
