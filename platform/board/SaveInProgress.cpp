// One count of the saves in progress, for the whole process.
#include "board/SaveInProgress.h"

#include <condition_variable>
#include <mutex>

namespace lmsx {

namespace {

struct Saves {
    std::mutex lock;
    std::condition_variable ended;
    int inProgress = 0;
    bool stopping = false;
};

// Built on first use: a save may run before or after any other static object.
Saves& saves()
{
    static Saves* all = new Saves;
    return *all;
}

}  // namespace

SaveInProgress::SaveInProgress()
{
    Saves& all = saves();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!all.stopping) {
        ++all.inProgress;
        admitted_ = true;
        counted_ = true;
    }
}

SaveInProgress::~SaveInProgress()
{
    end();
}

void SaveInProgress::end()
{
    if (!counted_) {
        return;
    }
    counted_ = false;
    Saves& all = saves();
    std::lock_guard<std::mutex> hold(all.lock);
    if (--all.inProgress == 0) {
        all.ended.notify_all();
    }
}

void SaveInProgress::finishAllForStop(const std::function<void(int)>& waiting)
{
    Saves& all = saves();
    int inProgress = 0;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        all.stopping = true;
        inProgress = all.inProgress;
    }
    if (inProgress == 0) {
        return;
    }
    // Outside the lock: what the caller does there may take its time.
    waiting(inProgress);
    std::unique_lock<std::mutex> hold(all.lock);
    all.ended.wait(hold, [&all] { return all.inProgress == 0; });
}

}  // namespace lmsx
