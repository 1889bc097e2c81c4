/*
 * A label that lays out and paints its own text instead of leaving that to QLabel. heightForWidth
 * and paintEvent both go through LayOut with the same text width, so the height reported to the
 * parent's layout matches the lines drawn. The text is drawn as plain text, from the top of the
 * label.
 */
#include "ui/StatusTextLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace flashlane {
namespace {

// The narrowest the text is laid out in: a few characters a line.
constexpr int kNarrowestCharacters = 12;

}  // namespace

StatusTextLabel::StatusTextLabel(int minimumLines, QWidget* parent) : QLabel(parent), m_minimumLines(minimumLines)
{
    setWordWrap(true);
    // The vertical Minimum policy makes sizeHint's height the least that a layout should give.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize StatusTextLabel::Frame() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin()};
}

int StatusTextLabel::LayOut(QTextLayout& layout, int width) const
{
    QString shown = text();
    // QTextLayout does not break lines at '\n'; it needs the Unicode line separator.
    shown.replace('\n', QChar::LineSeparator);
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(shown);
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A label narrower than its margins would otherwise pass a negative width.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

int StatusTextLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    const QSize frame = Frame();
    const int needed = LayOut(layout, width - frame.width());
    // With three minimum lines of 16 pixels the floor is 48; text that needs 80 gets 80, plus the
    // frame.
    return std::max(needed, m_minimumLines * fontMetrics().height()) + frame.height();
}

QSize StatusTextLabel::minimumSizeHint() const
{
    const int width = kNarrowestCharacters * fontMetrics().averageCharWidth() + Frame().width();
    return {width, m_minimumLines * fontMetrics().height() + Frame().height()};
}

QSize StatusTextLabel::sizeHint() const
{
    // The current width is used so that the height fits the label as it stands.
    const int width = std::max(this->width(), minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

void StatusTextLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    // contentsRect already leaves out the contents margins, so only margin() comes off, once for
    // each side. This must equal the width used in heightForWidth, or lines could wrap differently
    // and be cut off.
    LayOut(layout, contentsRect().width() - 2 * margin());
    QPainter painter(this);
    const QPalette::ColorGroup group = isEnabled() ? palette().currentColorGroup() : QPalette::Disabled;
    painter.setPen(palette().color(group, foregroundRole()));
    layout.draw(&painter, contentsRect().topLeft() + QPoint(margin(), margin()));
}

}  // namespace flashlane
