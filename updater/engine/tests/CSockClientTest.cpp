#include "engine/CSockClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace flashlane {
namespace {

// Bound on a reply that must come; only a fault makes a test wait this long.
constexpr int kPatienceMs = static_cast<int>(ktest::kPatience.count()) * 1000;

// Creates the client's socket and connects it as the engine does, waiting
// for the connection's confirmation.
bool ConnectShellClient(CSockClient& client, int port)
{
    if (!client.Create() || !client.Connect("127.0.0.1", port)) {
        return false;
    }
    // A true result from Connect is not yet a connection, so success is judged by the
    // confirmation, which may come later.
    return ktest::eventually([&] { return client.IsConnected(); });
}

// Makes a single read: count goes in as the wanted length and comes back as the number of bytes
// copied. With 5000 bytes of room at most 4999 are taken, so a longer reply would leave its rest
// in the client.
std::string ReadAllOfBuffer(CSockClient& client)
{
    std::vector<char> local(5000);
    size_t count = client.GetBufferLength();
    client.ReadBuffer(local.data(), local.size(), count);
    return std::string(local.data(), count);
}

TEST(CSockClientTest, LoginThenCommandsInTheEngineRhythm)
{
    flashlane_test::ShellStandIn shell({"normal", "target", "quillmark"});
    ASSERT_GT(shell.port(), 0);
    CSockClient client(flashlane_test::ShortWaits());
    ASSERT_TRUE(ConnectShellClient(client, shell.port()));
    ASSERT_EQ(RunShellLogin(client, LoginTexts{}), LoginResult::Ok);

    client.ClearBuffer();
    ASSERT_TRUE(client.SendString("lkup \"runSerCtrl\"\n"));
    ASSERT_TRUE(client.WaitForText("value = 0 = 0x0", kPatienceMs));
    const std::string reply = ReadAllOfBuffer(client);
    // The command is sent with a bare line feed but echoed with a carriage return before it, so
    // the two texts differ.
    EXPECT_NE(reply.find("lkup \"runSerCtrl\"\r\n"), std::string::npos) << "the shell echoes the line";
    EXPECT_NE(reply.find("runSerCtrl "), std::string::npos);

    client.ClearBuffer();
    client.SendString("neg\n");
    ASSERT_TRUE(client.WaitForText("value = -1 = 0xffffffff", kPatienceMs));
    // The reply's prompt may come after its value: cleared with it, it
    // cannot pass for the next reply's.
    ASSERT_TRUE(client.WaitForText("-> ", kPatienceMs));
    client.ClearBuffer();
    client.SendString("nosuch 1,2\n");
    // The bits follow the order of the texts: 1, 2, 4. The expected 6 means that the error and the
    // prompt were both found and no value line was.
    EXPECT_EQ(client.WaitForAnyText(kPatienceMs, "value = ", "Undefined symbol: nosuch", "-> "), 2 | 4);
}

TEST(CSockClientTest, LoginFailuresNameTheMissingPrompt)
{
    struct Case {
        const char* mode;
        const char* password;
        LoginResult result;
    };
    // The result tells how far the login got: a wrong password passes the login prompt and fails
    // at the shell prompt, while a silent shell fails at the first.
    const Case cases[] = {
        {"normal", "wrong", LoginResult::NoShellPrompt},
        {"badpassword", "quillmark", LoginResult::NoShellPrompt},
        {"silent", "quillmark", LoginResult::NoLoginPrompt},
    };
    for (const Case& c : cases) {
        flashlane_test::ShellStandIn shell({c.mode});
        ASSERT_GT(shell.port(), 0);
        CSockClient client(
            flashlane_test::ExpiringWaits({&EngineWaits::loginPromptMs, &EngineWaits::shellPromptMs}));
        ASSERT_TRUE(ConnectShellClient(client, shell.port()));
        LoginTexts login;
        login.password = c.password;
        EXPECT_EQ(RunShellLogin(client, login), c.result) << c.mode << " " << c.password;
    }
}

TEST(CSockClientTest, ReplyBeyondTheBufferKeepsItsFirstBytes)
{
    flashlane_test::ShellStandIn shell({"normal"});
    ASSERT_GT(shell.port(), 0);
    CSockClient client(flashlane_test::ShortWaits());
    ASSERT_TRUE(ConnectShellClient(client, shell.port()));
    ASSERT_EQ(RunShellLogin(client, LoginTexts{}), LoginResult::Ok);
    client.ClearBuffer();
    client.SendString("flood 12000\n");
    // The result line lies past the limit: the buffer fills up and keeps
    // its first bytes, and the result never shows in it.
    ASSERT_TRUE(ktest::eventually([&] { return client.GetBufferLength() == CSockClient::kBufferSize; }));
    EXPECT_FALSE(client.WaitForText("value = 0", 1000));
    EXPECT_EQ(client.GetBufferLength(), CSockClient::kBufferSize);
}

TEST(CSockClientTest, ConnectFailsWhereNothingListens)
{
    CSockClient client;
    ASSERT_TRUE(client.Create());
    // The result is left unchecked, since a refusal may show only after the call returns; what
    // counts is that no confirmation follows. The unresolvable name below does fail in the call
    // itself.
    client.Connect("127.0.0.1", flashlane_test::UnusedTcpPort());
    ktest::settle();  // time for a confirmation that must not come
    EXPECT_FALSE(client.IsConnected());
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("no-such-host.invalid", 23));
    EXPECT_FALSE(client.SendString("x\n")) << "a failed connect closes the socket";
}

TEST(CSockClientBufferTest, AppendAndReadFollowTheBufferRules)
{
    CSockClient client;
    const std::string sixThousand(6000, 'a');
    client.Append(sixThousand.data(), sixThousand.size());
    client.Append("b", 1);
    char local[5000];
    size_t count = client.GetBufferLength();
    client.ReadBuffer(local, sizeof local, count);
    EXPECT_EQ(count, 4999u);
    EXPECT_EQ(local[4999], '\0');
    EXPECT_EQ(client.GetBufferLength(), 1002u);

    // Five bytes, so that the terminator is copied too and the string comparison below stays
    // within the text.
    std::memcpy(local, "keep", 5);
    count = 0;
    client.ReadBuffer(local, sizeof local, count);
    EXPECT_STREQ(local, "keep") << "a count of 0 leaves the destination alone";

    // 1002 unread bytes plus 12000 exceed the limit, so the tail of the new bytes is dropped. The
    // older bytes stay in front, which the "ab" below proves: it spans the two earlier appends.
    const std::string more(12000, 'c');
    client.Append(more.data(), more.size());
    EXPECT_EQ(client.GetBufferLength(), CSockClient::kBufferSize);
    EXPECT_TRUE(client.BufferContains("ab"));
    client.ClearBuffer();
    EXPECT_EQ(client.GetBufferLength(), 0u);
}

TEST(CSockClientBufferTest, WaitForAnyTextGivesTheBitsFound)
{
    CSockClient client;
    client.Append("xx B yy C", 9);
    // B is the second text (2) and C the third (4), which gives 6. With a null in second place C
    // is never looked for, and a wait that runs out gives -1 instead of 0.
    EXPECT_EQ(client.WaitForAnyText(3000, "A", "B", "C"), 6);
    EXPECT_EQ(client.WaitForAnyText(3000, "A", nullptr, "C"), 0) << "a null text ends the wait with what was found";
    EXPECT_EQ(client.WaitForAnyText(0, "A", "D", "E"), -1);
    EXPECT_TRUE(client.WaitForText("yy", 200));
}

TEST(ExtractBetweenTest, CutsTheTextBetweenTheMarks)
{
    struct Case {
        const char* source;
        size_t size;
        bool result;
        const char* text;
    };
    // False does not mean an untouched destination: a missing end mark still yields the text up to
    // the end, and a size of 4 yields three characters and the terminator. An empty pair of marks
    // counts as failure, and of two pairs the first is taken.
    const Case cases[] = {
        {"abc{1234}xyz", 32, true, "1234"}, {"abc{1234", 32, false, "1234"}, {"{}", 32, false, ""},
        {"no marks", 32, false, ""},        {"{123456}", 4, false, "123"},   {"a{b}c{d}", 32, true, "b"},
    };
    for (const Case& c : cases) {
        char destination[32] = "stale";
        EXPECT_EQ(ExtractBetween(c.source, '{', '}', destination, c.size), c.result) << c.source;
        EXPECT_STREQ(destination, c.text) << c.source;
    }
}

}  // namespace
}  // namespace flashlane
