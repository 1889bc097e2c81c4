#pragma once
// The saves in progress, so that a clean stop lets a save that has begun
// finish rather than leave its temporary file behind. A file write through a
// temporary (board/AtomicFile.h, board/boardFile.h) holds one from before its
// temporary exists until the temporary is renamed or removed. Once a stop has
// begun, no new save is admitted: the process ends right after.
#include <functional>

namespace lmsx {

class SaveInProgress {
public:
    // Counts a save unless a stop has begun.
    SaveInProgress();
    // Ends the save when end() has not.
    ~SaveInProgress();
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;

    // False when a stop had begun: the save must not start.
    bool admitted() const { return admitted_; }
    // The save's temporary is renamed or removed; a stop need not wait for it.
    void end();

    // For the stop, from any task but a saving one: admits no more saves and
    // blocks until those in progress have ended. When there are any, first
    // calls waiting with their number. No bound of its own: the stop's
    // deadline ends the process when a save never ends.
    static void finishAllForStop(const std::function<void(int)>& waiting);

private:
    bool admitted_ = false;
    bool counted_ = false;
};

}  // namespace lmsx
