#pragma once
// One inspection iteration as the inspection log and the capture keep it:
// which inspection ran, a snapshot of every tool of the script in script
// order, optionally a copy of the acquired image, and for log entries the
// shared script model into which the snapshots are written when the entry
// is sent. The log controls build it in the Tcl task; whoever holds it last
// deletes it, which releases everything it owns. It has no lock: its holder
// (the builder, then the queue, then the task that popped it) guards it.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "inspection/InspectMode.h"
#include "script/ToolResultIds.h"

namespace lmsx {

class InspectionScript;
struct BeadToolResults;
struct ProfileToolResults;

// A record's own clean-up before it is deleted: results that hold an
// annotation buffer of the annotation pool give it back.
template <class Record>
void releaseSnapshotRecord(Record&)
{
}
void releaseSnapshotRecord(BeadToolResults& results);
void releaseSnapshotRecord(ProfileToolResults& results);

// A tool's snapshot: its parameters, results and statistics records (any
// may be absent), read by their type: a part of another type reads as
// absent. An adopted record is a copy that the block owns and releases
// with its own clean-up (a region pointer that a copy shares with the tool
// stays the tool's); a borrowed record stays its caller's, who keeps it
// alive while the block is used.
class ToolDataBlock {
public:
    enum Part { PARAMETERS = 0, RESULTS = 1, STATISTICS = 2 };

    ToolDataBlock() = default;
    ~ToolDataBlock();
    ToolDataBlock(const ToolDataBlock&) = delete;
    ToolDataBlock& operator=(const ToolDataBlock&) = delete;

    // A null record leaves the part as it was.
    template <class T>
    void adopt(Part at, std::unique_ptr<T> record)
    {
        if (record != nullptr) {
            borrow(at, record.get());
            own(record.release());
        }
    }
    template <class T>
    void borrow(Part at, const T* record)
    {
        if (record != nullptr) {
            m_parts[at] = Slot{record, &typeid(T)};
        }
    }
    // A snapshot that a tool builds itself: its `results` and `stats`
    // members become those parts.
    template <class Snapshot>
    void adoptSnapshot(std::unique_ptr<Snapshot> snapshot)
    {
        if (snapshot != nullptr) {
            borrow(RESULTS, &snapshot->results);
            borrow(STATISTICS, &snapshot->stats);
            own(snapshot.release());
        }
    }

    template <class T>
    const T* parameters() const
    {
        return part<T>(PARAMETERS);
    }
    template <class T>
    const T* results() const
    {
        return part<T>(RESULTS);
    }
    template <class T>
    const T* statistics() const
    {
        return part<T>(STATISTICS);
    }

private:
    struct Slot {
        const void* record = nullptr;
        const std::type_info* type = nullptr;
    };
    using Owned = std::unique_ptr<void, void (*)(void*)>;

    template <class T>
    static void release(void* record)
    {
        T* typed = static_cast<T*>(record);
        releaseSnapshotRecord(*typed);
        delete typed;
    }
    template <class T>
    void own(T* record)
    {
        m_owned.emplace_back(record, &release<T>);
    }
    template <class T>
    const T* part(Part at) const
    {
        const Slot& slot = m_parts[at];
        return slot.type != nullptr && *slot.type == typeid(T) ? static_cast<const T*>(slot.record) : nullptr;
    }

    Slot m_parts[3];
    std::vector<Owned> m_owned;
};

// A tool's snapshot as the script writers take it: one pointer to its
// block, null for the tool kinds that keep none.
struct TY_TOOL_DATA_UNION {
    const ToolDataBlock* block = nullptr;
};

// One tool of a logged iteration. Owns its block.
struct TY_TOOL_DATA {
    TY_TOOL_DATA() = default;
    TY_TOOL_DATA(const char* toolName, TOOLTYPE toolType, std::unique_ptr<ToolDataBlock> data);
    ~TY_TOOL_DATA();
    TY_TOOL_DATA(const TY_TOOL_DATA&) = delete;
    TY_TOOL_DATA& operator=(const TY_TOOL_DATA&) = delete;

    std::string name;  // the tool's instance name
    TOOLTYPE type = TT_END;
    TY_TOOL_DATA_UNION snapshot;
};

class InspectionData {
public:
    // Every member zero, null or empty.
    InspectionData() = default;
    // Gives the image back to the pool (or frees it), drops the use of the
    // script (deleting it when this was the last), then frees the tools.
    ~InspectionData();
    InspectionData(const InspectionData&) = delete;
    InspectionData& operator=(const InspectionData&) = delete;

    // First: the log queue's selective flush compares it.
    int32_t inspection_number = 0;
    uint32_t frame_number = 0;
    TY_INSPECT_MODE inspection_mode = INSPECT_MODE_INSPECT;
    // image_width x image_height 8-bit pixels, row after row: a buffer of
    // the inspection image pool or a new[] array; null without an image.
    uint8_t* image = nullptr;
    std::vector<std::unique_ptr<TY_TOOL_DATA>> tool_data;  // script order
    uint16_t decimation_level = 0;
    uint32_t image_width = 0;
    uint32_t image_height = 0;
    // The shared script model of the entry's inspection, held under its use
    // count; log entries only.
    InspectionScript* script = nullptr;
    int32_t same_slot_prod_change = 0;
};

}  // namespace lmsx
