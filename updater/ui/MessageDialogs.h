#pragma once
// The notice and question dialogs. Both size themselves to their text: it
// wraps at half the screen width plus 100 pixels, and the dialog grows around
// it with margins in dialog units of its own font. Every line wraps: a word
// too long for a line (a file name, say) is broken inside.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace flashlane {

// Converts dialog units of a font to pixels, as a dialog template does.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int dx(int n) const { return static_cast<int>(n * m_perX); }
    int dy(int n) const { return static_cast<int>(n * m_perY); }

private:
    double m_perX;
    double m_perY;
};

// Sizes the dialog as showing it would and centres it on its owner's
// window, as the notices stand; call before exec.
void CentreBeforeShowing(QDialog* dialog);
// The font of the program's dialogs.
QFont DialogFont();
// The text as a dialog shows it within width pixels: each of its lines broken
// where the line breaks of the text's script allow (after spaces, and after
// '/' in a path), and a word wider than width broken between characters, so
// that no line is wider than width. Breaks become line ends; the blanks at a
// break go.
QString WrapText(const QFont& font, const QString& text, int width);
// The size of text wrapped within the notice width of the screen.
QSize MeasureWrappedText(const QFont& font, const QString& text);

class CSupportMessageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSupportMessageDlg(QWidget* parent = nullptr);
    // Lays the dialog out for the text.
    void SetText(const QString& text);
    QLabel* TextLabel() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_text;
    QPushButton* m_ok;
};

class CConfirmDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kYes = 1;
    static constexpr int kNo = 2;

    explicit CConfirmDlg(QWidget* parent = nullptr);
    void SetHeading(const QString& heading);
    void SetText(const QString& text);
    // Lays out the heading and text; exec() returns kYes or kNo.
    int exec() override;
    void reject() override { done(kNo); }

    // The body as shown: " heading", an empty line, then the text.
    QString Body() const;
    // Lays the dialog out (exec does so too); public for tests.
    void Layout();
    QLabel* TextLabel() const { return m_text; }
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

private:
    QString m_heading;
    QString m_body;
    QLabel* m_text;
    QPushButton* m_yes;
    QPushButton* m_no;
};

}  // namespace flashlane
