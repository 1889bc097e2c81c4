#pragma once
// The four-field address control of every page: decimal fields 0 to 255
// between painted dots, moving between fields as the operator types, and
// exchanging the address with its owner as four bytes.
#include <QLineEdit>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>

namespace flashlane {

class CIPAddrCtl;
class UiServices;

class CIPAddrEdit : public QLineEdit {
    Q_OBJECT
public:
    CIPAddrEdit(CIPAddrCtl* owner, int id);

protected:
    // Tab and Shift+Tab reach a widget's event handler only.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CIPAddrCtl* m_owner;
    int m_id;  // 1 to 4, left to right
};

class CIPAddrCtl : public QWidget {
    Q_OBJECT
public:
    // The address and, in the fifth byte, the first failing field (1 to 4) or 0.
    using AddressRecord = std::array<uint8_t, 5>;

    // noValidation: the advance after three digits does not check the range.
    CIPAddrCtl(UiServices& services, QWidget* parent = nullptr, bool noValidation = false);

    // 1 when all four fields hold 0 to 255, else 0 with the failing field in
    // the record; with report, the operator is told and that field gets the
    // focus (it gets it in any case).
    int GetAddress(bool report, AddressRecord& record);
    // Each field shows its byte.
    void SetAddress(const std::array<uint8_t, 4>& bytes);
    void SetReadOnly(bool readOnly);
    // The four fields' texts joined by dots, as they stand.
    QString Text() const;
    bool IsReadOnly() const { return m_bReadOnly != 0; }

    CIPAddrEdit* Field(int id) const { return m_fields[static_cast<size_t>(id - 1)]; }
    // The gap of dot n (0 to 2).
    QRect DotRect(int n) const { return m_dots[static_cast<size_t>(n)]; }

    // Navigation between the fields and out of the control, for the fields' keys.
    void GoToField(int id, bool selectAll);
    void LeaveControl(bool forward);
    void PressDefaultButton();
    void CancelDialog();
    // The check after a field's third character: true when the focus may move on.
    bool CheckAutoAdvance(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowRangeMessage(int value);

    UiServices& m_services;
    std::array<CIPAddrEdit*, 4> m_fields{};
    std::array<QRect, 3> m_dots{};
    int32_t m_bReadOnly = 0;
    int32_t m_bNoValidation = 0;
};

}  // namespace flashlane
