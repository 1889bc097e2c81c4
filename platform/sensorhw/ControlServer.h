#pragma once
// The control socket of a running sensor: a Unix stream socket in the data
// root. A client connects, sends one command line (ControlCommand.h) ended by
// a newline or by closing its sending side, and reads one reply line; the
// server then closes the connection. One thread serves up to kMaxClients
// connections side by side, so a stalled client holds up no other; each
// connection is closed kClientSeconds after it was accepted, a line not yet
// ended then unanswered and not run. A client beyond kMaxClients gets an
// error reply at once.
#include <cstddef>
#include <string>
#include <thread>

namespace sensorhw {

class ControlServer {
public:
    static constexpr int kClientSeconds = 2;
    static constexpr size_t kMaxClients = 16;

    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens at path (an older socket file there is replaced) and serves on
    // a thread of its own. false, with the reason in *error, when the socket
    // cannot be made.
    bool start(const std::string& path, std::string* error);
    // Stops serving and removes the socket file.
    void stop();

private:
    void serve();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

// Where the control socket of the sensor on a data root lies.
std::string controlSocketPath(const std::string& dataRoot);

// Sends one command line to the sensor listening at path and gives its reply
// line in *reply. 0 for an "ok" reply, 1 for an error reply, 2 when no
// sensor answers (the reason in *reply).
int controlClient(const std::string& path, const std::string& line, std::string* reply);

}  // namespace sensorhw
