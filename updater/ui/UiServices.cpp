/*
 * Shows the real dialogs behind the UiServices interface. Each call builds its dialog on the
 * stack, runs it modally and returns only after it closes, so no dialog outlives its call. The
 * three file choosers differ only in the arguments they hand to AskFileName.
 */
#include "ui/UiServices.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/CBackupNoteDlg.h"
#include "ui/MessageDialogs.h"

namespace flashlane {

void DialogServices::ShowNotice(QWidget* parent, const QString& text)
{
    CSupportMessageDlg dialog(parent);
    dialog.SetText(text);
    dialog.exec();
}

int DialogServices::AskQuestion(QWidget* parent, const QString& heading, const QString& text)
{
    CConfirmDlg dialog(parent);
    // An empty heading leaves the dialog with the one it starts with.
    if (!heading.isEmpty()) {
        dialog.SetHeading(heading);
    }
    dialog.SetText(text);
    // The dialog's result code is passed on unchanged, so it must keep to the interface's 1 and 2.
    return dialog.exec();
}

void DialogServices::ShowWarning(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::warning(parent, caption, text);
}

namespace {

// Qt's own dialog, which can be placed as the notices are: the chosen path,
// or empty when cancelled.
QString AskFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                    QFileDialog::AcceptMode mode, QFileDialog::Options options)
{
    QFileDialog dialog(parent, title, start, filter);
    // Set before the other properties, as Qt asks for this option, and added whatever the caller
    // passes.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setLabelText(QFileDialog::Accept, "OK");
    }
    // Opening accepts only a file that exists; saving must also accept a new name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    CentreBeforeShowing(&dialog);
    // The check for an empty list keeps first() below from being called without an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().first();
}

}  // namespace

QString DialogServices::AskSaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& name, const QString& filter)
{
    // Folder "/a" and name "b.txt" start the dialog at "/a/b.txt". With no options given, Qt's
    // question before overwriting stays on.
    return AskFileName(parent, title, QDir(folder).filePath(name), filter, QFileDialog::AcceptSave, {});
}

QString DialogServices::AskOpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    return AskFileName(parent, title, QString(), filter, QFileDialog::AcceptOpen,
                       QFileDialog::ReadOnly | QFileDialog::HideNameFilterDetails);
}

QString DialogServices::AskOpenFileNameIn(QWidget* parent, const QString& title, const QString& folder,
                                          const QString& filter)
{
    // Passes the folder on as the starting place, where the interface's default version ignores
    // it.
    return AskFileName(parent, title, folder, filter, QFileDialog::AcceptOpen, QFileDialog::HideNameFilterDetails);
}

bool DialogServices::EditBackupNote(QWidget* parent, QString& note, bool editMode)
{
    CBackupNoteDlg dialog(parent);
    dialog.SetEditMode(editMode);
    dialog.SetNote(note);
    CentreBeforeShowing(&dialog);
    // On any other outcome the caller's note stays as it was.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    note = dialog.Note();
    return true;
}

}  // namespace flashlane
