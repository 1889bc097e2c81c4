#pragma once
// The status panel's outcome text. Wrapped at blanks, and inside a word that
// is wider than the label (a long path), so that it never needs more width
// than it is given; at least a given number of lines high, and as high as
// its text needs beyond that, so that no line of it is cut off.
#include <QLabel>

class QTextLayout;

namespace flashlane {

class StatusTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusTextLabel(int minimumLines, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of the width; the height of the lines.
    int LayOut(QTextLayout& layout, int width) const;
    // The label's margins around its text, both sides of each direction.
    QSize Frame() const;

    int m_minimumLines;
};

}  // namespace flashlane
