#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "OcrTestSupport.h"
#include "messaging/ByteOrder.h"
#include "storage/InspContainer.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/VessaOcr.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace vessa_ocr_font_test {

// Reaches the usage counters, which only matching changes otherwise.
class Engine : public VessaOcr {
public:
    void setUsage(int i, uint32_t value) { usage_[i] = value; }
};

VessaOcrCharTag sampleRecord(unsigned char c, uint32_t seed)
{
    VessaOcrCharTag r;
    r.character = c;
    r.isPattern = c == 0xFF ? 1 : 0;
    r.height = 25.5f + static_cast<float>(seed);
    r.width = 12.25f;
    r.kind = VessaOcrCharTag::KIND;
    std::snprintf(r.label, sizeof r.label, "%s", c == 0xFF ? "LOT" : "");
    std::snprintf(r.notice, sizeof r.notice, "notice %u", seed);
    r.pieces = 0x100 | seed;
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        r.features[k] = 0x01020304u * (k + 1) + seed;
    }
    return r;
}

std::vector<VessaOcrCharTag> records(VessaOcr& engine)
{
    std::vector<VessaOcrCharTag> out;
    for (VessaOcrFontNode* n = engine.GetFontPtr(); n != nullptr; n = n->next) out.push_back(n->record);
    return out;
}

bool sameRecord(const VessaOcrCharTag& a, const VessaOcrCharTag& b)
{
    unsigned char x[344];
    unsigned char y[344];
    packCharTag(a, x);
    packCharTag(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

std::string hexOf(const char* text, size_t n)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(text[i]));
        out += two;
    }
    return out;
}

std::string recordLine(const VessaOcrCharTag& r)
{
    std::ostringstream line;
    char bits[2][9];
    std::snprintf(bits[0], 9, "%08x", std::bit_cast<uint32_t>(r.height));
    std::snprintf(bits[1], 9, "%08x", std::bit_cast<uint32_t>(r.width));
    line << int{r.character} << ' ' << r.isPattern << ' ' << bits[0] << ' ' << bits[1] << ' ' << r.kind << ' '
         << hexOf(r.label, 60) << ' ' << hexOf(r.notice, 60) << ' ' << r.pieces;
    for (uint32_t f : r.features) line << ' ' << f;
    return line.str();
}

const std::string kPeer = std::string(LMSX_SOURCE_DIR) + "/firmware/tools/ocr/tests/font_record_peer.py";

// Writes the bytes to a host file; false when any of them did not reach it.
bool writeFontFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

TEST(VessaOcrCharTag, StoredBigEndianAtItsOffsets)
{
    VessaOcrCharTag r = sampleRecord('A', 1);
    unsigned char bytes[344];
    packCharTag(r, bytes);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(loadBE32(bytes + 8), std::bit_cast<uint32_t>(26.5f));
    EXPECT_EQ(loadBE32(bytes + 16), 0x8003u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 80)), "notice 1");
    EXPECT_EQ(loadBE32(bytes + 140), 0x101u);
    EXPECT_EQ(loadBE32(bytes + 144), 0x01020305u);
    EXPECT_EQ(loadBE32(bytes + 340), 0x01020304u * 50 + 1);
    VessaOcrCharTag back;
    unpackCharTag(bytes, back);
    EXPECT_TRUE(sameRecord(r, back));
}

TEST(VessaOcrCharTag, UnterminatedTextsAreTerminatedOnUnpack)
{
    unsigned char bytes[344];
    packCharTag(sampleRecord('B', 0), bytes);
    std::memset(bytes + 20, 'L', 120);  // label and notice without a NUL
    VessaOcr engine;
    unsigned char packed[4 + 344];
    storeBE32(packed, 344);
    std::memcpy(packed + 4, bytes, 344);
    engine.UnpackFont(packed, sizeof packed);
    ASSERT_NE(engine.GetFontPtr(), nullptr);
    EXPECT_EQ(std::strlen(engine.GetFontPtr()->record.label), 59u);
    EXPECT_EQ(std::strlen(engine.GetFontPtr()->record.notice), 59u);
}

TEST(VessaOcrFontPeer, PythonStructReadsOurBlock)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    VessaOcr engine;
    for (uint32_t i = 0; i < 3; ++i) {
        VessaOcrCharTag r = sampleRecord(i == 2 ? 0xFF : static_cast<unsigned char>('0' + i), i);
        ASSERT_EQ(engine.Vessa_pAddToOcrList(&r), 0);
    }
    const std::vector<unsigned char> block = OcrFontBlock::make(engine);
    TempDataRoot folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.path() + "/ocr_font_ours.bin";
    ASSERT_TRUE(writeFontFile(path, std::string(block.begin(), block.end())));
    int status = -1;
    std::istringstream lines(storagetest::runCommand(
        "python3 " + storagetest::shellQuote(kPeer) + " unpack " + storagetest::shellQuote(path), &status));
    ASSERT_EQ(status, 0);
    std::string line;
    for (const VessaOcrCharTag& r : records(engine)) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, recordLine(r));
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(VessaOcrFontPeer, OurUnpackReadsPythonBlock)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    std::vector<VessaOcrCharTag> expected;
    TempDataRoot folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string text = folder.path() + "/ocr_font_peer.txt";
    const std::string bin = folder.path() + "/ocr_font_peer.bin";
    std::string lines;
    for (uint32_t i = 0; i < 4; ++i) {
        expected.push_back(sampleRecord(static_cast<unsigned char>('K' + i), 7 * i));
        lines += recordLine(expected.back()) + '\n';
    }
    ASSERT_TRUE(writeFontFile(text, lines));
    int status = -1;
    storagetest::runCommand("python3 " + storagetest::shellQuote(kPeer) + " pack " + storagetest::shellQuote(text) +
                                " " + storagetest::shellQuote(bin),
                            &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(bin, std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::vector<unsigned char> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VessaOcr engine;
    ASSERT_EQ(OcrFontBlock::load(block.data(), block.size(), engine), OcrFontBlock::Status::Ok);
    const std::vector<VessaOcrCharTag> got = records(engine);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameRecord(got[i], expected[i])) << i;
}

TEST(VessaOcrFontList, PackUnpackAndAppendOrder)
{
    VessaOcr engine;
    unsigned char* empty = engine.PackFont();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(loadBE32(empty), 0u);
    engine.UnpackFont(empty);
    EXPECT_EQ(engine.GetFontPtr(), nullptr);
    std::free(empty);

    VessaOcrCharTag a = sampleRecord('A', 0);
    engine.Vessa_pAddToOcrList(&a);
    VessaOcr source;
    for (int i = 0; i < 3; ++i) {
        VessaOcrCharTag r = sampleRecord(static_cast<unsigned char>('X' + i), i);
        source.Vessa_pAddToOcrList(&r);
    }
    unsigned char* packed = source.PackFont();
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(loadBE32(packed), 3u * 344u);
    engine.UnpackFont(packed);
    std::free(packed);
    std::string order;
    for (const auto& r : records(engine)) order += static_cast<char>(r.character);
    EXPECT_EQ(order, "AXYZ");
    EXPECT_EQ(engine.GetFontSize(), 4 * 344);
    ASSERT_NE(engine.GetLastChar(), nullptr);
    EXPECT_EQ(engine.CurrentChar().character, 'Z');
}

TEST(VessaOcrFontList, DeleteCharShiftsUsageCounters)
{
    Engine engine;
    for (int i = 0; i < 3; ++i) {
        VessaOcrCharTag r = sampleRecord(static_cast<unsigned char>('a' + i), i);
        engine.Vessa_pAddToOcrList(&r);
    }
    for (int i = 0; i < VessaOcr::USAGE_COUNTERS; ++i) engine.setUsage(i, static_cast<uint32_t>(i * 10));
    VessaOcrFontNode* second = engine.GetFontPtr()->next;
    EXPECT_EQ(engine.DeleteOcrChar(second), 2);
    uint32_t usage = 0;
    engine.ListInfo(1, nullptr, &usage);
    EXPECT_EQ(usage, 20u);
    engine.ListInfo(1022, nullptr, &usage);
    EXPECT_EQ(usage, 10230u);
    engine.ListInfo(1023, nullptr, &usage);
    EXPECT_EQ(usage, 10230u);
    EXPECT_EQ(engine.GetFontPtr()->next->record.character, 'c');
    EXPECT_EQ(engine.GetFontPtr()->next->prev, engine.GetFontPtr());
    EXPECT_EQ(engine.DeleteOcrChar(second), -2);
    int32_t match = 0;
    EXPECT_EQ(engine.ListInfo(5, &match, &usage), 0);
    EXPECT_EQ(match, -1);
    EXPECT_EQ(engine.ListInfo(-1, &match, &usage), -1);
}

TEST(VessaOcrFontList, WalkAndExternalChains)
{
    VessaOcr engine;
    VessaOcr other;
    VessaOcrCharTag r = sampleRecord('Q', 0);
    engine.Vessa_pAddToOcrList(&r);
    other.Vessa_pAddToOcrList(&r);
    EXPECT_EQ(engine.GetNextChar(engine.GetFirstChar()), nullptr);
    EXPECT_EQ(engine.GetNextChar(other.GetFontPtr()), nullptr);

    VessaOcrFontNode owned[2];
    owned[0].record = sampleRecord('1', 0);
    owned[1].record = sampleRecord('2', 0);
    owned[0].next = &owned[1];
    owned[1].prev = &owned[0];
    VessaOcr borrower;
    borrower.SetFontPtr(owned);
    borrower.DeleteOcrList();  // the chain is the caller's: left alone
    EXPECT_EQ(borrower.GetFontPtr(), owned);
    EXPECT_EQ(borrower.GetFontSize(), 2 * 344);
    borrower.SetFontPtr(nullptr);
    borrower.Vessa_pAddToOcrList(&r);
    borrower.DeleteOcrList();
    EXPECT_EQ(borrower.GetFontPtr(), nullptr);
}

std::vector<unsigned char> blockOf(uint32_t version, uint32_t count, size_t records)
{
    std::vector<unsigned char> block(8 + records * 344, 0);
    storeBE32(block.data(), version);
    storeBE32(block.data() + 4, count);
    return block;
}

TEST(OcrFontBlock, OutsideBlocksAreCheckedBeforeLoading)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> block;
        OcrFontBlock::Status status;
    };
    std::vector<unsigned char> largest(OcrFontBlock::MAX_SIZE, 0);
    storeBE32(largest.data() + 4, OcrFontBlock::MAX_SIZE - 8);
    std::vector<unsigned char> tooLarge(OcrFontBlock::MAX_SIZE + 1, 0);
    storeBE32(tooLarge.data() + 4, OcrFontBlock::MAX_SIZE - 7);
    const Case cases[] = {
        {"version 0", blockOf(0, 344, 1), OcrFontBlock::Status::Ok},
        {"version 1", blockOf(1, 688, 2), OcrFontBlock::Status::Ok},
        {"version 2", blockOf(2, 344, 1), OcrFontBlock::Status::TooNew},
        {"count beyond the block", blockOf(1, 688, 1), OcrFontBlock::Status::CountMismatch},
        {"count short of the block", blockOf(1, 0, 1), OcrFontBlock::Status::CountMismatch},
        {"no count word", std::vector<unsigned char>(6, 0), OcrFontBlock::Status::CountMismatch},
        {"exactly 1 MiB", largest, OcrFontBlock::Status::Ok},
        {"1 MiB and a byte", tooLarge, OcrFontBlock::Status::TooLarge},
    };
    for (const Case& c : cases) {
        VessaOcr engine;
        VessaOcrCharTag old = sampleRecord('o', 0);
        engine.Vessa_pAddToOcrList(&old);
        EXPECT_EQ(OcrFontBlock::load(c.block.data(), c.block.size(), engine), c.status) << c.what;
        if (c.status != OcrFontBlock::Status::Ok) {
            EXPECT_EQ(engine.GetFontPtr(), nullptr) << c.what;  // no font rather than a stale one
        }
    }
}

TEST(OcrFontBlock, StoredAndGzipMembersLoadFromAContainer)
{
    TempDataRoot root;
    VessaOcr trained;
    for (int i = 0; i < 5; ++i) {
        VessaOcrCharTag r = sampleRecord(static_cast<unsigned char>('A' + i), i);
        trained.Vessa_pAddToOcrList(&r);
    }
    const std::vector<unsigned char> block = OcrFontBlock::make(trained);
    for (bool compress : {false, true}) {
        const char* path = "/RamDisk0/Insp0001.ins";
        {
            InspectionContainer writer(path, InspectionContainer::Replace);
            ASSERT_TRUE(writer.WriteDataBlock("font.bfl", block.data(), static_cast<int32_t>(block.size()), compress));
            ASSERT_TRUE(writer.closeContainer());
        }
        InspectionContainer reader(path);
        if (compress) {
            ASSERT_LT(reader.FindDataBlock("font.bfl"), static_cast<int32_t>(block.size()));
        }
        VessaOcr engine;
        ConsoleCapture console;
        EXPECT_EQ(OcrFontBlock::load(reader, "font.bfl", path, engine), OcrFontBlock::Status::Ok) << console.text();
        EXPECT_EQ(engine.GetFontSize(), 5 * 344) << "compressed " << compress;
        EXPECT_EQ(OcrFontBlock::load(reader, "missing.bfl", path, engine), OcrFontBlock::Status::NotFound);
        EXPECT_NE(console.text().find("ERROR loading font library missing.bfl"), std::string::npos);
    }
}

}  // namespace vessa_ocr_font_test
