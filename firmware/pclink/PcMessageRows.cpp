// The protocol's id list, the reply-id exceptions and the joined lookup table.
#include "pclink/PcMessageRows.h"

#include <algorithm>
#include <array>

namespace lmsx {

namespace {

// Both ends are included; a single id is written with first equal to last.
struct IdRange {
    uint32_t first;
    uint32_t last;
};

// Every id the PC program may send, as the message groups list them.
constexpr IdRange kIdentityAndCamera[] = {
    {1000, 1003}, {1005, 1013}, {1043, 1044}, {1057, 1058}, {1069, 1069}, {1083, 1083}, {1087, 1088},
    {1099, 1100}, {1107, 1107}, {1109, 1113}, {1117, 1117}, {1160, 1162}, {1171, 1172}, {1207, 1213},
    {1222, 1224}, {1228, 1228}, {1233, 1233}, {1253, 1253}, {1259, 1259}, {1269, 1275}, {1284, 1289},
    {1291, 1295}, {1298, 1298}, {1305, 1305}, {1347, 1347}, {1351, 1351}};
// 89 and 90 are the only listed ids below 1000, which is why indexOf treats them apart.
constexpr IdRange kTriggerLineAndLog[] = {
    {89, 90},     {1014, 1018}, {1047, 1048}, {1051, 1054}, {1056, 1056}, {1059, 1068}, {1077, 1079},
    {1089, 1089}, {1094, 1095}, {1101, 1103}, {1105, 1106}, {1129, 1129}, {1140, 1145}, {1159, 1159},
    {1173, 1173}, {1178, 1183}, {1186, 1187}, {1194, 1195}, {1198, 1205}, {1235, 1235}, {1238, 1239},
    {1296, 1297}, {1306, 1307}, {1315, 1316}, {1321, 1323}, {1352, 1352}};
constexpr IdRange kSystemAndCommunication[] = {
    {1049, 1050}, {1070, 1070}, {1104, 1104}, {1118, 1121}, {1130, 1134}, {1137, 1138}, {1152, 1152},
    {1163, 1163}, {1167, 1168}, {1184, 1185}, {1220, 1220}, {1230, 1232}, {1234, 1234}, {1245, 1248},
    {1260, 1260}, {1290, 1290}, {1301, 1302}, {1308, 1313}, {1324, 1326}, {1335, 1339}, {1348, 1350}};

bool within(std::span<const IdRange> ranges, uint32_t id)
{
    return std::any_of(ranges.begin(), ranges.end(), [id](const IdRange& r) { return id >= r.first && id <= r.last; });
}

struct ReplyIdException {
    uint32_t request;
    uint32_t reply;
};
// Requests answered under another id; 1230, for instance, shares the reply 1220 with request 1220
// itself.
constexpr ReplyIdException kReplyIds[] = {{1253, 1254}, {1259, 1261}, {1301, 1130}, {1302, 1131}, {1230, 1220}};

}  // namespace

bool isPcMessageId(uint32_t id)
{
    return within(kIdentityAndCamera, id) || within(kTriggerLineAndLog, id) || within(kSystemAndCommunication, id);
}

uint32_t pcReplyId(uint32_t requestId)
{
    for (const ReplyIdException& e : kReplyIds) {
        if (e.request == requestId) {
            return e.reply;
        }
    }
    // Ids without an exception are answered under their own number.
    return requestId;
}

PcMessageTable::PcMessageTable()
    : PcMessageTable(std::array<std::span<const PcMessageRow>, 5>{frameRows(), identityAndCameraRows(),
                                                                  playbackAndSettingsRows(), triggerLineAndLogRows(),
                                                                  systemAndCommunicationRows()})
{
}

// Stores pointers to the rows, not copies, so the groups' rows must outlive the table.
PcMessageTable::PcMessageTable(std::span<const std::span<const PcMessageRow>> groups)
{
    for (std::span<const PcMessageRow> group : groups) {
        for (const PcMessageRow& row : group) {
            // An id inside the table's span can still be unlisted: 1004 falls between two ranges
            // and gets -1 here, so its row is not entered.
            const int index = isPcMessageId(row.id) ? indexOf(row.id) : -1;
            // The first row for an id wins, so group order matters; a later duplicate leaves the
            // slot alone and is noted as a conflict.
            if (index >= 0 && m_rows[index] == nullptr) {
                m_rows[index] = &row;
            } else if (m_conflictCount < std::size(m_conflicts)) {
                // Once the conflict array is full, further conflicts are dropped without being
                // counted.
                m_conflicts[m_conflictCount++] = row.id;
            }
        }
    }
}

int PcMessageTable::indexOf(uint32_t id)
{
    // 89 and 90 take slots 0 and 1, and kFirst starts at slot 2, which avoids a long empty stretch
    // between them.
    if (id == 89 || id == 90) {
        return static_cast<int>(id - 89);
    }
    if (id >= kFirst && id <= kLast) {
        return static_cast<int>(id - kFirst) + 2;
    }
    return -1;
}

const PcMessageRow* PcMessageTable::find(uint32_t id) const
{
    const int index = indexOf(id);
    // Null means either an id outside the table or a slot that no row filled, so callers must
    // check it.
    return index >= 0 ? m_rows[index] : nullptr;
}

}  // namespace lmsx
