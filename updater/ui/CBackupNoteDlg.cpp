#include "ui/CBackupNoteDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace flashlane {

CBackupNoteDlg::CBackupNoteDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("156");
    setWindowTitle("Backup Note");
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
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
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { LimitLength(); });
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
    m_Note = note.left(kMaxNoteLength);
    m_edit->setPlainText(m_Note);
}

void CBackupNoteDlg::LimitLength()
{
    // The note field holds at most kMaxNoteLength characters. What was typed
    // or pasted ends at the cursor: of it only the head that fits stays, and
    // the note keeps all of its own text. One undo step takes back both.
    QTextDocument* document = m_edit->document();
    const int excess = document->characterCount() - 1 - kMaxNoteLength;  // the closing paragraph mark aside
    if (excess <= 0) {
        return;
    }
    const int end = m_edit->textCursor().position();
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(std::max(0, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void CBackupNoteDlg::OnSave()
{
    m_Note = m_edit->toPlainText();
    accept();
}

}  // namespace flashlane
