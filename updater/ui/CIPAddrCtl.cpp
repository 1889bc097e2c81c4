/*
 * Four digit-only line edits act as one dotted address control. Each field handles its own keys
 * and calls back into its owner, which moves the focus, leaves the control, or presses or rejects
 * the surrounding dialog. The range is checked in two places: after typing brings a field to three
 * digits, and for the whole address when it is read. Field ids run from 1 to 4, while the arrays
 * behind them start at 0.
 */
#include "ui/CIPAddrCtl.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>

#include "ui/UiServices.h"

namespace flashlane {
namespace {

// Pixels left free above the fields. resizeEvent takes the same amount off their height, so they
// still end at the control's bottom edge.
constexpr int kEdgeHeight = 2;

QString RangeMessage(int value)
{
    return QString("%1 is not a valid entry.  Please specify a value between 0 and 255 for this field.").arg(value);
}

// Keys without text or with a control character, such as the arrows and Backspace, are not
// printable, nor is a key held with Ctrl. They pass on to QLineEdit, so editing keys and shortcuts
// keep working.
bool IsPrintable(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
}

}  // namespace

CIPAddrEdit::CIPAddrEdit(CIPAddrCtl* owner, int id) : QLineEdit(owner), m_owner(owner), m_id(id)
{
    setObjectName(QString::number(id));
    setAlignment(Qt::AlignCenter);
    setMaxLength(3);
    setFrame(false);
    // Pasted text is held to digits too; its range is checked when the address is read.
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this));
}

bool CIPAddrEdit::event(QEvent* event)
{
    // Returning true consumes the Tab; otherwise Qt's own traversal would stop at the next field
    // instead of leaving the control.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            m_owner->LeaveControl(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CIPAddrEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // With a selection or the cursor inside the text, an arrow key stays with QLineEdit as
    // ordinary cursor movement.
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().size() && !hasSelectedText();
    if (key == Qt::Key_Escape) {
        m_owner->CancelDialog();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_owner->PressDefaultButton();
    } else if (key == Qt::Key_Space || key == Qt::Key_Period) {
        // This branch must precede the printable test, which would beep at both keys. From the
        // fourth field it asks for field 5, which GoToField ignores.
        m_owner->GoToField(m_id + 1, true);
    } else if (key == Qt::Key_Right && atEnd) {
        m_owner->GoToField(m_id + 1, false);
    } else if (key == Qt::Key_Left && atStart) {
        m_owner->GoToField(m_id - 1, false);
    } else if (IsPrintable(event) && !(key >= Qt::Key_0 && key <= Qt::Key_9)) {
        QApplication::beep();
    } else {
        // A key that leaves the text unchanged must not advance. Typing 2 after 19 gives 192 and
        // moves on; pressing End in a full field does not.
        const QString before = text();
        QLineEdit::keyPressEvent(event);
        if (text() != before && text().size() == 3 && m_owner->CheckAutoAdvance(m_id)) {
            m_owner->GoToField(m_id + 1, true);
        }
    }
}

CIPAddrCtl::CIPAddrCtl(UiServices& services, QWidget* parent, bool noValidation)
    : QWidget(parent), m_services(services), m_bNoValidation(noValidation ? 1 : 0)
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    for (int id = 1; id <= 4; ++id) {
        m_fields[static_cast<size_t>(id - 1)] = new CIPAddrEdit(this, id);
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_fields[0]);
    setMinimumSize(4 * QFontMetrics(font()).horizontalAdvance("0000") + 12, QFontMetrics(font()).height() + 8);
}

int CIPAddrCtl::GetAddress(bool report, AddressRecord& record)
{
    record.fill(0);
    for (int id = 1; id <= 4; ++id) {
        const QString text = Field(id)->text();
        bool isNumber = false;
        const int value = text.isEmpty() ? -1 : text.toInt(&isNumber);
        if (!text.isEmpty() && isNumber && value >= 0 && value <= 255) {
            record[static_cast<size_t>(id - 1)] = static_cast<uint8_t>(value);
            continue;
        }
        record.fill(0);
        record[4] = static_cast<uint8_t>(id);
        if (report) {
            m_services.ShowWarning(this, "Error", text.isEmpty() ? "Missing value in IP address" : RangeMessage(value));
        }
        GoToField(id, true);
        return 0;
    }
    return 1;
}

void CIPAddrCtl::SetAddress(const std::array<uint8_t, 4>& bytes)
{
    // setText bypasses keyPressEvent, so filling the fields moves no focus and triggers no range
    // check.
    for (int id = 1; id <= 4; ++id) {
        Field(id)->setText(QString::number(bytes[static_cast<size_t>(id - 1)]));
    }
}

QString CIPAddrCtl::Text() const
{
    return QStringList{Field(1)->text(), Field(2)->text(), Field(3)->text(), Field(4)->text()}.join('.');
}

void CIPAddrCtl::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly ? 1 : 0;
    for (CIPAddrEdit* field : m_fields) {
        field->setReadOnly(readOnly);
    }
    update();
}

void CIPAddrCtl::GoToField(int id, bool selectAll)
{
    // Ids beyond either end are ignored, so the key handler may pass its neighbour's id unchecked.
    if (id < 1 || id > 4) {
        return;
    }
    CIPAddrEdit* field = Field(id);
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        field->selectAll();
    } else {
        field->deselect();
    }
}

void CIPAddrCtl::LeaveControl(bool forward)
{
    // The next tab stop of the dialog outside the four fields.
    QWidget* candidate = forward ? Field(4) : Field(1);
    for (int steps = 0; steps < 1000; ++steps) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // The focus chain is a ring: meeting an outer field again means that no other stop was
        // found, and the focus stays put.
        if (candidate == nullptr || candidate == Field(1) || candidate == Field(4)) {
            return;
        }
        // The control itself is in the chain too, and focusing it would lead back to the first
        // field through the focus proxy.
        const bool ours = isAncestorOf(candidate) || candidate == this;
        if (!ours && candidate->isVisibleTo(window()) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void CIPAddrCtl::PressDefaultButton()
{
    // The search widens parent by parent up to the window, so the default button in the nearest
    // enclosing widget wins.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        for (QPushButton* button : ancestor->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        if (ancestor->isWindow()) {
            return;
        }
    }
}

void CIPAddrCtl::CancelDialog()
{
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        dialog->reject();
    }
}

bool CIPAddrCtl::CheckAutoAdvance(int id)
{
    // Without validation a value such as 999 moves on here; GetAddress still refuses it.
    if (m_bNoValidation != 0) {
        return true;
    }
    const int value = Field(id)->text().toInt();
    if (value <= 255) {
        return true;
    }
    ShowRangeMessage(value);
    GoToField(id, true);
    return false;
}

void CIPAddrCtl::ShowRangeMessage(int value)
{
    m_services.ShowWarning(this, "Error", RangeMessage(value));
}

void CIPAddrCtl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int dotWidth = QFontMetrics(font()).horizontalAdvance('.');
    // At width 172 with dots 4 wide, each field gets (172 - 12) / 4 = 40, placing fields at 0, 44,
    // 88 and 132 and dots at 40, 84 and 128. Up to three pixels left by the division stay unused
    // on the right.
    const int fieldWidth = (width() - 3 * dotWidth) / 4;
    for (int n = 0; n < 4; ++n) {
        m_fields[static_cast<size_t>(n)]->setGeometry(n * (fieldWidth + dotWidth), kEdgeHeight, fieldWidth,
                                                      height() - kEdgeHeight);
    }
    for (int n = 0; n < 3; ++n) {
        m_dots[static_cast<size_t>(n)] = QRect(fieldWidth + n * (fieldWidth + dotWidth), 0, dotWidth, height());
    }
}

void CIPAddrCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Read-only and disabled share the button background, but the dots turn grey only when the
    // control is disabled.
    const bool plain = !isEnabled() || m_bReadOnly != 0;
    painter.fillRect(rect(), palette().color(plain ? QPalette::Button : QPalette::Base));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    for (const QRect& dot : m_dots) {
        painter.drawText(dot, Qt::AlignHCenter | Qt::AlignBottom, ".");
    }
}

void CIPAddrCtl::focusInEvent(QFocusEvent*)
{
    GoToField(1, true);
}

}  // namespace flashlane
