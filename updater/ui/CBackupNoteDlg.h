#pragma once
// The note a backup archive carries: written on the backup page, read on
// the restore page. One dialog, two modes.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace flashlane {

class CBackupNoteDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNoteLength = 10240;

    explicit CBackupNoteDlg(QWidget* parent = nullptr);

    // Call before showing the dialog.
    void SetEditMode(bool edit);
    void SetNote(const QString& note);
    // The note as saved (or as opened when the dialog was cancelled).
    const QString& Note() const { return m_Note; }

    // The longest head of text of at most length UTF-16 units that ends
    // between two characters: a surrogate pair, CR LF or a letter with its
    // marks is kept whole or left out whole.
    static QString CharactersFitting(const QString& text, int length);

    QPlainTextEdit* Edit() const { return m_edit; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void OnSave();

    QString m_Note;
    bool m_EditMode = true;
    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace flashlane
