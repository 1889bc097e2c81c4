/*
 * Checks the size, wrapping, position and answers of the notice and question dialogs, mostly by
 * setting a text and comparing the resulting geometry with distances in dialog units of the
 * dialog's own font. Where a dialog runs modally, the call blocks until it closes, so a zero-delay
 * timer is armed first and does its work from inside the dialog's event loop. The DialogServices
 * tests have no pointer to the dialog they open, so their handlers look it up through
 * QApplication. A QApplication and a screen must exist, and the application's style sheet is
 * shared by the tests of the process.
 */
#include "ui/MessageDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "UiTestSupport.h"
#include "ui/CFlashlaneApp.h"
#include "ui/ErrorText.h"
#include "ui/UpdateQuestions.h"

namespace flashlane {
namespace {

TEST(MessageDialogTest, OneLineNoticeIsJustWideEnoughForTextOrButton)
{
    CSupportMessageDlg dialog;
    // Built from the dialog's own font, so the expected distances follow whatever font the test
    // machine supplies.
    const DialogUnits units(dialog.font());
    const QString shortText = "OK?";
    dialog.SetText(shortText);
    const int button = dialog.OkButton()->width();
    // The text is narrower than the button here, so the button sets the width, with a margin of 8
    // units on either side.
    EXPECT_EQ(dialog.width(), button + 2 * units.dx(8));
    EXPECT_EQ(dialog.OkButton()->x(), units.dx(8));

    const QString line = "The connection to the sensor could not be established.";
    // The same dialog is used again: SetText must work out a new layout and keep nothing of the
    // narrow one.
    dialog.SetText(line);
    const QSize text = MeasureWrappedText(dialog.font(), line);
    // Once the text sets the width, three margins are counted instead of the two around a lone
    // button.
    EXPECT_EQ(dialog.width(), text.width() + 3 * units.dx(8));
    EXPECT_EQ(dialog.TextLabel()->geometry(), QRect(units.dx(8), units.dy(8), text.width(), text.height()));
    // Adds up from the top: margin, text, a gap of 4 units and a second margin. The height then
    // adds the button and the margin below it.
    const int buttonTop = text.height() + units.dy(4) + 2 * units.dy(8);
    EXPECT_EQ(dialog.OkButton()->y(), buttonTop);
    EXPECT_EQ(dialog.height(), buttonTop + units.dy(8) + dialog.OkButton()->height());
    EXPECT_EQ(dialog.windowTitle(), "Vision Support Message");
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
}

// Every line wraps within the notice width, also where it has no blank: a
// path breaks after a '/', a word too long for a line between characters.
// Nothing of the text is lost in the breaks.
TEST(MessageDialogTest, LongParagraphWrapsAtHalfTheScreenPlus100)
{
    // Gives 1000 characters with a blank after each word, enough for several lines at the widest
    // notice.
    QString paragraph;
    for (int i = 0; i < 200; ++i) {
        paragraph += "word ";
    }
    // The long path has 216 characters in its second line with many '/' to break at; the long name
    // has 240 characters in a row with none. The line counts are lower bounds because the real
    // number depends on font and screen.
    const struct {
        const char* what;
        QString text;
        int lines;  // at least
    } cases[] = {
        {"a paragraph of words", paragraph, 4},
        {"a long path", "The sensor may still hold\n" + QString("/Tffs0/InspRoot/InspLoc.001").repeated(8), 2},
        {"a file name longer than a line", "/Tffs0/InspRoot/" + QString("REFIMAGE").repeated(30) + ".001", 3},
    };
    // On a screen 1920 pixels wide this gives 1060.
    const int limit = QGuiApplication::primaryScreen()->geometry().width() / 2 + 100;
    // A break may take the place of a blank or stand where there was none, so both are removed
    // from the shown and the given text before they are compared.
    const auto withoutBlanks = [](QString text) { return text.remove(' ').remove('\n'); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSupportMessageDlg dialog;
        dialog.SetText(c.text);
        const QLabel& label = *dialog.TextLabel();
        EXPECT_LE(label.width(), limit);
        // The label must also use the width it may have: wrapping leaves it less than 60 pixels
        // short of the limit.
        EXPECT_GT(label.width(), limit - 60);
        EXPECT_GE(label.height(), c.lines * dialog.fontMetrics().height());
        // The breaks are stored in the label's text as '\n', so each line can be measured by
        // itself.
        for (const QString& line : label.text().split('\n')) {
            EXPECT_LE(dialog.fontMetrics().horizontalAdvance(line), label.width()) << line.toStdString();
        }
        // The label's own wrapping must add no further line, or the text would need more height
        // than it was given.
        EXPECT_LE(label.heightForWidth(label.width()), label.height());
        EXPECT_EQ(withoutBlanks(label.text()).toStdString(), withoutBlanks(c.text).toStdString());
    }
}

TEST(MessageDialogTest, NoticeClosesWithOk)
{
    CSupportMessageDlg dialog;
    dialog.SetText("done");
    // Armed before exec(), which does not return until the dialog closes; the click is delivered
    // once the event loop runs.
    QTimer::singleShot(0, dialog.OkButton(), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST(QuestionDialogTest, HeadingIsTheFirstLineThenAnEmptyLine)
{
    CConfirmDlg dialog;
    dialog.SetHeading("Confirm Loss of Inspections?");
    dialog.SetText("Go on?");
    // The heading line starts with one blank. Without a heading that blank is still there, so the
    // question text begins on the third line either way.
    EXPECT_EQ(dialog.Body(), " Confirm Loss of Inspections?\n\nGo on?");
    CConfirmDlg bare;
    bare.SetText("Go on?");
    EXPECT_EQ(bare.Body(), " \n\nGo on?");
    EXPECT_EQ(bare.windowTitle(), "Question");
}

TEST(QuestionDialogTest, ButtonsAnswerYesAndNoAndEscAnswersNo)
{
    struct Case {
        const char* how;
        int expected;
    };
    // Escape must count as a refusal, with the same result code as the No button.
    const Case cases[] = {{"yes", CConfirmDlg::kYes}, {"no", CConfirmDlg::kNo}, {"esc", CConfirmDlg::kNo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CConfirmDlg dialog;
        dialog.SetText("Proceed?");
        // The captured references stay valid because exec() returns within the same pass of the
        // loop, after the handler has run.
        QTimer::singleShot(0, &dialog, [&dialog, &c] {
            if (std::string(c.how) == "yes") {
                dialog.YesButton()->click();
            } else if (std::string(c.how) == "no") {
                dialog.NoButton()->click();
            } else {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(dialog.exec(), c.expected);
    }
}

TEST(QuestionDialogTest, ButtonsStandCentredSideBySideUnderTheText)
{
    CConfirmDlg dialog;
    dialog.SetText("A question long enough to be wider than the two buttons together.");
    // The geometry is read without showing the dialog, so the layout has to be asked for here.
    dialog.Layout();
    const DialogUnits units(dialog.font());
    const QRect yes = dialog.YesButton()->geometry();
    const QRect no = dialog.NoButton()->geometry();
    EXPECT_EQ(yes.size(), no.size());
    // Both buttons are at least 40 units wide with 4 units of padding on each side.
    EXPECT_GE(yes.width(), units.dx(40) + 2 * units.dx(4));
    // Uses left plus width because QRect::right() is one pixel less; the "+ 1" on bottom() further
    // down has the same reason.
    EXPECT_EQ(no.left(), yes.left() + yes.width() + units.dx(4));
    EXPECT_EQ(yes.top(), no.top());
    // Equal space to the left of Yes and to the right of No means that the pair is centred.
    EXPECT_EQ(yes.left(), dialog.width() - (no.left() + no.width()));
    EXPECT_EQ(yes.bottom() + 1 + units.dy(8), dialog.height());
    EXPECT_GT(yes.top(), dialog.TextLabel()->geometry().bottom());
}

// A page of the sheet owns the dialogs: they stand centred over the sheet's
// window, and on the screen when the window is near its edge.
TEST(MessageDialogTest, DialogsStandCentredOverTheOwnerWindowAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::string wide;
    GetErrorText(810, wide);
    struct Case {
        const char* where;
        QPoint windowAt;
        bool centred;
    };
    // The first offset is half of the 400 by 300 window, which puts it in the middle of the
    // screen. In the other two places a centred dialog could reach past the screen's edge, so
    // there the test asks only that it stays on the screen.
    const Case cases[] = {
        {"window in the middle", screen.center() - QPoint(200, 150), true},
        {"window at the left edge", screen.topLeft(), false},
        {"window at the bottom right", screen.bottomRight() - QPoint(100, 80), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget sheet;
        sheet.setGeometry(QRect(c.windowAt, QSize(400, 300)));
        // The dialogs get this child as owner but must centre on its window. The page's centre
        // lies at y = 160, 10 pixels below that of the sheet's 300 pixel high area, which is more
        // than the tolerance below.
        QWidget page(&sheet);
        page.setGeometry(10, 30, 380, 260);
        sheet.show();
        // The window must really be shown before its position and frame can be relied on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        CSupportMessageDlg notice(&page);
        notice.SetText(QString::fromStdString(wide));
        CConfirmDlg question(&page);
        question.SetHeading("Continue Update With Known Invalid Physical Address?");
        question.SetText(QString::fromStdString(wide));
        // The question is laid out on request after its heading and text are set, while the notice
        // does this in SetText.
        question.Layout();
        for (const QDialog* dialog : {static_cast<QDialog*>(&notice), static_cast<QDialog*>(&question)}) {
            const QRect shown(dialog->pos(), dialog->size());
            EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
            if (c.centred) {
                // Allows 2 pixels in x and y together for halves lost in rounding.
                EXPECT_LE((shown.center() - sheet.frameGeometry().center()).manhattanLength(), 2)
                    << shown.x() << "," << shown.y();
            }
        }
    }
}

// The result of the lookup is not needed: the text is filled in for known and unknown codes alike.
QString ErrorNotice(int code)
{
    std::string text;
    GetErrorText(code, text);
    return QString::fromStdString(text);
}

// The label shows every line of its text: wrapped at its own width it needs
// no more height than it has, and the buttons stand below it.
void ExpectWholeText(const QDialog& dialog, const QLabel& label, const QPushButton& button)
{
    EXPECT_LE(label.heightForWidth(label.width()), label.height());
    EXPECT_TRUE(dialog.rect().contains(label.geometry()));
    EXPECT_GT(button.y(), label.geometry().bottom());
}

TEST(MessageDialogTest, EveryNoticeAndQuestionShowsItsWholeText)
{
    // As the program shows them: in its colours, whose style sheet stops
    // fonts from passing to child controls.
    qApp->setStyleSheet(CFlashlaneApp::kProgramColours);
    const UpdateQuestion warning = RunningInspectionQuestion();
    // The texts come from the same functions the program uses, so a longer wording there is
    // measured here as well. The backup warning is built twice, once for its heading and once for
    // its text.
    const struct {
        const char* what;
        QString heading;
        QString text;
        bool question;
    } cases[] = {
        {"connect warning", warning.heading, warning.text, true},
        {"backup connect warning",
         RunningInspectionQuestion("Creating Backup while the sensor is running an inspection is not advised.",
                                   {"Excessive Backup times may be required."})
             .heading,
         RunningInspectionQuestion("Creating Backup while the sensor is running an inspection is not advised.",
                                   {"Excessive Backup times may be required."})
             .text,
         true},
        {"reboot failed", "", ErrorNotice(104), false},
        {"firmware access", "", ErrorNotice(206), false},
        {"corrupt archive", "",
         "Corrupt Backup File Detected.\n\nPlease contact Mervane Engineering for assistance in recovering "
         "information from this file.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.question) {
            CConfirmDlg dialog;
            dialog.SetHeading(c.heading);
            dialog.SetText(c.text);
            dialog.Layout();
            ExpectWholeText(dialog, *dialog.TextLabel(), *dialog.YesButton());
            // Blanks become hyphens, so "connect warning" is saved as "question-connect-warning".
            flashlane_ui_test::SaveScreenshot(dialog, QString("question-%1").arg(c.what).replace(' ', '-'));
        } else {
            CSupportMessageDlg dialog;
            dialog.SetText(c.text);
            ExpectWholeText(dialog, *dialog.TextLabel(), *dialog.OkButton());
            flashlane_ui_test::SaveScreenshot(dialog, QString("notice-%1").arg(c.what).replace(' ', '-'));
        }
    }
    // The style sheet belongs to the whole application, so it is cleared for the tests that run
    // later. The checks above use EXPECT, which does not leave the test early.
    qApp->setStyleSheet("");
}

TEST(DialogServicesTest, RealDialogsAnswerThroughTheInterface)
{
    DialogServices services;
    // The service creates the dialog itself, so the handler searches the top-level windows for a
    // visible one of the right class. It must also close it, as AskQuestion waits for that.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* question = qobject_cast<CConfirmDlg*>(widget); question != nullptr && question->isVisible()) {
                flashlane_ui_test::SaveScreenshot(*question, "question-dialog");
                question->YesButton()->click();
            }
        }
    });
    // Yes comes back through the interface as 1.
    EXPECT_EQ(services.AskQuestion(nullptr, "Heading", "Proceed with the update?"), 1);
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* notice = qobject_cast<CSupportMessageDlg*>(widget); notice != nullptr && notice->isVisible()) {
                // Checked inside the handler because the notice is closed by the time ShowNotice
                // returns.
                EXPECT_EQ(notice->TextLabel()->text(), "Backup done.");
                flashlane_ui_test::SaveScreenshot(*notice, "notice-dialog");
                notice->OkButton()->click();
            }
        }
    });
    services.ShowNotice(nullptr, "Backup done.");
}

// The file dialogs and the note dialog stand centred over the sheet's window,
// as the notices do.
TEST(DialogServicesTest, FileAndNoteDialogsStandCentredOverTheOwnerWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget sheet;
    sheet.setGeometry(QRect(screen.center() - QPoint(200, 150), QSize(400, 300)));
    QWidget page(&sheet);
    page.setGeometry(10, 30, 380, 260);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTemporaryDir folder;
    DialogServices services;
    const QString filter = "Sensor Backup file (*.bk)";
    // The wrappers drop the different results of the calls: the handler cancels the dialogs, and
    // only their position matters.
    const struct {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"save", [&] { services.AskSaveFileName(&page, "Save", folder.path(), "sensor.bk", filter); }},
        {"open", [&] { services.AskOpenFileName(&page, "Open", filter); }},
        {"open in a folder", [&] { services.AskOpenFileNameIn(&page, "Open", folder.path(), filter); }},
        {"backup note",
         [&] {
             QString note = "before the update";
             services.EditBackupNote(&page, note, true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null unless the handler finds a modal dialog, which the assertion after the call
        // relies on.
        QRect shown;
        QTimer::singleShot(0, [&shown] {
            // Looks for the active modal widget as a plain QDialog, so one handler serves the file
            // dialogs and the note dialog.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Position and size are taken before reject(), while the dialog is still up.
                shown = QRect(dialog->pos(), dialog->size());
                dialog->reject();
            }
        });
        c.ask();
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
        EXPECT_LE((shown.center() - sheet.frameGeometry().center()).manhattanLength(), 2)
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
}

// The backup's Save As dialog is accepted with "OK".
TEST(DialogServicesTest, TheSaveAsDialogIsAcceptedWithOk)
{
    QTemporaryDir folder;
    DialogServices services;
    QStringList buttons;
    QTimer::singleShot(0, [&buttons] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The button box is a nested child of the file dialog, so it is found by type. The
            // captions are copied out now, as the dialog is cancelled right after.
            for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
                for (const QAbstractButton* button : box->buttons()) {
                    buttons << button->text();
                }
            }
            dialog->reject();
        }
    });
    services.AskSaveFileName(nullptr, "Backup File SAVE_AS", folder.path(), "sensor.bk", "Sensor Backup file (*.bk)");
    EXPECT_TRUE(buttons.contains("OK")) << buttons.join(", ").toStdString();
}

}  // namespace
}  // namespace flashlane
