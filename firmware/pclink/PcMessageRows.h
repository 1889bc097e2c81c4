#pragma once
// The rows of the PC message dispatcher: message id -> what the sensor does,
// with the reply the row sends beside it. Each message group keeps its rows
// in a source of its own and hands them over as a span; the dispatcher joins
// the groups once into one lookup table.
#include <cstdint>
#include <span>

namespace lmsx {

class CommsMgr;

// What a row answers on its main path (refusals and wrong tags answer a
// status as the frame says).
enum class PcReply : uint8_t {
    None,     // never answered
    Status,   // the status word, no variant
    Variant,  // the status word and a variant (tag in PcMessageRow::replyTag)
    Handler,  // the handler decides and sends its own reply
};

struct PcMessageRow {
    uint32_t id;
    // Runs in the dispatcher's task with the current message set; reads the
    // request, may set the status word and sends the reply itself.
    void (*run)(CommsMgr& comms);
    PcReply reply;
    uint16_t replyTag;  // for PcReply::Variant
};

// The groups. A group's source defines its function; an empty span is a
// group whose rows are not built yet.
std::span<const PcMessageRow> identityAndCameraRows();
std::span<const PcMessageRow> playbackAndSettingsRows();
std::span<const PcMessageRow> triggerLineAndLogRows();
std::span<const PcMessageRow> systemAndCommunicationRows();
// Rows of the frame itself: the heartbeat and the rows that do nothing.
std::span<const PcMessageRow> frameRows();

// The ids that have a row in the protocol (89, 90 and 197 ids in all within
// 1000-1352). An id outside this set is an invalid message.
bool isPcMessageId(uint32_t id);

// The id a reply carries: the request's own id except for the few requests
// that are answered under another one.
uint32_t pcReplyId(uint32_t requestId);

// One lookup over every group. A protocol id whose group has no row for it
// yet gives null from find() while isPcMessageId() holds for it.
class PcMessageTable {
public:
    // Every group of the sensor.
    PcMessageTable();
    // These groups only (tests of the frame).
    explicit PcMessageTable(std::span<const std::span<const PcMessageRow>> groups);
    const PcMessageRow* find(uint32_t id) const;
    // Ids that more than one row claims, or that are not protocol ids: each
    // is a slip in a group's table; the first row wins.
    std::span<const uint32_t> conflicts() const { return {m_conflicts, m_conflictCount}; }

private:
    static constexpr uint32_t kFirst = 1000;
    static constexpr uint32_t kLast = 1352;
    // Ids 89 and 90 first, then 1000-1352.
    static constexpr size_t kSlots = 2 + (kLast - kFirst + 1);
    static int indexOf(uint32_t id);

    const PcMessageRow* m_rows[kSlots] = {};
    uint32_t m_conflicts[16] = {};
    size_t m_conflictCount = 0;
};

}  // namespace lmsx
