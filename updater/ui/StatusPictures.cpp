/*
 * Draws the status pictures in code, on a square that starts out black. MakeStatusPicture picks
 * the shapes by number, and the two transfer pictures share the sensor, folder and arrow helpers.
 * All coordinates are fixed for a side of 48, so changing kSide alone would not scale them. As
 * QPixmap requires, the GUI application object must exist first.
 */
#include "ui/StatusPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace flashlane {
namespace {

constexpr int kSide = 48;

// The helpers leave their pen and brush set in the painter, so each sets what it needs before
// drawing.
void DrawSensor(QPainter& painter, const QRect& box)
{
    painter.setBrush(QColor(200, 200, 200));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(box);
    painter.setBrush(Qt::black);
    // The last two arguments are radii: a box 18 wide gets a circle of radius 4.
    painter.drawEllipse(box.center(), box.width() / 4, box.width() / 4);
}

void DrawFolder(QPainter& painter, const QRect& box)
{
    painter.setBrush(QColor(237, 208, 107));
    painter.setPen(QPen(Qt::white, 1));
    // The body starts a fifth of the height down, leaving room for the tab: 3 pixels for a box 16
    // high.
    painter.drawRect(box.adjusted(0, box.height() / 5, 0, 0));
    painter.drawRect(QRect(box.left(), box.top(), box.width() / 2, box.height() / 5));
}

void DrawArrow(QPainter& painter, int x, int fromY, int toY)
{
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(x, fromY, x, toY);
    // y grows downwards, so the head's strokes must end above a tip that points down: from 12 to
    // 34 they end at 29, from 36 to 12 at 17.
    const int head = toY > fromY ? -5 : 5;
    painter.drawLine(x, toY, x - 5, toY + head);
    painter.drawLine(x, toY, x + 5, toY + head);
}

}  // namespace

QPixmap MakeStatusPicture(int bitmap)
{
    QPixmap picture(kSide, kSide);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (bitmap) {
    case StatusPicture::kFailure:
        picture.fill(QColor(220, 0, 0));
        painter.setPen(QPen(Qt::black, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(8, 8, 32, 32));
        painter.drawLine(14, 34, 34, 14);
        break;
    case StatusPicture::kSuccess:
        picture.fill(QColor(0, 180, 0));
        painter.setPen(QPen(Qt::black, 6));
        painter.drawPolyline(QPolygon({QPoint(10, 24), QPoint(20, 36), QPoint(38, 12)}));
        break;
    case StatusPicture::kToPc:
        DrawSensor(painter, QRect(4, 2, 18, 14));
        DrawFolder(painter, QRect(24, 30, 20, 16));
        // Drawn last, so that the arrow lies over the folder where they overlap.
        DrawArrow(painter, 24, 12, 34);
        break;
    case StatusPicture::kToSensor:
        DrawFolder(painter, QRect(4, 30, 20, 16));
        DrawSensor(painter, QRect(26, 2, 18, 14));
        DrawArrow(painter, 24, 36, 12);
        break;
    case StatusPicture::kWarning: {
        QPainterPath triangle;
        triangle.moveTo(24, 4);
        triangle.lineTo(44, 42);
        triangle.lineTo(4, 42);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(255, 220, 0));
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(24, 16, 24, 30);
        painter.drawPoint(24, 37);
        break;
    }
    // kNeutral has no case of its own and keeps the black fill, as unknown numbers do.
    default:
        break;
    }
    return picture;
}

}  // namespace flashlane
