// Multipart uploads: the input's first line is the boundary parameter and
// the rest the body of a multipart/form-data POST to the SaveIns form. The
// parser must stay inside the body, and the form sees a terminated body.
#include <string>

#include "WebFormRecorder.h"

namespace {

std::string uploadRequest(const std::string& boundary, const std::string& body)
{
    return "POST /form/SaveIns HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string part(const std::string& boundary, const std::string& disposition, const std::string& data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + data + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::webServerChain();
    const std::string input = fuzz::bytesOf(data, size);
    const size_t lineEnd = input.find('\n');
    std::string boundary = input.substr(0, lineEnd);
    // A header value cannot hold line breaks or zero bytes.
    std::erase_if(boundary, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    const std::string body = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    fuzz::webFormRan = false;
    fuzz::checkAnswer(websAnswer(uploadRequest(boundary, body)));
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::string b = "----b0undary";
    seeds.add("browser", b + "\n" + part(b, "name=\"location\"", "3") +
                             part(b, "name=\"filedata\"; filename=\"x.ins\"\r\nContent-Type: application/octet-stream",
                                  std::string("IN\0S--", 7)) +
                             "--" + b + "--\r\n");
    seeds.add("quoted", "\"q b\"\n" + part("q b", "name=\"location\"", "1&x=2+%41") + "--q b--");
    seeds.add("two-files", b + "\n" + part(b, "name=\"f\"; filename=\"a\"", "A") + part(b, "name=\"f\"; filename=\"b\"", "B") +
                               "--" + b + "--");
    seeds.add("unclosed", b + "\n" + part(b, "name=\"location\"", std::string(1100, 'v')) + "--" + b);
    seeds.add("lf-only", b + "\n--" + b + "\nContent-Disposition: form-data; name=\"a\"\n\n1\n--" + b + "--\n");
    // A whole SaveIns form with bare line feeds, as scripts send it.
    seeds.add("lf-only-upload", b + "\n--" + b + "\nContent-Disposition: form-data; name=\"location\"\n\n5\n--" + b +
                                    "\nContent-Disposition: form-data; name=\"filedata\"; filename=\"x.ins\"\n"
                                    "Content-Type: application/octet-stream\n\n" + std::string("IN\0S\n--", 7) + "\n--" +
                                    b + "--\n");
}
