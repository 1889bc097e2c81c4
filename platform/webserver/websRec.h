#pragma once
// The request record of the web layer: what one request carries from its
// parsing through the handlers to the answer. Internal to the layer and its
// tests; handlers reach it through the calls of webs.h.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "webserver/webs.h"

// What the password check made of a request: the listener holds back the
// answer to a failed login and forgets an address's failures on a good one.
enum class WebsLogin { none, passed, failed };

struct websRec {
    websRec() = default;
    ~websRec();
    websRec(const websRec&) = delete;
    websRec& operator=(const websRec&) = delete;

    uint32_t flags = 0;
    std::string method;
    std::string url;    // the request target as received
    std::string path;   // its path, URL-decoded
    std::string query;  // the text after '?', then the body's fields
    std::string host;   // the Host header
    std::string password;
    bool credentials = false;  // an Authorization header was sent
    WebsLogin login = WebsLogin::none;
    std::string contentType;
    std::string remoteAddr;
    // "--" and the multipart boundary; empty when there is none.
    std::string boundary;
    // The POST body (balloc'd, followed by a zero byte that is not counted).
    char* body = nullptr;
    int32_t bodyLength = 0;
    // A "cgi-bin" body's temporary file, removed with the request.
    std::string cgiStdin;
    std::map<std::string, std::string, std::less<>> vars;
    std::string output;
    bool done = false;
    int code = 0;
};

// websSetVar for a name and value that may hold zero bytes (decoded %00).
void websSetVarText(websRec& wp, std::string_view name, std::string_view value);

// The whole answer that refuses a request with this code and message.
std::string websRefusal(int code, const char* message);

// Runs one request, given as the bytes a client sent, through the layer's
// parsing, environment set-up and handler chain; the bytes it answers.
std::string websAnswer(std::string_view request);
