#include "ui/MessageDialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace flashlane {
namespace {

// The enhanced buttons' colours: yellow captions; the question's buttons on blue in bold Tahoma.
const char* const kNoticeButtonStyle = "QPushButton { color: rgb(255, 255, 26); }";
const char* const kQuestionButtonStyle =
    "QPushButton { color: rgb(255, 255, 0); background: rgb(0, 0, 255); font-family: Tahoma; font-weight: bold; }"
    "QPushButton:focus { color: rgb(255, 255, 255); }";

QLabel* MakeTextLabel(QDialog* dialog)
{
    auto* label = new QLabel(dialog);
    label->setObjectName("text");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Centres the dialog, at its present size, on its owner's window (the
// window's frame, in screen coordinates: a page's own geometry is relative to
// the sheet), kept within the available area of that window's screen.
void CentreOnOwner(QDialog* dialog)
{
    const QSize size = dialog->size();
    const QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const QRect area = owner != nullptr ? owner->frameGeometry() : available;
    const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // A dialog larger than the screen keeps its top left corner on it.
    const int x = std::max(available.left(), std::min(centred.x(), available.right() + 1 - size.width()));
    const int y = std::max(available.top(), std::min(centred.y(), available.bottom() + 1 - size.height()));
    dialog->move(x, y);
}

void ResizeAndCentre(QDialog* dialog, int width, int height)
{
    dialog->setFixedSize(width, height);
    CentreOnOwner(dialog);
}

// The width notice text wraps at, in pixels: half the screen's width plus 100.
int NoticeTextWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen != nullptr ? screen->geometry().width() : 1024) / 2 + 100;
}

// The size of text already wrapped within width.
QSize MeasureShown(const QFont& font, const QString& shown, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, shown).size();
}

// Shows the text wrapped as measured, so that the label breaks no line the
// measure did not; returns the text's size.
QSize ShowWrapped(QLabel* label, const QFont& font, const QString& text)
{
    const int width = NoticeTextWidth();
    label->setText(WrapText(font, text, width));
    return MeasureShown(font, label->text(), width);
}

}  // namespace

void CentreBeforeShowing(QDialog* dialog)
{
    // The size that showing would give it: a moved dialog keeps its place.
    dialog->ensurePolished();
    if (!dialog->testAttribute(Qt::WA_Resized)) {
        dialog->adjustSize();
    }
    CentreOnOwner(dialog);
}

DialogUnits::DialogUnits(const QFont& font)
{
    // A template's units: a quarter of the average character width, an eighth of the character height.
    const QFontMetrics metrics(font);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const int averageWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_perX = static_cast<int>(1000.0 * averageWidth / 4) / 1000.0;
    m_perY = static_cast<int>(1000.0 * metrics.height() / 8) / 1000.0;
}

QFont DialogFont()
{
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    return font;
}

QString WrapText(const QFont& font, const QString& text, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList shown;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            while (lines[i].endsWith(' ')) {
                lines[i].chop(1);
            }
        }
        shown += lines.isEmpty() ? QStringList{paragraph} : lines;
    }
    return shown.join('\n');
}

QSize MeasureWrappedText(const QFont& font, const QString& text)
{
    const int width = NoticeTextWidth();
    return MeasureShown(font, WrapText(font, text, width), width);
}

CSupportMessageDlg::CSupportMessageDlg(QWidget* parent) : QDialog(parent), m_text(MakeTextLabel(this))
{
    setWindowTitle("Vision Support Message");
    setFont(DialogFont());
    // Under a style sheet fonts do not pass to children: the label must
    // have the very font its text is measured with.
    m_text->setFont(font());
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("1056");
    m_ok->setStyleSheet(kNoticeButtonStyle);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    SetText("");
}

void CSupportMessageDlg::SetText(const QString& text)
{
    const DialogUnits units(font());
    const QSize size = ShowWrapped(m_text, font(), text);
    m_text->setGeometry(units.dx(8), units.dy(8), size.width(), size.height());
    const QSize button(units.dx(40), units.dy(14));
    const int top = size.height() + units.dy(4) + 2 * units.dy(8);
    const int width = std::max(size.width() + 3 * units.dx(8), button.width() + 2 * units.dx(8));
    m_ok->setGeometry((width - button.width()) / 2, top, button.width(), button.height());
    ResizeAndCentre(this, width, top + units.dy(8) + button.height());
}

CConfirmDlg::CConfirmDlg(QWidget* parent) : QDialog(parent), m_text(MakeTextLabel(this))
{
    setWindowTitle("Question");
    setFont(DialogFont());
    m_text->setFont(font());
    m_yes = new QPushButton("&Yes", this);
    m_no = new QPushButton("&No", this);
    for (QPushButton* button : {m_yes, m_no}) {
        button->setStyleSheet(kQuestionButtonStyle);
    }
    m_yes->setObjectName("1");
    m_no->setObjectName("2");
    connect(m_yes, &QPushButton::clicked, this, [this] { done(kYes); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(kNo); });
}

void CConfirmDlg::SetHeading(const QString& heading)
{
    m_heading = heading;
}

void CConfirmDlg::SetText(const QString& text)
{
    m_body = text;
}

QString CConfirmDlg::Body() const
{
    return " " + m_heading + "\n\n" + m_body;
}

void CConfirmDlg::Layout()
{
    const DialogUnits units(font());
    const QSize size = ShowWrapped(m_text, font(), Body());
    m_text->setGeometry(units.dx(8), units.dy(8), size.width(), size.height());

    QSize button(units.dx(40), units.dy(14));
    QFont captionFont = m_yes->font();
    captionFont.setBold(true);
    const QFontMetrics captions(captionFont);
    for (const QPushButton* each : {m_yes, m_no}) {
        const QSize extent = captions.size(Qt::TextShowMnemonic, each->text());
        button = button.expandedTo(extent);
    }
    // The height grows by horizontal units too, as the original did.
    button += QSize(2 * units.dx(4), 2 * units.dx(1));

    const int count = 2;
    const int row = count * button.width() + (count - 1) * units.dx(4);
    const int width = std::max(size.width() + 3 * units.dx(8), row + 2 * units.dx(8));
    const int height = size.height() + units.dy(4) + 2 * units.dy(8) + units.dy(8) + button.height();
    int x = (width - row) / 2;
    for (QPushButton* each : {m_yes, m_no}) {
        each->setGeometry(x, height - button.height() - units.dy(8), button.width(), button.height());
        x += button.width() + units.dx(4);
    }
    ResizeAndCentre(this, width, height);
}

int CConfirmDlg::exec()
{
    Layout();
    return QDialog::exec();
}

}  // namespace flashlane
