// The FTP server's text side: command lines, client paths to sensor names,
// PORT arguments and the sensor's folder listing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDataRoot.h"
#include "vxworks/ftpProtocol.h"

namespace {

// Gives the FTP text functions literal input and compares what comes back, with no server or
// socket in between. The command and path tests walk tables in which a null expectation marks a
// refusal. The listing tests build a TempDataRoot first and put real entries below its host path,
// then ask for them by sensor name. Only the line format test changes state of the whole process,
// the TZ variable, and it puts that back before it ends.
TEST(FtpCommandLine, VerbAndArgument)
{
    struct Case {
        const char* line;
        const char* verb;  // nullptr: refused
        const char* argument;
    };
    // Verbs of three and four letters pass; two letters, five letters or a digit among them are
    // refused. Literals such as "\xff" "b" are split because a hex escape takes every hex digit
    // that follows it, so an unsplit "\xffb" would not be two bytes.
    const Case cases[] = {
        {"USER target", "USER", "target"},
        {"retr /Tffs0/My File.txt", "RETR", "/Tffs0/My File.txt"},
        {"PASV", "PASV", ""},
        {"PWD", "PWD", ""},
        {"LIST -la /Tffs0", "LIST", "-la /Tffs0"},
        {"", nullptr, nullptr},
        {"AB x", nullptr, nullptr},
        {"STORE x", nullptr, nullptr},
        {"RE1R x", nullptr, nullptr},
        {"RETR a\tb", nullptr, nullptr},
        {"RETR a\x7f", nullptr, nullptr},
        // Telnet commands: the interrupt and Synch before ABOR, an option's
        // negotiation. A doubled IAC is the byte 255, and so is an IAC before
        // a byte that names no command, the line end among them: the name
        // is the one sent.
        {"\xff\xf4\xff\xf2" "ABOR", "ABOR", ""},
        {"\xff\xfd\x01NOOP", "NOOP", ""},
        {"STOR a\xff\xff" "b", "STOR", "a\xff" "b"},
        {"STOR c\xff" "d", "STOR", "c\xff" "d"},
        {"DELE a\xff" "b", "DELE", "a\xff" "b"},
        {"STOR c\xff", "STOR", "c\xff"},
        {"ABOR\xff", nullptr, nullptr},
        {"\xff\xf4\xff\xf2", nullptr, nullptr},
        {"\xff\xf4\xff\xf2\r", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<FtpCommand> command = ftpParseCommand(c.line);
        if (c.verb == nullptr) {
            EXPECT_FALSE(command) << c.line;
            continue;
        }
        // An assertion that ends the test, since the next lines dereference the optional.
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->verb, c.verb);
        EXPECT_EQ(command->argument, c.argument);
    }
    // "STOR " is 5 characters, so this line is exactly kFtpMaxLine long and still accepted; the
    // next is one longer and refused.
    EXPECT_TRUE(ftpParseCommand("STOR " + std::string(kFtpMaxLine - 5, 'a')));
    EXPECT_FALSE(ftpParseCommand("STOR " + std::string(kFtpMaxLine - 4, 'a')));
}

TEST(FtpClientPath, StaysInsideTheVolumes)
{
    struct Case {
        const char* current;
        const char* path;
        const char* name;  // nullptr: refused
    };
    // A volume's name matches in any case and comes back in its own spelling, while the rest of
    // the path keeps the client's. It must match whole: Tffs01 is not Tffs0. A step up is refused
    // even where it would land on another volume, as in ../RamDisk0/x.
    const Case cases[] = {
        {"/", "/Tffs0/a.txt", "/Tffs0/a.txt"},
        {"/", "tffs0/Sub/a.txt", "/Tffs0/Sub/a.txt"},
        {"/", "\\RAMDISK0\\x", "/RamDisk0/x"},
        {"/Tffs0/Sub", "b.txt", "/Tffs0/Sub/b.txt"},
        {"/Tffs0", "./c//d", "/Tffs0/c/d"},
        {"/Tffs0", "/", "/"},
        {"/", "", "/"},
        {"/Tffs0", "../RamDisk0/x", nullptr},
        {"/Tffs0", "a/../../etc/passwd", nullptr},
        {"/Tffs0", "..", nullptr},
        {"/", "/etc/passwd", nullptr},
        {"/", "host:c:/x", nullptr},
        {"/Tffs0", "c:/x", nullptr},
        {"/", "nvram/bootline", nullptr},
        {"/", "Tffs01/x", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> name = ftpSensorPath(c.current, c.path);
        if (c.name == nullptr) {
            EXPECT_FALSE(name) << c.current << " + " << c.path << " gave " << name.value_or("");
        } else {
            // No expected name can equal "<refused>", so a wrong refusal shows as a mismatch
            // instead of dereferencing an empty optional.
            EXPECT_EQ(name.value_or("<refused>"), c.name) << c.current << " + " << c.path;
        }
    }
}

TEST(FtpHostPortArgument, ParsesSixBytes)
{
    std::optional<FtpHostPort> target = ftpParseHostPort("127,1,2,3,31,64");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->address, 0x7f010203u);
    // The port's high byte comes first: 31 * 256 + 64 = 8000.
    EXPECT_EQ(target->port, 31 * 256 + 64);
    // Too few or too many fields, a byte above 255, an empty field, port 0, a sign, a letter and a
    // trailing space.
    for (const char* bad : {"", "127,1,2,3,31", "127,1,2,3,31,64,1", "127,1,2,3,256,1", "127,1,2,3,,1",
                            "127,1,2,3,0,0", "127,1,2,3,-1,1", "a,1,2,3,4,5", "127,1,2,3,4,5 "}) {
        EXPECT_FALSE(ftpParseHostPort(bad)) << bad;
    }
}

TEST(FtpListing, SensorFormat)
{
    TempDataRoot root;
    std::filesystem::create_directories(root.path() + "/Tffs0/InspRoot");
    // The unnamed stream closes at the end of the statement, so all 7 bytes are in the file before
    // the listing reads its size.
    std::ofstream(root.path() + "/Tffs0/lmsx.cam") << "1234567";
    std::optional<std::string> listing = ftpListFolder("/TFFS0");
    ASSERT_TRUE(listing);
    std::istringstream lines(*listing);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        // getline removes only the '\n', so even a blank line still holds its '\r'; back() on an
        // empty string would be undefined.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        all.push_back(line);
    }
    // Two header lines and two entries; the indexing below relies on it.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "size          date       time       name");
    EXPECT_EQ(all[1], "--------       ------     ------    --------");
    // Entries in name order: the folder with "<DIR>" after its name, the file with its size.
    std::istringstream folder(all[2]);
    std::string size, date, time, name, dir;
    folder >> size >> date >> time >> name >> dir;
    EXPECT_EQ(name, "InspRoot");
    EXPECT_EQ(dir, "<DIR>");
    std::istringstream file(all[3]);
    file >> size >> date >> time >> name;
    EXPECT_EQ(size, "7");
    EXPECT_EQ(name, "lmsx.cam");
    EXPECT_TRUE(file.eof() || (file >> dir, dir.empty()));

    EXPECT_FALSE(ftpListFolder("/Tffs0/missing"));
    // The test itself creates no RamDisk0 folder, yet the root's listing must name it.
    EXPECT_NE(ftpListFolder("/")->find("RamDisk0"), std::string::npos);
}

// Names only, for clients that cannot read the sensor's listing: the same
// entries as the listing, without header or fields.
TEST(FtpListing, NamesOnly)
{
    TempDataRoot root;
    std::filesystem::create_directories(root.path() + "/Tffs0/InspRoot");
    std::ofstream(root.path() + "/Tffs0/lmsx.cam") << "1234567";
    std::ofstream(root.path() + "/Tffs0/My File.txt") << "x";
    // A link whose target does not exist must be missing from the names expected below.
    std::filesystem::create_symlink("/nowhere", root.path() + "/Tffs0/dangling");

    // Order is by byte value, capitals before small letters: "My File.txt" precedes "lmsx.cam".
    EXPECT_EQ(ftpNameList("/tffs0").value_or("<none>"), "InspRoot\r\nMy File.txt\r\nlmsx.cam\r\n");
    EXPECT_EQ(ftpNameList("/Tffs0/InspRoot").value_or("<none>"), "");
    EXPECT_EQ(ftpNameList("/").value_or("<none>"), "Tffs0\r\nRamDisk0\r\n");
    EXPECT_FALSE(ftpNameList("/Tffs0/missing"));
    EXPECT_FALSE(ftpNameList("/Tffs0/lmsx.cam"));
}

TEST(FtpListing, LineFields)
{
    const char* previous = getenv("TZ");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    std::string kept = previous != nullptr ? previous : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2000-01-01 12:00:00 UTC.
    EXPECT_EQ(ftpListLine(1234, 946728000, "lmsx.cam", false), "    1234    JAN-01-2000  12:00:00  lmsx.cam\r\n");
    EXPECT_EQ(ftpListLine(512, 946728000, "InspRoot", true),
              "     512    JAN-01-2000  12:00:00  InspRoot          <DIR>\r\n");
    // A TZ that was not set is removed again, as an empty value is not the same as none.
    previous != nullptr ? setenv("TZ", kept.c_str(), 1) : unsetenv("TZ");
    tzset();
}

}  // namespace
