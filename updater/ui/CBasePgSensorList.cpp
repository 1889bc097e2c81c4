// The page's sensor list, filled from discovery, and its address field.
#include "ui/CBasePg.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "engine/TextCase.h"
#include "ui/CBasePgTexts.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"
#include "ui/FlashlaneSettings.h"

namespace flashlane {
namespace {

// Stands in when ParseIPAddress rejects a text, so the address field still gets four defined
// bytes.
constexpr std::array<uint8_t, 4> kShownWhenUnparsable{192, 168, 0, 1};

QString DottedAddress(uint32_t ip)
{
    return QString("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
}

QString MacText(const uint8_t (&mac)[6])
{
    // Six pairs of digits, five colons and the closing zero make exactly 18 bytes.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

// A field of a received packet: bytes up to its zero, however the sensor filled them.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    size_t length = 0;
    // The bound is tested before the byte is read, so a field filled to its last byte without a
    // zero is not read past its end.
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

// The low 8 bits of the signed decimal at the start of text (blanks skipped).
uint8_t LowByteOfNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        // Masking at every step keeps the value from overflowing and still gives the remainder
        // modulo 256: "300" runs 3, 30, 300 and ends as 44. Text without leading digits gives 0.
        value = (value * 10 + static_cast<unsigned>(text[i].unicode() - '0')) & 0xFF;
    }
    // A negative number wraps around as a byte would: "-1" becomes 256 - 1 = 255, and "-0" is
    // masked back to 0.
    return static_cast<uint8_t>(negative ? (256 - value) & 0xFF : value);
}

}  // namespace

// Empties both the shown list and the data behind it, then opens the scan window. While
// m_bScanWindow is set, UpdateListVisibility keeps the empty list on show instead of the not-found
// notice.
void CBasePg::StartScan()
{
    m_SensorList->clear();
    m_SensorList->repaint();
    SetWaitCursor(true);
    m_Discovered.clear();
    m_SensorRows.clear();
    m_context.discovery.RequestScan();
    m_bScanWindow = 1;
    m_scanTimer->start(kScanWindowMs);
    SetWaitCursor(false);
}

// Only queues the replies under the mutex and touches no control. OnRefreshTimer later merges them
// into m_Discovered and redraws.
void CBasePg::OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies)
{
    if (replies.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_NewPacketMutex);
    m_NewPackets.insert(m_NewPackets.end(), replies.begin(), replies.end());
}

void CBasePg::OnRefreshTimer()
{
    std::vector<lmsx::DiscoverPacket> arrived;
    {
        std::lock_guard<std::mutex> lock(m_NewPacketMutex);
        // Swapping empties the queue in one short step, so the lock is not held during the merge
        // and the redraw.
        arrived.swap(m_NewPackets);
    }
    // A stale list is rebuilt even without new replies, once the sensor is no longer fixed. This
    // brings in what arrived while redrawing was held back.
    if (!arrived.empty() || (m_listStale && !IsSensorFixed())) {
        for (const lmsx::DiscoverPacket& packet : arrived) {
            // One row per sensor, and one sensor per address: a sensor that
            // now answers at an address replaces the one that had it before.
            m_Discovered.erase(std::remove_if(m_Discovered.begin(), m_Discovered.end(),
                                              [&packet](const lmsx::DiscoverPacket& known) {
                                                  return known.SharesMac(packet) || known.ip == packet.ip;
                                              }),
                               m_Discovered.end());
            // Appending after the removal puts the latest answer last, and within one batch a
            // later packet replaces an earlier one with the same MAC or address.
            m_Discovered.push_back(packet);
        }
        // Answers of other sensors (another updater's scan makes them all
        // answer) must not move the field off the sensor being used.
        m_listStale = IsSensorFixed();
        if (!m_listStale) {
            m_SensorList->clear();
            FillSensorList(m_Discovered);
        }
    }
    UpdateListVisibility();
}

// Closes the scan window after one run of the timer. The switch to the not-found notice comes with
// the next OnRefreshTimer, which calls UpdateListVisibility whether or not packets arrived.
void CBasePg::OnScanTimer()
{
    m_scanTimer->stop();
    m_bScanWindow = 0;
}

void CBasePg::UpdateListVisibility()
{
    const bool showList = !m_Discovered.empty() || m_bScanWindow != 0;
    m_SensorList->setVisible(showList);
    m_notFound->setVisible(!showList);
}

// Rebuilds the rows and the list together, so entry i of m_SensorRows describes discovered[i] and
// goes in at index i. RefreshSensorList can then redraw from the rows without the packets.
void CBasePg::FillSensorList(const std::vector<lmsx::DiscoverPacket>& discovered)
{
    m_SensorRows.clear();
    m_SensorList->clear();
    for (size_t i = 0; i < discovered.size(); ++i) {
        const lmsx::DiscoverPacket& packet = discovered[i];
        SensorRow row;
        row.inUse = packet.inUse != 0 ? 1 : 0;
        row.name = FieldText(packet.name);
        row.productId = FieldText(packet.productId);
        row.firmware = FieldText(packet.version);
        row.ip = DottedAddress(packet.ip).toStdString();
        row.mac = MacText(packet.mac).toStdString();
        // The first column tells availability, the reverse of inUse. IsEnteredSensorInUse compares
        // this very text with "No", so the wording must stay the same in both places.
        AddSensorRow(row.inUse != 0 ? "No" : "Yes", Wide(row.name), Wide(row.ip), Wide(row.productId),
                     Wide(row.firmware), Wide(row.mac), static_cast<int>(i));
        m_SensorRows.push_back(row);
    }
    ChooseSelection();
}

void CBasePg::RefreshSensorList()
{
    m_SensorList->clear();
    if (m_bManualEntry != 0) {
        // The field is set here as well because SelectSensorRow returns early, without setting it,
        // while m_bListReady is 0.
        SetIPAddressText(m_CurrentAddress);
        AddSensorRow("Unknown", "Unknown", m_CurrentAddress, Wide(m_SensorIdentity.productId),
                     Wide(m_SensorIdentity.firmwareVersion.GetVersionText()), Wide(m_SensorIdentity.macAddress), 0);
        SelectSensorRow(0);
        return;
    }
    for (size_t i = 0; i < m_SensorRows.size(); ++i) {
        const SensorRow& row = m_SensorRows[i];
        AddSensorRow(row.inUse != 0 ? "No" : "Yes", Wide(row.name), Wide(row.ip), Wide(row.productId),
                     Wide(row.firmware), Wide(row.mac), static_cast<int>(i));
    }
    ChooseSelection();
}

// Picks the row after a rebuild, in falling priority: the fixed sensor's address, the remembered
// address, the row selected before, the first row. An address that has no row is still put in the
// field, with m_nSelectedRow at -1 to show that no row matches it.
void CBasePg::ChooseSelection()
{
    if (m_SensorList->RowCount() == 0) {
        SetIPAddressText("");
        m_nSelectedRow = -1;
        return;
    }
    if (IsSensorFixed() && !m_CurrentAddress.isEmpty()) {
        const int row = FindRowByIP(m_CurrentAddress);
        if (row >= 0) {
            SelectSensorRow(row);
        } else {
            SetIPAddressText(m_CurrentAddress);
            m_nSelectedRow = -1;
        }
        return;
    }
    const QString remembered = Wide(m_context.settings.ReadLastIPAddress());
    if (!remembered.isEmpty()) {
        const int row = FindRowByIP(remembered);
        if (row >= 0) {
            SelectSensorRow(row);
        } else {
            SetIPAddressText(remembered);
            m_nSelectedRow = -1;
        }
        return;
    }
    SelectSensorRow(m_nSelectedRow >= 0 ? m_nSelectedRow : 0);
}

void CBasePg::CopySensorRows(const std::vector<SensorRow>& rows)
{
    // A caller may pass this page's own rows. Then there is nothing to copy and only the redraw
    // remains.
    if (&rows != &m_SensorRows) {
        m_SensorRows = rows;
    }
    RefreshSensorList();
}

void CBasePg::AddSensorRow(const QString& available, const QString& name, const QString& ip,
                           const QString& productId, const QString& firmware, const QString& mac, int index)
{
    // The order in the braces is the column order. Lookups read the address through
    // kListColumnAddress and availability from column 0, so moving a column means changing those
    // too.
    m_SensorList->InsertRow(index, {available, name, ip, productId, firmware, mac});
}

void CBasePg::SelectSensorRow(int row)
{
    if (m_bListReady == 0 || row < 0 || row >= m_SensorList->RowCount()) {
        return;
    }
    // topLevelItem gives null for an index out of range, so a previous row of -1 or one since
    // deleted is skipped. Deselecting comes first so that a row selected again ends up selected.
    if (QTreeWidgetItem* previous = m_SensorList->topLevelItem(m_nPreviousRow)) {
        previous->setSelected(false);
    }
    m_nSelectedRow = row;
    m_SensorList->setFocus();
    m_SensorList->setCurrentItem(m_SensorList->topLevelItem(row));
    m_SensorList->topLevelItem(row)->setSelected(true);
    SetIPAddressText(m_SensorList->RowText(row, kListColumnAddress));
}

void CBasePg::OnSensorListClick(int row)
{
    // Must come before SelectSensorRow, which overwrites m_nSelectedRow. In the other order the
    // new row would be recorded as the previous one and the old row would not be deselected.
    SetSelectedRow(row);
    SelectSensorRow(row);
    if (row >= 0 && row < m_SensorList->RowCount()) {
        // A click stores the address for ChooseSelection to find later. Rows chosen by the program
        // do not pass here and leave the stored address alone.
        m_context.settings.WriteLastIPAddress(m_SensorList->RowText(row, kListColumnAddress).toStdString());
    }
}

void CBasePg::SetSelectedRow(int row)
{
    m_nPreviousRow = m_nSelectedRow;
    m_nSelectedRow = row;
}

int CBasePg::FindRowByIP(const QString& ip) const
{
    for (int row = 0; row < m_SensorList->RowCount(); ++row) {
        if (m_SensorList->RowText(row, kListColumnAddress) == ip) {
            return row;
        }
    }
    return -1;
}

int CBasePg::FindRowOfEnteredIP() const
{
    return FindRowByIP(m_address->Text());
}

// An entered address without a row in the list counts as not in use.
bool CBasePg::IsEnteredSensorInUse() const
{
    const int row = FindRowOfEnteredIP();
    return row >= 0 && m_SensorList->RowText(row, 0) == "No";
}

// Reduces the stored rows to exactly one, the last whose address matches, and leaves the shown
// list as it is until RefreshSensorList runs.
void CBasePg::KeepOnlySensor(const QString& ip)
{
    SensorRow kept;
    for (const SensorRow& row : m_SensorRows) {
        if (EqualNoCase(row.ip, ip.toStdString())) {
            kept = row;
        }
    }
    m_SensorRows.assign(1, kept);
}

void CBasePg::ShowConnectedSensorOnly()
{
    const QString address = m_CurrentAddress.isEmpty() ? m_address->Text() : m_CurrentAddress;
    if (FindRowByIP(address) < 0) {
        // The address has no row, so one is made up from the sensor's identity. The flag and
        // m_CurrentAddress let RefreshSensorList draw the same row again.
        m_bManualEntry = 1;
        m_CurrentAddress = address;
        m_SensorList->clear();
        AddSensorRow("Unknown", "Unknown", address, Wide(m_SensorIdentity.productId),
                     Wide(m_SensorIdentity.firmwareVersion.GetVersionText()), Wide(m_SensorIdentity.macAddress), 0);
        return;
    }
    DeleteRowsExcept(address);
    SelectSensorRow(0);
}

void CBasePg::DeleteRowsExcept(const QString& ip)
{
    for (int row = 0; row < m_SensorList->RowCount();) {
        const QString text = m_SensorList->RowText(row, kListColumnAddress);
        if (text.isEmpty()) {
            return;
        }
        if (text != ip) {
            m_SensorList->DeleteRow(row);
            // Deleting shifts the later rows up, so the search starts over. Keeping B of A, B, C
            // deletes A, passes B, deletes C, then passes B again and ends.
            row = 0;
        } else {
            ++row;
        }
    }
}

// Lenient by design of its steps: a missing part reads as 0 and a large one keeps its low byte, so
// "10.1" gives 10, 1, 0, 0. When it returns false, bytes is untouched.
bool CBasePg::ParseIPAddress(const QString& text, std::array<uint8_t, 4>& bytes)
{
    if (text.isEmpty() || text == "localhost") {
        return false;
    }
    const QStringList parts = text.split('.');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const qsizetype index = static_cast<qsizetype>(i);
        // The fourth part runs to the end of the text, dots and all.
        const QString part = index < 3 ? parts.value(index) : parts.mid(3).join('.');
        // The number ends at the first character that is no digit, so for "1.2.3.4.5" the last
        // part "4.5" gives 4.
        bytes[i] = LowByteOfNumber(part);
    }
    return true;
}

void CBasePg::SetIPAddressText(const QString& text)
{
    if (!ParseIPAddress(text, m_IPBytes)) {
        m_IPBytes = kShownWhenUnparsable;
    }
    m_address->SetAddress(m_IPBytes);
}

// Leaves out unchanged when the field yields no address. Of the five bytes in the record, the
// first four form the text.
bool CBasePg::GetIPAddressText(QString& out)
{
    std::array<uint8_t, 5> record{};
    if (m_address->GetAddress(true, record) == 0) {
        return false;
    }
    out = DottedAddress(record);
    return true;
}

void CBasePg::EnableAddressEntry(bool enable)
{
    m_refreshButton->setEnabled(enable);
    m_address->setEnabled(enable);
}

}  // namespace flashlane
