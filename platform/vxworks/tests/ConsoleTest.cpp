// Per-task consoles: captures, inheritance by spawned tasks, redirection of one
// task, and consoles going away while tasks still print to them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "KernelTestSupport.h"
#include "vxworks/boundedFormat.h"

namespace {

class Collect : public Console {
public:
    void write(const char* text, size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(text, length);
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// A console whose writes wait until it is opened, as a connection's do while
// its client reads nothing.
class Gate : public Console {
public:
    void write(const char*, size_t) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.wait(lock, [this] { return open_; });
    }
    bool entered()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// A task that prints each line it is sent, while the printer lives.
class Printer {
public:
    explicit Printer(ktest::Tasks& tasks) : queue_(msgQCreate(4, sizeof(const char*), MSG_Q_FIFO))
    {
        tid = tasks.spawn([this] {
            const char* line = nullptr;
            while (msgQReceive(queue_, reinterpret_cast<char*>(&line), sizeof line, WAIT_FOREVER) > 0) {
                conPuts(line);
                semGive(printed_);
            }
        });
    }

    // Prints line on the task and waits until it has.
    bool print(const char* line)
    {
        msgQSend(queue_, reinterpret_cast<const char*>(&line), sizeof line, WAIT_FOREVER, MSG_PRI_NORMAL);
        return semTake(printed_, msToTicks(20000)) == OK;
    }

    int tid = 0;

private:
    ktest::Queue queue_;
    ktest::Sem printed_{semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
};

TEST(ConsoleTest, CaptureCollectsTheTaskAndTheTasksItSpawns)
{
    ktest::Tasks tasks;
    std::unique_ptr<Printer> outsider;
    std::thread([&] { outsider = std::make_unique<Printer>(tasks); }).join();  // spawned before, elsewhere

    ConsoleCapture capture;
    EXPECT_EQ(conPrintf("%s=%d\n", "answer", 42), 10);
    Printer spawned(tasks);
    ASSERT_TRUE(spawned.print("from a spawned task\n"));
    ASSERT_TRUE(outsider->print("not captured\n"));
    EXPECT_EQ(conPuts("no newline added"), 16);

    EXPECT_EQ(capture.text(), "answer=42\nfrom a spawned task\nno newline added");
}

TEST(ConsoleTest, LongOutputIsNotCut)
{
    ConsoleCapture capture;
    std::string line(5000, 'x');
    EXPECT_EQ(conPrintf("<%s>", line.c_str()), 5002);
    EXPECT_EQ(capture.text(), "<" + line + ">");
}

// The shell line "sharedPrintf "%2147483647d",1" once built 2 GiB of text.
TEST(ConsoleTest, OnePrintIsCutAtItsLimit)
{
    ConsoleCapture capture;
    const std::string mark = kPrintCutMark;
    EXPECT_EQ(conPrintf("%2147483647d", 1), static_cast<int>(kPrintLimit + mark.size()));
    const std::string text = capture.text();
    EXPECT_EQ(text.size(), kPrintLimit + mark.size());
    EXPECT_TRUE(text == std::string(kPrintLimit, ' ') + mark);
}

TEST(ConsoleTest, ConsoleSetRedirectsOneTask)
{
    ktest::Tasks tasks;
    ConsoleCapture mine;
    Printer printer(tasks);
    Collect other;
    consoleSet(printer.tid, &other);
    ASSERT_TRUE(printer.print("redirected"));
    consoleSet(printer.tid, nullptr);  // standard output again
    ASSERT_TRUE(printer.print("\n"));
    consoleDetach(&other);

    EXPECT_EQ(other.text(), "redirected");
    EXPECT_EQ(mine.text(), "");
}

TEST(ConsoleTest, ConsoleGetIsNeverNull)
{
    Console* before = consoleGet();
    ASSERT_NE(before, nullptr);
    {
        ConsoleCapture capture;
        EXPECT_EQ(consoleGet(), &capture);
    }
    EXPECT_EQ(consoleGet(), before);
}

TEST(ConsoleTest, TasksOutliveTheConsoleTheyPrintTo)
{
    ktest::Tasks tasks;
    ConsoleCapture outer;
    std::unique_ptr<Printer> printer;
    {
        ConsoleCapture inner;
        printer = std::make_unique<Printer>(tasks);
        ASSERT_TRUE(printer->print("inner "));
        EXPECT_EQ(inner.text(), "inner ");
    }
    ASSERT_TRUE(printer->print("after"));  // back to what the spawner printed to before
    EXPECT_EQ(outer.text(), "after");

    auto detached = std::make_unique<Collect>();
    consoleSet(printer->tid, detached.get());
    consoleDetach(detached.get());
    detached.reset();
    ASSERT_TRUE(printer->print("\n"));  // standard output; the freed console is never touched
}

// A write that blocks on one console holds up the detach of that console
// only, never of another.
TEST(ConsoleTest, DetachWaitsOnlyForWritesOnItsOwnConsole)
{
    Gate gate;
    Collect other;
    ktest::Tasks tasks;
    Printer printer(tasks);
    consoleSet(printer.tid, &other);
    ASSERT_TRUE(printer.print("before"));
    tasks.spawn([&] {
        consoleSet(0, &gate);
        conPuts("held");
    });
    ASSERT_TRUE(ktest::eventually([&] { return gate.entered(); }));

    auto detachOther = std::async(std::launch::async, [&] { consoleDetach(&other); });
    const bool otherDetached = detachOther.wait_for(ktest::kPatience) == std::future_status::ready;
    auto detachGate = std::async(std::launch::async, [&] { consoleDetach(&gate); });
    ktest::settle();
    const bool gateWaited = detachGate.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    gate.open();
    detachGate.wait();

    EXPECT_TRUE(otherDetached);
    EXPECT_TRUE(gateWaited) << "the detach did not wait for the write in progress on its console";
    ASSERT_TRUE(printer.print("\n"));  // standard output now
    EXPECT_EQ(other.text(), "before");
}

}  // namespace
