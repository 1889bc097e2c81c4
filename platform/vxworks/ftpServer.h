#pragma once
// The sensor's FTP server: one task per client over the sensor's volumes
// only (/Tffs0, /RamDisk0, case-blind, no ".." and no host names), with the
// login from the data root's "ftp.conf" (lines "user=", "password=",
// "port=", "listen=all", "max-sessions=", "max-sessions-per-address=",
// "login-timeout=", "idle-timeout=").
// Active (PORT) and passive (PASV, EPSV) data connections; a PORT address
// must be the client's own, and the active connection comes from the
// address the client reached. An upload replaces its target only when its
// data connection ended in order, through a temporary of its own
// (vxworks/ReplaceTemporary.h), for a client that waits for its reply or
// sends its next command: not one whose control connection ends within a
// short look after the data's end, or that sent ABOR, or QUIT before the
// reply. ABOR, read while a transfer runs, stops it (426, then 226); QUIT
// does so too (426, then 221). An
// upload the record of temporaries cannot take says why (450, 451). No
// upload takes a name spelt like a temporary's;
// a download or listing is reported done only once the client's system has
// acknowledged its data. A failed login is answered
// after a delay that grows with the failures from the client's address
// (loginDelay.h); a client that hangs up meanwhile frees its slot at once.
#include <cstdint>
#include <memory>
#include <string>

#include "vxworks/loginDelay.h"

struct FtpSettings {
    std::string user = "target";
    std::string password = "quillmark";
    bool listenOnAll = false;
    uint16_t port = 21;
    // Clients beyond it get "421 Too many users", unless they replace a
    // session not logged in (addressSlots.h).
    unsigned maxSessions = 8;
    // Sessions not yet logged in from one address; beyond it "421" too.
    // Below maxSessions, so that one address leaves room for the others.
    unsigned maxSessionsPerAddress = 2;
    unsigned loginTimeoutSeconds = 30;  // from connecting until logged in
    unsigned idleTimeoutSeconds = 300;  // waiting for a command; a transfer is not idle
    unsigned dataTimeoutSeconds = 30;   // a stalled transfer fails; not in the file
    LoginDelayPolicy loginDelay;        // not in the file: the delays are fixed
};
FtpSettings ftpSettingsLoad();

class FtpServer {
public:
    FtpServer();
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Listens on address:port (host order; port 21 becomes 8021 without
    // privileges, 0 takes a free one). Returns the port, or -1 with errno.
    int start(uint32_t address, uint16_t port, const FtpSettings& settings);
    // Closes the listener and every session, and waits for their tasks.
    void stop();
    // Whether failed logins from address (dotted) are remembered, as a delay
    // to come; false before the first start. For tests: a login's outcome
    // is recorded before the client gets its answer.
    bool loginFailing(const std::string& address) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
