// The FTP server's settings and its life over real sockets: login data from
// the data root, time-outs that free the session slots, delayed answers to
// wrong passwords, uploads through temporaries, and a stop that ends sessions still
// connected.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FtpTestClient.h"
#include "KernelTestSupport.h"
#include "SilentCrowd.h"
#include "TempDataRoot.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/addressSlots.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/sockLib.h"

namespace {

using namespace std::chrono_literals;

// A client address other than the tests' usual 127.0.0.1 (host order).
constexpr uint32_t kOtherFtpAddress = 0x7f000010;

TEST(FtpServerSettings, FactoryLoginUnlessTheDataRootSetsOne)
{
    TempDataRoot root;
    FtpSettings factory = ftpSettingsLoad();
    EXPECT_EQ(factory.user, "target");
    EXPECT_EQ(factory.password, "quillmark");
    EXPECT_EQ(factory.port, 21);
    EXPECT_FALSE(factory.listenOnAll);

    EXPECT_EQ(factory.maxSessions, 8u);
    EXPECT_EQ(factory.maxSessionsPerAddress, 2u);
    EXPECT_EQ(factory.loginTimeoutSeconds, 30u);
    EXPECT_EQ(factory.idleTimeoutSeconds, 300u);

    std::ofstream(root.path() + "/ftp.conf") << "user=service\r\npassword=a=b c\nport=2121\nlisten=all\nnoise\nport=70000\n"
                                                "max-sessions=3\nlogin-timeout=5\nidle-timeout=60\r\n"
                                                "max-sessions-per-address=1\nmax-sessions-per-address=x\n"
                                                "max-sessions=0\nlogin-timeout=-1\nidle-timeout=1x\n";
    FtpSettings set = ftpSettingsLoad();
    EXPECT_EQ(set.user, "service");
    EXPECT_EQ(set.password, "a=b c");
    EXPECT_EQ(set.port, 2121);  // an impossible port later in the file is ignored
    EXPECT_TRUE(set.listenOnAll);
    // Likewise a cap or time-out that is zero or not a number.
    EXPECT_EQ(set.maxSessions, 3u);
    EXPECT_EQ(set.maxSessionsPerAddress, 1u);
    EXPECT_EQ(set.loginTimeoutSeconds, 5u);
    EXPECT_EQ(set.idleTimeoutSeconds, 60u);
}

// A server on a fresh data root whose volumes exist.
class FtpServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(*volumeResolve("/Tffs0/"));
        std::filesystem::create_directories(*volumeResolve("/RamDisk0/"));
    }
    int start(const FtpSettings& settings = {}, uint32_t address = INADDR_LOOPBACK)
    {
        int port = server_.start(address, 0, settings);
        EXPECT_GT(port, 0);
        return port;
    }
    std::string hostPath(const std::string& sensorName) { return *volumeResolve(sensorName.c_str()); }
    std::vector<std::string> namesIn(const std::string& sensorFolder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hostPath(sensorFolder))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    testing::AssertionResult holds(const std::string& sensorName, const std::string& bytes)
    {
        std::ifstream in(hostPath(sensorName), std::ios::binary);
        const std::string found(std::istreambuf_iterator<char>(in), {});
        if (found == bytes) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << sensorName << " holds " << found.size() << " other bytes, not the "
                                           << bytes.size() << " expected";
    }
    // What uploadAPart sends.
    static std::string uploadedPart() { return std::string(256 * 1024, 'n'); }
    // Begins an upload onto sensorName and sends it a part, until that has
    // begun to reach the upload's temporary: the data connection, still
    // open, or -1.
    int uploadAPart(FtpTestClient& client, const std::string& sensorName)
    {
        const int data = client.passive();
        if (data < 0 || !client.command("STOR " + sensorName).starts_with("150 ")) {
            return -1;
        }
        const std::string part = uploadedPart();
        // Bounded: more than the sockets hold, the send waits on the server to read.
        timeval limit{ktest::kPatience.count(), 0};
        setsockopt(data, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        send(data, part.data(), part.size(), MSG_NOSIGNAL);
        const std::string folder = sensorName.substr(0, sensorName.rfind('/'));
        const bool arriving = ktest::eventually([&] {
            for (const auto& entry : std::filesystem::directory_iterator(hostPath(folder))) {
                if (atomicReplaceIsTemporary(entry.path().filename().string()) && entry.file_size() > 0) {
                    return true;
                }
            }
            return false;
        });
        return arriving ? data : -1;
    }

    TempDataRoot root_;
    FtpServer server_;
};

// Until their login time-out, clients that have not logged in hold their
// slots: at the cap, a newcomer from an address that holds one already
// replaces none. The factory's login time-out is far longer than the test.
TEST_F(FtpServerTest, ClientsThatHaveNotLoggedInHoldTheirSlotsAtTheCap)
{
    FtpSettings settings;
    int port = start(settings);
    std::vector<std::unique_ptr<FtpTestClient>> silent;
    for (unsigned i = 0; i < settings.maxSessions; ++i) {
        silent.push_back(std::make_unique<FtpTestClient>(port, kOtherFtpAddress + i));
        ASSERT_TRUE(silent.back()->reply().starts_with("220 ")) << i;
    }
    FtpTestClient refused(port, kOtherFtpAddress);
    EXPECT_TRUE(refused.reply().starts_with("421 Too many users"));
    EXPECT_TRUE(silent[0]->command("NOOP").starts_with("200 "));
    EXPECT_TRUE(silent[1]->command("USER target").starts_with("331 "));
}

// At their login time-out they lose them, however long the clients took to
// come: nothing here has to happen within the second the time-out allows.
TEST_F(FtpServerTest, ClientsThatNeverLogInLoseTheirSlotsAfterTheLoginTimeout)
{
    FtpSettings settings;
    settings.loginTimeoutSeconds = 1;
    int port = start(settings);
    std::vector<std::unique_ptr<FtpTestClient>> silent;
    for (unsigned i = 0; i < settings.maxSessions; ++i) {
        silent.push_back(std::make_unique<FtpTestClient>(port, kOtherFtpAddress + i));
        ASSERT_TRUE(silent.back()->reply().starts_with("220 ")) << i;
    }
    // Commands short of a login do not hold the slot: answered before the
    // time-out or not, they are followed by it.
    const struct {
        size_t client;
        const char* command;
        const char* answer;
    } shortOfALogin[] = {{0, "NOOP", "200 "}, {1, "USER target", "331 "}};
    for (const auto& c : shortOfALogin) {
        silent[c.client]->send(c.command);
    }
    for (size_t i = 0; i < silent.size(); ++i) {
        std::string line = silent[i]->reply();
        for (const auto& c : shortOfALogin) {
            if (c.client == i && line.starts_with(c.answer)) {
                line = silent[i]->reply();
            }
        }
        ASSERT_EQ(line, "421 Login timeout (1 seconds): closing control connection") << i;
        EXPECT_TRUE(silent[i]->closedByServer()) << i;
    }
    FtpTestClient later(port);
    EXPECT_TRUE(later.login());
}

// Fifty connections that never log in hold no other client up, and each is
// closed at the login time-out; from one address, a few beyond its share wait
// for a place and those beyond them are refused at once.
TEST_F(FtpServerTest, FiftySilentClientsDoNotHoldUpAnotherAndAreTimedOut)
{
    FtpSettings settings;
    settings.maxSessions = 64;
    settings.loginTimeoutSeconds = 2;
    int port = start(settings);
    for (const SilentCrowd& crowd : silentCrowds(kOtherFtpAddress, 2)) {
        SCOPED_TRACE(crowd.what);
        std::vector<std::unique_ptr<FtpTestClient>> silent;
        std::vector<std::unique_ptr<FtpTestClient>> waiting;
        for (uint32_t i = 0; i < SilentCrowd::kClients; ++i) {
            auto client = std::make_unique<FtpTestClient>(port, crowd.address(i));
            if (crowd.withinShare(i, settings.maxSessionsPerAddress)) {
                ASSERT_TRUE(client->reply().starts_with("220 ")) << i;
                silent.push_back(std::move(client));
            } else if (crowd.withinShare(i, settings.maxSessionsPerAddress + AddressSlots::kWaitingPerAddress)) {
                waiting.push_back(std::move(client));
            } else {
                EXPECT_TRUE(client->reply().starts_with("421 Too many users")) << i;
            }
        }
        FtpTestClient user(port);
        ASSERT_TRUE(user.login());
        EXPECT_TRUE(user.command("PWD").starts_with("257 "));
        for (auto& client : silent) {
            EXPECT_EQ(client->reply(), "421 Login timeout (2 seconds): closing control connection");
            EXPECT_TRUE(client->closedByServer());
        }
        // The places the silent ones leave go to those that wait.
        for (auto& client : waiting) {
            EXPECT_TRUE(client->reply().starts_with("220 "));
        }
    }
}

TEST_F(FtpServerTest, AnIdleSessionIsClosedButATransferInProgressIsNotIdle)
{
    FtpSettings settings;
    settings.loginTimeoutSeconds = 1;
    settings.idleTimeoutSeconds = 1;
    int port = start(settings);
    FtpTestClient mover(port);
    ASSERT_TRUE(mover.login());
    // Longer than either time-out, with data moving all along.
    std::vector<std::string> chunks(4, std::string(1000, 'x'));
    EXPECT_TRUE(mover.store("/RamDisk0/slow.bin", chunks, 450ms).starts_with("226 "));
    EXPECT_EQ(std::filesystem::file_size(hostPath("/RamDisk0/slow.bin")), 4000u);
    EXPECT_TRUE(mover.command("NOOP").starts_with("200 "));

    const auto silentSince = std::chrono::steady_clock::now();
    ASSERT_EQ(mover.reply(), "421 Timeout (1 seconds): closing control connection");
    EXPECT_GE(std::chrono::steady_clock::now() - silentSince, 900ms);
    EXPECT_TRUE(mover.closedByServer());
}

TEST_F(FtpServerTest, AWrongPasswordIsAnsweredLateWhileOtherSessionsGoOn)
{
    FtpSettings settings;
    // Long enough for the other session to log in and run a command.
    settings.loginDelay = LoginDelayPolicy{1500ms, 6000ms, 60s};
    int port = start(settings);
    FtpTestClient guesser(port);
    ASSERT_TRUE(guesser.reply().starts_with("220 "));
    ASSERT_TRUE(guesser.command("USER target").starts_with("331 "));
    const auto sent = std::chrono::steady_clock::now();
    guesser.send("PASS wrong");
    // Taken and counted: the server records a failure before it waits out its delay.
    ASSERT_TRUE(ktest::eventually([&] { return server_.loginFailing("127.0.0.1"); }));

    // Another address logs in correctly at once, and its session runs.
    FtpTestClient user(port, kOtherFtpAddress);
    EXPECT_TRUE(user.login());
    EXPECT_TRUE(user.command("PWD").starts_with("257 "));
    EXPECT_FALSE(guesser.replyWaiting()) << "the wrong password was answered before the delay";

    // The guesser's own address settles its next attempt, right or wrong, only
    // after that delay: a hit would otherwise show at once to a guesser that
    // keeps many attempts open.
    FtpTestClient sameAddress(port);
    EXPECT_TRUE(sameAddress.login());
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 1400ms);
    EXPECT_TRUE(guesser.reply().starts_with("530 "));
}

// One address holds at most its share of the sessions not yet logged in,
// whatever it does with them; another address is let in meanwhile.
TEST_F(FtpServerTest, OneAddressHoldsOnlyItsShareOfTheSessionsNotLoggedIn)
{
    FtpSettings settings;
    settings.loginDelay = LoginDelayPolicy{30s, 30s, 60s};  // longer than the test
    int port = start(settings);
    const uint32_t crowd = kOtherFtpAddress;
    std::vector<std::unique_ptr<FtpTestClient>> held;
    for (unsigned i = 0; i < settings.maxSessionsPerAddress; ++i) {
        held.push_back(std::make_unique<FtpTestClient>(port, crowd));
        ASSERT_TRUE(held.back()->reply().starts_with("220 ")) << i;
    }
    // Beyond its share, a few of an address's newcomers wait for a place, in
    // the order they came; the next is refused.
    std::vector<std::unique_ptr<FtpTestClient>> waiting;
    const auto fillLine = [&](size_t count) {
        while (waiting.size() < count) {
            waiting.push_back(std::make_unique<FtpTestClient>(port, crowd));
        }
    };
    fillLine(AddressSlots::kWaitingPerAddress);
    EXPECT_TRUE(FtpTestClient(port, crowd).reply().starts_with("421 Too many users"));
    FtpTestClient other(port);
    ASSERT_TRUE(other.login());
    EXPECT_TRUE(other.command("PWD").starts_with("257 "));

    // A session that logs in no longer counts against its address: the first that waits gets its place.
    ASSERT_TRUE(held[0]->command("USER target").starts_with("331 "));
    ASSERT_TRUE(held[0]->command("PASS quillmark").starts_with("230 "));
    ASSERT_TRUE(waiting[0]->reply().starts_with("220 "));

    // A guess makes way for the next that waits once its failure counts,
    // while its answer is held back.
    ASSERT_TRUE(held[1]->command("USER target").starts_with("331 "));
    held[1]->send("PASS wrong");
    ASSERT_TRUE(waiting[1]->reply().starts_with("220 "));
    EXPECT_TRUE(held[1]->closedByServer());

    // One that waits for its turn has not failed yet: it keeps its place
    // (the line stays full) unless it hangs up, which frees it at once.
    ASSERT_TRUE(waiting[1]->command("USER target").starts_with("331 "));
    waiting[1]->send("PASS wrong");
    fillLine(AddressSlots::kWaitingPerAddress + 2);
    EXPECT_TRUE(FtpTestClient(port, crowd).reply().starts_with("421 Too many users"));
    waiting[1].reset();
    EXPECT_TRUE(waiting[2]->reply().starts_with("220 "));
}

// At the cap, a client from an address that holds no session replaces the
// oldest session not logged in, so that a crowd of addresses cannot keep
// others out; logged-in sessions are never replaced.
TEST_F(FtpServerTest, AtTheCapANewAddressReplacesTheOldestSessionNotLoggedIn)
{
    FtpSettings settings;
    settings.maxSessions = 4;
    int port = start(settings);
    const auto from = [](int address) { return kOtherFtpAddress + static_cast<uint32_t>(address); };
    FtpTestClient user(port, from(0));
    ASSERT_TRUE(user.login());
    std::vector<std::unique_ptr<FtpTestClient>> silent;
    for (int address : {1, 1, 2}) {
        silent.push_back(std::make_unique<FtpTestClient>(port, from(address)));
        ASSERT_TRUE(silent.back()->reply().starts_with("220 "));
    }
    EXPECT_TRUE(FtpTestClient(port, from(2)).reply().starts_with("421 Too many users"));

    std::vector<std::unique_ptr<FtpTestClient>> newcomers;
    for (size_t i = 0; i < silent.size(); ++i) {
        newcomers.push_back(std::make_unique<FtpTestClient>(port, from(3 + static_cast<int>(i))));
        ASSERT_TRUE(newcomers.back()->login()) << i;
        EXPECT_TRUE(silent[i]->closedByServer()) << i;
        EXPECT_TRUE(newcomers.back()->command("PWD").starts_with("257 ")) << i;
    }
    EXPECT_TRUE(user.command("PWD").starts_with("257 "));
    EXPECT_TRUE(FtpTestClient(port, from(9)).reply().starts_with("421 Too many users"));
}

// An address whose sessions failed a login lets its next client in in their
// place: a guesser does not shut out the users behind the same address.
TEST_F(FtpServerTest, AGuessingAddressStillLetsItsOwnUsersIn)
{
    FtpSettings settings;
    settings.loginDelay = LoginDelayPolicy{10ms, 40ms, 60s};
    int port = start(settings);
    std::vector<std::unique_ptr<FtpTestClient>> guessers;
    for (unsigned i = 0; i < settings.maxSessionsPerAddress; ++i) {
        guessers.push_back(std::make_unique<FtpTestClient>(port));
        ASSERT_TRUE(guessers.back()->reply().starts_with("220 "));
        ASSERT_TRUE(guessers.back()->command("USER target").starts_with("331 "));
        ASSERT_TRUE(guessers.back()->command("PASS wrong").starts_with("530 "));
    }
    FtpTestClient user(port);
    ASSERT_TRUE(user.login());
    EXPECT_TRUE(guessers[0]->closedByServer());
    EXPECT_TRUE(guessers[1]->command("USER target").starts_with("331 "));
}

// A correct login forgets its address's failures: the next mistake waits
// the first delay again, not a doubled one.
TEST_F(FtpServerTest, ACorrectLoginClearsTheAddresssFailures)
{
    FtpSettings settings;
    settings.loginDelay = LoginDelayPolicy{250ms, 4000ms, 60s};
    int port = start(settings);
    FtpTestClient client(port);
    ASSERT_TRUE(client.reply().starts_with("220 "));
    const auto wrong = [&client] {
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(client.command("USER target").starts_with("331 "));
        EXPECT_TRUE(client.command("PASS wrong").starts_with("530 "));
        return std::chrono::steady_clock::now() - sent;
    };
    wrong();
    EXPECT_GE(wrong(), 500ms);
    EXPECT_TRUE(server_.loginFailing("127.0.0.1"));
    EXPECT_TRUE(client.command("USER target").starts_with("331 "));
    EXPECT_TRUE(client.command("PASS quillmark").starts_with("230 "));
    // Forgotten, the address starts over at the first delay (LoginDelayTest
    // times that on a clock of its own); without the correct login the next
    // mistake would wait 1 s.
    EXPECT_FALSE(server_.loginFailing("127.0.0.1"));
    EXPECT_GE(wrong(), 250ms);
    EXPECT_TRUE(server_.loginFailing("127.0.0.1"));
}

// Uploads write temporaries of the one naming every writer uses: a user's
// files named as uploads' temporaries once were, or as ours are (but not
// recorded as made by us), survive a start and uploads into their folders.
TEST_F(FtpServerTest, UsersFilesNamedLikeTemporariesSurviveAStartAndUploads)
{
    const std::string ours = std::filesystem::path(atomicReplaceTemporary("x")).filename().string();
    const std::string names[] = {
        "/Tffs0/.ftp~1", "/Tffs0/.ftp~2", "/Tffs0/.ftp~3", "/Tffs0/.ftp~4", "/Tffs0/lmsx.cam.ftp~3",
        "/Tffs0/Config/.ftp~12", "/RamDisk0/.ftp~1", "/Tffs0/" + ours, "/RamDisk0/" + ours,
    };
    std::filesystem::create_directories(hostPath("/Tffs0/Config"));
    for (const std::string& name : names) {
        std::ofstream(hostPath(name)) << "the user's " << name;
    }
    // The sensor's start: the recorded leftovers of writes go, then the server starts.
    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    for (const char* upload : {"/Tffs0/a.txt", "/Tffs0/b.txt", "/Tffs0/a.txt", "/Tffs0/Config/c.ini",
                               "/RamDisk0/d.ins"}) {
        EXPECT_TRUE(client.store(upload, {"uploaded"}).starts_with("226 ")) << upload;
    }
    for (const std::string& name : names) {
        std::ifstream in(hostPath(name));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's " + name);
    }
}

TEST_F(FtpServerTest, UploadsUpToTheLongestNameArriveWholeAndLeaveNoTemporary)
{
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    for (size_t length : {1u, 250u, 255u}) {
        const std::string name = "/Tffs0/" + std::string(length, 'n');
        EXPECT_TRUE(client.store(name, {"first ", "second"}).starts_with("226 ")) << length;
        std::ifstream in(hostPath(name));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first second") << length;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hostPath("/Tffs0")), {}), 3);
}

// A name spelt like a temporary's, in any case, is another write's: no
// client uploads onto it. The servers' own old name is a name like any other.
TEST_F(FtpServerTest, UploadsToNamesOfTheTemporariesAreRefused)
{
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    const std::string ours = std::filesystem::path(atomicReplaceTemporary("x")).filename().string();
    std::string upper = ours;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const std::string& name : {"/Tffs0/" + ours, "/RamDisk0/" + upper}) {
        EXPECT_TRUE(client.store(name, {"x"}).starts_with("553 ")) << name;
        EXPECT_FALSE(std::filesystem::exists(hostPath(name))) << name;
    }
    EXPECT_TRUE(client.store("/Tffs0/.ftp~2", {"x"}).starts_with("226 "));
}

// With as many writes in progress as the record of temporaries takes, an
// upload is refused before its data connection opens, says why, and makes
// nothing; once a place is free it arrives.
TEST_F(FtpServerTest, AnUploadBeyondTheWritesInProgressIsRefusedForLater)
{
    std::ofstream(hostPath("/Tffs0/target.txt")) << "old";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    std::vector<std::string> held;
    for (size_t i = 0; i < kTemporaryRecordMaxWrites; ++i) {
        held.push_back(atomicReplaceTemporary("/RamDisk0/held"));
        ASSERT_TRUE(temporaryRecordReserve(held.back())) << i;
    }
    EXPECT_TRUE(client.command("STOR /Tffs0/target.txt").starts_with("450 /Tffs0/target.txt: too many files"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hostPath("/Tffs0")), {}), 1) << "nothing made";
    std::ifstream old(hostPath("/Tffs0/target.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");

    temporaryRecordDrop(held.back());
    EXPECT_TRUE(client.store("/Tffs0/target.txt", {"uploaded"}).starts_with("226 "));
    std::ifstream target(hostPath("/Tffs0/target.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "uploaded");
    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
}

// Another file put at the temporary's name while an upload is open (a hard
// link to a file outside, seen in the listing) is never taken for the
// upload: the upload fails, the target and the other file stay as they
// were, and the next upload arrives.
TEST_F(FtpServerTest, AnUploadWhoseTemporaryNameIsTakenFailsAndTakesNothing)
{
    const std::string outside = root_.path() + "/outside.txt";
    std::ofstream(outside) << "outside";
    std::ofstream(hostPath("/Tffs0/target.txt")) << "old";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    const int data = client.passive();
    ASSERT_TRUE(client.command("STOR /Tffs0/target.txt").starts_with("150 "));
    std::string temporary;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath("/Tffs0"))) {
        if (atomicReplaceIsTemporary(entry.path().filename().string())) {
            temporary = entry.path().string();
        }
    }
    ASSERT_FALSE(temporary.empty());
    std::filesystem::create_hard_link(outside, temporary + ".planted");
    std::filesystem::rename(temporary + ".planted", temporary);
    ASSERT_EQ(send(data, "uploaded", 8, MSG_NOSIGNAL), 8);
    close(data);
    EXPECT_TRUE(client.reply().starts_with("426 "));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    std::ifstream old(hostPath("/Tffs0/target.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");

    EXPECT_TRUE(client.store("/Tffs0/target.txt", {"uploaded"}).starts_with("226 "));
    std::ifstream target(hostPath("/Tffs0/target.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "uploaded");
    std::ifstream still(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), "outside");
}

// However an upload ends, it replaces the old file only when it arrived
// whole to a client that still waits for its reply. Otherwise the old file
// stays as it was with no temporary beside it, and a client still there is
// told so: 426, then 226 for its ABOR or 221 for its QUIT.
TEST_F(FtpServerTest, AnUploadReplacesTheOldFileOnlyWhenItsClientSawItThrough)
{
    std::string old;
    for (int i = 0; i < 5000; ++i) {
        old += static_cast<char>(i * 7);  // every byte value, line ends and NULs among them
    }
    const auto closeData = [](int& data) {
        close(data);
        data = -1;
    };
    // A client that gives up with the Telnet interrupt and Synch, ends the
    // data connection, and only then goes on.
    const auto synchThenDataEnd = [&](FtpTestClient& c, int& data) {
        c.sendSynch();
        closeData(data);
        std::this_thread::sleep_for(20ms);  // for the server to see the data's end first
    };
    // A client that sends the command once it has read the upload's reply.
    const auto onceAnswered = [&](const char* command) {
        return [&closeData, command](FtpTestClient& c, int& data) {
            closeData(data);
            EXPECT_TRUE(c.reply().starts_with("226 "));
            c.send(command);
        };
    };
    // A client stopped mid-upload: its data connection ends in order, its
    // control connection a moment later.
    const auto stoppedAfter = [&](std::chrono::milliseconds gap) {
        return [&closeData, gap](FtpTestClient& c, int& data) {
            closeData(data);
            std::this_thread::sleep_for(gap);
            c.hangUp(false);
        };
    };
    struct Case {
        const char* name;
        std::function<void(FtpTestClient&, int& data)> end;  // closes data when it is the client's to close
        std::vector<std::string> replies;  // how the replies begin; none once the client left
        bool replaced;
        unsigned dataTimeoutSeconds = 30;
    } const cases[] = {
        {"an orderly end", [&](FtpTestClient&, int& data) { closeData(data); }, {"226 "}, true},
        {"reset by the client",
         [](FtpTestClient&, int& data) {
             closeWithReset(data);
             data = -1;
         },
         {"426 "},
         false},
        {"silent until the data time-out", [](FtpTestClient&, int&) {}, {"426 "}, false, 1},
        // As Python's ftplib stopped by Ctrl-C ends them on an idle machine,
        // and on a busy one.
        {"the data's end, then the control connection's 2 ms later", stoppedAfter(2ms), {}, false},
        {"the data's end, then the control connection's 30 ms later", stoppedAfter(30ms), {}, false},
        {"a keep-alive amid the data, the data's end, then the control connection's a moment later",
         [&](FtpTestClient& c, int& data) {
             c.send("NOOP");
             // More than one read of the server's: the NOOP came before the last data.
             const std::string more(256 * 1024, 'm');
             send(data, more.data(), more.size(), MSG_NOSIGNAL);
             stoppedAfter(2ms)(c, data);
         },
         {},
         false},
        // Python's ftplib when an exception (a callback's cancel, Ctrl-C)
        // leaves its upload inside "with ftplib.FTP() as f:" or before
        // "finally: f.quit()".
        {"the data's end, then QUIT at once",
         [&](FtpTestClient& c, int& data) {
             closeData(data);
             c.send("QUIT");
         },
         {"426 ", "221 "},
         false},
        {"the data's end, then QUIT, and the client leaves without the replies",
         [&](FtpTestClient& c, int& data) {
             closeData(data);
             c.send("QUIT");
             c.hangUp(false);
         },
         {},
         false},
        {"QUIT, the control connection's end, then the data's end",
         [&](FtpTestClient& c, int& data) {
             c.send("QUIT");
             c.hangUp(false);
             closeData(data);
         },
         {},
         false},
        {"QUIT, then the data's end",
         [&](FtpTestClient& c, int& data) {
             c.send("QUIT");
             closeData(data);
         },
         {"426 ", "221 "},
         false},
        {"QUIT once the upload was answered", onceAnswered("QUIT"), {"221 "}, true},
        {"the data's end, then the next command at once",
         [&](FtpTestClient& c, int& data) {
             closeData(data);
             c.send("PWD");
         },
         {"226 ", "257 "},
         true},
        {"control connection closed, then the data's end",
         [&](FtpTestClient& c, int& data) {
             c.hangUp(false);
             closeData(data);
         },
         {},
         false},
        {"control connection reset, then the data's end",
         [&](FtpTestClient& c, int& data) {
             c.hangUp(true);
             closeData(data);
         },
         {},
         false},
        {"more commands than are held for after the transfer, then both ends",
         [&](FtpTestClient& c, int& data) {
             for (int i = 0; i < 4000; ++i) {
                 c.send("NOOP");
             }
             c.hangUp(false);
             closeData(data);
         },
         {},
         false},
        {"Synch, the data's end, then the control connection's",
         [&](FtpTestClient& c, int& data) {
             synchThenDataEnd(c, data);
             c.hangUp(false);
         },
         {},
         false},
        {"ABOR sent urgent, then the data's end",
         [&](FtpTestClient& c, int& data) {
             c.sendUrgent("ABOR");
             closeData(data);
         },
         {"426 ", "226 "},
         false},
        {"ABOR with the data connection left open",
         [](FtpTestClient& c, int&) {
             c.sendSynch();
             c.send("ABOR");
         },
         {"426 ", "226 "},
         false},
        {"the data's end, then ABOR",
         [&](FtpTestClient& c, int& data) {
             synchThenDataEnd(c, data);
             c.send("ABOR");
         },
         {"426 ", "226 "},
         false},
        {"ABOR once the upload was answered", onceAnswered("ABOR"), {"226 "}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(hostPath("/Tffs0/target.bin"), std::ios::binary) << old;
        FtpSettings settings;
        settings.dataTimeoutSeconds = c.dataTimeoutSeconds;
        FtpTestClient client(start(settings));
        ASSERT_TRUE(client.login());
        int data = uploadAPart(client, "/Tffs0/target.bin");
        ASSERT_GE(data, 0);
        c.end(client, data);
        for (const std::string& expected : c.replies) {
            EXPECT_EQ(client.reply().substr(0, expected.size()), expected);
        }
        if (c.replies.empty() || c.replies.back() == "221 ") {
            // Nobody to tell: the server is done once the temporary is gone.
            EXPECT_TRUE(ktest::eventually([&] { return namesIn("/Tffs0").size() == 1; }));
        } else {
            // Answered once the transfer has ended on the server's side too.
            EXPECT_TRUE(client.command("NOOP").starts_with("200 "));
        }
        if (data >= 0) {
            close(data);
        }
        EXPECT_EQ(namesIn("/Tffs0"), std::vector<std::string>{"target.bin"});
        EXPECT_TRUE(holds("/Tffs0/target.bin", c.replaced ? uploadedPart() : old));
    }
}

// A client that sends QUIT after its data and leaves without the replies
// gave up on its upload, whatever its size: the server may still be
// reading the data when the control connection ends, or have read it all.
TEST_F(FtpServerTest, AnUploadWhoseClientQuitsAndLeavesKeepsTheOldFile)
{
    int port = start();
    for (const size_t size : {size_t(0), size_t(1), size_t(8) << 20}) {
        SCOPED_TRACE(size);
        std::ofstream(hostPath("/Tffs0/target.bin")) << "old";
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 13 + i / 251);
        }
        FtpTestClient client(port);
        ASSERT_TRUE(client.login());
        const int data = client.passive();
        ASSERT_TRUE(client.command("STOR /Tffs0/target.bin").starts_with("150 "));
        ASSERT_EQ(send(data, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(size));
        close(data);
        client.send("QUIT");
        client.hangUp(false);
        EXPECT_TRUE(ktest::eventually([&] { return namesIn("/Tffs0").size() == 1; }));
        EXPECT_EQ(namesIn("/Tffs0"), std::vector<std::string>{"target.bin"});
        EXPECT_TRUE(holds("/Tffs0/target.bin", "old"));
    }
}

// Python's ftplib as its documentation shows it: an upload its progress
// callback cancels midway keeps the old file, whether the "with" block or a
// "finally: quit()" sends QUIT (quit() reads the 426); one seen through
// replaces it.
TEST_F(FtpServerTest, AnFtplibUploadCancelledByItsCallbackKeepsTheOldFile)
{
    const int port = start();
    const struct {
        const char* form;
        const char* ended;  // how the script's last line begins
        bool replaced;
    } cases[] = {{"with", "error_temp: 426 ", false}, {"finally", "error_temp: 426 ", false}, {"whole", "226 ", true}};
    std::string payload(1 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7 % 256);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        std::ofstream(hostPath("/Tffs0/target.bin")) << "old";
        const std::string command = ktest::peerGuarded("/usr/bin/python3 " + std::string(LMSX_SOURCE_DIR) +
                                                       "/platform/vxworks/tests/peers/ftplib_upload.py " +
                                                       std::to_string(port) + " " + c.form + " 2>&1");
        int exitCode = -1;
        const std::string output = ktest::runCommand(command, &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_TRUE(output.starts_with(c.ended)) << output;
        EXPECT_TRUE(ktest::eventually([&] { return namesIn("/Tffs0").size() == 1; }));
        EXPECT_TRUE(holds("/Tffs0/target.bin", c.replaced ? payload : "old"));
    }
}

// A folder put at a name the record of temporaries is written at, while
// the server runs, refuses uploads; the reply says why, and the old file
// stays. Once it is gone, uploads arrive again.
TEST_F(FtpServerTest, AnUploadTheRecordOfTemporariesCannotTakeSaysWhy)
{
    std::ofstream(hostPath("/Tffs0/target.txt")) << "old";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    for (const char* name : {"/.temporaries", "/.temporaries.new"}) {
        SCOPED_TRACE(name);
        const std::string inTheWay = root_.path() + name;
        std::filesystem::create_directories(inTheWay + "/a user's");
        EXPECT_EQ(client.store("/Tffs0/target.txt", {"uploaded"}),
                  "451 /Tffs0/target.txt: not written: something stands at the name of the record of temporaries "
                  "in the data root (named on the console)");
        EXPECT_TRUE(holds("/Tffs0/target.txt", "old"));
        EXPECT_EQ(namesIn("/Tffs0"), std::vector<std::string>{"target.txt"});
        std::filesystem::remove_all(inTheWay);
    }
    EXPECT_TRUE(client.store("/Tffs0/target.txt", {"uploaded"}).starts_with("226 "));
    EXPECT_TRUE(holds("/Tffs0/target.txt", "uploaded"));
}

// The server's stop ends an upload's data connection as a client's close
// would; the upload has not arrived whole all the same.
TEST_F(FtpServerTest, AnUploadEndedByTheServersStopKeepsTheOldFile)
{
    std::ofstream(hostPath("/Tffs0/target.bin")) << "old";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    const int data = uploadAPart(client, "/Tffs0/target.bin");
    ASSERT_GE(data, 0);
    server_.stop();  // once every session has ended
    close(data);
    EXPECT_EQ(namesIn("/Tffs0"), std::vector<std::string>{"target.bin"});
    EXPECT_TRUE(holds("/Tffs0/target.bin", "old"));
}

// A name the volume will not take is refused before the data connection
// opens, not with a failed transfer after the client sent everything.
TEST_F(FtpServerTest, NamesTheVolumeCannotTakeAreRefusedBeforeTheUpload)
{
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    const std::string tooLong(256, 'n');
    for (const std::string& name : {"/Tffs0/" + tooLong, "/Tffs0/" + tooLong + "/x"}) {
        EXPECT_TRUE(client.store(name, {"bytes"}).starts_with("553 ")) << name.size();
    }
    EXPECT_TRUE(std::filesystem::is_empty(hostPath("/Tffs0")));
}

// NLST, which lftp's cls, curl's names-only listing and Python's ftplib send:
// the names of a folder, one a line, in the order of the sensor's listing.
TEST_F(FtpServerTest, NameListsServeClientsThatCannotReadTheSensorsListing)
{
    std::filesystem::create_directories(hostPath("/Tffs0/Sub"));
    std::ofstream(hostPath("/Tffs0/lmsx.cam")) << "1234567";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    ASSERT_TRUE(client.command("CWD tffs0").starts_with("250 "));
    struct Case {
        const char* line;
        const char* opened;
        const char* bytes;
    } const cases[] = {
        {"NLST", "150 ", "Sub\r\nlmsx.cam\r\n"},
        {"NLST -a", "150 ", "Sub\r\nlmsx.cam\r\n"},
        {"nlst -la /TFFS0/", "150 ", "Sub\r\nlmsx.cam\r\n"},
        {"NLST sub", "150 ", ""},
        {"NLST /", "150 ", "Tffs0\r\nRamDisk0\r\n"},
        {"NLST missing", "550 ", ""},
        {"NLST lmsx.cam", "550 ", ""},
        {"NLST ../../etc", "550 ", ""},
    };
    for (const Case& c : cases) {
        FtpTestClient::Transfer got = client.fetch(c.line);
        EXPECT_EQ(got.opened.substr(0, 4), c.opened) << c.line;
        EXPECT_EQ(got.bytes, c.bytes) << c.line;
        EXPECT_EQ(got.closed.substr(0, 4), got.opened.starts_with("150 ") ? "226 " : "") << c.line;
    }
    EXPECT_TRUE(client.command("NOOP").starts_with("200 "));
}

// The updater's FTP client takes a reply that arrives while it still waits
// for an active-mode data connection for a failed transfer. On a loaded
// machine the final reply could overtake a data connection the client's
// system had not yet completed; it must therefore follow a download or
// listing only once the client has taken the data, however late it accepts.
TEST_F(FtpServerTest, ActiveTransfersAreReportedDoneOnlyOnceTheClientTookTheData)
{
    std::string file;
    for (int i = 0; i < 12000; ++i) {
        file += static_cast<char>('a' + i % 26);
    }
    std::ofstream(hostPath("/Tffs0/big.bin"), std::ios::binary) << file;
    for (int i = 0; i < 300; ++i) {
        std::ofstream(hostPath("/RamDisk0/file" + std::to_string(i) + ".txt")) << i;
    }
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    struct Case {
        const char* line;
        std::string arrives;  // what the data connection brings whole
    } const cases[] = {
        {"RETR /Tffs0/big.bin", file},
        {"LIST /RamDisk0", "file299.txt\r\n"},
        {"NLST /RamDisk0", "file299.txt\r\n"},
    };
    for (const Case& c : cases) {
        int listener = client.announceSlowDataPort();
        ASSERT_GE(listener, 0) << c.line;
        ASSERT_TRUE(client.command(c.line).starts_with("150 ")) << c.line;
        pollfd connected{listener, POLLIN, 0};
        ASSERT_EQ(poll(&connected, 1, 20000), 1) << c.line << ": the server never connected";
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(client.replyWaiting()) << c.line << ": reported done before the client took the data";

        int data = accept(listener, nullptr, nullptr);
        close(listener);
        const std::string bytes = FtpTestClient::readToEnd(data);
        close(data);
        EXPECT_TRUE(client.reply().starts_with("226 ")) << c.line;
        EXPECT_NE(bytes.find(c.arrives), std::string::npos) << c.line;
    }
    EXPECT_TRUE(client.command("NOOP").starts_with("200 "));
}

// An active data connection comes from the address the client reached,
// not the one the system would choose: clients refuse one from another
// address. An upload whose data connection the client refused or reset
// keeps the old file.
TEST_F(FtpServerTest, ActiveDataConnectionsComeFromTheAddressTheClientReached)
{
    constexpr uint32_t kSensorAddress = 0x7f000021;  // 127.0.0.33
    std::ofstream(hostPath("/Tffs0/down.txt")) << "down";
    const int port = start({}, kSensorAddress);
    FtpTestClient client(port, INADDR_LOOPBACK, kSensorAddress);
    ASSERT_TRUE(client.login());
    for (const char* line : {"RETR /Tffs0/down.txt", "LIST /Tffs0", "STOR /Tffs0/up.txt"}) {
        SCOPED_TRACE(line);
        const int listener = client.announceSlowDataPort();
        ASSERT_GE(listener, 0);
        ASSERT_TRUE(client.command(line).starts_with("150 "));
        const int data = accept(listener, nullptr, nullptr);
        close(listener);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ASSERT_EQ(getpeername(data, reinterpret_cast<sockaddr*>(&from), &length), 0);
        EXPECT_EQ(ntohl(from.sin_addr.s_addr), kSensorAddress);
        if (std::string(line).starts_with("STOR")) {
            ::send(data, "up", 2, MSG_NOSIGNAL);
        } else {
            FtpTestClient::readToEnd(data);
        }
        close(data);
        EXPECT_TRUE(client.reply().starts_with("226 "));
    }
    EXPECT_TRUE(holds("/Tffs0/up.txt", "up"));

    const struct {
        const char* name;
        bool accepted;  // refused before the server connected otherwise
        const char* closed;
        // 425 when the reset came before the server saw its connection complete
    } refusals[] = {{"refused", false, "425 "}, {"reset", true, "42"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        const int listener = client.announceSlowDataPort();
        ASSERT_GE(listener, 0);
        if (!r.accepted) {
            close(listener);
        }
        ASSERT_TRUE(client.command("STOR /Tffs0/up.txt").starts_with("150 "));
        if (r.accepted) {
            closeWithReset(accept(listener, nullptr, nullptr));
            close(listener);
        }
        EXPECT_TRUE(client.reply().starts_with(r.closed));
        EXPECT_TRUE(holds("/Tffs0/up.txt", "up"));
    }
}

// A byte 255 in a name that begins no Telnet command is part of the name,
// as curl sends it (undoubled); a doubled one stands for one.
TEST_F(FtpServerTest, AByte255InANameIsTheNameSent)
{
    std::ofstream(hostPath("/Tffs0/a")) << "a";
    std::ofstream(hostPath("/Tffs0/a\xff" "b")) << "a255b";
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    EXPECT_TRUE(client.store("/Tffs0/c\xff" "d", {"c255d"}).starts_with("226 "));
    EXPECT_TRUE(client.store("/Tffs0/e\xff\xff" "f", {"e255f"}).starts_with("226 "));
    EXPECT_TRUE(client.command("DELE /Tffs0/a\xff" "b").starts_with("250 "));
    std::vector<std::string> names = namesIn("/Tffs0");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c\xff" "d", "e\xff" "f"}));
    EXPECT_TRUE(holds("/Tffs0/c\xff" "d", "c255d"));
}

// Whatever becomes of a transfer's data connection (refused, never taken,
// closed early, given up on with an ABOR sent as Python's ftplib or as RFC
// 959 sends it),
// the transfer gets one final reply and every later command exactly its own:
// a reply too many or too few leaves the client taking each answer for the
// command before.
TEST_F(FtpServerTest, EachCommandGetsItsOwnReplyWhateverBecomesOfTheDataConnection)
{
    // Far more than the sockets between server and client hold.
    std::ofstream(hostPath("/Tffs0/big.bin"), std::ios::binary) << std::string(8 << 20, 'b');
    int port = start();
    FtpTestClient client(port);
    ASSERT_TRUE(client.login());
    const auto takeSomeThenClose = [](int data) {
        char some[100];
        recv(data, some, sizeof some, 0);
        close(data);
    };
    struct Case {
        const char* name;
        std::function<void(FtpTestClient&)> act; // sends the commands, plays the data side
        std::vector<std::string> replies;        // how the replies the commands get begin, in order
    } const cases[] = {
        {"active address refused",
         [](FtpTestClient& c) {
             close(c.announceSlowDataPort());
             c.send("RETR /Tffs0/big.bin");
         },
         {"150 ", "425 "}},
        {"active connection never taken",
         [](FtpTestClient& c) {
             int listener = c.announceSlowDataPort();
             c.send("RETR /Tffs0/big.bin");
             pollfd connected{listener, POLLIN, 0};
             poll(&connected, 1, 20000);
             close(listener);
         },
         // 425 when the server had not yet seen its connection complete
         {"150 ", "42"}},
        {"passive connection closed early",
         [&](FtpTestClient& c) {
             int data = c.passive();
             c.send("RETR /Tffs0/big.bin");
             takeSomeThenClose(data);
         },
         {"150 ", "426 "}},
        {"ABOR sent urgent in the middle",
         [&](FtpTestClient& c) {
             int data = c.passive();
             c.send("RETR /Tffs0/big.bin");
             c.sendUrgent("ABOR");
             takeSomeThenClose(data);
         },
         {"150 ", "426 ", "226 "}},
        {"ABOR with the data connection left open",
         [](FtpTestClient& c) {
             int data = c.passive();
             c.send("RETR /Tffs0/big.bin");
             char some[100];
             recv(data, some, sizeof some, 0);
             c.sendSynch();
             c.send("ABOR");
             FtpTestClient::readToEnd(data);  // ends once the server stopped sending
             close(data);
         },
         {"150 ", "426 ", "226 "}},
    };
    for (const Case& c : cases) {
        c.act(client);
        for (const std::string& expected : c.replies) {
            EXPECT_EQ(client.reply().substr(0, expected.size()), expected) << c.name;
        }
        EXPECT_TRUE(client.command("PWD").starts_with("257 ")) << c.name;
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(client.replyWaiting()) << c.name << ": a reply too many";
    }
}

// Reads one reply line (bounded by the socket's receive time-out).
std::string ftpServerTestReply(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < 512 && recv(fd, &c, 1, 0) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

TEST(FtpServerLife, StopEndsConnectedSessions)
{
    TempDataRoot root;
    FtpServer server;
    int port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    ASSERT_GT(port, 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{20, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in target = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "220 ");
    const char login[] = "USER target\r\nPASS quillmark\r\nPASV\r\n";
    ASSERT_EQ(send(client, login, sizeof login - 1, 0), static_cast<ssize_t>(sizeof login - 1));
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "331 ");
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "230 ");
    EXPECT_EQ(ftpServerTestReply(client).substr(0, 4), "227 ");
    server.stop();
    char byte = 0;
    EXPECT_EQ(recv(client, &byte, 1, 0), 0) << "the session outlived the server";
    close(client);
}

}  // namespace
