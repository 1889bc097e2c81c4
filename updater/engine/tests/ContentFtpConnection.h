#pragma once
// A scripted FTP connection whose downloads give each remote file the
// content a test set for it (others as the scripted connection gives them)
// and which keeps what the engine uploaded.
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "ScriptedFtpConnection.h"

namespace flashlane_test {

class ContentFtpConnection : public ScriptedFtpConnection {
public:
    Outcome Get(const std::string& remotePath, const std::string& localPath) override
    {
        const Outcome outcome = ScriptedFtpConnection::Get(remotePath, localPath);
        const auto found = contents.find(remotePath);
        if (outcome == Outcome::Ok && found != contents.end()) {
            std::ofstream(localPath, std::ios::binary | std::ios::trunc) << found->second;
        }
        return outcome;
    }
    Outcome Put(const std::string& localPath, const std::string& remotePath) override
    {
        const Outcome outcome = ScriptedFtpConnection::Put(localPath, remotePath);
        if (outcome == Outcome::Ok) {
            std::ifstream in(localPath, std::ios::binary);
            uploaded[remotePath] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return outcome;
    }

    std::map<std::string, std::string> contents;  // remote path -> bytes
    std::map<std::string, std::string> uploaded;  // remote path -> bytes
};

}  // namespace flashlane_test
