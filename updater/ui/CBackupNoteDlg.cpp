#include "ui/CBackupNoteDlg.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace flashlane {
namespace {

// A plain text edit that refuses what would take it beyond its length: of
// what is typed, pasted, dropped or composed only the head that fits goes
// in, cut between characters. The check comes before the text reaches the
// document, so that the undo history holds only what the note really took
// and an undo or a redo brings back exactly a text it held.
class NoteLengthLimitedEdit : public QPlainTextEdit {
public:
    NoteLengthLimitedEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), m_limit(limit) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return makes a line break whatever text the key carries.
        if (event->matches(QKeySequence::InsertParagraphSeparator) ||
            event->matches(QKeySequence::InsertLineSeparator)) {
            if (Room() > 0) {
                QPlainTextEdit::keyPressEvent(event);
            }
            event->accept();
            return;
        }
        // Keys that insert nothing (Backspace, shortcuts) act on their key,
        // never on their text: cutting it leaves them working.
        const QString fitting = CBackupNoteDlg::CharactersFitting(event->text(), Room());
        if (fitting == event->text()) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        QKeyEvent cut(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), fitting, event->isAutoRepeat(),
                      event->count(), event->device());
        cut.setTimestamp(event->timestamp());
        QPlainTextEdit::keyPressEvent(&cut);
        event->setAccepted(cut.isAccepted());
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        // The committed text replaces the selection and the event's own range.
        const QString fitting =
            CBackupNoteDlg::CharactersFitting(event->commitString(), Room() + event->replacementLength());
        if (fitting == event->commitString()) {
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(fitting, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        event->setAccepted(cut.isAccepted());
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        // A plain text edit takes only the text; CR LF makes one paragraph break.
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString fitting = CBackupNoteDlg::CharactersFitting(text, Room());
        if (fitting.isEmpty()) {
            return;
        }
        QMimeData cut;
        cut.setText(fitting);
        QPlainTextEdit::insertFromMimeData(&cut);
    }

private:
    // How many units an insertion in place of the selection may take.
    int Room() const
    {
        const QTextCursor cursor = textCursor();
        const int length = document()->characterCount() - 1;  // the closing paragraph mark aside
        return std::max(0, m_limit - length + cursor.selectionEnd() - cursor.selectionStart());
    }

    int m_limit;
};

}  // namespace

CBackupNoteDlg::CBackupNoteDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("156");
    setWindowTitle("Backup Note");
    auto* layout = new QVBoxLayout(this);
    m_edit = new NoteLengthLimitedEdit(kMaxNoteLength, this);
    m_edit->setObjectName("1109");
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton("Save", this);
    m_save->setObjectName("1107");
    m_clear = new QPushButton("Clear", this);
    m_clear->setObjectName("1108");
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("1110");
    buttons->addStretch();
    for (QPushButton* button : {m_save, m_clear, m_cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_clear, &QPushButton::clicked, m_edit, &QPlainTextEdit::clear);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 380);
}

void CBackupNoteDlg::SetEditMode(bool edit)
{
    m_EditMode = edit;
    m_save->setVisible(edit);
    m_clear->setVisible(edit);
    m_cancel->setText(edit ? "Cancel" : "Ok");
    m_edit->setReadOnly(!edit);
}

void CBackupNoteDlg::SetNote(const QString& note)
{
    m_Note = CharactersFitting(note, kMaxNoteLength);
    m_edit->setPlainText(m_Note);
}

QString CBackupNoteDlg::CharactersFitting(const QString& text, int length)
{
    if (text.size() <= length) {
        return text;
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(std::max(0, length));
    if (!characters.isAtBoundary()) {
        characters.toPreviousBoundary();
    }
    return text.left(characters.position());
}

void CBackupNoteDlg::OnSave()
{
    m_Note = m_edit->toPlainText();
    accept();
}

}  // namespace flashlane
