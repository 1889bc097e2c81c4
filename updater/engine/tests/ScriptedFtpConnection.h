#pragma once
// An FTP connection for the engine's tests that plays back what a test
// sets up and records what the engine asked of it.
#include <strings.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/FtpConnection.h"
#include "engine/ReplacementFile.h"

namespace flashlane_test {

class ScriptedFtpConnection : public flashlane::FtpConnection {
public:
    using Outcome = flashlane::FtpOutcome;

    explicit ScriptedFtpConnection(int* closes = nullptr) : closes_(closes) {}

    void Close() override
    {
        if (closes_ != nullptr) {
            ++*closes_;
        }
    }
    // A folder without listing is missing (refused), one in brokenFolders
    // fails, and so do the first listFailures listings.
    Outcome List(const std::string& folder, std::vector<std::string>& lines) override
    {
        lines.clear();
        listed.push_back(folder);
        if (Unanswered()) {
            return Outcome::Failed;
        }
        if (brokenFolders.count(folder) != 0 || listFailures > 0) {
            listFailures -= listFailures > 0 ? 1 : 0;
            return Outcome::Failed;
        }
        const auto found = listings.find(folder);
        if (found == listings.end()) {
            return Outcome::Refused;
        }
        lines = found->second;
        return Outcome::Ok;
    }
    // Writes the file's content from files, else "<remote path>".
    Outcome Get(const std::string& remotePath, const std::string& localPath) override
    {
        gets.emplace_back(remotePath, localPath);
        message_.clear();
        localWriteError_ = 0;
        frozen_ = frozen_ || (!freezesAtGet.empty() && remotePath == freezesAtGet);
        if (Unanswered()) {
            return Outcome::Failed;
        }
        if (missingFiles.count(remotePath) != 0) {
            message_ = "Remote file not found (reply 550)";  // as the FTP library words a refused RETR
            return Outcome::Refused;
        }
        if (fullDiskFiles.count(remotePath) != 0) {
            message_ = flashlane::LocalWriteFailure(localPath, ENOSPC);
            localWriteError_ = ENOSPC;
            return Outcome::LocalWriteFailed;
        }
        if (getFailures > 0) {  // the first getFailures downloads fail
            --getFailures;
            return Outcome::Failed;
        }
        const auto content = files.find(remotePath);
        std::ofstream(localPath, std::ios::binary) << (content != files.end() ? content->second : remotePath);
        return Outcome::Ok;
    }
    // The first putFailures puts fail.
    Outcome Put(const std::string& localPath, const std::string& remotePath) override
    {
        puts.emplace_back(localPath, remotePath);
        if (Unanswered()) {
            return Outcome::Failed;
        }
        if (putFailures > 0) {
            --putFailures;
            return Outcome::Failed;
        }
        return Outcome::Ok;
    }
    // The server refuses to delete a missing or an undeletable file, and a
    // file gone when its delete comes (which its folder's listing no longer
    // shows from then on).
    Outcome Delete(const std::string& remotePath) override
    {
        deletes.push_back(remotePath);
        frozen_ = frozen_ || (!freezesAtDelete.empty() && remotePath == freezesAtDelete);
        if (Unanswered()) {
            return Outcome::Failed;
        }
        if (goneAtDelete.count(remotePath) != 0) {
            const size_t slash = remotePath.rfind('/') + 1;
            const std::string name = " " + remotePath.substr(slash);
            std::erase_if(listings[remotePath.substr(0, slash)], [&name](const std::string& line) {
                return line.size() >= name.size() &&
                       strcasecmp(line.c_str() + line.size() - name.size(), name.c_str()) == 0;
            });
            return Outcome::Refused;
        }
        return missingFiles.count(remotePath) != 0 || undeletableFiles.count(remotePath) != 0 ? Outcome::Refused
                                                                                                : Outcome::Ok;
    }
    std::string LastMessage() const override
    {
        return message_.empty() ? "Failure when receiving data from the peer" : message_;
    }
    int LocalWriteError() const override { return localWriteError_; }

    std::map<std::string, std::vector<std::string>> listings;
    std::set<std::string> brokenFolders;
    std::set<std::string> missingFiles;
    std::set<std::string> undeletableFiles;
    std::set<std::string> goneAtDelete;
    // Downloads the PC's disk has no room for: the copy fails as
    // CurlFtpConnection's does, and says so.
    std::set<std::string> fullDiskFiles;
    std::map<std::string, std::string> files;  // remote path -> content
    int putFailures = 0;
    int listFailures = 0;
    int getFailures = 0;
    // The sensor freezes at the delete or the download of this path (empty:
    // never): that request and every one after it get no answer, each one
    // counted in *timeOuts (which outlives the connection the engine drops).
    std::string freezesAtDelete;
    std::string freezesAtGet;
    int* timeOuts = nullptr;

    std::vector<std::string> listed;
    std::vector<std::pair<std::string, std::string>> gets;
    std::vector<std::pair<std::string, std::string>> puts;
    std::vector<std::string> deletes;

private:
    bool Unanswered()
    {
        if (!frozen_) {
            return false;
        }
        message_ = "Timeout was reached";
        if (timeOuts != nullptr) {
            ++*timeOuts;
        }
        return true;
    }

    int* closes_;
    bool frozen_ = false;
    std::string message_;
    int localWriteError_ = 0;
};

}  // namespace flashlane_test
