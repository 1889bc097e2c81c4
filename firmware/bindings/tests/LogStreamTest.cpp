// The inspection log and the capture as the PC sees them on the image
// channel: logged and captured iterations of a running inspection, read by
// a python3 client (order of the messages, byte counts, the pixels against
// the source BMP, each entry's own results in its script), the log's
// counters and strategies, and the web form's block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImageChannelSupport.h"
#include "ScriptCycleSupport.h"
#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspectionData.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Command_VAR.h"
#include "storage/LMSXFileIO.h"
#include "inspection/InspLogTask.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/BeadTool.h"

namespace lmsx::log_stream_test {

using test::device;
using test::image_channel::ImageChannel;
using test::image_channel::Sip1Reader;
using test::inspection_cycle::ScriptCycleTest;

// The tests look for these lines in the script sent with an entry. A reader given both reports
// them as has0 and has1, in the order they were passed.
constexpr const char* kSuccess = "result_inspection_success 1";
constexpr const char* kFailure = "result_inspection_success 0";
constexpr uint32_t kAnnotationBytes = 40;

// A bead binding of the tests: no tool, but a snapshot whose results hold
// an annotation of the annotation pool.
class AnnotatingShim : public Shim {
public:
    AnnotatingShim(const char* name, TOOLTYPE type) : Shim(name, type)
    {
        m_buffer = AnnotationPool::getInstance()->claimNewBuffer(kAnnotationBytes, 1);
        // The pool may have no buffer to give; the shim then lives on without one and its
        // snapshots carry no owned annotation.
        if (m_buffer != nullptr) {
            std::memset(m_buffer, 0xA5, kAnnotationBytes);
        }
    }
    ~AnnotatingShim() override { AnnotationPool::getInstance()->releaseBuffer(m_buffer); }
    int AccessShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int CreateShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return 0; }
    // There is no tool behind this binding, so a caller gets null here and the annotation can
    // reach the log through the snapshot alone.
    BaseTool* GetToolPtr() override { return nullptr; }
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override
    {
        auto results = std::make_unique<BeadToolResults>();
        // The buffer is asked for again from the pool rather than copied, and the results are
        // marked as its owner only if the pool returned one.
        results->annotationBuffer = AnnotationPool::getInstance()->getExistingBuffer(m_buffer);
        results->annotationOwned = results->annotationBuffer != nullptr ? 1 : 0;
        results->annotationSize = kAnnotationBytes;
        auto block = std::make_unique<ToolDataBlock>();
        block->adopt(ToolDataBlock::RESULTS, std::move(results));
        // Until this point the unique_ptr would free the block on an early exit. From here on the
        // snapshot holds it as a plain pointer and whoever takes the snapshot has to free it.
        snapshot->block = block.release();
        return 0;
    }

private:
    char* m_buffer = nullptr;
};

Shim* makeAnnotatingShim(const char* name, Tcl_HashTable*, TOOLTYPE type) { return new AnnotatingShim(name, type); }

// A reader's line: the type, then its fields by name ("words", "equal", ...).
struct Message {
    uint32_t type = 0;
    uint32_t length = 0;
    std::map<std::string, std::string> fields;
};

Message parse(const std::string& line)
{
    // The line "1191 20 640x480 equal=1" gives type 1191, length 20 and the fields "640x480" with
    // an empty value and "equal" with "1".
    std::istringstream words(line);
    Message message;
    words >> message.type >> message.length;
    std::string word;
    while (words >> word) {
        // Without an equals sign find returns npos, and substr(0, npos) is the whole word, so a
        // bare word becomes a key. If a key comes twice, the later value stays.
        const size_t equals = word.find('=');
        message.fields[word.substr(0, equals)] = equals == std::string::npos ? "" : word.substr(equals + 1);
    }
    return message;
}

// Comparing the list of types in one step checks the number of messages as well as their order, so
// the tests can index into the messages afterwards.
std::vector<uint32_t> types(const std::vector<Message>& messages)
{
    std::vector<uint32_t> all;
    for (const Message& message : messages) {
        all.push_back(message.type);
    }
    return all;
}

class LogStreamTest : public ScriptCycleTest {
protected:
    void SetUp() override
    {
        ScriptCycleTest::SetUp();
        // The channel takes its port here, before a test starts the sensor or connects a reader to
        // it.
        port = test::freeTcpPort();
        channel = std::make_unique<ImageChannel>(port);
        addImage("scene.bmp", test::inspection_cycle::makePicture(640, 480, true, 3));
        bmp = imagesFolder() + "/scene.bmp";
        // The maker must be swapped before a script runs, since the script's "bead beads" line is
        // what creates the shim.
        previousBead = registerShimMaker(TT_BEAD, makeAnnotatingShim);
    }
    void TearDown() override
    {
        // The sensor is stopped before the channel it sends on is destroyed, and before the bead
        // maker is put back.
        shutDownSensor();
        channel.reset();
        registerShimMaker(TT_BEAD, previousBead);
        ScriptCycleTest::TearDown();
    }

    // The running inspection: a bead tool holding an annotation, a test
    // tool on input pin 0 and the manager, each block with the result line
    // of its verdict.
    void startLogged()
    {
        // The number 4 returns in the expected words and in the name "inspection 4". The manager's
        // block has to hold a result_inspection_success line, as the verdict is written there. The
        // loop never calls beads: creating it is enough to have it in the snapshots.
        startInspection(4, "camera cam\n"
                           "bead beads\n"
                           "test check {param_input1 signal_input1 param_contribute true}\n"
                           "inspmgr theinspmgr {\n"
                           "    result_inspection_success 0\n"
                           "}\n"
                           "while {[cam]} {\n"
                           "    check\n"
                           "    if {![theinspmgr]} break\n"
                           "}\n");
    }
    // One iteration whose verdict is pass or fail.
    void iteration(bool pass)
    {
        // The pin is set before the trigger because check reads it while the iteration runs.
        device().setPinInput(0, pass);
        trigger();
    }

    int32_t logCommand(uint32_t id, int32_t value = 0)
    {
        // The message lives on the stack and is handled in the caller's own task, so the answer is
        // there on return. Messages given to putQueue are made with new instead, as the log task
        // handles them later.
        CMF_Variant variant;
        variant.tag = VT_I4;
        variant.value.i32 = value;
        CMF_Command_VAR command(id, variant);
        return InspLogTask::Instance()->handle_message(&command);
    }

    // What the reader saw after `post` had the log task send.
    std::vector<Message> received(Sip1Reader& reader)
    {
        std::vector<std::string> lines;
        // The wait ends once the reader has finished, which it does after the number of entries it
        // was created for. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(reader.rest(lines)) << "the reader did not end";
        std::vector<Message> messages;
        for (const std::string& line : lines) {
            messages.push_back(parse(line));
        }
        return messages;
    }

    int port = 0;
    std::string bmp;
    std::unique_ptr<ImageChannel> channel;
    ShimMaker previousBead = nullptr;
};

TEST_F(LogStreamTest, LoggedIterationsGoOutInOrderWithTheirImagesAndResults)
{
    startSensor();
    manager->set_insp_log_mode(LOGALL);
    manager->set_insp_log_image_enable(true);
    manager->set_insp_log_ext_data_enable(false);
    startLogged();
    iteration(true);
    iteration(false);
    // Command 1203 answers how many entries the log holds.
    EXPECT_EQ(logCommand(1203), 2);

    // The reader connects before the send is posted, so that it is there for the first message.
    Sip1Reader reader(port, 2, bmp, {kSuccess, kFailure});
    ASSERT_TRUE(reader.connected()) << console.text();
    ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1202)), 0);
    const std::vector<Message> messages = received(reader);
    // An entry is four messages: image, script, annotation count and end. Message m of an entry is
    // therefore at entry * 4 + m.
    ASSERT_EQ(types(messages), (std::vector<uint32_t>{1191, 1193, 1318, 1320, 1191, 1193, 1318, 1320}));
    std::string frames[2];
    for (int entry = 0; entry < 2; ++entry) {
        const Message& image = messages[entry * 4];
        const Message& script = messages[entry * 4 + 1];
        EXPECT_EQ(image.fields.at("640x480"), "");
        EXPECT_EQ(image.fields.at("equal"), "1") << "pixels of entry " << entry;
        EXPECT_EQ(image.fields.at("pixels"), "307200");
        // Frame, decimation level, and the camera's field of view.
        const std::string words = image.fields.at("words");
        // The words up to the first comma are the frame number, which differs from run to run. It
        // is cut off and kept, and the rest is compared with its leading comma.
        frames[entry] = words.substr(0, words.find(','));
        EXPECT_EQ(words.substr(words.find(',')), ",0,0,0,639,479");
        EXPECT_EQ(script.fields.at("words"), "4,0," + frames[entry]);
        EXPECT_EQ(script.fields.at("length"), script.fields.at("bytes"));
        EXPECT_NE(script.fields.at("bytes"), "0");
        // Each entry carries its own iteration's results.
        EXPECT_EQ(script.fields.at("has0"), entry == 0 ? "1" : "0");
        EXPECT_EQ(script.fields.at("has1"), entry == 0 ? "0" : "1");
        // Without extended data the bead's annotation stays behind.
        EXPECT_EQ(messages[entry * 4 + 2].fields.at("words"), "0,0,0,0,0,0");
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(messages[entry * 4 + m].fields.count("leftover"), 0u) << messages[entry * 4 + m].type;
        }
    }
    EXPECT_NE(frames[0], frames[1]);
    // Sending took both entries out of the log.
    EXPECT_EQ(logCommand(1203), 0);
}

TEST_F(LogStreamTest, ExtendedDataSendsTheAnnotationsBetweenCountAndEnd)
{
    startSensor();
    manager->set_insp_log_mode(LOGPASS);
    manager->set_insp_log_image_enable(false);
    manager->set_insp_log_ext_data_enable(true);
    startLogged();
    // The fail comes first, so a log that ignored LOGPASS would count 2 below.
    iteration(false);
    iteration(true);
    EXPECT_EQ(logCommand(1203), 1) << "only the pass is logged";

    Sip1Reader reader(port, 1, bmp);
    ASSERT_TRUE(reader.connected()) << console.text();
    ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1201)), 0);
    const std::vector<Message> messages = received(reader);
    // With images off, an empty 1192 stands where 1191 would be. The 1319 between count and end
    // carries the bead's annotation.
    ASSERT_EQ(types(messages), (std::vector<uint32_t>{1192, 1193, 1318, 1319, 1320}));
    EXPECT_EQ(messages[0].length, 0u);
    // The first word is the number of annotations that follow, here the one of beads.
    EXPECT_EQ(messages[2].fields.at("words"), "1,0,0,0,0,0");
    const Message& annotation = messages[3];
    EXPECT_EQ(annotation.fields.at("event"), "1319");
    EXPECT_EQ(annotation.fields.at("x"), "0");
    EXPECT_EQ(annotation.fields.at("name"), "beads");
    EXPECT_EQ(annotation.fields.at("bytes"), std::to_string(kAnnotationBytes));
    EXPECT_EQ(annotation.fields.at("words").substr(0, 4), "0,4,");
    EXPECT_EQ(messages[4].fields.at("words"), "0,0,0,0,0,0");
}

TEST_F(LogStreamTest, CaptureTakesTheFirstSelectedIterationOnce)
{
    startSensor();
    manager->set_capture_image_enable(true);
    manager->set_capture_ext_data_enable(false);
    manager->set_capture_mode(CAPTURE_NEXT_PASS);
    startLogged();
    // A capture goes out as its iteration ends, without a command, so the reader has to be
    // connected before the first trigger.
    Sip1Reader reader(port, 1, bmp, {kSuccess});
    ASSERT_TRUE(reader.connected()) << console.text();
    iteration(false);
    // Starting from CAPTURE_NONE makes the check fail if get_capture_mode leaves the variable
    // alone.
    TY_CAPTURE_MODE mode = CAPTURE_NONE;
    manager->get_capture_mode(mode);
    EXPECT_EQ(mode, CAPTURE_NEXT_PASS) << "a fail is not captured";
    iteration(true);
    const std::vector<Message> messages = received(reader);
    ASSERT_EQ(types(messages), (std::vector<uint32_t>{1188, 1190, 1318, 1320}));
    EXPECT_EQ(messages[0].fields.at("equal"), "1");
    const std::string frame = messages[0].fields.at("words").substr(0, messages[0].fields.at("words").find(','));
    // Inspection, mode, frame and the same-slot product change (none).
    EXPECT_EQ(messages[1].fields.at("words"), "4,0," + frame + ",0");
    EXPECT_EQ(messages[1].fields.at("has0"), "1");
    EXPECT_EQ(messages[2].fields.at("words"), "0,0,0,0,0,0");
    // The variable still holds CAPTURE_NEXT_PASS from the first check, so CAPTURE_NONE must have
    // been read anew: the capture has used up the request.
    manager->get_capture_mode(mode);
    EXPECT_EQ(mode, CAPTURE_NONE);
}

TEST_F(LogStreamTest, FifoCountsWhatItRefusesAndTheStrategyIsKept)
{
    startSensor();
    manager->set_insp_log_mode(LOGALL);
    startLogged();
    EXPECT_EQ(logCommand(1198, LOGFIFO), 0);
    EXPECT_EQ(logCommand(1199), LOGFIFO);
    EXPECT_EQ(LMSXFileIO::Instance()->GetInspectionLogStrategy(), LOGFIFO);
    // The log takes ten entries. With LOGFIFO the eleventh is refused, which leaves 1203 at 10 and
    // puts 1204 at 1.
    for (int i = 0; i < 11; ++i) {
        iteration(true);
    }
    EXPECT_EQ(logCommand(1203), 10);
    EXPECT_EQ(logCommand(1204), 1);
    EXPECT_EQ(logCommand(1315), 10);
    // Command 1282 removes the entries of one inspection: 5 has none, 4 has all ten. The count of
    // refusals outlives this and goes back to 0 with 1200.
    EXPECT_EQ(logCommand(1282, 5), 0);
    EXPECT_EQ(logCommand(1203), 10) << "no entry of inspection 5";
    EXPECT_EQ(logCommand(1282, 4), 0);
    EXPECT_EQ(logCommand(1203), 0);
    EXPECT_EQ(logCommand(1204), 1);
    EXPECT_EQ(logCommand(1200), 0);
    EXPECT_EQ(logCommand(1204), 0);
}

// With no image message to be had from its pool, an entry is dropped with a
// console line and nothing of it reaches the PC; the next one goes out whole.
TEST_F(LogStreamTest, EntryWithoutAnImageMessageIsDroppedWhole)
{
    startSensor();
    manager->set_insp_log_mode(LOGALL);
    manager->set_insp_log_image_enable(true);
    startLogged();
    iteration(true);
    iteration(false);
    Sip1Reader reader(port, 1, bmp, {kSuccess, kFailure});
    ASSERT_TRUE(reader.connected()) << console.text();

    std::vector<std::unique_ptr<CMF_2DVideo>> taken;
    // The loop ends because new gives null once the message pool is used up. The list owns the
    // messages, so clearing it returns them to the pool.
    while (auto* message = new CMF_2DVideo()) {
        taken.emplace_back(message);
    }
    ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1201)), 0);
    // The log task drops the entry in its own time; its console line tells when the count below
    // can be read.
    ASSERT_TRUE(ktest::eventually([&] {
        return console.text().find("InspLogControl - comm port send 1 error") != std::string::npos;
    })) << console.text();
    EXPECT_EQ(logCommand(1203), 1);
    // The pool must be filled again before the second send, or that entry would be lost as well.
    taken.clear();
    ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1201)), 0);
    const std::vector<Message> messages = received(reader);
    ASSERT_EQ(types(messages), (std::vector<uint32_t>{1191, 1193, 1318, 1320}));
    EXPECT_EQ(messages[1].fields.at("has1"), "1") << "the second entry, the fail";
}

uint32_t wordAt(const uint8_t* at)
{
    // The block's words have their high byte first: 00 00 02 80 is 640. The bytes are widened
    // before the shift, as shifting a promoted int by 24 could run into its sign bit.
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// The web form's block, fetched through handle_message: complete when the
// call returns.
TEST_F(LogStreamTest, WebBlockHoldsTheOldestEntry)
{
    startSensor();
    manager->set_insp_log_mode(LOGALL);
    manager->set_insp_log_image_enable(true);
    startLogged();
    LogBlockSlot slot{nullptr};
    CMF_Variant address;
    // The command carries the address of the slot, and the log stores the block's address there,
    // so the slot must live until the answer has come.
    address.value.data = &slot;
    CMF_Command_VAR fetch(1299, address);
    InspLogTask::Instance()->handle_message(&fetch);
    // The exchange takes the block over and leaves null, which makes the slot ready for the second
    // fetch. The caller frees the block with delete[].
    char* block = slot.exchange(nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(wordAt(reinterpret_cast<uint8_t*>(block)), 0u) << "an empty log gives the 4-byte 0";
    delete[] block;

    iteration(true);
    InspLogTask::Instance()->handle_message(&fetch);
    block = slot.exchange(nullptr);
    ASSERT_NE(block, nullptr);
    const auto* at = reinterpret_cast<const uint8_t*>(block);
    const uint32_t remaining = wordAt(at);
    const uint32_t nameLength = wordAt(at + 4);
    EXPECT_EQ(std::string(block + 8), "inspection 4");
    // The length counts the closing zero: 12 letters and 1 make 13, so the image part starts at
    // byte 21.
    EXPECT_EQ(nameLength, std::strlen("inspection 4") + 1);
    const uint8_t* image = at + 8 + nameLength;
    const uint32_t expectedImage[8] = {0, 640, 480, 0, 0, 0, 639, 479};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(wordAt(image + 4 * i), expectedImage[i]) << i;
    }
    const std::vector<uint8_t> grey = test::camtask_support::greyOf(test::inspection_cycle::makePicture(640, 480, true, 3));
    // Eight words of 4 bytes come before the pixels, hence 32. The pixels are grey, one byte each.
    EXPECT_EQ(std::memcmp(image + 32, grey.data(), grey.size()), 0);
    const uint8_t* tail = image + 32 + grey.size();
    // The tail is four words and then the script: the inspection number first, the script's length
    // at byte 12 and its text from byte 16.
    EXPECT_EQ(wordAt(tail), 4u);
    EXPECT_EQ(wordAt(tail + 8), 0u);
    const uint32_t scriptLength = wordAt(tail + 12);
    EXPECT_GT(scriptLength, 0u);
    // The first word does not count itself. The 52 is the name length's 4 bytes, the image's 32
    // and the tail's 16.
    EXPECT_EQ(remaining, nameLength + grey.size() + scriptLength + 52);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(tail + 16), scriptLength).find(kSuccess), std::string::npos);
    delete[] block;
    // Fetching the block also removed the entry from the log.
    EXPECT_EQ(logCommand(1203), 0);
}

// The web form's route: the block is made in the log task's own task and
// polled for from another, as GetLog does; all of it is there once its
// address is (ThreadSanitizer reports a hand-over that does not order them).
TEST_F(LogStreamTest, WebBlockPostedToTheLogTaskArrivesWhole)
{
    startSensor();
    manager->set_insp_log_mode(LOGALL);
    manager->set_insp_log_image_enable(true);
    startLogged();
    iteration(true);
    const std::vector<uint8_t> grey = test::camtask_support::greyOf(test::inspection_cycle::makePicture(640, 480, true, 3));
    // The order matters: the first fetch takes the single entry, so the second finds the log
    // empty.
    for (const bool logged : {true, false}) {
        SCOPED_TRACE(logged ? "the logged entry" : "the empty log");
        LogBlockSlot slot{nullptr};
        CMF_Variant address;
        address.value.data = &slot;
        ASSERT_EQ(InspLogTask::Instance()->putQueue(new CMF_Command_VAR(1299, address)), 0);
        ASSERT_TRUE(ktest::eventually([&] { return slot.load(std::memory_order_acquire) != nullptr; }));
        // The unique_ptr frees the block on each way out of the loop body, the continue and a
        // failed ASSERT included.
        const std::unique_ptr<char[]> block(slot.load(std::memory_order_acquire));
        const auto* at = reinterpret_cast<const uint8_t*>(block.get());
        if (!logged) {
            EXPECT_EQ(wordAt(at), 0u);
            continue;
        }
        const uint32_t nameLength = wordAt(at + 4);
        // This is an ASSERT because the offset of the pixels below is worked out from the length.
        ASSERT_EQ(nameLength, std::strlen("inspection 4") + 1);
        EXPECT_EQ(std::string(block.get() + 8), "inspection 4");
        EXPECT_EQ(std::memcmp(at + 8 + nameLength + 32, grey.data(), grey.size()), 0);
    }
}

}  // namespace lmsx::log_stream_test
