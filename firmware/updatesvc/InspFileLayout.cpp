// Names and file access of the stored inspections.
#include "updatesvc/InspFileLayout.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/AtomicFile.h"
#include "storage/InspContainer.h"
#include "vxworks/ioLib.h"

namespace lmsx::inspstore {

namespace {

// Maps inspection numbers to paths and back, and moves whole files and container blocks between
// flash and memory. The path functions share one formatter, and containerNumber is the inverse of
// containerPath for directory entries. Reads deliver everything or report failure, and
// writeFileVerified builds on that by reading back what it wrote. The converter removes sources on
// the strength of these results, so a partial read must not pass as success.
std::string numbered(const char* format, int number)
{
    char name[96];
    // The number is passed twice for the location files, whose folder and file both carry it: 7
    // gives InspLoc.007/Inspect.007. Formats with a single number ignore the spare argument.
    std::snprintf(name, sizeof name, format, INSP_ROOT, number, number);
    return name;
}

// The prefix must be given in upper case, because only the text is folded. A text shorter than the
// prefix fails at its terminating null, so nothing beyond it is read.
bool startsCaseBlind(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::toupper(static_cast<unsigned char>(*text)) != *prefix) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string containerPath(int number) { return numbered("%sInsp0%03d.ins", number); }
std::string rootScriptPath(int number) { return numbered("%sInspect.%03d", number); }
std::string rootImagePath(int number) { return numbered("%sRefImage.%03d", number); }
std::string locationPath(int number) { return numbered("%sInspLoc.%03d", number); }
std::string locationScriptPath(int number) { return numbered("%sInspLoc.%03d/Inspect.%03d", number); }
std::string locationImagePath(int number) { return numbered("%sInspLoc.%03d/RefImage.%03d", number); }

int containerNumber(const char* fileName)
{
    constexpr size_t kMaxDigits = 9;  // keeps the number within an int
    if (fileName == nullptr || !startsCaseBlind(fileName, "INSP0")) {
        return -1;
    }
    // "Insp0012.ins" leaves "012.ins" here, which yields 12.
    const char* digits = fileName + 5;
    size_t count = 0;
    int number = 0;
    while (std::isdigit(static_cast<unsigned char>(digits[count])) && count < kMaxDigits) {
        number = number * 10 + (digits[count] - '0');
        ++count;
    }
    const char* rest = digits + count;
    // A tenth digit is left in rest and fails the suffix test, so an overlong number is rejected,
    // not cut. The look at rest[4] is within the string because the four characters before it have
    // matched.
    if (count == 0 || !startsCaseBlind(rest, ".INS") || rest[4] != '\0') {
        return -1;
    }
    return number;
}

std::string replaceSuffix(const std::string& name, const char* marker, const char* suffix)
{
    // Every dot is tried in turn: with marker "INP" and suffix ".ins", "a.b.inp" passes over ".b"
    // and becomes "a.b.ins". Text after the marker goes too, so "a.inp.old" becomes "a.ins".
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        if (startsCaseBlind(name.c_str() + dot + 1, marker)) {
            return name.substr(0, dot) + suffix;
        }
    }
    return name;
}

bool readWholeFile(const std::string& name, std::string& bytes, int32_t maxBytes)
{
    bytes.clear();
    FILE* stream = ioFopen(name.c_str(), "rb");
    if (stream == nullptr) {
        return false;
    }
    struct stat info {};
    // The size is checked before the buffer is sized, so a large file costs no memory.
    bool ok = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        // The extra fgetc must meet the end of the file; a file that grew after fstat is refused.
        ok = std::fread(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fgetc(stream) == EOF &&
             std::ferror(stream) == 0;
    }
    std::fclose(stream);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

bool writeFileVerified(const std::string& name, const std::string& bytes)
{
    std::string written;
    // The expected size serves as the read limit, so a longer file already fails there.
    return writeFileAtomically(name.c_str(), bytes) &&
           readWholeFile(name, written, static_cast<int32_t>(bytes.size())) && written == bytes;
}

bool fileExists(const std::string& name)
{
    struct stat info {};
    return ioStat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool readContainerBlock(InspectionContainer& container, const char* block, std::string& bytes)
{
    bytes.clear();
    const int32_t size = container.GetDataBlockSize(block);
    if (size < 0) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size), '\0');
    int32_t delivered = 0;
    bool truncated = false;
    return container.ReadDataBlock(block, bytes.data(), size, &delivered, &truncated) && delivered == size &&
           !truncated;
}

}  // namespace lmsx::inspstore
