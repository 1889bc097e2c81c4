#pragma once
// The console's command groups as tables (word, help text, action), and what
// their actions share. Internal to the console's sources.
#include <cstddef>
#include <cstdint>

#include "service/SerCtrl.h"

namespace lmsx {
class CpApex;
}

namespace lmsx::serctrl {

using Action = void (*)(SerCtrl& console, char* line);

// A row of a group. A row without a word is the blank line of a help list; a
// row without help text is a command the help list does not name; a row
// without an action is named in the help list but is no command.
struct Command {
    const char* word;
    const char* help;
    Action action;
};

// Runs the row whose word equals the line (without regard to case); 1 when
// one did.
int runCommand(SerCtrl& console, const Command* rows, size_t count, char* line);
template <size_t N>
int runCommand(SerCtrl& console, const Command (&rows)[N], char* line)
{
    return runCommand(console, rows, N, line);
}

// One help line: a blank, the word left-justified in `width` characters, "- ",
// the text and a line feed.
void printHelpLine(const char* word, int width, const char* text);
// The item lines of a group, in table order.
void printHelpLines(const Command* rows, size_t count, int width);
template <size_t N>
void printHelpLines(const Command (&rows)[N], int width)
{
    printHelpLines(rows, N, width);
}
// "\n", the heading line, the item lines and "\n": the help lists of the groups.
template <size_t N>
void printHelpList(const char* heading, const Command (&rows)[N], int width)
{
    printHelpLine(nullptr, 0, heading);
    printHelpLines(rows, N, width);
    printHelpLine(nullptr, 0, nullptr);
}

bool sameWord(const char* line, const char* word);

// Calls a shell function by name through the system symbol table (the
// manufacturing test functions) with up to four arguments, each an integer
// or a pointer as the shell passes them; prints that it is not available
// when the name is not there. Its result, or -1.
int32_t callByName(const char* name, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0);
// A pointer as callByName passes it.
template <class T>
intptr_t word(T* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

void printUnavailable(const char* name);

// The service, or null after printing that it is not available.
template <class T>
T* need(T* service, const char* name)
{
    if (service == nullptr) {
        printUnavailable(name);
    }
    return service;
}

// The hardware facade and its FPGA controller, or null after printing that
// they are not available.
CamHal* hardware(SerCtrl& console);
CpApex* fpgaController(SerCtrl& console);

}  // namespace lmsx::serctrl
