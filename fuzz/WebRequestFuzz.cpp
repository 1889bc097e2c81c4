// HTTP requests from the network: the input is what a client sends on one
// connection. It is parsed, its variables set and it is dispatched through
// the sensor's handler chain; every answer begins with a status line and a
// form sees a bounded, terminated body.
#include "WebFormRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::webServerChain();
    fuzz::checkAnswer(websAnswer(fuzz::bytesOf(data, size)));
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("home", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    seeds.add("page", "GET /SaveIns.html HTTP/1.0\r\n\r\n");
    seeds.add("query", "GET /form/SaveIns?location=3&location=%41+b&x HTTP/1.0\r\n\r\n");
    seeds.add("post", "POST /form/SaveIns?a=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 16\r\n\r\nlocation=2&b=%zz");
    seeds.add("chunked", "POST /form/SaveIns HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "a\r\nlocation=4\r\n0\r\n\r\n");
    seeds.add("auth", "GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    seeds.add("cgi", "POST /cgi-bin/x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc");
    // Encoded NULs in the path, a variable's name and its value.
    seeds.add("nul", "GET /form/SaveIns%00.html?loc%00ation=3&location=3%00x HTTP/1.0\r\n\r\n");
}
