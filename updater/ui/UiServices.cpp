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
    if (!heading.isEmpty()) {
        dialog.SetHeading(heading);
    }
    dialog.SetText(text);
    return dialog.exec();
}

void DialogServices::ShowWarning(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::warning(parent, caption, text);
}

QString DialogServices::AskSaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& name, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(name), filter);
}

QString DialogServices::AskOpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::ReadOnly | QFileDialog::HideNameFilterDetails);
}

QString DialogServices::AskOpenFileNameIn(QWidget* parent, const QString& title, const QString& folder,
                                          const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter, nullptr, QFileDialog::HideNameFilterDetails);
}

bool DialogServices::EditBackupNote(QWidget* parent, QString& note, bool editMode)
{
    CBackupNoteDlg dialog(parent);
    dialog.SetEditMode(editMode);
    dialog.SetNote(note);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    note = dialog.Note();
    return true;
}

}  // namespace flashlane
