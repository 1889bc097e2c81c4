#pragma once
// The FTP connection to one sensor as the engine's file operations use it:
// binary transfers, raw folder listings and deletion, on sensor paths such
// as "/Tffs0/lmsx.cam". Local paths are this machine's (already mapped by
// the path layer). All calls block on the calling thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CSockClient.h"

namespace flashlane {

// How one FTP request ended.
enum class FtpOutcome {
    Ok,
    // The server answered the request with an error reply (missing file or
    // folder, no permission); the session itself is still usable.
    Refused,
    // Anything else: connection lost or refused, time-out, a session the
    // server ended or no longer accepts, a local file that cannot be read, or
    // a path that cannot be sent (control characters).
    Failed,
    // A download's local copy could not be written (a full or read-only disk
    // of the PC): nothing the sensor or a second try could mend. The message
    // names the cause.
    LocalWriteFailed,
};

class FtpConnection {
public:
    virtual ~FtpConnection() = default;
    // Ends the session; never fails and may be called more than once.
    virtual void Close() = 0;
    // The raw lines of the folder's LIST (line ends removed), unparsed.
    virtual FtpOutcome List(const std::string& folder, std::vector<std::string>& lines) = 0;
    // Binary RETR into the local file, which is replaced only when the
    // transfer completed; after a failure the old local file is untouched.
    // LocalWriteFailed when the PC could not take the copy.
    virtual FtpOutcome Get(const std::string& remotePath, const std::string& localPath) = 0;
    // Binary STOR of the local file; an existing remote file is replaced.
    virtual FtpOutcome Put(const std::string& localPath, const std::string& remotePath) = 0;
    virtual FtpOutcome Delete(const std::string& remotePath) = 0;
    // What the last failed request said (server reply or transport error),
    // for traces; empty after a success.
    virtual std::string LastMessage() const = 0;
    // The errno of the local write that made the last Get LocalWriteFailed;
    // 0 after any other outcome.
    virtual int LocalWriteError() const = 0;
};

// Opens an FTP connection (active mode) to the address with the login; null
// with the server's or the transport's message on failure. A refused login
// carries "The login request was denied" in the message.
using FtpConnector =
    std::function<std::unique_ptr<FtpConnection>(const std::string& address, const LoginTexts& login, std::string& message)>;

}  // namespace flashlane
