// The note "BackupNote" of a backup archive from a user's disk, read as the
// restore page reads it: a text file of 8-bit or UTF-16 text (either byte
// order) through the updater's text file class, in chunks of a bounded
// buffer and in whole lines. Neither reader may write past its buffer, and a
// whole line holds no line feed.
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/CTextFile.h"

namespace {

constexpr size_t kNoteLimit = 10240;

std::string WrittenNote(const std::u16string& text, int unicode)
{
    const std::string path = fuzz::dataRoot() + "/seed-note";
    {
        flashlane::CTextFile file;
        if (!file.Open(path, flashlane::CTextFile::modeCreate | flashlane::CTextFile::modeWrite) ||
            !file.WriteString(text, unicode) || !file.Close()) {
            return std::string();
        }
    }
    return storagetest::readHostFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::dataRoot() + "/BackupNote";
    storagetest::writeHostFile(path, fuzz::bytesOf(data, size));
    {
        flashlane::CTextFile file;
        if (file.Open(path, flashlane::CTextFile::modeRead | flashlane::CTextFile::typeText)) {
            std::u16string note;
            std::vector<char16_t> chunk(kNoteLimit + 1);
            while (note.size() < kNoteLimit &&
                   file.ReadString(chunk.data(), kNoteLimit - note.size() + 1) != nullptr) {
                note += chunk.data();
            }
            fuzz::check(note.size() <= kNoteLimit, "the note keeps its limit");
        }
    }
    flashlane::CTextFile file;
    if (file.Open(path, flashlane::CTextFile::modeRead | flashlane::CTextFile::typeText)) {
        std::u16string line;
        while (file.ReadString(line)) {
            fuzz::check(line.find(u'\n') == std::u16string::npos, "a whole line holds no line feed");
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::u16string note = u"Line A: Zürich \u20ac\nsecond line\r\nthird";
    seeds.add("note-utf16.txt", WrittenNote(note, 1));
    seeds.add("note-8bit.txt", WrittenNote(u"plain note\nwith two lines\n", 0));
    // The other byte order, as another program may write it.
    std::string swapped = "\xFE\xFF";
    for (char16_t unit : note) {
        swapped += static_cast<char>(unit >> 8);
        swapped += static_cast<char>(unit & 0xFF);
    }
    seeds.add("note-utf16-big-endian.txt", swapped);
}
