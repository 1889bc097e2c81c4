// The page's engine callbacks and the status area they drive.
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "ui/CBasePg.h"
#include "ui/ErrorText.h"
#include "ui/MessageText.h"
#include "ui/StatusPictures.h"
#include "ui/UiServices.h"

namespace flashlane {
namespace {

// Stands in for a last location of -1, so that files at location 13 and up still raise the loss
// question.
constexpr int kLocationsWhenUnlimited = 12;
const char* const kMayTakeMinutes = "\n(This Operation May Take Several Minutes)";
const char* const kCorruptBackup =
    "Corrupt Backup File Detected.\n\nPlease contact Mervane Engineering for assistance in recovering "
    "information from this file.";

// The inspection files an update that keeps locations 1 to last would delete.
std::vector<FileEntry> InspectionsBeyond(int last, const FileEntryList& files)
{
    std::vector<FileEntry> beyond;
    for (const FileEntry& file : files.entries) {
        std::string digits;
        if (StartsWithNoCase(file.name, "INSPECT.") || StartsWithNoCase(file.name, "REFIMAGE.")) {
            // "INSPECT.015" gives "015", which reads as 15 and lies beyond a last location of 12.
            digits = file.name.size() >= 3 ? file.name.substr(file.name.size() - 3) : file.name;
        } else if (StartsWithNoCase(file.name, "INSP0")) {
            digits = file.name.substr(5, 3);
        } else {
            continue;
        }
        // Text without leading digits reads as 0, so such a file is not beyond a last location of
        // 0 or more.
        if (std::atoi(digits.c_str()) > last) {
            beyond.push_back(file);
        }
    }
    return beyond;
}

// The location a file is listed under in the loss question.
std::string LocationOf(const std::string& name)
{
    // The first '0' is the one at index 4, so these are the same three characters that
    // InspectionsBeyond compared.
    if (StartsWithNoCase(name, "INSP0")) {
        return name.substr(name.find('0') + 1, 3);
    }
    // INSPECT.nnn and REFIMAGE.nnn carry the location in their extension.
    return name.size() >= 3 ? name.substr(name.size() - 3) : name;
}

}  // namespace

// Asks only when some file lies beyond the kept locations; with none the update may go on at once.
// Any answer other than 1 refuses it.
bool PageProgrammer::ConfirmInspectionLoss(int lastLocation, FileEntryList files)
{
    const int last = lastLocation == -1 ? kLocationsWhenUnlimited : lastLocation;
    const std::vector<FileEntry> beyond = InspectionsBeyond(last, files);
    if (beyond.empty()) {
        return true;
    }
    MessageText text;
    text.AddLine("The firmware target you chose will only keep inspections from location 1 to " +
                 std::to_string(last) + ".");
    // Up to five files get a line each; from six on the question gives only their count, which
    // keeps the dialog short.
    if (beyond.size() > 5) {
        text.AddLine("You currently have " + std::to_string(beyond.size()) +
                     " inspections located outside of that range that will be deleted\nfrom the Sensor if you "
                     "continue with the update.");
    } else {
        text.AddLine(
            "Inspections from the following locations will be deleted from the Sensor if you\ncontinue with the "
            "update:");
        for (const FileEntry& file : beyond) {
            text.AddLine(LocationOf(file.name));
        }
    }
    text.AddLine("\nDo you wish to proceed with this update?");
    return m_page.AskQuestion("Confirm Loss of Inspections?", QString::fromStdString(text.Text())) == 1;
}

// Drives the message, picture and bar through one operation: Start sets the bar's range, Progress
// advances it, Done fills and then empties it. Totals above kMaxProgressSteps are scaled down to
// that many steps, and the position by the same ratio: with a total of twice the limit, a position
// equal to the limit counts as half the bar.
void PageProgrammer::ReportStatus(int operation, Phase phase, const std::string& text, int position, int total)
{
    const QString name = QString::fromStdString(OperationName(operation));
    const QString detail = QString::fromStdString(text);
    double range = total;
    double step = position;
    if (total > kMaxProgressSteps) {
        range = kMaxProgressSteps;
        step = static_cast<double>(position) / total * kMaxProgressSteps;
    }
    QProgressBar* bar = m_page.Progress();
    switch (phase) {
    case Phase::Start:
        m_page.SetMessageText(operation == kOperationUpload ? name + kMayTakeMinutes : name);
        // Without a total the bar gets a range of 10, because a range of 0 to 0 would make Qt show
        // a busy indicator.
        m_range = total >= 1 ? range : 10;
        bar->setRange(0, static_cast<int>(m_range));
        bar->setValue(0);
        if (operation == kOperationReboot || operation == kOperationRebooting) {
            m_page.SetStatusPicture(StatusPicture::kWarning);
        }
        break;
    case Phase::Progress:
        // Without a total the message and bar stay as they are, but the queued events below are
        // still handled.
        if (total > 0) {
            QString message = name;
            if (m_page.m_bDetailText != 0 || operation == kOperationRebooting) {
                message += "\n" + detail;
            } else if (operation == kOperationUpload) {
                message += kMayTakeMinutes;
            }
            m_page.SetMessageText(message);
            // The position of a Progress report is added to the bar's value, so it must be the
            // amount done since the last report and not the sum so far.
            bar->setValue(std::min(bar->maximum(), bar->value() + static_cast<int>(step)));
        }
        m_page.PumpMessages();
        break;
    case Phase::Done:
        m_page.SetMessageText("");
        // The full bar is held for 200 ms before it empties. The sleep blocks this thread and no
        // paint event is handled meanwhile, so repaint must draw the bar first.
        if (range > 0) {
            bar->setValue(std::min(bar->maximum(), static_cast<int>(range)));
            bar->repaint();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        bar->setValue(0);
        break;
    case Phase::Failure:
        // The bar keeps its value here and so still shows how far the operation came.
        m_page.SetMessageText("[FAILURE] " + name + (m_page.m_bDetailText != 0 ? "\n" + detail : QString()));
        break;
    }
}

void PageProgrammer::ReportOperation(int index, int count, const std::string& title)
{
    m_page.OperationLabel()->setText(QString::fromStdString(title) + " " +
                                     QString("Operation %1 of %2").arg(index).arg(count));
}

void PageProgrammer::PumpMessages()
{
    m_page.PumpMessages();
}

// Puts the file on the list that AbortCleanup deletes from; a file not registered here would stay
// behind after a cancel, unless it lies in the engine's restore folder.
void PageProgrammer::RegisterTemporaryFile(const std::string& name, const std::string& folder)
{
    m_page.m_TemporaryFiles.push_back(FileEntry(folder, name, 0, ""));
}

// More than a query: when a cancel is pending, the temporary files are deleted and the page is
// reset before this returns true. The caller must then stop and not use those files again.
bool PageProgrammer::IsAbortRequested()
{
    if (m_page.m_bCancelRequested == 0) {
        return false;
    }
    m_page.AbortCleanup();
    m_page.ResetPage(true);
    return true;
}

// Each file of the manifest must have been unpacked under its name with the same key, letter case
// aside. Unpacked files the manifest does not list are not looked at. However many files differ,
// one notice is shown.
bool PageProgrammer::VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked)
{
    int mismatches = 0;
    for (const FileEntry& record : manifest.entries) {
        const FileEntry* found = unpacked.Find(record.name);
        if (found == nullptr || !EqualNoCase(found->key, record.key)) {
            ++mismatches;
        }
    }
    if (mismatches == 0) {
        return true;
    }
    m_page.ShowError(CBasePg::kFreeTextNotice, kCorruptBackup);
    return false;
}

void CBasePg::SetStatusPicture(int bitmap)
{
    m_picture->setPixmap(MakeStatusPicture(bitmap));
    m_picture->setEnabled(true);
    m_picture->show();
    m_shownPicture = bitmap;
}

void CBasePg::ClearStatus()
{
    m_picture->hide();
    // 0 stands for no picture shown.
    m_shownPicture = 0;
    m_operationLabel->clear();
    m_messageLabel->clear();
}

void CBasePg::SetMessageText(const QString& text)
{
    m_messageLabel->setText(text);
    FitMessage();
}

void CBasePg::FitMessage()
{
    // Wrapped text grows taller as the page gets narrower, so the height is worked out for the
    // present width. The page must have its layout by now, and it does not shrink below the
    // template's height.
    setMinimumHeight(std::max(kTemplateHeight, layout()->totalMinimumHeightForWidth(width())));
}

// Handlers run inside this call, so a click can change the page's state before it returns; callers
// should read such state again afterwards. A handler may also pump in turn: only the outermost
// call clears m_pumping, which therefore stays set until the nested calls are back.
void CBasePg::PumpMessages()
{
    // Never waits: only what is already queued is handled.
    const bool outer = !m_pumping;
    m_pumping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (outer) {
        m_pumping = false;
    }
}

// Errors are ignored, so a file that is already gone does not stop the rest. The list is not
// emptied here; a second run merely finds its files missing.
void CBasePg::AbortCleanup()
{
    for (const FileEntry& file : m_TemporaryFiles.entries) {
        std::error_code ignored;
        std::filesystem::remove(file.GetFullPath(), ignored);
    }
    // Without this test an empty folder name would go through LocalPath into a recursive delete.
    if (!m_engine.RestoreTemporaryFolder().empty()) {
        // The engine's folder is in Windows form, on the work drive.
        std::error_code ignored;
        std::filesystem::remove_all(LocalPath(m_engine.RestoreTemporaryFolder()), ignored);
    }
    m_CancelButton->hide();
}

// With kFreeTextNotice the given text is shown as it is; with any other code the text is ignored
// and the notice is built from the code.
void CBasePg::ShowError(int code, const QString& text)
{
    QString notice = text;
    if (code != kFreeTextNotice) {
        std::string built;
        GetErrorText(code, built);
        // The engine names what its code cannot: the file, the failing step.
        if (code == m_engine.GetErrorCode() && !m_engine.ErrorDetail().empty()) {
            built += "\n\n" + m_engine.ErrorDetail();
        }
        notice = QString::fromStdString(built);
    }
    // ShowOperationError compares this count with an earlier one to learn whether a notice has
    // already appeared.
    ++m_noticesShown;
    m_context.services.ShowNotice(this, notice);
}

// Returns the text instead of showing it, and an empty one when there is no positive code. Code
// and detail come through m_operations, so operations that replace the engine's answer for
// themselves.
QString CBasePg::OperationFailureText()
{
    const int32_t code = m_operations->ErrorCode(m_engine);
    if (code <= 0) {
        return QString();
    }
    std::string text;
    GetErrorText(code, text);
    const std::string detail = m_operations->ErrorDetail(m_engine);
    if (!detail.empty()) {
        text += "\n\n" + detail;
    }
    return QString::fromStdString(text);
}

// The result is empty when nothing is to be reported. The configuration line alone has no line end
// before it, so with only inspections missing the result starts with a line end. Missing firmware
// counts only if the backup was meant to include it.
QString CBasePg::ShortfallLines(const BackupShortfall& shortfall, bool firmwareIncluded)
{
    QString lines;
    if (shortfall.configurationMissing) {
        lines += "ERROR: Could Not Backup Sensor Configuration";
    }
    if (shortfall.inspectionsMissing > 0) {
        lines += "\nERROR: Could Not Backup one or more saved inspection files";
    }
    if (firmwareIncluded && shortfall.firmwareMissing) {
        lines += "\nERROR: Could Not Backup Firmware";
    }
    return lines;
}

// The caller takes m_noticesShown before the operation starts and passes it here. A positive code
// is shown even after another notice; without one, an error is shown only if the count has not
// moved. So when VerifyBackupFiles has raised it from 2 to 3 and no code is set, no second notice
// follows.
void CBasePg::ShowOperationError(int noticesBefore)
{
    const int32_t code = m_operations->ErrorCode(m_engine);
    // A failure without a code carries its whole message as the detail.
    const std::string detail = m_operations->ErrorDetail(m_engine);
    if (code == EngineError::kNone && !detail.empty() && m_noticesShown == noticesBefore) {
        ShowError(kFreeTextNotice, QString::fromStdString(detail));
    } else if (code > 0 || m_noticesShown == noticesBefore) {
        ShowError(code);
    }
}

int CBasePg::AskQuestion(const QString& heading, const QString& text)
{
    return m_context.services.AskQuestion(this, heading, text);
}

}  // namespace flashlane
