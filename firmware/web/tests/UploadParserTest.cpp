// Multipart uploads as a browser or curl sends them, through the server's
// request handling into a form: the variables and the body the form sees.
#include <gtest/gtest.h>

#include <string>

#include "web/UploadParser.h"
#include "webserver/websRec.h"

namespace {

// Serves both as the recording made by the form and as the expected result in the case table,
// where an empty body stands for the raw request body.
struct SeenByForm {
    std::string location;
    std::string filename;
    std::string body;
};
// Global because the form handler is a plain function with no argument for test data. It keeps the
// last request's values until it is reset.
SeenByForm uploadSeen;

void uploadRecorder(webs_t wp, char*, char*)
{
    uploadSeen.location = websGetVar(wp, "location", "<none>");
    uploadSeen.filename = websGetVar(wp, "filename", "<none>");
    const char* body = websGetBody(wp);
    // The body is copied by its length, since file data may hold zero bytes that would end a C
    // string early.
    uploadSeen.body.assign(body != nullptr ? body : "", static_cast<size_t>(websGetBodyLength(wp)));
    websDone(wp, 200);
}

// The content type is passed whole, so that a test can quote the boundary parameter or leave it
// out.
std::string multipartRequest(const std::string& contentType, const std::string& body)
{
    return "POST /form/Upload HTTP/1.0\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The closing CR LF belongs to the boundary that must follow. Parts can therefore be joined
// directly, but the caller has to add the final "--boundary--": the parser drops a part with no
// boundary after it.
std::string field(const std::string& boundary, const std::string& name, const std::string& value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The line holds both name= and filename=, and the parser looks for filename= first, so this
// counts as a file and "filedata" does not become a variable. The name is not escaped: a quote
// inside it ends it early, which is why a&b=c+%20"x arrives as a&b=c+%20.
std::string filePart(const std::string& boundary, const std::string& name, const std::string& bytes)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"filedata\"; filename=\"" + name +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
}

class UploadParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uploadSeen = {};
        websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
        websFormDefine("Upload", uploadRecorder);
    }
    void TearDown() override { websCloseServer(); }
};

TEST_F(UploadParserTest, FieldsBecomeVariablesAndTheFirstFileTheBody)
{
    // The boundary has dashes of its own, so its delimiter starts with six. The first 10
    // characters used below are "----WebKit", which match the delimiter up to that point and must
    // still be kept as file data.
    const std::string b = "----WebKitFormBoundaryx9";
    // Zero bytes, "--", and the start of the boundary on a line of its own.
    const std::string zeros = std::string("ab\0\0--cd--", 10) + "\r\n--" + b.substr(0, 10) + "\r\nend";
    struct Case {
        const char* what;
        std::string body;
        SeenByForm expected;
    };
    // In the LF-only browser form the file data runs up to "A\nB\r\n\n" before the boundary. Only
    // the last LF is taken off, because the byte before it is another LF and not a CR, which
    // leaves "A\nB\r\n". In the case without a closing boundary the parser stops before it handles
    // the file part, so neither its name nor its bytes are seen.
    const Case cases[] = {
        {"browser form", field(b, "location", "3") + filePart(b, "x.ins", "FILEBYTES") + "--" + b + "--\r\n",
         {"3", "x.ins", "FILEBYTES"}},
        {"zero bytes and boundary-like text", filePart(b, "z.ins", zeros) + "--" + b + "--\r\n",
         {"<none>", "z.ins", zeros}},
        {"hostile names and values kept as sent",
         field(b, "location", "1&location=9+%41") + filePart(b, "a&b=c+%20\"x", "F") + "--" + b + "--\r\n",
         {"1&location=9+%41", "a&b=c+%20", "F"}},
        {"same name twice joined by a space", field(b, "location", "4") + field(b, "location", "5") + "--" + b + "--",
         {"4 5", "<none>", ""}},
        {"second file ignored",
         filePart(b, "one.ins", "ONE") + filePart(b, "two.ins", "TWO") + "--" + b + "--\r\n", {"<none>", "one.ins", "ONE"}},
        {"no closing boundary keeps what came before", field(b, "location", "7") + filePart(b, "cut.ins", "DATA"),
         {"7", "<none>", ""}},
        {"LF-only line ends",
         "--" + b + "\nContent-Disposition: form-data; name=\"location\"\n\n12\r\n--" + b + "--\n", {"12", "<none>", ""}},
        {"LF-only browser form",
         "--" + b + "\nContent-Disposition: form-data; name=\"location\"\n\n5\n--" + b +
             "\nContent-Disposition: form-data; name=\"filedata\"; filename=\"lf.ins\"\nContent-Type: x\n\nA\nB\r\n\n--" +
             b + "--\n",
         {"5", "lf.ins", "A\nB\r\n"}},
        {"empty field name skipped", field(b, "", "x") + field(b, "location", "2") + "--" + b + "--", {"2", "<none>", ""}},
        {"file with empty name is still the body", filePart(b, "", "BYTES") + "--" + b + "--", {"<none>", "<none>", "BYTES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset, a request that never reached the form would be judged by the
        // previous case's values.
        uploadSeen = {};
        websAnswer(multipartRequest("multipart/form-data; boundary=" + b, c.body));
        EXPECT_EQ(uploadSeen.location, c.expected.location);
        EXPECT_EQ(uploadSeen.filename, c.expected.filename);
        // Without a file part, the raw body stays the request's body.
        EXPECT_EQ(uploadSeen.body, c.expected.body.empty() ? c.body : c.expected.body);
    }
}

TEST_F(UploadParserTest, QuotedBoundaryAndMissingBoundary)
{
    // A boundary with a space or a semicolon is only valid as a quoted parameter, and the quotes
    // are not part of the delimiter in the body.
    const std::string b = "a b;c";
    websAnswer(multipartRequest("multipart/form-data; boundary=\"" + b + "\"",
                                field(b, "location", "6") + filePart(b, "q.ins", "Q") + "--" + b + "--"));
    EXPECT_EQ(uploadSeen.location, "6");
    EXPECT_EQ(uploadSeen.body, "Q");

    // No boundary parameter: the body is ordinary form text.
    websAnswer(multipartRequest("multipart/form-data", "location=8&filename=f"));
    // The recording is not reset between these requests, but each value checked differs from the
    // one before it (6 then 8, q.ins then f then g), so a stale one would fail.
    EXPECT_EQ(uploadSeen.location, "8");
    EXPECT_EQ(uploadSeen.filename, "f");
    // A zero byte in that text does not end it.
    websAnswer(multipartRequest("multipart/form-data", std::string("location=9\0&filename=g", 22)));
    // The text is 10 characters, the zero byte and 11 more, 22 in all. The file name lies behind
    // the zero byte, so it is found only if the body is handled by its length.
    EXPECT_EQ(uploadSeen.filename, "g");
}

TEST_F(UploadParserTest, LongFieldIsCutToTheWorkingBuffer)
{
    const std::string b = "XyZ";
    // The parser leaves 1023 - 8 - 1 = 1014 bytes for the value after "location" and "=", and the
    // other 986 are dropped. The limit counts bytes before percent-encoding, which leaves the
    // letter v as it is.
    websAnswer(multipartRequest("multipart/form-data; boundary=" + b,
                                field(b, "location", std::string(2000, 'v')) + "--" + b + "--"));
    // "location=" and the value: 1023 characters in all.
    EXPECT_EQ(uploadSeen.location, std::string(1023 - 9, 'v'));
}

}  // namespace
