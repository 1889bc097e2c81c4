// FWProgrammer: file transfers between the PC and the sensor, folder
// listings on both sides and the sensor's free space.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"
#include "engine/LocalPath.h"
#include "engine/ReplacementFile.h"
#include "engine/SensorListing.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

// Moves files between the PC and the sensor, lists and deletes them on either side, and reads a
// volume's free space. Transfers and sensor listings go through m_ftp, while the free space comes
// from a shell command. An FtpOutcome separates a sensor that answered with a refusal from one
// that did not answer, and the callers choose by it whether to repeat, go on or stop. Failures are
// left in m_errorCode and m_errorDetail, which a later failure overwrites, so a helper whose own
// failure does not matter has to restore them.
constexpr int kFreeSpaceSteps = 5;
const std::string kNoConnection = "no connection to the sensor";

// Caps at 2147483647: a 3 GB file would not fit the 32-bit size of a FileEntry and could turn
// negative.
int32_t Size32(off_t size)
{
    return static_cast<int32_t>(std::min<off_t>(size, std::numeric_limits<int32_t>::max()));
}

int Count(const FileEntryList& list)
{
    return static_cast<int>(list.size());
}

}  // namespace

// Both lists are emptied first, so after a refusal the result is true with two empty lists. Only
// an exchange that failed twice, or a missing connection, gives false.
bool FWProgrammer::ListSensorFolder(const std::string& folder, FileEntryList& files, FileEntryList& folders)
{
    files.clear();
    folders.clear();
    std::vector<std::string> lines;
    // Callers take a failed listing for a sensor they cannot read and stop.
    const FtpOutcome outcome =
        m_ftp ? OnceMoreIfLost([&] { return m_ftp->List(folder, lines); }) : FtpOutcome::Failed;
    if (outcome == FtpOutcome::Refused) {
        return true;  // the server's answer for a missing or empty folder
    }
    if (outcome == FtpOutcome::Failed) {
        m_errorCode = EngineError::kSensorListing;
        m_errorDetail = "The listing of " + folder + " failed: " + (m_ftp ? m_ftp->LastMessage() : kNoConnection);
        return false;
    }
    for (const std::string& line : lines) {
        // A line that does not parse as an item is skipped and does not fail the listing.
        const std::optional<ListedItem> item = ParseSensorListingLine(line);
        if (item) {
            (item->folder ? folders : files).push_back(FileEntry(folder, item->name, item->size, ""));
        }
    }
    return true;
}

// Subfolders are listed among the files, with size 0, as is an item whose status cannot be read.
// On failure only the error code is set; the detail keeps its earlier text.
bool FWProgrammer::ListLocalFolder(const std::string& folder, FileEntryList& files)
{
    files.clear();
    const std::string path = LocalPath(folder);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        m_errorCode = EngineError::kLocalListing;
        return false;
    }
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        const bool known = stat((path + "/" + name).c_str(), &status) == 0;
        const int32_t size = known && S_ISREG(status.st_mode) ? Size32(status.st_size) : 0;
        files.push_back(FileEntry(folder, name, size, ""));
    }
    closedir(dir);
    // The order of the PC's file system, which lists names sorted.
    std::sort(files.entries.begin(), files.entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return ToUpper(a.name) < ToUpper(b.name); });
    return true;
}

// A file that is already gone counts as deleted. The first one that cannot be removed ends the
// run, and those after it stay.
bool FWProgrammer::DeleteLocalFiles(const FileEntryList& files)
{
    for (const FileEntry& entry : files.entries) {
        const std::string path = LocalPath(entry.GetFullPath());
        struct stat status {};
        // lstat looks at a link itself, so a link whose target is missing is still found and
        // removed.
        if (lstat(path.c_str(), &status) != 0) {
            continue;
        }
        if (unlink(path.c_str()) != 0) {
            m_errorCode = EngineError::kLocalDelete;
            ReportStatus(kOperationEraseLocal, Phase::Failure, entry.GetFullPath(), 0, Count(files));
            return false;
        }
    }
    return true;
}

// Sends the delete once, without the repeat that listings and downloads get. A failure sets the
// code but not the detail, which EraseForRestore fills in for a sensor that did not answer.
FtpOutcome FWProgrammer::DeleteSensorFile(int operation, const FileEntry& entry, int count)
{
    const std::string path = entry.GetFullPath();
    ReportStatus(operation, Phase::Progress, path, 0, count);
    FtpOutcome outcome = m_ftp ? m_ftp->Delete(path) : FtpOutcome::Failed;
    // The server refuses the delete of a file that is not there as it
    // refuses one it cannot remove (550 for both): a file gone by the time
    // its delete came is erased all the same.
    if (outcome == FtpOutcome::Refused && GoneFromSensor(entry)) {
        outcome = FtpOutcome::Ok;
    }
    if (outcome != FtpOutcome::Ok) {
        m_errorCode = EngineError::kSensorDelete;
        ReportStatus(operation, Phase::Failure, path, 0, count);
        return outcome;
    }
    ReportStatus(operation, Phase::Progress, path, 1, count);
    return outcome;
}

// A refused listing counts as listed and empty, so a file whose whole folder is missing is gone
// too. Folders are checked as well, because a refused delete may have named one that still exists.
bool FWProgrammer::GoneFromSensor(const FileEntry& entry)
{
    // A listing that fails tells nothing; its error is not the delete's.
    const int32_t error = m_errorCode;
    const std::string detail = m_errorDetail;
    FileEntryList files, folders;
    const bool listed = ListSensorFolder(entry.directory, files, folders);
    m_errorCode = error;
    m_errorDetail = detail;
    return listed && !files.Contains(entry.name) && !folders.Contains(entry.name);
}

// Stops at the first file that is not erased, unlike EraseForRestore, which goes on after a
// refusal.
bool FWProgrammer::DeleteSensorFiles(int operation, const FileEntryList& files)
{
    const int count = Count(files);
    for (const FileEntry& entry : files.entries) {
        if (DeleteSensorFile(operation, entry, count) != FtpOutcome::Ok) {
            return false;
        }
    }
    return true;
}

// True means the sensor kept answering, not that the files are gone: refused ones are in
// m_restoreUnerased. With five files, the third refused and the fourth unanswered,
// m_restoreUnerased gains the third, m_restoreUnreached the fourth and fifth, and the result is
// false.
bool FWProgrammer::EraseForRestore(const FileEntryList& files)
{
    // A file the sensor refuses to let go must not spare the ones after it:
    // the sensor would keep inspections the backup does not hold. A sensor
    // that does not answer ends the erase, as each further delete would wait
    // out its own time-outs.
    const int count = Count(files);
    for (auto entry = files.entries.begin(); entry != files.entries.end(); ++entry) {
        const FtpOutcome outcome = DeleteSensorFile(kOperationEraseInspections, *entry, count);
        if (outcome == FtpOutcome::Refused) {
            m_restoreUnerased.push_back(*entry);
        } else if (outcome != FtpOutcome::Ok) {
            m_errorDetail = "The delete of " + entry->GetFullPath() +
                            " failed: " + (m_ftp ? m_ftp->LastMessage() : kNoConnection);
            m_restoreUnreached.entries.insert(m_restoreUnreached.entries.end(), entry, files.entries.end());
            return false;
        }
    }
    return true;
}

// A name that is not a plain file name gives Refused without asking the sensor; no connection
// gives Failed. For Refused the detail is left alone, and FetchForBackup words its own.
FtpOutcome FWProgrammer::DownloadFile(const FileEntry& entry, const std::string& localFolder, int count)
{
    const std::string remote = entry.GetFullPath();
    ReportStatus(kOperationDownload, Phase::Progress, remote, 0, count);
    // A name from the sensor must not lead the copy out of the folder.
    FtpOutcome outcome = m_ftp ? FtpOutcome::Refused : FtpOutcome::Failed;
    const std::string local = LocalPath(localFolder + "\\" + entry.name);
    if (m_ftp && IsPlainFileName(entry.name)) {
        outcome = OnceMoreIfLost([&] { return m_ftp->Get(remote, local); });
    }
    if (outcome == FtpOutcome::LocalWriteFailed) {
        // The PC's own disk, not the sensor: the code of a local write.
        m_errorCode = EngineError::kLocalWrite;
        m_errorDetail = LocalWriteFailureOf(local, m_ftp->LocalWriteError());
    } else if (outcome != FtpOutcome::Ok) {
        m_errorCode = EngineError::kDownload;
        if (outcome == FtpOutcome::Failed) {
            m_errorDetail = "The download of " + remote + " failed: " + (m_ftp ? m_ftp->LastMessage() : kNoConnection);
        }
    }
    if (outcome != FtpOutcome::Ok) {
        ReportStatus(kOperationDownload, Phase::Failure, remote, 0, count);
        return outcome;
    }
    ReportStatus(kOperationDownload, Phase::Progress, remote, 1, count);
    return outcome;
}

// Ends at the first download that fails; files already copied stay in the local folder.
bool FWProgrammer::DownloadFiles(const FileEntryList& files, const std::string& localFolder)
{
    const int count = Count(files);
    for (const FileEntry& entry : files.entries) {
        if (DownloadFile(entry, localFolder, count) != FtpOutcome::Ok) {
            return false;
        }
    }
    return true;
}

FtpOutcome FWProgrammer::FetchForBackup(const FileEntry& file, const std::string& localFolder)
{
    // Refused comes back only when there is a connection, so its branch below can use m_ftp
    // without a check. A local write failure keeps the detail DownloadFile gave it.
    const FtpOutcome fetched = DownloadFile(file, localFolder, 1);
    // Lines short enough for the notice on a small screen.
    if (fetched == FtpOutcome::Failed) {
        m_errorDetail = "The sensor stopped answering; the backup ended at the download of\n" + file.GetFullPath() +
                        ": " + (m_ftp ? m_ftp->LastMessage() : kNoConnection);
    } else if (fetched == FtpOutcome::Refused) {
        // The sensor answered: a file it refuses is no sign of a lost sensor.
        m_errorDetail = "The sensor refused the download of\n" + file.GetFullPath() + ": " + m_ftp->LastMessage();
    }
    return fetched;
}

// Gives 0 for an abort, 1 to go on and -1 for a failure; an abort wins over a failure. Messages
// are pumped first so that a waiting abort is seen. CreateBackup notes that an abort is answered
// to one poll only, so the caller has to act on the 0.
int FWProgrammer::AfterBackupFile(bool goOn)
{
    PumpMessages();
    if (IsAbortRequested()) {
        return 0;
    }
    return goOn ? 1 : -1;
}

// CreateBackup sets m_localWriteShownAs to the archive's path while it writes, so the message
// names the archive and not a work file.
std::string FWProgrammer::LocalWriteFailureOf(const std::string& path, int error) const
{
    return LocalWriteFailure(m_localWriteShownAs.empty() ? path : m_localWriteShownAs, error);
}

// Runs the exchange at most twice, the second time only after Failed. A refusal or a local write
// failure would not change by asking again and is returned at once. The exchange must therefore
// bear being run twice.
FtpOutcome FWProgrammer::OnceMoreIfLost(const std::function<FtpOutcome()>& exchange)
{
    FtpOutcome outcome = exchange();
    if (outcome == FtpOutcome::Failed) {
        Pause(m_waits.uploadRetryMs);
        outcome = exchange();
    }
    return outcome;
}

// Tries twice and, unlike OnceMoreIfLost, repeats after a refusal too. It sets only the detail;
// the error code is left to UploadFiles.
bool FWProgrammer::PutWithRetry(const std::string& localPath, const std::string& remotePath)
{
    for (int attempt = 1;; ++attempt) {
        if (m_ftp && m_ftp->Put(localPath, remotePath) == FtpOutcome::Ok) {
            return true;
        }
        if (attempt == 1) {
            ReportStatus(kOperationUpload, Phase::Progress, "{Resending} " + remotePath, 0, m_neededBytes);
        }
        Pause(m_waits.uploadRetryMs);
        if (attempt == 2) {
            m_errorDetail = "The upload of " + remotePath + " failed: " + (m_ftp ? m_ftp->LastMessage() : kNoConnection);
            return false;
        }
    }
}

// sensorFolder must end in "/", as the name is appended directly. The first failure ends the run,
// and files sent before it stay on the sensor.
bool FWProgrammer::UploadFiles(const FileEntryList& files, const std::string& sensorFolder)
{
    for (const FileEntry& entry : files.entries) {
        const std::string remote = sensorFolder + entry.name;
        ReportStatus(kOperationUpload, Phase::Progress, remote, 0, m_neededBytes);
        // A name that would land outside the sensor folder is never sent.
        if (!IsPlainFileName(entry.name) || !PutWithRetry(LocalPath(entry.GetFullPath()), remote)) {
            m_errorCode = EngineError::kUpload;
            ReportStatus(kOperationUpload, Phase::Failure, remote, 0, 0);
            return false;
        }
        // Progress is counted in bytes against m_neededBytes, so the file's size is added only
        // once it has arrived.
        ReportStatus(kOperationUpload, Phase::Progress, remote, entry.size, m_neededBytes);
    }
    return true;
}

// Looks the command up on the sensor, runs it for the volume and reads the number behind a label
// in its reply. freeBytes is 0 whenever the result is false.
bool FWProgrammer::QueryFreeSpace(const std::string& volume, bool olderLabel, int32_t& freeBytes)
{
    freeBytes = 0;
    const int total = kFreeSpaceSteps;
    const auto fail = [this](int32_t error, const char* text) {
        m_errorCode = error;
        ReportStatus(kOperationFreeSpace, Phase::Failure, text, total, total);
        return false;
    };
    ReportStatus(kOperationFreeSpace, Phase::Start, "", 0, total);
    // Empty when the volume cannot be quoted for the shell; the query then fails below without
    // sending the command.
    const std::optional<std::string> quoted = ShellQuoted(volume);
    std::string reply;
    // The awaited text ends in a space, so an echo of the command, where a quote follows the name,
    // does not match it.
    if (!ShellExchange("lkup \"dosFsConfigShow\"\n", "dosFsConfigShow ", m_waits.replyMs, reply)) {
        ReportStatus(kOperationFreeSpace, Phase::Progress, "Check Command Availability", 1, total);
        return fail(EngineError::kShellReply, "(dosFsConfigShow Lookup Failed)");
    }
    ReportStatus(kOperationFreeSpace, Phase::Progress, "Check Command Availability", 1, total);
    ReportStatus(kOperationFreeSpace, Phase::Progress, "Requested Command Available", 1, total);
    if (!quoted || !ShellExchange("dosFsConfigShow(" + *quoted + ")\n", kValueZero, m_waits.replyMs, reply)) {
        return fail(EngineError::kShellReply, "(dosFsConfigShow Response Not Received)");
    }
    const std::string label = olderLabel ? "available space:" : "free space on volume:";
    const size_t at = reply.find(label);
    if (at == std::string::npos) {
        return fail(EngineError::kFreeSpaceLabel, "dosFsConfigShow Label Missing");
    }
    ReportStatus(kOperationFreeSpace, Phase::Progress, "Returning Sensor Available Space", 1, total);
    // Reads the number after the label and skips its commas: "free space on volume: 1,234,567
    // bytes" gives 1234567. When only blanks follow the label, start is npos, the loop does not
    // run and 0 is returned as a success.
    size_t start = reply.find_first_not_of(" \t", at + label.size());
    int64_t bytes = 0;
    for (size_t i = start; i < reply.size() && reply[i] != ' ' && reply[i] != '\t' && reply[i] != '\r' &&
                           reply[i] != '\n';
         ++i) {
        if (reply[i] == ',') {
            continue;
        }
        // Another character ends the number, and the digits before it count.
        if (reply[i] < '0' || reply[i] > '9') {
            break;
        }
        // Capped at each digit, so the 64-bit product cannot overflow however long the number is:
        // 3,000,000,000 becomes 2147483647, and further digits leave it there.
        bytes = std::min<int64_t>(bytes * 10 + (reply[i] - '0'), std::numeric_limits<int32_t>::max());
    }
    freeBytes = static_cast<int32_t>(bytes);
    ReportStatus(kOperationFreeSpace, Phase::Done, "", total, total);
    return true;
}

}  // namespace flashlane
