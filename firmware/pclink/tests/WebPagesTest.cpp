// The web forms on requests as a browser or curl sends them, through the
// web layer's request handling, with the inspection manager over the
// simulated device and recorders in the other tasks' slots.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "boot/product/ProductManager.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "pclink/WebPages.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/FolderSnapshot.h"
#include "vxworks/tests/LinkSwapper.h"
#include "vxworks/tests/TakenTemporary.h"
#include "webserver/websRec.h"

namespace lmsx::test {
namespace {

using inspmgr_support::RecorderTask;

// The log task's stand-in that answers a 1299 at once with a block of the
// given bytes.
class AnsweringLogTask : public BaseTask {
public:
    // Registering in the constructor puts the object in the log task's slot at once, so creating
    // it is all a test has to do.
    explicit AnsweringLogTask(std::string bytes) : m_bytes(std::move(bytes)) { registerTask(TASK_INSPLOGTASK); }
    // Runs in the thread that posts the command, so the answer is in the slot before the sender
    // can begin to wait. The block belongs to whoever takes it from the slot; the command is used
    // up here.
    int putQueue(CMF_Command_VAR* command) override
    {
        auto* slot = static_cast<LogBlockSlot*>(command->getParam1().value.data);
        // Four bytes more than the text, for the count that leads the block.
        auto* block = new char[m_bytes.size() + 4];
        const uint32_t count = static_cast<uint32_t>(m_bytes.size());
        // The count is written high byte first whatever the host's byte order: four bytes of log
        // give 00 00 00 04.
        const uint8_t word[4] = {uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
        std::memcpy(block, word, 4);
        std::memcpy(block + 4, m_bytes.data(), m_bytes.size());
        // Release order makes the copied bytes visible to any thread that loads this pointer with
        // acquire, so the store has to come after both copies.
        slot->store(block, std::memory_order_release);
        delete command;
        return 0;
    }

private:
    std::string m_bytes;
};

// Returns the bytes as they lie on the host's disk. A path that does not resolve or a file that is
// not there gives an empty string, which never equals a real inspection.
std::string hostFile(const char* sensorPath)
{
    std::ifstream in(volumeResolve(sensorPath).value_or(""), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool sensorFileExists(const char* sensorPath)
{
    struct stat info {};
    return ioStat(sensorPath, &info) == 0;
}

std::string inspectionScript(unsigned platform, unsigned imager)
{
    char text[256];
    // Both identity numbers are written in hexadecimal, so a platform of 16 appears as 10.
    std::snprintf(text, sizeof text, "inspmgr theinspmgr {\n     param_config_sensor_id {%X %X 0 0 0 0 0}\n}\n",
                  platform, imager);
    return text;
}

// A SaveIns form as curl sends it, or with bare line feeds as scripts often do.
std::string upload(const std::string& location, const std::string& file, const std::string& eol = "\r\n")
{
    // In the body each delimiter is this text with two more dashes in front, and the last one has
    // two behind it as well.
    const std::string b = "----curlBoundary";
    std::string body = "--" + b + eol + "Content-Disposition: form-data; name=\"location\"" + eol + eol + location + eol;
    // An empty file leaves the whole filedata part out instead of sending an empty one.
    if (!file.empty()) {
        body += "--" + b + eol + "Content-Disposition: form-data; name=\"filedata\"; filename=\"x.ins\"" + eol +
                "Content-Type: application/octet-stream" + eol + eol + file + eol;
    }
    body += "--" + b + "--" + eol;
    // The request's own header lines keep CR LF whatever eol is; only the line ends within the
    // body change. The length is taken from the finished body, so zero bytes in the file count
    // too.
    return "POST /form/SaveIns HTTP/1.1\r\nHost: s\r\nContent-Type: multipart/form-data; boundary=" + b +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string get(const std::string& target) { return "GET /form/" + target + " HTTP/1.0\r\n\r\n"; }

// The form's fields in a urlencoded body, as a browser posts them.
std::string postForm(const std::string& form, const std::string& body)
{
    // Taking the length from the string's size lets a raw zero byte inside the body reach the
    // form.
    return "POST /form/" + form + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The code of an answer's status line ("HTTP/1.0 550" -> 550).
int codeOf(const std::string& answer) { return answer.size() >= 12 ? std::atoi(answer.c_str() + 9) : -1; }

// Runs requests through the web layer's handling with no network connection. The forms are
// registered under /form for every test, and goodFile holds an inspection made for this very
// sensor, which the tests use as the upload that must be accepted.
class WebPagesTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        // Sends every address under /form to the form handler, which then looks for the name given
        // to websFormDefine below.
        websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
        const std::pair<const char*, WebsFormProc> forms[] = {
            {"GetInfo", getInformation}, {"GetInfo.html", getInformationHtml}, {"SaveIns", saveInspection},
            {"GetIns", getInspection},   {"ProdChange", productChange},        {"GetLog", getLog},
            {"GetLogCount", getLogCount},
        };
        for (const auto& [name, proc] : forms) {
            websFormDefine(name, proc);
        }
        const ProductManager& product = ProductManager::GetConfiguration();
        // Needs the base's set-up to have run, since the file is built by storing it on the
        // sensor's volume and reading it back.
        goodFile = inspectionFile(product.GetPlatformType(), product.GetActualImagerType());
    }
    void TearDown() override
    {
        // The web layer closes before the base takes down the tasks and state its forms use.
        websCloseServer();
        InspMgrTest::TearDown();
    }

    // The bytes of a stored inspection whose sensor identity names this platform and imager.
    std::string inspectionFile(unsigned platform, unsigned imager)
    {
        // Location 900 is just a workplace: the script is stored there in the proper format, its
        // bytes are read, and the file is removed so that later checks of the folder do not meet
        // it.
        inspmgr_support::storeInspection(900, inspectionScript(platform, imager));
        std::string bytes = hostFile("/Tffs0/InspRoot/Insp0900.ins");
        ioRemove("/Tffs0/InspRoot/Insp0900.ins");
        return bytes;
    }

    std::string goodFile;
};

TEST_F(WebPagesTest, SaveInsStoresForThisSensorAndRefusesTheRest)
{
    const ProductManager& product = ProductManager::GetConfiguration();
    // One identity number is off by one and the other is right, so each refusal can come only from
    // the number that differs.
    const std::string otherImager = inspectionFile(product.GetPlatformType(), product.GetActualImagerType() + 1);
    const std::string otherPlatform = inspectionFile(product.GetPlatformType() + 1, product.GetActualImagerType());
    struct Case {
        std::string request;
        int code;
        const char* stored;  // the location's file afterwards, null when none
    };
    // The codes tell the causes apart: 550 for a location missing or out of range, 555 for a GET,
    // and 553 for content that does not belong on this sensor or is no inspection. Location 0 goes
    // to the RAM disk, while 3 becomes Insp0003 in flash.
    const Case cases[] = {
        {upload("3", goodFile), 200, "/Tffs0/InspRoot/Insp0003.ins"},
        {upload("0", goodFile), 200, "/RamDisk0/Insp0000.ins"},
        {upload("1000", goodFile), 550, nullptr},
        {upload("-1", goodFile), 550, nullptr},
        {"POST /form/SaveIns HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 550, nullptr},
        {get("SaveIns?location=4"), 555, nullptr},
        {upload("5", otherImager), 553, nullptr},
        {upload("6", otherPlatform), 553, nullptr},
        {upload("8", "not an inspection"), 553, nullptr},
    };
    for (const Case& c : cases) {
        // The request holds a whole binary file, so the trace is cut to its readable start.
        SCOPED_TRACE(c.request.substr(0, 200));
        const std::string answer = websAnswer(c.request);
        EXPECT_EQ(codeOf(answer), c.code) << answer.substr(0, 300);
        if (c.stored != nullptr) {
            EXPECT_EQ(hostFile(c.stored), goodFile);
        }
    }
    // Location 3 already has a file from the loop above, so this also shows that an upload may
    // replace one.
    EXPECT_NE(websAnswer(upload("3", goodFile)).find("saveInspection successful to location 3 / "
                                                     "/Tffs0/InspRoot/Insp0003.ins"),
              std::string::npos);
    for (const char* path : {"/Tffs0/InspRoot/Insp0005.ins", "/Tffs0/InspRoot/Insp0006.ins"}) {
        EXPECT_FALSE(sensorFileExists(path)) << path;
    }
}

// A good file is put in place first; then three kinds of refused content are sent to the same
// location, and after each one the first file must still be there unchanged.
TEST_F(WebPagesTest, ARefusedUploadLeavesTheInspectionItWasToReplace)
{
    const ProductManager& product = ProductManager::GetConfiguration();
    const std::string noIdentity = hostFile("/Tffs0/InspRoot/Insp0002.ins");
    const std::string otherImager = inspectionFile(product.GetPlatformType(), product.GetActualImagerType() + 1);
    ASSERT_EQ(codeOf(websAnswer(upload("4", goodFile))), 200);
    for (const std::string& refused : {noIdentity, otherImager, std::string("not an inspection")}) {
        EXPECT_EQ(codeOf(websAnswer(upload("4", refused))), 553);
        // Compared as a plain condition so that a failure prints the short message and not two
        // binary files.
        EXPECT_TRUE(hostFile("/Tffs0/InspRoot/Insp0004.ins") == goodFile) << "location 4 lost its inspection";
    }
    // Nothing of the refused uploads stays beside it.
    DIR* folder = ioOpendir("/Tffs0/InspRoot");
    ASSERT_NE(folder, nullptr);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Only inspections and names starting with a dot, such as the folder's own entries, may
        // remain. Any other name would be a temporary file left by a refused upload.
        EXPECT_TRUE(name.starts_with(".") || name.ends_with(".ins")) << name;
    }
    closedir(folder);
}

// Another file put at the upload's temporary name before it commits is never
// stored as the inspection: the upload fails and the location stays empty.
TEST_F(WebPagesTest, AnUploadWhoseTemporaryNameIsTakenStoresNothing)
{
    // Must exist before the upload starts, since it acts while the upload is under way.
    TakenTemporary taken;
    // Any code but 200 will do; what matters is that no success is reported.
    EXPECT_NE(codeOf(websAnswer(upload("7", goodFile))), 200);
    EXPECT_FALSE(sensorFileExists("/Tffs0/InspRoot/Insp0007.ins"));
    EXPECT_TRUE(taken.otherFilesKept());
}

TEST_F(WebPagesTest, SaveInsReadsBareLineFeedsAndRefusesAnUnreadableLocation)
{
    // Only the multipart body uses bare line feeds here. The file's bytes must still arrive
    // exactly, without a line end added or lost at the boundary.
    const std::string lfOnly = upload("5", goodFile, "\n");
    EXPECT_NE(websAnswer(lfOnly).find("saveInspection successful to location 5 / /Tffs0/InspRoot/Insp0005.ins"),
              std::string::npos);
    EXPECT_EQ(hostFile("/Tffs0/InspRoot/Insp0005.ins"), goodFile);

    // None of these may fall back to location 0, the RAM disk's working copy.
    ioRemove("/RamDisk0/Insp0000.ins");
    // Covers empty text, letters, trailing and leading characters, a number too big to hold, and
    // embedded zero bytes. The explicit lengths keep text after a zero byte, which a plain literal
    // would lose. The last literal is split because \07 would be read as one octal character.
    for (const std::string& location :
         {std::string(), std::string("abc"), std::string("5x"), std::string(" 5"), std::string("99999999999999999999"),
          std::string("5\0", 2), std::string("5\0" "7", 3)}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(codeOf(websAnswer(upload(location, goodFile))), 550);
    }
    // Removed just before the loop, so its absence now shows that no unreadable location was taken
    // as 0.
    EXPECT_FALSE(sensorFileExists("/RamDisk0/Insp0000.ins"));
}

TEST_F(WebPagesTest, GetInsSendsTheFileWithItsLengthOrAnError)
{
    // The zero at the end makes 3000 bytes in all; a reply built as C text would lose it and miss
    // the stated length.
    const std::string bytes = std::string(2999, 'i') + '\0';
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is requested.
        std::ofstream(volumeResolve("/Tffs0/InspRoot/Insp0012.ins").value(), std::ios::binary) << bytes;
    }
    const std::string answer = websAnswer(get("GetIns?location=12"));
    const std::string head = "HTTP/1.0 200 OK\nPragma: no-cache\nCache-control:  no-cache\nContent-Length: 3000\n"
                             "Content-Type: application/octet-stream\n\n";
    EXPECT_EQ(answer, head + bytes);

    struct Case {
        std::string request;
        int code;
    };
    // A location that is missing, is no number or has no file gives 555, while a number out of
    // range, such as 0, -4 or 1000, gives 550. 10000 is the exception among the large numbers: it
    // maps to a path and so fails as a missing file.
    const Case refused[] = {
        {get("GetIns"), 555},
        {get("GetIns?location="), 555},
        {get("GetIns?location=x12"), 555},
        {get("GetIns?location=12%00"), 555},  // as any text that is no number
        {get("GetIns?location=12%00junk"), 555},
        {postForm("GetIns", std::string("location=12\0", 12)), 555},  // a raw zero byte as a %00
        {postForm("GetIns", std::string("location=12\0junk", 16)), 555},
        {get("GetIns?location=0"), 550},
        {get("GetIns?location=-4"), 550},
        {get("GetIns?location=1000"), 550},
        {get("GetIns?location=9999"), 550},
        {get("GetIns?location=10000"), 555},  // the special copy: a path, but no file
        {get("GetIns?location=77"), 555},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.request);
        const std::string page = websAnswer(c.request);
        EXPECT_EQ(codeOf(page), c.code);
        // The page repeats the code in its text, so the status line and the body must agree.
        EXPECT_NE(page.find("<body><H1>Error " + std::to_string(c.code) + "</H1>"), std::string::npos) << page;
    }
}

// The inspections' folder swapped again and again with a link to a folder
// outside while GetIns reads and SaveIns writes a location in it: nothing
// outside is read, created or changed.
TEST_F(WebPagesTest, GetInsAndSaveInsNeverReachOutsideThroughASwappedInLink)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/lmsx-web-outside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path outside = pattern;
    const std::string secret = "an inspection outside the volume";
    // Has the same name as the inspection asked for below, so a read that followed the link would
    // find it and return this text.
    std::ofstream(outside / "Insp0012.ins") << secret;
    // Taken after the file is written, so the later comparison covers its contents as well as any
    // new file.
    const auto before = folderSnapshot(outside);
    // The folder may already be there, in which case the mkdir fails and its presence is enough.
    ASSERT_TRUE(ioMkdir("/Tffs0/InspRoot") == 0 || sensorFileExists("/Tffs0/InspRoot"));
    int outsideReads = 0;
    {
        // The inner scope ends the swapping before the checks, so the results are compared when
        // nothing is moving any more.
        LinkSwapper swapper(volumeResolve("/Tffs0/InspRoot").value(), outside);
        while (swapper.running()) {
            outsideReads += websAnswer(get("GetIns?location=12")).find(secret) != std::string::npos;
            // The answer is ignored: an upload may fail while the link is in place, and only its
            // effect outside the volume counts.
            websAnswer(upload("12", goodFile));
        }
    }
    EXPECT_EQ(outsideReads, 0);
    EXPECT_EQ(folderSnapshot(outside), before) << "something outside the volume was created or changed";
    // With an error code the removal cannot throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(outside, ec);
}

TEST_F(WebPagesTest, ProdChangeAsksTheManagerForAnExistingReadableInspection)
{
    inspmgr_support::storeUnreadableInspections();
    // Takes the manager's slot, so a product change is recorded here and not carried out.
    RecorderTask inspMgrSlot(TASK_INSPMGR, {1244});
    // The page's first choice is the text "ramdisk": it reads as 0.
    std::ofstream(volumeResolve("/RamDisk0/Insp0000.ins").value(), std::ios::binary) << goodFile;
    struct Case {
        std::string request;
        int code;
        size_t posted;
    };
    // A location that is missing or no number gives 555, and one with no file or an unreadable
    // script gives 550; neither posts anything. Only a 200 comes with a posted 1244. Zero bytes
    // are refused after a number and after the word ramdisk, whether escaped in the address or raw
    // in a posted body.
    const Case cases[] = {
        {get("ProdChange"), 555, 0},
        {get("ProdChange?location="), 555, 0},
        {get("ProdChange?location=0x"), 555, 0},
        {get("ProdChange?location=2%00"), 555, 0},
        {get("ProdChange?location=ramdisk%00"), 555, 0},
        {postForm("ProdChange", std::string("location=2\0", 11)), 555, 0},
        {postForm("ProdChange", std::string("location=ramdisk\0", 17)), 555, 0},
        {get("ProdChange?location=33"), 550, 0},
        // There, but its script cannot be read: the change would not happen.
        {get("ProdChange?location=3"), 550, 0},
        {get("ProdChange?location=4"), 550, 0},
        {get("ProdChange?location=5"), 550, 0},
        {get("ProdChange?location=2"), 200, 1},
        {get("ProdChange?location=ramdisk"), 200, 1},
        {postForm("ProdChange", "location=2"), 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Emptied for each case, so the count below belongs to this request alone.
        inspMgrSlot.clear();
        EXPECT_EQ(codeOf(websAnswer(c.request)), c.code);
        EXPECT_EQ(inspMgrSlot.count(1244), c.posted);
    }
    // The recorder is local to the test, so the real manager must be back in the slot before it is
    // destroyed.
    TaskList::Instance()->SetTask(TASK_INSPMGR, manager);
}

TEST_F(WebPagesTest, GetLogFramesTheLogsBlockOrAnswers555WhenItStaysSilent)
{
    {
        // The zero byte in the middle shows that the log is sent by its count and not as text,
        // which would end after ab. The explicit length keeps the literal whole.
        AnsweringLogTask answering(std::string("ab\0c", 4));
        const std::string answer = websAnswer(get("GetLog"));
        EXPECT_EQ(codeOf(answer), 200);
        // The count goes out in front of the bytes as 00 00 00 04. The literal is split after \x04
        // because the following a and b are hexadecimal digits and would be taken into the escape.
        EXPECT_NE(answer.find(std::string("<html>\n\nLogStart:\0\0\0\x04" "ab\0cLogEnd.\n</html>\n", 29)),
                  std::string::npos);
    }
    // The fixture's recorder keeps the command and never answers, which stands for a log task that
    // stays silent.
    TaskList::Instance()->SetTask(TASK_INSPLOGTASK, log.get());
    const int savedWait = WebPages::logWaitTicks;
    // The wait is shared by all tests, so it is shortened to one tick only around this request and
    // then put back.
    WebPages::logWaitTicks = 1;
    EXPECT_EQ(codeOf(websAnswer(get("GetLog"))), 555);
    WebPages::logWaitTicks = savedWait;
    // The late answer lands in the slot left in place; the next GetLog frees both.
    const std::vector<CMF_Command_VAR*> kept = log->commands();
    ASSERT_EQ(kept.size(), 1u);
    // The form has already given up, yet the slot must still be valid memory for this store. The
    // block is four zero bytes, a count of 0 with nothing after it.
    static_cast<LogBlockSlot*>(kept[0]->getParam1().value.data)->store(new char[4]{}, std::memory_order_release);
    // The recorder only keeps pointers, so the test deletes the command itself and then clears the
    // list to leave no dead pointer in it.
    delete kept[0];
    log->clear();
    AnsweringLogTask answering("x");
    EXPECT_EQ(codeOf(websAnswer(get("GetLog"))), 200);
}

TEST_F(WebPagesTest, InformationFormsShowTheSensorsState)
{
    const std::string text = websAnswer(get("GetInfo"));
    EXPECT_EQ(codeOf(text), 200);
    // Fields whose values depend on the sensor are checked by their label alone, while the error
    // and GUI lines must also show 0.
    for (const char* line : {"Sensor Name:  ", "\nFirmware Version: ", "\nCurrent Inspection: ",
                             "\nInspection Location: ", "\nSystem Error: 0\n", "\nGUI attached: 0\n", "\nReady : "}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    const std::string page = websAnswer(get("GetInfo.html"));
    // The HTML page puts the same states in words, with "no" where the plain text has 0.
    for (const char* line : {"<title>Lumisight Vision Sensor Information</title>", "<P>System Error: no</P>\n",
                             "<P>GUI attached: no</P>\n"}) {
        EXPECT_NE(page.find(line), std::string::npos) << line;
    }
    // No log entry has been made in this test, so the count is 0.
    EXPECT_NE(websAnswer(get("GetLogCount")).find("Log Count:  0\n"), std::string::npos);
}

}  // namespace
}  // namespace lmsx::test
