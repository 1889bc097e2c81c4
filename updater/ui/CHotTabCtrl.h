#pragma once
// The property sheet's tab row: tabs painted in the program's colours on
// black, the tab under the mouse highlighted, and the row's scroll arrows
// (when its tabs do not fit) replaced by flat arrows that grey the arrow
// which cannot move further and show the pressed arrow sunken.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QTabBar>
#include <QWidget>

class QToolButton;

namespace flashlane {

class CFlatSpinCtrl : public QWidget {
    Q_OBJECT
public:
    enum LimitState { kInside = 0, kAtUpper = 1, kAtLower = 2, kSinglePosition = 3 };

    explicit CFlatSpinCtrl(QWidget* parent = nullptr);

    // Takes the range (either order; lower above upper marks it reversed) and
    // the position (outside the range: the lower end). wrap leaves the
    // painting to the system.
    void Init(int lower, int upper, int position, bool horizontal, bool wrap = false);
    // A position change by delta: true when refused (it would not move).
    bool OnPositionChange(int delta);

    int Position() const { return m_Pos; }
    int GetLimitState() const { return m_LimitState; }
    bool IsReversed() const { return m_Reversed != 0; }
    bool ShowsPressed() const { return m_ShowPressed != 0; }
    // Greyed arrows: towards the lower end (left/up) and towards the upper end.
    bool IsLowerArrowGreyed() const;
    bool IsUpperArrowGreyed() const;

signals:
    // The operator clicked the arrow towards the lower (-1) or upper (+1) end.
    void Stepped(int direction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect HalfAt(const QPoint& point) const;

    uint8_t m_Enabled = 1;
    uint8_t m_Reversed = 1;
    uint8_t m_ShowPressed = 0;
    uint8_t m_Vertical = 1;
    QRect m_PressedRect;
    QPoint m_LastMouse;
    int m_Pos = 0;
    int m_Lower = 0;
    int m_Upper = 0;
    int m_LimitState = kInside;
};

class CHotTabCtrl : public QTabBar {
    Q_OBJECT
public:
    enum BorderState { kNormal = 0, kHot = 1, kSelected = 3 };

    explicit CHotTabCtrl(QWidget* parent = nullptr);

    int HotTab() const { return m_HotTab; }
    QColor TextColor() const { return m_TextColor; }
    // The flat arrows, shown in place of the row's own when its tabs do not fit.
    CFlatSpinCtrl* Spin() const { return m_Spin; }
    // The first tab whose left side lies inside the row.
    int FirstVisibleTab() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void tabLayoutChange() override;

private:
    void OnSelectionChanged(int index);
    void SyncSpin();
    QToolButton* ScrollButton(Qt::ArrowType arrow) const;
    void DrawItemBorder(QPainter& painter, QRect rect, int state) const;

    QColor m_TextColor{255, 222, 0};
    uint8_t m_HotTracking = 1;
    int m_HotTab = -1;
    CFlatSpinCtrl* m_Spin;
    QRect m_SpinRect;
    QFont m_Font;
};

}  // namespace flashlane
