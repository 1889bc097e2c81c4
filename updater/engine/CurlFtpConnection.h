#pragma once
// The engine's FTP connection over libcurl: one control connection kept
// between requests while they succeed or are refused (a request after any
// other failure logs in on a new one), active mode (PORT on the control connection's own
// address, as the sensor's server expects), binary transfers, LIST lines
// passed through raw for the engine's own listing parser.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FtpConnection.h"

namespace flashlane {

class CurlFtpConnection : public FtpConnection {
public:
    static constexpr int kDefaultPort = 21;

    // Connects and logs in; null with the reason in message on failure.
    static std::unique_ptr<CurlFtpConnection> Open(const std::string& address, int port, const LoginTexts& login,
                                                   std::string& message);
    ~CurlFtpConnection() override;
    CurlFtpConnection(const CurlFtpConnection&) = delete;
    CurlFtpConnection& operator=(const CurlFtpConnection&) = delete;

    void Close() override;
    FtpOutcome List(const std::string& folder, std::vector<std::string>& lines) override;
    FtpOutcome Get(const std::string& remotePath, const std::string& localPath) override;
    FtpOutcome Put(const std::string& localPath, const std::string& remotePath) override;
    FtpOutcome Delete(const std::string& remotePath) override;
    std::string LastMessage() const override { return m_message; }
    int LocalWriteError() const override { return m_localWriteError; }

private:
    struct Handle;
    CurlFtpConnection(std::unique_ptr<Handle> handle, std::string base, LoginTexts login);

    // Resets the handle to the options every request shares.
    void Prepare();
    // Runs the prepared request and classifies its end.
    FtpOutcome Perform();
    bool Login(std::string& message);
    // The URL of an absolute sensor path, each name escaped.
    std::string Url(const std::string& path) const;
    // A request that never reached the server: Failed with the reason.
    FtpOutcome FailLocally(const std::string& reason);
    // A download whose local copy could not be written (errno error):
    // LocalWriteFailed, with the cause as the message.
    FtpOutcome FailToWrite(const std::string& localPath, int error);

    std::unique_ptr<Handle> m_handle;
    std::string m_base;  // "ftp://address:port"
    LoginTexts m_login;
    std::string m_message;
    int m_localWriteError = 0;
};

// The connector the engine uses by default: the sensor's FTP port.
FtpConnector CurlFtpConnector(int port = CurlFtpConnection::kDefaultPort);

}  // namespace flashlane
