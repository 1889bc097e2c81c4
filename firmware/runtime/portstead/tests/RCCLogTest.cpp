// The remote command channel's traffic log: the 400-entry ring, locking and
// the text lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "runtime/portstead/RCCLog.h"

namespace lmsx {
namespace {

using testing::MatchesRegex;
using namespace std::chrono_literals;

// Every line of a locked read, oldest first.
std::vector<std::string> readAll(RCCLog& log) {
    std::vector<std::string> lines;
    // The log must be unlocked on entry, because a second lock by the same task returns 0.
    EXPECT_EQ(log.lockLog(), 1);
    // Larger than the longest line of 319 characters, so this buffer never shortens one.
    char line[400];
    while (log.getLogEntry(line, sizeof line) == 1) {
        lines.push_back(line);
    }
    EXPECT_EQ(log.unlockLog(), 1);
    return lines;
}

TEST(RCCLog, KeepsTheNewest400EntriesOldestFirst) {
    auto log = std::make_unique<RCCLog>();
    // Entries e0 to e400 go into 400 places, so e400 pushes out e0 and e1 becomes the oldest.
    for (int i = 0; i < 401; ++i) {
        std::string data = "e";
        data += std::to_string(i);
        log->addEntry(RCC_LOG_CMD, data.data(), static_cast<int>(data.size()));
    }
    const std::vector<std::string> lines = readAll(*log);
    ASSERT_EQ(lines.size(), 400u);
    // The pattern has to match the whole line, so "e1" does not accept e10 or e100.
    EXPECT_THAT(lines.front(), MatchesRegex(".* CMD e1"));
    EXPECT_THAT(lines[1], MatchesRegex(".* CMD e2"));
    EXPECT_THAT(lines.back(), MatchesRegex(".* CMD e400"));
}

TEST(RCCLog, ReadsOnlyWhatWasAddedBeforeTheRingFills) {
    auto log = std::make_unique<RCCLog>();
    EXPECT_TRUE(readAll(*log).empty());
    log->addEntry(RCC_LOG_IN, "a", 1);
    log->addEntry(RCC_LOG_OUT, "b", 1);
    EXPECT_THAT(readAll(*log), testing::ElementsAre(MatchesRegex(".* IN  a"), MatchesRegex(".* OUT b")));
    log->clearLog();
    EXPECT_TRUE(readAll(*log).empty());
}

TEST(RCCLog, LineLayoutOfEachSource) {
    // The reserved source prints as CMD and a value outside the known sources as UNK. A carriage
    // return appears as the four characters \x0D, and empty data leaves the line ending in the
    // blank after the source.
    const struct {
        RCCModules module;
        std::string data;
        const char* pattern;
    } cases[] = {
        {RCC_LOG_IN, "\r", "[0-9]{10}\\.[0-9]{3} IN  \\\\x0D"},
        {RCC_LOG_CMD, "TRIGGER", "[0-9]{10}\\.[0-9]{3} CMD TRIGGER"},
        {RCC_LOG_RESERVED, "x", "[0-9]{10}\\.[0-9]{3} CMD x"},
        {RCC_LOG_OUT, "OK,1", "[0-9]{10}\\.[0-9]{3} OUT OK,1"},
        {static_cast<RCCModules>(9), "", "[0-9]{10}\\.[0-9]{3} UNK "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto log = std::make_unique<RCCLog>();
        log->addEntry(c.module, c.data.data(), static_cast<int>(c.data.size()));
        EXPECT_THAT(readAll(*log), testing::ElementsAre(MatchesRegex(c.pattern)));
    }
}

TEST(RCCLog, StampIsSecondsAndMillisecondsOfTheRealTimeClock) {
    auto log = std::make_unique<RCCLog>();
    // The stamp lies between the clock's readings before and after the
    // entry, however long a busy machine takes in between.
    const auto secondsNow = [] {
        // Seconds are narrowed to 32 bits before the comparison, so both readings have the range
        // of an unsigned 32-bit stamp.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<long long>(
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    };
    const long long before = secondsNow();
    log->addEntry(RCC_LOG_IN, "x", 1);
    const long long after = secondsNow();
    const std::vector<std::string> lines = readAll(*log);
    ASSERT_EQ(lines.size(), 1u);
    const long long seconds = std::stoll(lines[0].substr(0, 10));
    EXPECT_LE(before, seconds);
    EXPECT_LE(seconds, after);
}

TEST(RCCLog, EntryKeepsAtMost79Bytes) {
    auto log = std::make_unique<RCCLog>();
    const std::string data(100, 'z');
    log->addEntry(RCC_LOG_CMD, data.data(), 100);
    // A negative length is not refused: it adds an entry with no data, which is why two lines are
    // read back.
    log->addEntry(RCC_LOG_CMD, data.data(), -5);
    const std::vector<std::string> lines = readAll(*log);
    ASSERT_EQ(lines.size(), 2u);
    // The head takes 19 characters: 10 digits, a point, 3 digits, a blank, a three-character
    // source and a blank.
    EXPECT_EQ(lines[0].substr(19), std::string(79, 'z'));
    EXPECT_EQ(lines[1].substr(19), "");
}

TEST(RCCLog, SeveralEntriesAtOnceKeepTheirOrderAndEachIsCutAsOne) {
    auto log = std::make_unique<RCCLog>();
    log->addEntry(RCC_LOG_CMD, "GET X", 5);
    const std::string longText(100, 'z');
    // The 79-byte limit applies to each text by itself, and the empty text still gets its own
    // line.
    log->addEntries(RCC_LOG_OUT, {"0\r\n", "", longText});
    EXPECT_THAT(readAll(*log), testing::ElementsAre(MatchesRegex(".* CMD GET X"), MatchesRegex(".* OUT 0\\\\x0D\\\\x0A"),
                                                    MatchesRegex(".* OUT "), MatchesRegex(".* OUT z{79}")));
}

TEST(RCCLog, LineIsCutAt319CharactersAndToTheCallersBuffer) {
    auto log = std::make_unique<RCCLog>();
    const std::string data(79, '\x01');  // 316 escaped characters after a 19-character head
    log->addEntry(RCC_LOG_IN, data.data(), 79);
    ASSERT_EQ(log->lockLog(), 1);
    char line[400];
    ASSERT_EQ(log->getLogEntry(line, sizeof line), 1);
    // Uncut, the line would have 19 + 79 * 4 = 335 characters. At 319 it holds the head and 75
    // whole escapes, the last starting at 19 + 74 * 4 = 315.
    EXPECT_EQ(std::string(line).size(), 319u);
    EXPECT_EQ(std::string(line).substr(315), "\\x01");
    char small[12];
    log->formatEntry(small, sizeof small, 0);
    // Twelve bytes hold 11 characters and the terminator.
    EXPECT_EQ(std::string(small).size(), 11u);
    log->unlockLog();
}

TEST(RCCLog, ReadingNeedsTheLock) {
    auto log = std::make_unique<RCCLog>();
    log->addEntry(RCC_LOG_CMD, "x", 1);
    char line[100];
    EXPECT_EQ(log->getLogEntry(line, sizeof line), 0);
    EXPECT_EQ(log->unlockLog(), 0);
    ASSERT_EQ(log->lockLog(), 1);
    // The lock does not nest: the second attempt fails at once instead of waiting, and one unlock
    // is enough afterwards.
    EXPECT_EQ(log->lockLog(), 0);
    EXPECT_EQ(log->getLogEntry(line, sizeof line), 1);
    EXPECT_EQ(log->getLogEntry(line, sizeof line), 0);
    EXPECT_EQ(log->getLogEntry(line, sizeof line), 0) << "the end stays reached";
    EXPECT_EQ(log->unlockLog(), 1);
    EXPECT_EQ(log->unlockLog(), 0);
}

TEST(RCCLog, WritersWaitWhileTheLogIsLocked) {
    auto log = std::make_unique<RCCLog>();
    ASSERT_EQ(log->lockLog(), 1);
    log->addEntry(RCC_LOG_CMD, "own", 3);  // the locking task may still write
    auto writer = std::async(std::launch::async, [&] { return log->addEntry(RCC_LOG_IN, "w", 1); });
    auto pairWriter = std::async(std::launch::async, [&] { return log->addEntries(RCC_LOG_OUT, {"a", "b"}); });
    // A timeout means the writer is still blocked. The 200 ms also cover the second writer, which
    // is then polled without further waiting.
    EXPECT_EQ(writer.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(pairWriter.wait_for(0ms), std::future_status::timeout);
    auto stranger = std::async(std::launch::async, [&] { return log->unlockLog(); });
    EXPECT_EQ(stranger.get(), 0) << "only the locking task unlocks";
    // Both writers can finish only after this unlock, so their results are fetched below it.
    // Fetching them earlier would hang the test.
    EXPECT_EQ(log->unlockLog(), 1);
    EXPECT_EQ(writer.get(), 1);
    EXPECT_EQ(pairWriter.get(), 1);
    // One entry from the locking task, one from the first writer and two from the pair.
    EXPECT_EQ(readAll(*log).size(), 4u);
}

}  // namespace
}  // namespace lmsx
