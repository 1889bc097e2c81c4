// The rows of the trigger, line, inspection-choice and log messages, run
// through the sensor's own table: what each posts to which task, the PC's
// codes both ways, the line settings the camera file keeps, and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "inspection/InspMgrTask.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::trigger_line_and_log_rows_test {

using inspmgr_support::RecorderTask;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;

// Where a row's command goes.
enum class Receiver { Manager, Log, Trigger, Camera };

// The base fixture supplies the manager, the log and camera recorders, and the reply capture. This
// class adds recorders for the manager's and the trigger task's slots, so a test can read what a
// row posted while its getters still read the real manager.
class TriggerLineAndLogRowsTest : public pchandler_support::PcHandlerTest {
protected:
    void SetUp() override
    {
        // The base comes first so that the recorder made below takes the manager's slot over from
        // it; the base's own set-up would otherwise have the last word on that slot.
        PcHandlerTest::SetUp();
        // The manager is read directly; what is posted to it is recorded.
        managerQueue = std::make_unique<RecorderTask>(TASK_INSPMGR);
        trigger = std::make_unique<RecorderTask>(TASK_TRIGGERTASK);
    }
    void TearDown() override
    {
        // Posted commands must be freed while the recorders still exist, as their lists hold the
        // last pointers to them.
        for (RecorderTask* recorder : {managerQueue.get(), log.get(), trigger.get(), cam.get()}) {
            freeKept(*recorder);
        }
        trigger.reset();
        managerQueue.reset();
        // The slot would still name the recorder destroyed above, so the real manager goes back in
        // before the base takes its own parts down.
        TaskList::Instance()->SetTask(TASK_INSPMGR, manager);
        PcHandlerTest::TearDown();
    }

    // Frees what the rows posted: heap commands, except the trigger task's,
    // which are the dispatcher's own and went with it.
    void freeKept(RecorderTask& recorder)
    {
        // Pointers kept by the trigger recorder may already be dead, so they are neither read nor
        // deleted, just dropped by the clear below.
        if (&recorder != trigger.get()) {
            for (CMF_Command_VAR* command : recorder.commands()) {
                if (command != nullptr) {
                    // The parameter's array is released first, because after the delete nothing
                    // would point to it.
                    command->getParam1().deleteArray();
                    delete command;
                }
            }
        }
        recorder.clear();
    }

    // Camera leaves the switch by break and takes the return after it, so every path through the
    // function returns a recorder.
    RecorderTask& recorderOf(Receiver receiver)
    {
        switch (receiver) {
        case Receiver::Manager:
            return *managerQueue;
        case Receiver::Log:
            return *log;
        case Receiver::Trigger:
            return *trigger;
        case Receiver::Camera:
            break;
        }
        return *cam;
    }

    // Reads the union member that fits the tag, so stale upper bytes of a narrow value cannot
    // spoil a comparison. A VT_I1 comes back unsigned, and a VT_EMPTY goes through the default,
    // where the rows expect 0.
    static uint32_t valueOf(const CMF_Variant& v)
    {
        switch (v.tag) {
        case VT_I1:
        case VT_UI1:
            return v.value.u8;
        case VT_UI2:
            return v.value.u16;
        default:
            return v.value.u32;
        }
    }

    // Reply id and status of a status-only frame.
    static std::pair<uint32_t, int32_t> idAndStatus(const Frame& f)
    {
        // Joins four bytes, high byte first: 00 00 04 29 gives 1065. A frame starts with the id at
        // 0, the length at 4 and the status at 8, so it must have at least 12 bytes.
        auto word = [&f](size_t at) {
            return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
        };
        return {word(0), static_cast<int32_t>(word(8))};
    }

    std::unique_ptr<RecorderTask> managerQueue;
    std::unique_ptr<RecorderTask> trigger;
};

// Each case runs one row and checks three things: the reply's id and status, the id posted to the
// receiver, and the posted parameter after conversion. The request's tag and value often differ
// from what is posted.
TEST_F(TriggerLineAndLogRowsTest, SettersPostTheirCommandAndAnswerUnderTheRequestsId)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint16_t tag;
        uint32_t value;
        Receiver receiver;
        // Usually the request's own id; the iteration limit is the exception, coming in as 1066
        // and going out as 1085.
        uint32_t posted;
        uint16_t postedTag;
        uint32_t postedValue;
    };
    // The capture and log rows translate the PC's codes into the manager's small numbers: 2111
    // becomes 2 and 2112 becomes 0. A code outside the table is still answered as done and falls
    // back to a fixed choice, 3 for capture and 0 for logging. For the override, 256 is 0x100,
    // whose low byte is 0.
    const Case cases[] = {
        {"override inspection", 1060, VT_I4, 7, Receiver::Manager, 1060, VT_UI4, 7},
        {"override on", 1062, VT_I4, 1, Receiver::Manager, 1062, VT_I1, 1},
        {"override 256 travels as its low byte: off", 1062, VT_I4, 256, Receiver::Manager, 1062, VT_I1, 0},
        {"iteration limit goes as 1085", 1066, VT_I4, 50, Receiver::Manager, 1085, VT_UI4, 50},
        {"pass and fail counts reset", 1068, VT_EMPTY, 0, Receiver::Manager, 1068, VT_EMPTY, 0},
        {"select register", 1186, VT_I4, 3, Receiver::Manager, 1186, VT_UI4, 3},
        {"start-up select", 1194, VT_UI4, 4, Receiver::Manager, 1194, VT_UI4, 4},
        {"multi pulse", 1296, VT_UI2, 1, Receiver::Manager, 1296, VT_UI2, 1},
        {"reference image cache", 1316, VT_UI2, 2, Receiver::Manager, 1316, VT_UI2, 2},
        {"capture image", 1178, VT_UI2, 1, Receiver::Manager, 1178, VT_UI2, 1},
        {"capture extra data", 1321, VT_UI2, 1, Receiver::Manager, 1321, VT_UI2, 1},
        {"log image", 1182, VT_UI2, 1, Receiver::Manager, 1182, VT_UI2, 1},
        {"log extra data", 1322, VT_UI2, 0, Receiver::Manager, 1322, VT_UI2, 0},
        {"capture fail", 1064, VT_I4, 2111, Receiver::Manager, 1064, VT_UI2, 2},
        {"capture all", 1064, VT_I4, 2112, Receiver::Manager, 1064, VT_UI2, 0},
        {"capture code unknown: none", 1064, VT_I4, 9999, Receiver::Manager, 1064, VT_UI2, 3},
        {"log none", 1180, VT_I4, 2303, Receiver::Manager, 1180, VT_UI2, 0},
        {"log all", 1180, VT_I4, 2300, Receiver::Manager, 1180, VT_UI2, 3},
        {"log remote fail", 1180, VT_I4, 2309, Receiver::Manager, 1180, VT_UI2, 6},
        {"log code unknown: none", 1180, VT_I4, 3, Receiver::Manager, 1180, VT_UI2, 0},
        {"log ring", 1198, VT_I4, 2305, Receiver::Log, 1198, VT_I4, 1},
        {"log strategy unknown: FIFO", 1198, VT_I4, 1, Receiver::Log, 1198, VT_I4, 0},
        {"log flush", 1200, VT_EMPTY, 0, Receiver::Log, 1200, VT_EMPTY, 0},
        {"log oldest", 1201, VT_EMPTY, 0, Receiver::Log, 1201, VT_EMPTY, 0},
        {"log all entries", 1202, VT_EMPTY, 0, Receiver::Log, 1202, VT_EMPTY, 0},
        {"log missed reset", 1205, VT_EMPTY, 0, Receiver::Log, 1205, VT_EMPTY, 0},
        {"software trigger", 1235, VT_EMPTY, 0, Receiver::Trigger, 1235, VT_EMPTY, 0},
        {"PC trigger", 1352, VT_EMPTY, 0, Receiver::Trigger, 1352, VT_EMPTY, 0},
        {"strobe", 1142, VT_UI1, 2, Receiver::Camera, 1142, VT_UI1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTask& recorder = recorderOf(c.receiver);
        // Emptying the recorder before the row lets the checks below demand exactly one command,
        // even when earlier cases went to the same receiver.
        freeKept(recorder);
        const std::vector<Frame> sent = runRow(c.id, scalar(c.tag, c.value));
        ASSERT_EQ(sent.size(), 1u);
        // The PC matches replies by its own request id, so 1066 is answered as 1066 although 1085
        // was posted.
        EXPECT_EQ(idAndStatus(sent[0]), std::make_pair(c.id, int32_t{CommsMgr::kDone}));
        EXPECT_EQ(recorder.ids(), std::vector<uint32_t>{c.posted});
        if (c.receiver == Receiver::Trigger) {
            continue;  // the dispatcher's own command went with it
        }
        const std::vector<CMF_Command_VAR*> posted = recorder.commands();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]->getParam1().tag, c.postedTag);
        EXPECT_EQ(valueOf(posted[0]->getParam1()), c.postedValue);
    }
}

// A row checks the tag before it acts. Each id is sent a tag close to the one it takes, such as
// VT_UI4 where VT_I4 is expected, to show that no conversion between integer types is tried.
TEST_F(TriggerLineAndLogRowsTest, AnotherTagOrTooFewBytesAnswersOneAndPostsNothing)
{
    const std::pair<uint32_t, uint16_t> cases[] = {
        {1060, VT_UI4}, {1062, VT_UI2}, {1066, VT_UI4}, {1186, VT_UI4}, {1194, VT_I4}, {1296, VT_I4},
        {1316, VT_I4},  {1178, VT_I4},  {1321, VT_I4},  {1182, VT_I4},  {1322, VT_I4}, {1064, VT_UI2},
        {1180, VT_UI2}, {1198, VT_UI4}, {1142, VT_UI2}, {1306, VT_I4},  {1140, VT_UI1}, {1144, VT_UI1},
    };
    for (const auto& [id, tag] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rowStatus(id, scalar(tag, 1)), CommsMgr::kWrongType);
    }
    // A pin configuration needs three bytes (pin, physical type, function), so two are too few
    // even under the right array tag.
    std::vector<uint8_t> twoBytes = {2, 1};
    EXPECT_EQ(rowStatus(1140, pchandler_support::arrayOf(VT_ARRAY_UI1, twoBytes)), CommsMgr::kWrongType);
    // A line type needs two bytes, the line and its type; one byte is refused the same way.
    twoBytes.resize(1);
    EXPECT_EQ(rowStatus(1144, pchandler_support::arrayOf(VT_ARRAY_UI1, twoBytes)), CommsMgr::kWrongType);
    EXPECT_TRUE(managerQueue->ids().empty());
    EXPECT_TRUE(log->ids().empty());
    EXPECT_TRUE(cam->ids().empty());
}

// Both ids post the same command, 1123, and the PC gets no frame back, so a caller must not wait
// for a reply to either.
TEST_F(TriggerLineAndLogRowsTest, SingleIterationHasTwoIdsAndNoAnswer)
{
    EXPECT_TRUE(runRow(1129).empty());
    EXPECT_TRUE(runRow(1159).empty());
    EXPECT_EQ(managerQueue->ids(), (std::vector<uint32_t>{1123, 1123}));
}

// State is set directly on the real manager and the whole reply is compared byte for byte, which
// pins the id, length, status, tag and value together.
TEST_F(TriggerLineAndLogRowsTest, GettersAnswerTheManagersStateInThePcsCodes)
{
    struct Case {
        const char* name;
        void (*prepare)(InspMgrTask&);
        uint32_t id;
        const char* frame;
    };
    // The length counts what follows it: 4 status bytes, 2 tag bytes and the value, so 0a is 10
    // for a 32-bit value. Capture pass is sent as 08 3e, which is 2110. An array adds a 4-byte
    // count before its elements: 12 hex is 18, or 4 + 2 + 4 + 2 * 4. The register's -5 travels as
    // ff ff ff fb.
    const Case cases[] = {
        {"capture pass", [](InspMgrTask& m) { m.set_capture_mode(CAPTURE_NEXT_PASS); }, 1065,
         "00 00 04 29 00 00 00 0a 00 00 00 00 00 03 00 00 08 3e"},
        {"capture remote fail", [](InspMgrTask& m) { m.set_capture_mode(CAPTURE_NEXT_REMOTE_FAIL); }, 1065,
         "00 00 04 29 00 00 00 0a 00 00 00 00 00 03 00 00 08 44"},
        {"log fail", [](InspMgrTask& m) { m.set_insp_log_mode(LOGFAIL); }, 1181,
         "00 00 04 9d 00 00 00 0a 00 00 00 00 00 03 00 00 08 fd"},
        {"log none", [](InspMgrTask& m) { m.set_insp_log_mode(LOGNONE); }, 1181,
         "00 00 04 9d 00 00 00 0a 00 00 00 00 00 03 00 00 08 ff"},
        {"multi pulse", [](InspMgrTask& m) { m.set_multi_pulse_enable(true); }, 1297,
         "00 00 05 11 00 00 00 08 00 00 00 00 00 12 00 01"},
        {"select register", [](InspMgrTask& m) { m.set_hw_select_register(-5); }, 1187,
         "00 00 04 a3 00 00 00 0a 00 00 00 00 00 03 ff ff ff fb"},
        // The fixture overrides to inspection 1.
        {"enabled inspection and override", [](InspMgrTask&) {}, 1061,
         "00 00 04 25 00 00 00 12 00 00 00 00 20 13 00 00 00 02 00 00 00 01 00 00 00 01"},
        {"override state", [](InspMgrTask&) {}, 1063, "00 00 04 27 00 00 00 0a 00 00 00 00 00 03 00 00 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager is shared by all cases and not reset between them, so a case that depends on
        // a state has to set it here itself.
        c.prepare(*manager);
        EXPECT_EQ(runRow(c.id), std::vector<Frame>{hexFrame(c.frame)});
    }
}

// The reply carries the request's own tag and value back in both cases. With VT_UI2 the status is
// 1 instead of 0, but the 5 is still echoed, now in two bytes, which makes the length 8 instead of
// 10.
TEST_F(TriggerLineAndLogRowsTest, UnlockingALogEntryEchoesTheRequestEvenWithAnotherTag)
{
    EXPECT_EQ(runRow(1089, scalar(VT_I4, 5)),
              std::vector<Frame>{hexFrame("00 00 04 41 00 00 00 0a 00 00 00 00 00 03 00 00 00 05")});
    EXPECT_EQ(runRow(1089, scalar(VT_UI2, 5)),
              std::vector<Frame>{hexFrame("00 00 04 41 00 00 00 08 00 00 00 01 00 12 00 05")});
}

// The same request is sent twice, first while inspecting and then in idle, so the mode alone
// decides between refusal and storage.
TEST_F(TriggerLineAndLogRowsTest, PinConfigurationIsAppliedAndKeptOnlyInIdle)
{
    // The order is pin, physical type, function.
    std::vector<uint8_t> passOnPin2 = {2, IO_PNP, IO_PASS};
    const CMF_Variant request = pchandler_support::arrayOf(VT_ARRAY_UI1, passOnPin2);
    setInspectMode(INSPECT_MODE_INSPECT);
    EXPECT_EQ(rowStatus(1140, request), CommsMgr::kRefused);
    // The 2 names the pin to read. The other two members start with values unlike the request's,
    // so a read that left them alone could not look like a stored setting.
    IO_CONFIG_STRUCT stored{2, IO_NPN, IO_INPUT};
    LMSXFileIO::Instance()->get_io_configuration(stored);
    EXPECT_NE(stored.ioType, IO_PASS);

    setInspectMode(INSPECT_MODE_IDLE);
    EXPECT_EQ(rowStatus(1140, request), CommsMgr::kDone);
    // Reading through a reloaded camera file shows that the setting reached storage and not just
    // the copy in memory.
    reloadCameraFile()->get_io_configuration(stored);
    EXPECT_EQ(stored.physicalType, IO_PNP);
    EXPECT_EQ(stored.ioType, IO_PASS);
    const std::vector<Frame> all = runRow(1141);
    ASSERT_EQ(all.size(), 1u);
    // The first 18 bytes are id, length, status, tag and element count (4 + 4 + 4 + 2 + 4). The
    // other 12 are three bytes for each of four pins. Pin 2 is the second group, starting at
    // offset 3, so its physical type is at 4 and its function at 5.
    ASSERT_EQ(all[0].size(), 18u + 12u);
    EXPECT_EQ(all[0][18 + 4], IO_PNP);
    EXPECT_EQ(all[0][18 + 5], IO_PASS);
}

// These requests have the right tag and enough bytes, so they pass the shape check and fail on
// their values. That gives kFailed, not kWrongType or kRefused.
TEST_F(TriggerLineAndLogRowsTest, APinConfigurationTheHardwareRefusesIsAFailureAndNotKept)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case has one byte out of range and the other two acceptable, so a failure points to a
    // single check.
    const Case cases[] = {
        {"no such pin", {6, IO_NPN, IO_PASS}},
        {"no such physical type", {3, 2, IO_PASS}},
        {"no such function", {3, IO_NPN, 14}},
    };
    IO_CONFIG_STRUCT pin3{3, IO_NPN, IO_INPUT};
    LMSXFileIO::Instance()->get_io_configuration(pin3);
    // Compared with what was stored before, since the test does not depend on which function pin 3
    // starts with.
    const IO_TYPE before = pin3.ioType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        EXPECT_EQ(rowStatus(1140, pchandler_support::arrayOf(VT_ARRAY_UI1, bytes)), CommsMgr::kFailed);
    }
    // Starting from a fresh struct keeps the first read's result from being mistaken for the
    // second's.
    pin3 = IO_CONFIG_STRUCT{3, IO_NPN, IO_INPUT};
    LMSXFileIO::Instance()->get_io_configuration(pin3);
    EXPECT_EQ(pin3.ioType, before);
}

// One row serves both lines; the first byte chooses the line and the second gives its type. Each
// line has its own entry in the camera file, so both are read back from a reloaded file.
TEST_F(TriggerLineAndLogRowsTest, SystemLineTypeIsKeptForTheTriggerAndProductLines)
{
    std::vector<uint8_t> triggerPnp = {IO_TRIGGER_LINE, IO_PNP};
    EXPECT_EQ(rowStatus(1144, pchandler_support::arrayOf(VT_ARRAY_UI1, triggerPnp)), CommsMgr::kDone);
    EXPECT_EQ(reloadCameraFile()->get_trigger_port_physical_type(), IO_PNP);
    // The request names the line and the answer is that line's type in a single byte, 01 for PNP.
    // The length is 7: status 4, tag 2, value 1.
    EXPECT_EQ(runRow(1145, scalar(VT_UI1, IO_TRIGGER_LINE)),
              std::vector<Frame>{hexFrame("00 00 04 79 00 00 00 07 00 00 00 00 00 11 01")});
    std::vector<uint8_t> productPnp = {IO_PRODUCT_SELECT_LINE, IO_PNP};
    EXPECT_EQ(rowStatus(1144, pchandler_support::arrayOf(VT_ARRAY_UI1, productPnp)), CommsMgr::kDone);
    EXPECT_EQ(reloadCameraFile()->get_product_port_physical_type(), IO_PNP);
    // With another tag the value carries nothing.
    EXPECT_EQ(statusIn(runRow(1145, scalar(VT_UI2, 1))), CommsMgr::kWrongType);
}

// Both settings are written by one row and then read from a reloaded camera file, as the sensor
// would after starting again.
TEST_F(TriggerLineAndLogRowsTest, StrobeAndSetupModeSurviveARestart)
{
    EXPECT_EQ(rowStatus(1142, scalar(VT_UI1, STROBE_IMAGE_DEPENDENT)), CommsMgr::kDone);
    // Begins with a value other than the one sent, so the comparison passes only if the file
    // supplied it.
    EXTERNAL_STROBE_FUNCTION strobe = STROBE_DISABLED;
    reloadCameraFile()->get_external_strobe_function(strobe);
    EXPECT_EQ(strobe, STROBE_IMAGE_DEPENDENT);

    // True comes first, so the later false has to overwrite a stored true and cannot pass merely
    // because nothing was ever written.
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        // Any value but 0 selects the mode: 7 is stored as true and reads back as 1, not as 7.
        EXPECT_EQ(rowStatus(1306, scalar(VT_UI2, selected ? 7 : 0)), CommsMgr::kDone);
        EXPECT_EQ(reloadCameraFile()->GetSetupModeSelected(), selected);
        const std::vector<Frame> sent = runRow(1307);
        ASSERT_EQ(sent.size(), 1u);
        // Values go out high byte first, so the last byte of the frame is the low byte of the
        // flag.
        EXPECT_EQ(sent[0].back(), selected ? 1 : 0);
    }
}

}  // namespace lmsx::test::trigger_line_and_log_rows_test
