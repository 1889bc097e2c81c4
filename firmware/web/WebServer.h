#pragma once
// The sensor's web server: its set-up and main loop, run by the PC link's
// web task ("Http"), which registers its forms between the two. Requests
// for "/" are sent to the home page; pages come from the compiled-in page
// table; the forms answer under "/form/<name>".
#include <cstdarg>
#include <cstdint>

#include "webserver/webs.h"

// Data-root file holding the web password (first line); none: no password.
constexpr const char* kWebPasswordSetting = "web-password";

// Sets the server up: web root, address, host name, default page, password,
// the listening socket (port 80, or one of the next 5) and the URL handler
// chain. 0 (the host name, whose failure would give -1, is always there).
int initWebs();
// Runs the server until it is told to stop (websTermSigHandler); closes
// everything and returns 0.
int websvxmain();
// "/" and "": redirected to index.html (1); any other URL is declined (0).
int websHomePageHandler(webs_t wp, char* urlPrefix, char* webDir, int arg, char* url, char* path, char* query);
// SIGTERM: the loop ends after its current pass. SIGKILL: the server is
// closed at once. The sensor's process keeps its own signal handling: the
// loop is stopped by calling this, never by a signal to the process.
void websTermSigHandler(int signal);
// A new temporary file on the RAM disk (mkstemp; a host path, balloc'd).
char* websGetCgiCommName();
// 1 when the task no longer exists.
int websCheckCgiProc(int handle);
// Writes the pool's statistics to "leak.txt" in the current folder.
void memLeaks();
void printMemStats(int handle, const char* format, ...);
void defaultErrorHandler(int etype, char* message);
void defaultTraceHandler(int level, char* buffer);

// Before initWebs: listen on this address (host order) and port instead of
// the board's address and port 80. For tests, which must not take fixed ports.
void webServerListenOn(uint32_t address, int port);
