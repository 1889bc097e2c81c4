#pragma once
// The web layer's connections: accepted, read and written side by side on an
// I/O thread of their own, so that a silent or slow client holds up nobody
// else. A request read whole waits until the loop's task takes it, runs the
// handlers and hands the answer back for writing. Internal to the layer.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vxworks/addressSlots.h"
#include "webserver/webs.h"
#include "webserver/websRec.h"

class WebsListener {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    struct Answer {
        std::string bytes;
        WebsLogin login = WebsLogin::none;
    };
    // What answers a whole request from remoteAddr.
    using Answerer = std::function<Answer(Request& request, const std::string& remoteAddr)>;

    // Takes over a bound, listening socket and starts accepting on the I/O thread.
    WebsListener(int listenFd, const WebsLimits& limits);
    // Closes the listening socket and every connection; joins the I/O thread.
    ~WebsListener();
    WebsListener(const WebsListener&) = delete;
    WebsListener& operator=(const WebsListener&) = delete;

    // Waits at most timeoutMs (0: not at all) for a whole request; true when one waits.
    bool waitForRequest(int timeoutMs);
    // Answers every waiting request in the calling thread, one after the
    // other, and queues each answer for writing; does not wait for the writes
    // nor for a failed login's delay, which its connection alone sits out.
    // A request with credentials takes its place in its address's line
    // (LoginDelay::join) and goes back to its connection until its turn; up
    // to kLoginLine such requests wait per address, in the order they came,
    // and the address's others are refused at once, unchecked (401): a few,
    // so that a login from behind an address whose guessers keep a request
    // each waiting still finds a place, and is checked within that many of
    // the delay's caps.
    static constexpr size_t kLoginLine = 5;
    void answerWaiting(const Answerer& answer);
    // Whether failed logins from address are remembered, as a delay to come.
    // An outcome is recorded before its answer is queued. Any thread.
    bool loginFailing(const std::string& address) { return logins_.failing(address); }

private:
    class Session;
    friend class Session;

    void accept();
    // Called on the I/O thread by the connections.
    bool reserveBody(size_t bytes);
    void releaseBody(size_t bytes);
    void requestComplete(std::shared_ptr<Session> session);
    // How long the answer to this login outcome from remote is held back.
    std::chrono::milliseconds holdBack(WebsLogin login, const std::string& remote);
    // Where a request that offers credentials stands: checked now, waiting
    // for its turn (for due), or refused unchecked because its address's
    // line is full.
    enum class Turn { now, wait, refused };
    Turn loginTurn(Session& session, std::chrono::milliseconds& due);

    const WebsLimits limits_;
    LoginDelay logins_;
    AddressSlots slots_;  // a connection is in use once its request has arrived
    // The I/O thread's own count.
    size_t bufferedBody_ = 0;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::shared_ptr<Session>> waiting_;

    // Declared after what the connections touch as they end, so that those
    // outlive the connections the context destroys.
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    // Waits before accepting again when accepting failed (out of descriptors).
    boost::asio::steady_timer retry_;
    std::thread thread_;
};

// The HTTP code that refuses a request the parser stopped on.
int websParseRefusal(const boost::system::error_code& error);
