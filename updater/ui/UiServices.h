#pragma once
// Every dialog the pages and controls show goes through this interface, so
// that tests can answer them; DialogServices shows the real dialogs.
#include <QString>

class QWidget;

namespace flashlane {

class UiServices {
public:
    virtual ~UiServices() = default;
    // The notice dialog, modal; returns when the user closes it.
    virtual void ShowNotice(QWidget* parent, const QString& text) = 0;
    // The question dialog, modal: 1 for Yes, 2 for No (also Esc and the close box).
    virtual int AskQuestion(QWidget* parent, const QString& heading, const QString& text) = 0;
    // A message box with a warning icon and an OK button.
    virtual void ShowWarning(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The Save As dialog (asking before an existing file is overwritten;
    // accepted with "OK"): the chosen path, or empty when cancelled.
    virtual QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& name, const QString& filter) = 0;
    // The Open dialog for an existing file: the chosen path, or empty when cancelled.
    virtual QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The Open dialog started in a folder; without a dialog of its own, as AskOpenFileName.
    virtual QString AskOpenFileNameIn(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& filter)
    {
        (void)folder;
        return AskOpenFileName(parent, title, filter);
    }
    // The backup note dialog: in edit mode true when saved (note then holds
    // the new text); in read-only mode it only shows the note.
    virtual bool EditBackupNote(QWidget* parent, QString& note, bool editMode) = 0;
};

class DialogServices : public UiServices {
public:
    void ShowNotice(QWidget* parent, const QString& text) override;
    int AskQuestion(QWidget* parent, const QString& heading, const QString& text) override;
    void ShowWarning(QWidget* parent, const QString& caption, const QString& text) override;
    QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                            const QString& filter) override;
    QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString AskOpenFileNameIn(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) override;
    bool EditBackupNote(QWidget* parent, QString& note, bool editMode) override;
};

}  // namespace flashlane
