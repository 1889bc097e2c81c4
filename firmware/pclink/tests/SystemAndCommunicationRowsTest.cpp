// The rows of the sensor as a whole and of the communication settings, run
// through the sensor's own table: the error-log text, comm ports, the remote
// command channel and the PC's INI file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/product/ProductManager.h"
#include "messaging/CMF_VariantArray.h"
#include "pclink/PcIniFile.h"
#include "pclink/SystemErrorLogs.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCHandler.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::system_and_communication_rows_test {

using inspmgr_support::RecorderTask;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;

std::string textOfLines(int count, const char* last = "")
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text + last;
}

// Mode "w" empties an existing file, so a case starts from exactly this text. The ASSERT leaves
// only this helper: the calling test runs on after a failed open, with the failure recorded.
void writeSensorFile(const char* name, const std::string& text)
{
    FILE* file = ioFopen(name, "w");
    ASSERT_NE(file, nullptr) << name;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A file that can't be opened gives "(missing)", so a comparison tells it apart from an empty one.
// The binary read keeps line ends as they are stored.
std::string sensorFileText(const char* name)
{
    FILE* file = ioFopen(name, "rb");
    if (file == nullptr) {
        return "(missing)";
    }
    std::string text;
    char block[256];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        text.append(block, n);
    }
    std::fclose(file);
    return text;
}

// The lines of an error-log text after its two counts.
std::vector<std::string> linesOf(const std::vector<uint8_t>& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 2; i < text.size(); ++i) {
        // A zero byte ends each line, so characters after the last zero are dropped and the line
        // count comes out short. The bytes 2, 0, 'x', 0, 'l', 'a', 's', 't', 0 give "x" and
        // "last".
        if (text[i] == 0) {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(text[i]);
        }
    }
    return lines;
}

// A request text as the PC sends it (the caller keeps the characters).
CMF_Variant pcText(std::string& characters) { return pchandler_support::text(characters); }

// Comm ports, channels and the INI document live in singletons that outlast a test. The fixture
// drops them on both sides of each test; otherwise a port built or a file loaded by one test would
// still answer in the next.
class SystemAndCommunicationRowsTest : public pchandler_support::PcHandlerTest {
protected:
    void SetUp() override
    {
        PcHandlerTest::SetUp();
        forgetCommHandlers();
        pclink::PcIniFile::Instance().forget();
    }
    // Runs in the reverse order of SetUp: the handlers and the INI document go while the base
    // fixture is still up.
    void TearDown() override
    {
        forgetCommHandlers();
        pclink::PcIniFile::Instance().forget();
        PcHandlerTest::TearDown();
    }

    // The comm port and channel handlers are built afresh over this test's camera file.
    static void forgetCommHandlers()
    {
        {
            // The lock covers both the delete and the reset, so code that takes the same mutex
            // never sees the pointer to the deleted handler. The inner block releases it before
            // the channel handler is dropped.
            MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
            delete CommPortHandler::m_comm_port_handler_ptr;
            CommPortHandler::m_comm_port_handler_ptr = nullptr;
        }
        // The exchange takes the pointer out before the object is deleted, so a later read of it
        // finds null. With no handler built this deletes null, which does nothing.
        delete RCCHandler::m_rcc_handler_ptr.exchange(nullptr);
    }

    // A UDP port (it binds nothing) with the given address in the camera file, built.
    static void buildUdpPort(TY_COMM_PORT_ID id, uint32_t address)
    {
        TY_FILEIO_IP_PORT_CONFIG config{};
        LMSXFileIO* file = LMSXFileIO::Instance();
        // The file numbers its IP ports from zero, so IP2 is looked up as id IP2 - IP1. Only IP
        // port ids may be passed here.
        const auto fileId = static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1);
        // The stored record is read first, so fields not set below, such as the mask, keep the
        // values they have in the file.
        file->get_ip_comm_port_config(fileId, config);
        config.protocol = FILEIO_UDP_IP;
        config.address = address;
        config.port = 40000;
        ASSERT_TRUE(file->set_ip_comm_port_config(fileId, &config));
        // The port is built only after its record is stored. The ASSERTs leave just this helper,
        // so a test goes on even if the port was not built.
        ASSERT_EQ(CommPortHandler::Instance()->initialize_port(id), COMM_OK);
    }

    // Reads four bytes with the highest first: 00 00 04 8b gives 0x48b, which is 1163. The bytes
    // are widened before the shift, so a top byte of 0x80 or more doesn't overflow a signed int.
    // The frame must reach at least to at + 3.
    static uint32_t word(const Frame& f, size_t at)
    {
        return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
    }
};

// The text starts with two one-byte counts, system log first, and then holds the lines of both
// logs in the same order. That is why the last line comes from the catastrophic log whenever that
// log has any.
TEST_F(SystemAndCommunicationRowsTest, ErrorLogsAreCountedAndCutAsThePcReadsThem)
{
    struct Case {
        const char* name;
        std::string system;
        std::string catastrophic;  // "-": no file
        uint8_t systemCount;
        uint8_t catastrophicCount;
        const char* lastLine;
    };
    // The counts stop at 255. A byte that wrapped would show 300 lines as 300 - 256 = 44. In the
    // last case "last" has no line end but still counts, which makes two lines.
    const Case cases[] = {
        {"empty log, no catastrophic log", "", "-", 0, 0, nullptr},
        {"catastrophic log stops at 255 lines", "a\n", textOfLines(300), 1, 255, "line 254"},
        {"system log count does not wrap", textOfLines(300), "b\n", 255, 1, "b"},
        {"a last line without line end keeps its last character", "x\nlast", "-", 2, 0, "last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSensorFile("/Tffs0/pc_syslog.txt", c.system);
        // The case before may have left a catastrophic log behind, so it is removed first; a "-"
        // case then really runs without the file.
        ioRemove("/Tffs0/pc_catlog.txt");
        if (c.catastrophic != "-") {
            writeSensorFile("/Tffs0/pc_catlog.txt", c.catastrophic);
        }
        const std::vector<uint8_t> text = pclink::errorLogText("/Tffs0/pc_syslog.txt", "/Tffs0/pc_catlog.txt");
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text[0], c.systemCount);
        EXPECT_EQ(text[1], c.catastrophicCount);
        const std::vector<std::string> lines = linesOf(text);
        // The lines found must agree with the two counts: 1 + 255 = 256 in the second case. The
        // sum is made in size_t, as it doesn't fit a byte.
        EXPECT_EQ(lines.size(), size_t{c.systemCount} + c.catastrophicCount);
        if (c.lastLine != nullptr && !lines.empty()) {
            EXPECT_EQ(lines.back(), c.lastLine);
        }
    }
    ioRemove("/Tffs0/pc_syslog.txt");
    ioRemove("/Tffs0/pc_catlog.txt");
}

// Both logs offer 255 long lines, more together than the text can hold. The system log goes in
// whole and the catastrophic log gets the room that is left, in whole lines only.
TEST_F(SystemAndCommunicationRowsTest, ErrorLogTextEndsWhereALineNoLongerFits)
{
    // 135-character lines (the longest one read whole): 136 bytes of the text each.
    std::string longLines;
    // Line i is filled with the letter i % 26 places after 'a', so the last line that got in can
    // be told by its letter.
    for (int i = 0; i < 255; ++i) {
        longLines.append(135, static_cast<char>('a' + i % 26));
        longLines += '\n';
    }
    writeSensorFile("/Tffs0/pc_syslog.txt", longLines);
    writeSensorFile("/Tffs0/pc_catlog.txt", longLines);
    const std::vector<uint8_t> text = pclink::errorLogText("/Tffs0/pc_syslog.txt", "/Tffs0/pc_catlog.txt");
    EXPECT_LE(text.size(), pclink::kErrorLogBytes);
    EXPECT_EQ(text[0], 255);
    // Two bytes go to the counts and 136 to each line, and the division drops a line that would
    // fit only in part. The 255 system lines are then taken off, which leaves the catastrophic
    // count.
    EXPECT_EQ(text[1], (pclink::kErrorLogBytes - 2) / 136 - 255);
    // Counts start at one and line numbers at zero: with a count of 100 the last line is number
    // 99, and 99 % 26 = 21 gives 'v'. The full 135 characters show that it was not cut.
    EXPECT_EQ(linesOf(text).back(), std::string(135, static_cast<char>('a' + (text[1] - 1) % 26)));
    ioRemove("/Tffs0/pc_syslog.txt");
    ioRemove("/Tffs0/pc_catlog.txt");
}

TEST_F(SystemAndCommunicationRowsTest, ErrorLogRowAnswersTheSensorsLogs)
{
    SystemError::Instance()->clear_system_error_log();
    ioRemove(ProductManager::CatastrophicSystemErrorLogFullPath);
    // 04 8b is the row's own number, 1163. The word at offset 8 is the status, zero here, and the
    // data from offset 18 on is just the two zero counts.
    EXPECT_EQ(runRow(1163), std::vector<Frame>{hexFrame("00 00 04 8b 00 00 00 0c 00 00 00 00 20 11 00 00 00 02 00 00")});
}

// Reads a port through row 1185, changes it through row 1184, then looks for the change both in
// the built port and in the camera file.
TEST_F(SystemAndCommunicationRowsTest, IpPortIsReadAsNumbersAndChangedFromThem)
{
    buildUdpPort(IP2, 0x0A010203);
    std::vector<Frame> sent = runRow(1185, scalar(VT_UI1, IP2));
    ASSERT_EQ(sent.size(), 1u);
    // Data starts at offset 18 and holds four 32-bit words: protocol at 18, address at 22 and port
    // number at 30. The word at 26 is not compared, since buildUdpPort leaves the mask as it was.
    ASSERT_EQ(sent[0].size(), 18u + 16u);
    EXPECT_EQ(word(sent[0], 18), 1u);
    EXPECT_EQ(word(sent[0], 22), 0x0A010203u);
    EXPECT_EQ(word(sent[0], 30), 40000u);

    std::vector<uint32_t> change = {IP2, 1, 0xC0A80005, 0xFFFFFF00, 40001};
    EXPECT_EQ(rowStatus(1184, pchandler_support::arrayOf(VT_ARRAY_UI4, change)), CommsMgr::kDone);
    const CommPortConfigData* record = nullptr;
    ASSERT_EQ(CommPortHandler::Instance()->get_port_configuration(IP2, record), COMM_OK);
    const auto* ip = dynamic_cast<const CommPortConfigDataIP*>(record);
    // The cast gives null for a record that is not of an IP port, so this check must come before
    // the texts are read.
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip->get_net_mask(), "255.255.255.0");
    EXPECT_STREQ(ip->get_ip_address(), "192.168.0.5");
    TY_FILEIO_IP_PORT_CONFIG stored{};
    // Reading the camera file again shows that the change was stored and not just taken over by
    // the running port.
    reloadCameraFile()->get_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(IP2 - IP1), stored);
    EXPECT_EQ(stored.mask, 0xFFFFFF00u);
    EXPECT_EQ(stored.port, 40001u);
}

TEST_F(SystemAndCommunicationRowsTest, CommPortRefusals)
{
    buildUdpPort(IP2, 0x0A010203);
    struct Case {
        const char* name;
        std::vector<uint32_t> values;
        int32_t status;
    };
    // A list too short for its kind of port is a wrong type, whatever its values. A list of full
    // length with a value that can't be used fails instead. An IP port needs five values, and six
    // are still too few for a serial port.
    const Case cases[] = {
        {"too few for an IP port", {IP2, 1, 0, 0}, CommsMgr::kWrongType},
        {"too few for a serial port", {COM1, 2, 0, 0, 0, 0}, CommsMgr::kWrongType},
        {"no such port", {40, 1, 0, 0, 40001}, CommsMgr::kFailed},
        {"no such protocol", {IP2, 7, 0, 0, 40001}, CommsMgr::kFailed},
        {"port number out of range", {IP2, 1, 0, 0, 0x80000000u}, CommsMgr::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> values = c.values;
        EXPECT_EQ(rowStatus(1184, pchandler_support::arrayOf(VT_ARRAY_UI4, values)), c.status);
    }
    setInspectMode(INSPECT_MODE_INSPECT);
    // These are the values that row 1184 accepts in the test before, so the refusal here comes
    // from the inspect mode alone.
    std::vector<uint32_t> change = {IP2, 1, 0xC0A80005, 0xFFFFFF00, 40001};
    EXPECT_EQ(rowStatus(1184, pchandler_support::arrayOf(VT_ARRAY_UI4, change)), CommsMgr::kRefused);
    setInspectMode(INSPECT_MODE_IDLE);
    // Back in idle mode, 17 has the right type and fails on its value, while IP2 is a good value
    // sent in the wrong type.
    EXPECT_EQ(statusIn(runRow(1185, scalar(VT_UI1, 17))), CommsMgr::kFailed);
    EXPECT_EQ(statusIn(runRow(1185, scalar(VT_UI2, IP2))), CommsMgr::kWrongType);
}

// The nine variants of a channel record (texts kept by the caller).
class ChannelRequest {
public:
    // The text variants refer to characters in m_texts, and m_list is given the addresses of
    // m_items. The object must therefore stay in place until the request is done; a copy would
    // still refer to the original's members.
    ChannelRequest(uint32_t enabled, uint32_t port, std::string name)
        : m_texts{std::move(name), "<", ">", ",", ";"}
    {
        m_items[0] = scalar(VT_I4, 0);
        m_items[1] = scalar(VT_UI4, enabled);
        m_items[2] = scalar(VT_I4, port);
        m_items[3] = pcText(m_texts[0]);
        m_items[4] = scalar(VT_I4, 0);
        // Items 5 to 8 take texts 1 to 4, the four marks "<", ">", "," and ";". Text 0, the name,
        // has already gone into item 3.
        for (int i = 5; i < 9; ++i) {
            m_items[i] = pcText(m_texts[i - 4]);
        }
        for (CMF_Variant& item : m_items) {
            m_list.Add(&item);
        }
    }
    // The result only points at m_list, so it is good for as long as this request object lives.
    // The count must match the nine items added in the constructor.
    CMF_Variant variant()
    {
        CMF_Variant v;
        v.tag = VT_ARRAY_VARIANT;
        v.count = 9;
        v.value.array = &m_list;
        return v;
    }

private:
    std::string m_texts[5];
    CMF_Variant m_items[9];
    CMF_VariantArray m_list;
};

// Both requests differ only in the enabled flag. The disabled one is stored without a command to
// the remote command task; the enabled one also posts command 1345 with the port id.
TEST_F(SystemAndCommunicationRowsTest, ChannelIsStoredAndOnlyAnEnabledOneMovesTheRemoteCommandPort)
{
    buildUdpPort(IP3, 0x0A010203);
    ChannelRequest off(0, IP3, "ascii");
    EXPECT_EQ(rowStatus(1335, off.variant()), CommsMgr::kDone);
    EXPECT_TRUE(rcmd->ids().empty());
    TY_FILEIO_RCC_CONFIG stored{};
    ASSERT_EQ(RCCHandler::Instance()->get_rcc_configuration(FILEIO_RCC0, stored), 1);
    EXPECT_EQ(stored.port, IP3);
    EXPECT_STREQ(stored.startText, "<");
    EXPECT_STREQ(stored.responseDelimiter, ";");

    ChannelRequest on(1, IP3, "ascii");
    EXPECT_EQ(rowStatus(1335, on.variant()), CommsMgr::kDone);
    const std::vector<CMF_Command_VAR*> posted = kept(*rcmd, 1345);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->getParam1().tag, VT_UI4);
    EXPECT_EQ(posted[0]->getParam1().value.u32, static_cast<uint32_t>(IP3));
    // The recorded command is freed only after its parameter has been checked. The record is then
    // cleared, so the last check of this test sees only what the refused requests posted.
    freeRecorded(rcmd.get(), {1345});
    rcmd->clear();

    // The request is enabled and names a good port, so it would post a command if it were taken. A
    // name of 128 characters is too long.
    ChannelRequest tooLong(1, IP3, std::string(128, 'n'));
    EXPECT_EQ(rowStatus(1335, tooLong.variant()), CommsMgr::kWrongType);
    EXPECT_EQ(rowStatus(1335, scalar(VT_I4, 0)), CommsMgr::kWrongType);
    EXPECT_TRUE(rcmd->ids().empty());
}

TEST_F(SystemAndCommunicationRowsTest, IniEntriesNeedALoadedFileAndSurviveItsSave)
{
    std::string entry = "Camera|Name|front";
    // SetUp has forgotten the document, so there is nothing yet to put an entry into.
    EXPECT_EQ(rowStatus(1313, pcText(entry)), CommsMgr::kRefused);
    std::string path = "/Tffs0/pc_settings.ini";
    ioRemove(path.c_str());
    // Not there yet: the load fails, yet the name is kept and the save makes the file.
    EXPECT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kFailed);
    EXPECT_EQ(rowStatus(1313, pcText(entry)), CommsMgr::kDone);
    EXPECT_EQ(rowStatus(1311, scalar(VT_I4, 0)), CommsMgr::kDone);
    EXPECT_EQ(sensorFileText(path.c_str()), "[Camera]\nName=front\n");

    // Without this the next read could be answered from the document in memory. Now the value has
    // to come from the saved file.
    pclink::PcIniFile::Instance().forget();
    EXPECT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kDone);
    std::string key = "Camera|Name";
    std::string missing = "Camera|Place";
    const std::vector<Frame> found = runRow(1312, pcText(key));
    ASSERT_EQ(found.size(), 1u);
    // A value comes back in a field of 80 bytes, whatever its length, and ends at the first zero.
    // An entry that isn't there is no error: the status is zero and the text is empty.
    ASSERT_EQ(found[0].size(), 18u + 80u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&found[0][18])), "front");
    const std::vector<Frame> none = runRow(1312, pcText(missing));
    ASSERT_EQ(none.size(), 1u);
    ASSERT_EQ(none[0].size(), 18u + 80u);
    EXPECT_EQ(word(none[0], 8), 0u);
    EXPECT_EQ(none[0][18], 0);
    ioRemove(path.c_str());
}

TEST_F(SystemAndCommunicationRowsTest, IniRequestsOutsideTheRulesAreRefused)
{
    std::string path = "/Tffs0/pc_rules.ini";
    writeSensorFile(path.c_str(), "");
    // An empty file is enough for a good load. With a document in place, a refused entry below
    // can't be mistaken for one sent before any load, which would answer kRefused.
    EXPECT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kDone);
    struct Case {
        const char* name;
        uint32_t id;
        std::string text;
    };
    // Section, key and value may not reach 80 characters, the size of the field in which a value
    // is returned. The last path has 7 + 249 = 256 characters.
    const Case cases[] = {
        {"empty section", 1313, "|Key|value"},
        {"empty key", 1313, "Section||value"},
        {"80-character key", 1313, "Section|" + std::string(80, 'k') + "|v"},
        {"80-character value", 1313, "Section|Key|" + std::string(80, 'v')},
        {"80-character section read", 1312, std::string(80, 's') + "|Key"},
        {"empty path", 1310, ""},
        {"256-character path", 1310, "/Tffs0/" + std::string(249, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const std::vector<Frame> sent = runRow(c.id, pcText(text));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(word(sent[0], 8), static_cast<uint32_t>(CommsMgr::kWrongType));
    }
    EXPECT_EQ(rowStatus(1313, scalar(VT_I4, 1)), CommsMgr::kWrongType);
    ioRemove(path.c_str());
}

TEST_F(SystemAndCommunicationRowsTest, AnIniFileOutsideTheSensorsVolumesIsNeitherReadNorWritten)
{
    std::string outside = "../../pc_escape.ini";
    // Unlike the name of a file that merely isn't there yet, this one is not kept: the entry after
    // it is refused and the save has nothing to write.
    EXPECT_EQ(rowStatus(1310, pcText(outside)), CommsMgr::kFailed);
    std::string entry = "A|B|c";
    EXPECT_EQ(rowStatus(1313, pcText(entry)), CommsMgr::kRefused);
    EXPECT_EQ(rowStatus(1311, scalar(VT_I4, 0)), CommsMgr::kFailed);
    // Looks at the host's file system directly, since the sensor's own file calls only show what
    // lies inside its volumes.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(volumeDataRoot()).parent_path() / "pc_escape.ini"));
}

// A load that fails while the stored file is out of reach for a moment loses
// nothing of it. Where nothing stood at its name at the load (moved away, its
// folder swapped), the empty document keeps the name but may only create the
// file: the save that finds it back is refused. Where something stood there
// that could not be read (a folder, a FIFO), the document is forgotten and
// entries are refused as before any load.
TEST_F(SystemAndCommunicationRowsTest, AFailedIniLoadLeavesTheStoredFileAsItWas)
{
    const std::string folder = "/Tffs0/pc_ini";
    const std::string away = "/Tffs0/pc_ini_away";
    std::string path = folder + "/pc.ini";
    const std::string stored = "[Camera]\nName=front\nPlace=line 3\n\n[Link]\nPort=24000\n";
    enum class OutOfReach { FileMoved, FolderSwapped, FolderAtItsName, FifoAtItsName };
    struct Case {
        const char* name;
        OutOfReach how;
        bool loadedBefore;  // a load of the file succeeded first
        int entryStatus;    // of 1313 and 1312 after the failed load
    };
    // With nothing at the name, entries are taken into an empty document; with something
    // unreadable there, they are refused. The cases with a good load first show that the failed
    // load replaces the earlier document and doesn't fall back on it.
    const Case cases[] = {
        {"file moved away", OutOfReach::FileMoved, false, CommsMgr::kDone},
        {"folder swapped", OutOfReach::FolderSwapped, false, CommsMgr::kDone},
        {"file moved away after a good load", OutOfReach::FileMoved, true, CommsMgr::kDone},
        {"folder swapped after a good load", OutOfReach::FolderSwapped, true, CommsMgr::kDone},
        {"a folder at its name", OutOfReach::FolderAtItsName, false, CommsMgr::kRefused},
        {"a FIFO at its name after a good load", OutOfReach::FifoAtItsName, true, CommsMgr::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with a good load, and that document must not carry over into the next
        // one.
        pclink::PcIniFile::Instance().forget();
        ioMkdir(folder.c_str());
        writeSensorFile(path.c_str(), stored);
        if (c.loadedBefore) {
            ASSERT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kDone);
        }
        const bool swapFolder = c.how == OutOfReach::FolderSwapped;
        const std::string movedFrom = swapFolder ? folder : path;
        const std::string movedTo = swapFolder ? away : folder + "/pc.ini.away";
        ASSERT_EQ(ioRename(movedFrom.c_str(), movedTo.c_str()), 0);
        if (swapFolder) {
            // The folder is there again but empty, so the path leads to a real folder that has no
            // such file.
            ASSERT_EQ(ioMkdir(folder.c_str()), 0);
        } else if (c.how == OutOfReach::FolderAtItsName) {
            ASSERT_EQ(ioMkdir(path.c_str()), 0);
        } else if (c.how == OutOfReach::FifoAtItsName) {
            // mkfifo is a call of the host, so it needs the resolved host path. Opening a FIFO to
            // read normally waits for a writer, and here there is none; the load has to come back
            // with a failure.
            ASSERT_EQ(mkfifo(volumeResolve(path.c_str()).value().c_str(), 0600), 0);
        }
        EXPECT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kFailed);
        // Whatever was put in the way is removed so that the rename back finds the name free. A
        // file that was only moved left nothing there.
        if (c.how != OutOfReach::FileMoved) {
            ASSERT_EQ(ioRemove(swapFolder ? folder.c_str() : path.c_str()), 0);
        }
        ASSERT_EQ(ioRename(movedTo.c_str(), movedFrom.c_str()), 0);

        // The value differs from the stored "front", so a save that got through would show in the
        // file. The read after the next good load must give "front" again, which shows that this
        // entry was dropped.
        std::string entry = "Camera|Name|back";
        std::string key = "Camera|Name";
        EXPECT_EQ(rowStatus(1313, pcText(entry)), c.entryStatus);
        EXPECT_EQ(rowStatus(1312, pcText(key)), c.entryStatus);
        EXPECT_EQ(rowStatus(1311, scalar(VT_I4, 0)), CommsMgr::kFailed);
        EXPECT_EQ(sensorFileText(path.c_str()), stored);
        // A good load afterwards finds every entry.
        EXPECT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kDone);
        const std::vector<Frame> read = runRow(1312, pcText(key));
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(read[0].size(), 18u + 80u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&read[0][18])), "front");
        // The file goes first, as a folder can be removed only when it is empty.
        ioRemove(path.c_str());
        ioRmdir(folder.c_str());
    }
}

// The reader takes white space off the ends of section names, keys and
// values: an entry written with some there would come back renamed, changed
// or not at all. Each is refused, and the save that follows leaves the file
// as it was.
TEST_F(SystemAndCommunicationRowsTest, IniTextsWithWhiteSpaceAtTheirEndsAreRefused)
{
    std::string path = "/Tffs0/pc_blanks.ini";
    // This is exactly the form in which a save writes the document, so a save with nothing changed
    // gives the same text and the file can be compared as a whole.
    const std::string stored = "[Camera]\nName=front\n";
    writeSensorFile(path.c_str(), stored);
    ASSERT_EQ(rowStatus(1310, pcText(path)), CommsMgr::kDone);
    // The same value again: every later 1311 saves.
    std::string same = "Camera|Name|front";
    ASSERT_EQ(rowStatus(1313, pcText(same)), CommsMgr::kDone);
    const char* const texts[] = {
        " Camera|Place|line 3",  "Camera |Place|line 3", "Camera|\tPlace|line 3", "Camera|Place |line 3",
        "Camera|Place| line 3",  "Camera|Place|line 3\t", "Camera|Place|  ",       "Camera|Name|back ",
        "Camera|Name| back",     "Link\t|Port|24000",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string request = text;
        EXPECT_EQ(rowStatus(1313, pcText(request)), CommsMgr::kWrongType);
        // Saving after each refusal brings out an entry that was reported as refused but still got
        // into the document.
        EXPECT_EQ(rowStatus(1311, scalar(VT_I4, 0)), CommsMgr::kDone);
        EXPECT_EQ(sensorFileText(path.c_str()), stored);
    }
    ioRemove(path.c_str());
}

}  // namespace lmsx::test::system_and_communication_rows_test
