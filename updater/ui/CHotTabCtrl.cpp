/*
 * Paints a black tab row that lifts the tab under the mouse, and lays a flat pair of arrows over
 * Qt's own scroll buttons. A layout change runs SyncSpin, which places the arrows and stores their
 * area in m_SpinRect; a null m_SpinRect means that no arrows show, and painting uses it to cut
 * tabs short. A press on the arrows emits Stepped, the row clicks the matching Qt button, and the
 * position is then read back from the first visible tab.
 */
#include "ui/CHotTabCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace flashlane {
namespace {

void DrawTabArrow(QPainter& painter, const QWidget* widget, const QRect& rect, QStyle::PrimitiveElement arrow,
               bool greyed)
{
    QStyleOption option;
    option.initFrom(widget);
    option.rect = rect.adjusted(2, 2, -2, -2);
    if (greyed) {
        // The etched look of a disabled glyph: a highlight copy one pixel down and right under a shadow copy.
        option.state &= ~QStyle::State_Enabled;
        // Copied after the enabled state is cleared but before the colour changes, so both glyphs
        // are drawn disabled, one light and one dark.
        QStyleOption etch = option;
        etch.rect.translate(1, 1);
        etch.palette.setColor(QPalette::ButtonText, widget->palette().color(QPalette::Light));
        widget->style()->drawPrimitive(arrow, &etch, &painter, widget);
        option.palette.setColor(QPalette::ButtonText, widget->palette().color(QPalette::Dark));
    }
    widget->style()->drawPrimitive(arrow, &option, &painter, widget);
}

}  // namespace

CFlatSpinCtrl::CFlatSpinCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Sets range, direction and position. Bounds that do not rise are swapped and marked reversed, so
// m_Lower <= m_Upper holds afterwards, as std::clamp in OnPositionChange requires. A position
// outside the range becomes the lower end: 9 in 0 to 4 gives 0. With wrap, the control is switched
// off and paints nothing.
void CFlatSpinCtrl::Init(int lower, int upper, int position, bool horizontal, bool wrap)
{
    if (wrap) {
        m_Enabled = 0;
        return;
    }
    m_Enabled = 1;
    m_Vertical = horizontal ? 0 : 1;
    m_Reversed = 1;
    if (lower < upper) {
        m_Reversed = 0;
    } else {
        std::swap(lower, upper);
    }
    m_Lower = lower;
    m_Upper = upper;
    m_Pos = position < lower || position > upper ? lower : position;
    m_LimitState = m_Pos == m_Lower ? kAtLower : m_Pos == m_Upper ? kAtUpper : kInside;
    update();
}

// Moves by delta within the range and returns true only when a move was asked for but the end was
// already reached. In 0 to 4, a step of 1 from 4 returns true and changes nothing. A delta of 0
// moves nothing but works out the limit state again.
bool CFlatSpinCtrl::OnPositionChange(int delta)
{
    if (m_Enabled == 0) {
        return false;
    }
    const int next = std::clamp(m_Pos + delta, m_Lower, m_Upper);
    if (next == m_Pos && delta != 0) {
        return true;
    }
    if (delta != 0) {
        m_ShowPressed = 1;
    }
    m_LimitState = kInside;
    if (next == m_Upper) {
        m_LimitState = m_Lower == m_Upper ? kSinglePosition : kAtUpper;
        // At an end of the range the pressed look is dropped; it is kept for positions in between.
        m_ShowPressed = 0;
    } else if (next == m_Lower) {
        m_LimitState = kAtLower;
        m_ShowPressed = 0;
    }
    m_Pos = next;
    update();
    return false;
}

bool CFlatSpinCtrl::IsUpperArrowGreyed() const
{
    return m_LimitState == (m_Reversed != 0 ? kAtLower : kAtUpper);
}

bool CFlatSpinCtrl::IsLowerArrowGreyed() const
{
    return m_LimitState == (m_Reversed != 0 ? kAtUpper : kAtLower);
}

// Painting and mouse handling share this split, so a press always belongs to the arrow drawn
// there. An odd pixel goes to the second half: a width of 33 gives 16 and 17.
QRect CFlatSpinCtrl::HalfAt(const QPoint& point) const
{
    const QRect all = rect();
    if (m_Vertical != 0) {
        const int middle = all.height() / 2;
        return point.y() < middle ? QRect(0, 0, all.width(), middle)
                                  : QRect(0, middle, all.width(), all.height() - middle);
    }
    const int middle = all.width() / 2;
    return point.x() < middle ? QRect(0, 0, middle, all.height())
                              : QRect(middle, 0, all.width() - middle, all.height());
}

// Reports the direction without moving the position, which is left to the receiver of Stepped.
// Clearing m_PressedRect makes the next pressed drawing take its half from this mouse point.
void CFlatSpinCtrl::mousePressEvent(QMouseEvent* event)
{
    m_PressedRect = QRect();
    m_LastMouse = event->position().toPoint();
    const bool firstHalf = HalfAt(m_LastMouse).topLeft() == QPoint(0, 0);
    // The first half (up or left) moves towards the lower end unless the range is reversed.
    emit Stepped(firstHalf != (m_Reversed != 0) ? -1 : 1);
}

void CFlatSpinCtrl::mouseReleaseEvent(QMouseEvent*)
{
    // The pressed look lasts for one drawing, so painting again shows the arrow raised.
    repaint();
}

void CFlatSpinCtrl::paintEvent(QPaintEvent*)
{
    if (m_Enabled == 0) {
        return;
    }
    // Everything is drawn off screen and copied once at the end, which avoids flicker.
    QPixmap buffer(size());
    QPainter painter(&buffer);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QRect first = HalfAt(QPoint(0, 0));
    const QRect second = HalfAt(QPoint(width() - 1, height() - 1));
    const bool firstGreyed = m_Reversed != 0 ? IsUpperArrowGreyed() : IsLowerArrowGreyed();
    const bool secondGreyed = m_Reversed != 0 ? IsLowerArrowGreyed() : IsUpperArrowGreyed();
    DrawTabArrow(painter, this, first, m_Vertical != 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowLeft,
              firstGreyed);
    DrawTabArrow(painter, this, second,
              m_Vertical != 0 ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, secondGreyed);
    if (m_ShowPressed != 0) {
        if (m_PressedRect.isNull()) {
            m_PressedRect = HalfAt(m_LastMouse);
        }
        const QRect r = m_PressedRect;
        // The finished half is copied and put back one pixel right and down, so the arrow seems to
        // sink; the two nested frames below are drawn over it.
        const QPixmap content = buffer.copy(r);
        painter.drawPixmap(r.topLeft() + QPoint(1, 1), content);
        const int l = r.left();
        const int t = r.top();
        // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the outer
        // edge. A half 16 wide at 0 has right() 15 and gives 16 here.
        const int right = r.right() + 1;
        const int b = r.bottom() + 1;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawPolyline(QPolygon({QPoint(l, b - 2), QPoint(l, t), QPoint(right - 1, t)}));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawPolyline(QPolygon({QPoint(right - 1, t), QPoint(right - 1, b - 1), QPoint(l - 1, b - 1)}));
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawPolyline(QPolygon({QPoint(l + 1, b - 3), QPoint(l + 1, t + 1), QPoint(right - 2, t + 1)}));
        painter.setPen(palette().color(QPalette::Midlight));
        painter.drawPolyline(QPolygon({QPoint(right - 2, t + 1), QPoint(right - 2, b - 2), QPoint(l, b - 2)}));
        m_ShowPressed = 0;
    }
    // The painter must let go of the buffer before the buffer is drawn to the widget.
    painter.end();
    QPainter(this).drawPixmap(0, 0, buffer);
}

CHotTabCtrl::CHotTabCtrl(QWidget* parent)
    : QTabBar(parent), m_Spin(new CFlatSpinCtrl(this))
{
    // Without tracking, move events would come only while a button is held, and no tab would turn
    // hot on hovering.
    setMouseTracking(true);
    // Qt then skips clearing the background, which paintEvent covers with its full-size buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setExpanding(false);
    // Tabs keep their full text width, so a row that is too long scrolls instead of shortening its
    // labels.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    m_Font.setPixelSize(11);
    m_Font.setWeight(QFont::Normal);
    // Qt measures the tabs with the widget's font, so it must be the one paintEvent draws with.
    setFont(m_Font);
    m_Spin->hide();
    connect(this, &QTabBar::currentChanged, this, &CHotTabCtrl::OnSelectionChanged);
    connect(m_Spin, &CFlatSpinCtrl::Stepped, this, [this](int direction) {
        if (QToolButton* button = ScrollButton(direction < 0 ? Qt::LeftArrow : Qt::RightArrow)) {
            button->click();
        }
        const int first = FirstVisibleTab();
        // The step comes from where the row really stands, not from the direction asked for. If
        // tab 2 was first and tab 3 is now, the delta is 1; if the row did not scroll, it is 0.
        m_Spin->OnPositionChange(first - m_Spin->Position());
        update();
    });
}

// Tabs scrolled out to the left have a negative left edge, so a tab cut off on that side does not
// count. An empty row gives 0.
int CHotTabCtrl::FirstVisibleTab() const
{
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).left() >= 0) {
            return i;
        }
    }
    return 0;
}

// Qt keeps its scroll buttons as direct children of the row, and their arrow type tells them
// apart. The result is null when there is no such button.
QToolButton* CHotTabCtrl::ScrollButton(Qt::ArrowType arrow) const
{
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->arrowType() == arrow) {
            return button;
        }
    }
    return nullptr;
}

void CHotTabCtrl::SyncSpin()
{
    QToolButton* left = ScrollButton(Qt::LeftArrow);
    QToolButton* right = ScrollButton(Qt::RightArrow);
    // The row's layout has just shown or hidden its own arrows.
    const bool scrolling = left != nullptr && right != nullptr && (!left->isHidden() || !right->isHidden());
    if (!scrolling) {
        m_Spin->hide();
        m_SpinRect = QRect();
        return;
    }
    // The row's own arrows stay where they are, for its scrolling, under the flat ones.
    m_SpinRect = left->geometry().united(right->geometry());
    const int first = FirstVisibleTab();
    m_Spin->setGeometry(m_SpinRect);
    // When Qt's right button is disabled the row can scroll no further, so the range ends at the
    // current position. With five tabs and tab 2 first, the range is 0 to 4 while scrolling is
    // possible and 0 to 2 at the end.
    m_Spin->Init(0, right->isEnabled() ? count() - 1 : first, first, true);
    // Init tests the lower end first, so a range of one position counts as kAtLower until this
    // call turns it into kSinglePosition.
    m_Spin->OnPositionChange(0);
    m_Spin->show();
    // Qt's buttons lie in the same place and would otherwise cover the flat arrows.
    m_Spin->raise();
}

void CHotTabCtrl::OnSelectionChanged(int)
{
    m_HotTab = -1;
    if (!m_SpinRect.isNull()) {
        // Selecting a tab can scroll it into view, so the arrows are brought into line with the
        // new first tab.
        m_Spin->OnPositionChange(FirstVisibleTab() - m_Spin->Position());
    }
    update();
}

void CHotTabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    if (m_HotTracking == 0) {
        return;
    }
    const int tab = tabAt(event->position().toPoint());
    // Moves within one tab cause no repaint. Off the tabs, tabAt gives -1, which clears the hot
    // tab.
    if (tab != m_HotTab) {
        m_HotTab = tab;
        update();
    }
}

void CHotTabCtrl::leaveEvent(QEvent* event)
{
    QTabBar::leaveEvent(event);
    // No move event follows once the mouse is outside, so the hot tab would stay lifted without
    // this.
    if (m_HotTab != -1) {
        m_HotTab = -1;
        update();
    }
}

void CHotTabCtrl::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    SyncSpin();
}

void CHotTabCtrl::DrawItemBorder(QPainter& painter, QRect rect, int state) const
{
    rect.setBottom(rect.bottom() - 1);
    if (rect.left() < 1) {
        return;
    }
    const int extra = state == kSelected ? 2 : 1;
    // Despite its name, top is an x coordinate: where the top edge ends, 2 pixels before the right
    // side or 4 before the arrows.
    int top = rect.right() - 2;
    if (!m_SpinRect.isNull() && rect.right() > m_SpinRect.left()) {
        top = m_SpinRect.left() - 4;
    }
    painter.setPen(palette().color(QPalette::Light));
    painter.drawPolyline(QPolygon({QPoint(rect.left(), rect.bottom() + (state == kSelected ? 2 : 0)),
                                   QPoint(rect.left(), rect.top() + 2), QPoint(rect.left() + 2, rect.top()),
                                   QPoint(top, rect.top())}));
    painter.setPen(palette().color(state == kNormal ? QPalette::Mid : QPalette::Shadow));
    if (!m_SpinRect.isNull() && rect.right() > m_SpinRect.left()) {
        // A tab cut by the arrows ends in a zig-zag.
        const int cut = m_SpinRect.left() - 4;
        QPolygon zigzag;
        int y = rect.top();
        for (int step = 0; y < rect.bottom(); ++step) {
            zigzag << QPoint(cut + (step % 2 == 0 ? 1 : -1), y);
            // The lower limit of 1 keeps the loop advancing on very low tabs. A height of 20 gives
            // points at 0, 4, 10 and 16 below the top, alternating right and left of the cut.
            y += step == 0 ? rect.height() / 5 : std::max(1, rect.height() / 3);
        }
        zigzag << QPoint(cut, rect.bottom() + extra);
        painter.drawPolyline(zigzag);
        return;
    }
    painter.drawPolyline(QPolygon({QPoint(rect.right() - 2, rect.top()), QPoint(rect.right(), rect.top() + 2),
                                   QPoint(rect.right(), rect.bottom() + extra)}));
}

void CHotTabCtrl::paintEvent(QPaintEvent*)
{
    QPixmap buffer(size());
    buffer.fill(Qt::black);
    QPainter painter(&buffer);
    painter.setFont(m_Font);
    const int selected = currentIndex();
    painter.setPen(palette().color(QPalette::Light));
    // The base line is drawn before the tabs, so that they can paint over it.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    for (int i = 0; i < count(); ++i) {
        QRect tab = tabRect(i).adjusted(1, 0, -1, 0);
        const bool cut = !m_SpinRect.isNull() && tab.right() > m_SpinRect.left();
        const int state = i == selected ? kSelected : i == m_HotTab ? kHot : kNormal;
        if (state == kSelected) {
            // The selected tab grows by 3 pixels over its neighbours: 50 to 109 becomes 47 to 112.
            // It does not grow to the left when it is the first visible tab, nor to the right when
            // it is the last.
            tab = tabRect(i).adjusted(i == FirstVisibleTab() ? 0 : -3, -2, i + 1 < count() ? 3 : 0, 0);
            painter.fillRect(tab, Qt::black);
        } else if (state == kHot) {
            tab.adjust(0, -2, 0, 0);
        }
        // Taken from the adjusted rectangle, so the label of a hot or selected tab rises with it.
        QRect label = tab.translated(1, 4);
        int alignment = Qt::AlignHCenter | Qt::AlignTop;
        if (cut) {
            label.setRight(m_SpinRect.left() - 5);
            label.setLeft(label.left() + 4);
            // Left alignment keeps the start of a cut label readable, where centring could lose
            // both ends.
            alignment = Qt::AlignLeft | Qt::AlignTop;
        }
        // A factor of 200 halves the brightness. Disabling the whole row, as EnableTabs(false)
        // does, dims every label.
        painter.setPen(isTabEnabled(i) && isEnabled() ? m_TextColor : m_TextColor.darker(200));
        painter.drawText(label, alignment, tabText(i));
        DrawItemBorder(painter, tab, state);
    }
    painter.end();
    QPainter(this).drawPixmap(0, 0, buffer);
}

}  // namespace flashlane
