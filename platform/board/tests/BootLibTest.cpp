// Boot line parsing and writing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/bootLib.h"

namespace {

// Non-empty fields by key ("dev", "unit", "proc", "host", "file", "flags" and
// the boot line's own keys); numbers in decimal, left out when 0.
using Fields = std::map<std::string, std::string>;

struct TextField {
    const char* key;
    char* text;
    size_t size;
};

std::vector<TextField> textFields(BOOT_PARAMS& p) {
    return {
        {"dev", p.bootDev, sizeof p.bootDev},
        {"host", p.hostName, sizeof p.hostName},
        {"file", p.bootFile, sizeof p.bootFile},
        {"e", p.ead, sizeof p.ead},
        {"b", p.bad, sizeof p.bad},
        {"h", p.had, sizeof p.had},
        {"g", p.gad, sizeof p.gad},
        {"u", p.usr, sizeof p.usr},
        {"pw", p.passwd, sizeof p.passwd},
        {"tn", p.targetName, sizeof p.targetName},
        {"s", p.startupScript, sizeof p.startupScript},
        {"o", p.other, sizeof p.other},
    };
}

Fields fieldsOf(BOOT_PARAMS p) {
    Fields fields;
    for (const TextField& f : textFields(p)) {
        if (f.text[0] != '\0') {
            fields[f.key] = std::string(f.text, strnlen(f.text, f.size));
        }
    }
    const std::pair<const char*, int> numbers[] = {{"unit", p.unitNum}, {"proc", p.procNum}, {"flags", p.flags}};
    for (const auto& [key, value] : numbers) {
        if (value != 0) {
            fields[key] = std::to_string(value);
        }
    }
    return fields;
}

BOOT_PARAMS toParams(const Fields& fields) {
    BOOT_PARAMS p;
    std::memset(&p, 0, sizeof p);
    for (const TextField& f : textFields(p)) {
        if (auto it = fields.find(f.key); it != fields.end()) {
            std::strncpy(f.text, it->second.c_str(), f.size - 1);
        }
    }
    auto number = [&](const char* key) { return fields.count(key) ? std::stoi(fields.at(key)) : 0; };
    p.unitNum = number("unit");
    p.procNum = number("proc");
    p.flags = number("flags");
    return p;
}

struct ParseCase {
    const char* name;
    std::string line;
    Fields expected;
};

TEST(BootStringToStruct, ParsesEveryField) {
    const ParseCase cases[] = {
        {"full line",
         "emac(0,0)host:/vxWorks e=192.168.0.10:ffffff00 h=192.168.0.1 g=192.168.0.254 u=target pw=secret f=0x8 "
         "tn=lmsx o=console=0",
         {{"dev", "emac"}, {"host", "host"}, {"file", "/vxWorks"}, {"flags", "8"}, {"e", "192.168.0.10:ffffff00"},
          {"h", "192.168.0.1"}, {"g", "192.168.0.254"}, {"u", "target"}, {"pw", "secret"}, {"tn", "lmsx"},
          {"o", "console=0"}}},
        {"backplane, script, decimal flags, unit and processor",
         "ene(2,3)boot:vx b=10.0.0.1 s=host:startup.cmd f=12",
         {{"dev", "ene"}, {"host", "boot"}, {"file", "vx"}, {"unit", "2"}, {"proc", "3"}, {"flags", "12"},
          {"b", "10.0.0.1"}, {"s", "host:startup.cmd"}}},
        {"unit without processor, empty file", "tffs(1)h:", {{"dev", "tffs"}, {"host", "h"}, {"unit", "1"}}},
        {"blanks around and between fields", "  emac(0,0)h:f \t e=1.2.3.4   tn=x  ",
         {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"e", "1.2.3.4"}, {"tn", "x"}}},
        {"empty value, later field wins", "emac(0,0)h:f o= tn=a tn=b",
         {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"tn", "b"}}},
        {"upper-case hexadecimal flags", "emac(0,0)h:f f=0X1F",
         {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"flags", "31"}}},
        {"empty line", "", {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        BOOT_PARAMS params;
        std::memset(&params, 0x5A, sizeof params);
        const char* end = bootStringToStruct(line.data(), &params);
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(fieldsOf(params), c.expected);
    }
}

struct StopCase {
    const char* name;
    std::string line;
    size_t stop;  // offset where parsing must stop
};

TEST(BootStringToStruct, StopsAtTheFirstBadField) {
    const std::string tooLongAddress(BOOT_ADDR_LEN, '1');
    const std::string tooLongDevice(BOOT_DEV_LEN, 'd');
    const StopCase cases[] = {
        {"unknown key", "emac(0,0)h:f e=1.2.3.4 x=1", 23},
        {"field without '='", "emac(0,0)h:f tn", 13},
        {"address longer than its field", "emac(0,0)h:f e=" + tooLongAddress, 13},
        {"flags not a number", "emac(0,0)h:f f=0xZZ", 13},
        {"flags without digits", "emac(0,0)h:f f=0x", 13},
        {"flags beyond 32 bits", "emac(0,0)h:f f=0x100000000", 13},
        {"missing ')'", "emac(0,0h:f", 0},
        {"unit not a number", "emac(a,0)h:f", 0},
        {"head without ':'", "emac(0,0)host e=1.2.3.4", 0},
        {"head without '('", "host:file e=1.2.3.4", 0},
        {"device longer than its field", tooLongDevice + "(0,0)h:f", 0},
        {"fields without a head", "e=1.2.3.4", 0},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        BOOT_PARAMS params;
        const char* end = bootStringToStruct(line.data(), &params);
        EXPECT_EQ(static_cast<size_t>(end - line.data()), c.stop);
    }
}

struct WriteCase {
    const char* name;
    Fields fields;
    std::string line;
};

TEST(BootStructToString, WritesFieldsInOrderAndReadsBack) {
    const WriteCase cases[] = {
        {"every field",
         {{"dev", "emac"}, {"host", "host"}, {"file", "/vxWorks"}, {"proc", "1"}, {"flags", "32"},
          {"e", "10.1.2.3:ffffff00"}, {"b", "10.9.9.9"}, {"h", "10.1.2.1"}, {"g", "10.1.2.254"}, {"u", "me"},
          {"pw", "pw1"}, {"tn", "lmsx"}, {"s", "host:s.cmd"}, {"o", "console=0"}},
         "emac(0,1)host:/vxWorks e=10.1.2.3:ffffff00 b=10.9.9.9 h=10.1.2.1 g=10.1.2.254 u=me pw=pw1 f=0x20 tn=lmsx "
         "s=host:s.cmd o=console=0"},
        {"empty fields and zero flags left out",
         {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"unit", "2"}, {"e", "1.2.3.4:ffff0000"}},
         "emac(2,0)h:f e=1.2.3.4:ffff0000"},
        {"all flag bits", {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"flags", "-1"}},
         "emac(0,0)h:f f=0xffffffff"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BOOT_PARAMS params = toParams(c.fields);
        char buffer[BOOT_LINE_SIZE + 1];
        ASSERT_EQ(bootStructToString(buffer, &params), OK);
        EXPECT_EQ(std::string(buffer), c.line);
        BOOT_PARAMS back;
        ASSERT_EQ(*bootStringToStruct(buffer, &back), '\0');
        EXPECT_EQ(fieldsOf(back), c.fields);
    }
}

struct RefuseCase {
    const char* name;
    Fields fields;
};

TEST(BootStructToString, RefusesWhatWouldNotReadBack) {
    const RefuseCase cases[] = {
        {"blank inside a value adds a field", {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"tn", "x e=6.6.6.6"}}},
        {"'(' inside the device", {{"dev", "em(ac"}, {"host", "h"}, {"file", "f"}}},
        {"':' inside the host", {{"dev", "emac"}, {"host", "h:x"}, {"file", "f"}}},
        {"negative unit", {{"dev", "emac"}, {"host", "h"}, {"file", "f"}, {"unit", "-1"}}},
        {"line longer than the boot line",
         {{"dev", "emac"},
          {"host", "h"},
          {"file", std::string(BOOT_FILE_LEN - 1, 'f')},
          {"s", std::string(BOOT_FILE_LEN - 1, 's')}}},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BOOT_PARAMS params = toParams(c.fields);
        char buffer[BOOT_LINE_SIZE + 1] = "unchanged";
        EXPECT_EQ(bootStructToString(buffer, &params), ERROR);
        EXPECT_STREQ(buffer, "unchanged");
    }
}

TEST(BootStructToString, RefusesAnUnterminatedField) {
    BOOT_PARAMS params = toParams({{"dev", "emac"}, {"host", "h"}, {"file", "f"}});
    std::memset(params.targetName, 'x', sizeof params.targetName);
    char buffer[BOOT_LINE_SIZE + 1] = "unchanged";
    EXPECT_EQ(bootStructToString(buffer, &params), ERROR);
    EXPECT_STREQ(buffer, "unchanged");
}

}  // namespace
