// Connections of the web layer on Asio and Beast: each reads its request
// with its own deadlines, waits while the loop's task answers it, and writes
// the answer; none of this waits for another connection.
#include "webserver/websListener.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>

#include "webserver/websRec.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Each write of an answer is a piece of this size, so that the idle time-out
// applies to a download that is still moving, not to the whole answer.
constexpr size_t kWritePiece = 64 * 1024;
// How long to wait before accepting again when accepting failed.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// The refusal of a login that is not checked: telling it from a checked one
// tells a guesser nothing of the password.
constexpr char kLoginWaits[] = "Another login from this address is being checked; try again later";

// Reads what the client has already sent and nobody will read, so that
// closing the socket ends the connection with FIN rather than RST, which
// could make the client lose the answer.
void discardPending(int fd)
{
    std::array<char, 4096> scrap;
    for (int pieces = 0; pieces < 64 && recv(fd, scrap.data(), scrap.size(), MSG_DONTWAIT) > 0; ++pieces) {
    }
}

}  // namespace

int websParseRefusal(const error_code& error)
{
    if (error == http::error::header_limit) {
        return 431;
    }
    if (error == http::error::body_limit) {
        return 413;
    }
    return 400;
}

class WebsListener::Session : public std::enable_shared_from_this<Session> {
public:
    Session(WebsListener& owner, tcp::socket socket, std::string remote)
        : owner_(owner), stream_(std::move(socket)), hold_(stream_.get_executor()), remote_(std::move(remote))
    {
    }
    ~Session()
    {
        owner_.releaseBody(reserved_);
        owner_.slots_.give(slot_);
        // Another request of the address may take its place in the line.
        if (ticket_ != 0) {
            owner_.logins_.leave(remote_, ticket_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Takes a slot for the connection and reads its request; without one,
    // answers 503 at once and closes.
    void start()
    {
        slot_ = owner_.slots_.take(remote_, [&owner = owner_, self = weak_from_this()] {
            asio::post(owner.context_, [self] {
                if (const auto session = self.lock()) {
                    session->close();
                }
            });
        });
        if (slot_ == 0) {
            const std::string busy = websRefusal(503, "Too many connections; try again later");
            // A new connection's send buffer takes the short answer whole.
            (void)send(stream_.socket().native_handle(), busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            close();
            return;
        }
        parser_.header_limit(kWebsMaxHeader);
        parser_.body_limit(kWebsMaxBody);
        stream_.expires_after(std::chrono::milliseconds(owner_.limits_.headerTimeoutMs));
        http::async_read_header(stream_, buffer_, parser_,
                                [self = shared_from_this()](error_code error, size_t) { self->onHeader(error); });
    }

    Request& request() { return parser_.get(); }
    const std::string& remote() const { return remote_; }
    // The request's place in its address's login line; 0 is none. The loop's
    // task alone sets it, while it holds the session.
    LoginDelay::Ticket& ticket() { return ticket_; }

    // Sends the answer, after holding it back for delay, and closes the connection.
    void write(std::string answer, std::chrono::milliseconds delay = {})
    {
        answer_ = std::move(answer);
        sent_ = 0;
        if (delay <= std::chrono::milliseconds::zero()) {
            writeMore();
            return;
        }
        holdFor(delay, [](const std::shared_ptr<Session>& self) { self->writeMore(); });
    }

    // Puts the whole request back for the loop's task after delay.
    void defer(std::chrono::milliseconds delay)
    {
        holdFor(delay, [](const std::shared_ptr<Session>& self) { self->owner_.requestComplete(self); });
    }

private:
    // Goes on with next after delay, unless the client hangs up meanwhile.
    template <typename Next>
    void holdFor(std::chrono::milliseconds delay, Next next)
    {
        watchHangUp();
        hold_.expires_after(delay);
        hold_.async_wait([self = shared_from_this(), next](error_code error) {
            if (error) {
                self->close();
            } else {
                next(self);
            }
        });
    }

    // While the connection waits for a delay, a client that hangs up ends it
    // at once; anything else it sends is of no use (one request a connection).
    void watchHangUp()
    {
        if (watching_) {
            return;
        }
        watching_ = true;
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code error) {
            self->watching_ = false;
            if (error) {
                return;
            }
            std::array<char, 4096> scrap;
            const ssize_t got = recv(self->stream_.socket().native_handle(), scrap.data(), scrap.size(), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                self->hold_.cancel();
                self->close();
            } else {
                self->watchHangUp();
            }
        });
    }

    std::chrono::milliseconds idle() const { return std::chrono::milliseconds(owner_.limits_.idleTimeoutMs); }

    void onHeader(error_code error)
    {
        if (error) {
            readFailed(error);
            return;
        }
        // Beast keeps a body of announced length in one block: reserve it
        // before reading it; a chunked body may grow to the limit.
        const auto announced = parser_.content_length();
        const size_t body = announced ? static_cast<size_t>(*announced) : parser_.chunked() ? kWebsMaxBody : 0;
        if (!owner_.reserveBody(body)) {
            write(websRefusal(503, "The server is busy receiving other uploads"));
            return;
        }
        reserved_ = body;
        readBody();
    }

    void readBody()
    {
        if (parser_.is_done()) {
            owner_.slots_.inUse(slot_);
            owner_.requestComplete(shared_from_this());
            return;
        }
        stream_.expires_after(idle());
        http::async_read_some(stream_, buffer_, parser_, [self = shared_from_this()](error_code error, size_t) {
            if (error) {
                self->readFailed(error);
            } else {
                self->readBody();
            }
        });
    }

    void readFailed(error_code error)
    {
        // A time-out has closed the socket already; nothing can be answered.
        if (error == beast::error::timeout || error == asio::error::operation_aborted) {
            return;
        }
        const bool endOfStream = error == http::error::end_of_stream || error == http::error::partial_message ||
                                 error == asio::error::eof || error == asio::error::connection_reset;
        if (endOfStream && !parser_.got_some()) {
            close();
            return;
        }
        write(websRefusal(endOfStream ? 400 : websParseRefusal(error), "The request cannot be read"));
    }

    void writeMore()
    {
        if (sent_ >= answer_.size()) {
            close();
            return;
        }
        const size_t count = std::min(kWritePiece, answer_.size() - sent_);
        stream_.expires_after(idle());
        stream_.async_write_some(asio::buffer(answer_.data() + sent_, count),
                                 [self = shared_from_this()](error_code error, size_t written) {
                                     if (error) {
                                         self->close();
                                         return;
                                     }
                                     self->sent_ += written;
                                     self->writeMore();
                                 });
    }

    void close()
    {
        tcp::socket& socket = stream_.socket();
        if (!socket.is_open()) {
            return;
        }
        error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        discardPending(socket.native_handle());
        stream_.close();
    }

    WebsListener& owner_;
    beast::tcp_stream stream_;
    asio::steady_timer hold_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    std::string remote_;
    AddressSlots::Id slot_ = 0;
    LoginDelay::Ticket ticket_ = 0;
    size_t reserved_ = 0;
    std::string answer_;
    size_t sent_ = 0;
    bool watching_ = false;
};

WebsListener::WebsListener(int listenFd, const WebsLimits& limits)
    : limits_(limits),
      logins_(limits.loginDelay),
      slots_(limits.maxConnectionsPerAddress, static_cast<unsigned>(std::max(limits.maxConnections, 1)),
             AddressSlots::Share::all, [this](const std::string& address) { return logins_.failing(address); }),
      acceptor_(context_),
      retry_(context_)
{
    error_code error;
    acceptor_.assign(tcp::v4(), listenFd, error);
    accept();
    thread_ = std::thread([this] {
        // Keeps running while the acceptor waits for a retry with nothing else pending.
        const auto busy = asio::make_work_guard(context_);
        context_.run();
    });
}

WebsListener::~WebsListener()
{
    context_.stop();
    thread_.join();
    // Connections still waiting for an answer go before the context they use.
    waiting_.clear();
}

bool WebsListener::waitForRequest(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [this] { return !waiting_.empty(); });
}

void WebsListener::answerWaiting(const Answerer& answer)
{
    std::deque<std::shared_ptr<Session>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(waiting_);
    }
    for (std::shared_ptr<Session>& session : taken) {
        // Only a request that offers credentials can be a guess.
        const bool offersCredentials = session->request().count(http::field::authorization) != 0;
        std::chrono::milliseconds due{};
        const Turn turn = offersCredentials ? loginTurn(*session, due) : Turn::now;
        if (turn == Turn::wait) {
            asio::post(context_, [session = std::move(session), due] { session->defer(due); });
            continue;
        }
        Answer answered = turn == Turn::now ? answer(session->request(), session->remote())
                                            : Answer{websRefusal(401, kLoginWaits)};
        const std::chrono::milliseconds delay = holdBack(answered.login, session->remote());
        // The connection moves to the I/O thread whole: its last owner, and
        // so its end, stays there.
        asio::post(context_, [session = std::move(session), bytes = std::move(answered.bytes), delay]() mutable {
            session->write(std::move(bytes), delay);
        });
    }
}

std::chrono::milliseconds WebsListener::holdBack(WebsLogin login, const std::string& remote)
{
    if (login == WebsLogin::failed) {
        return logins_.failed(remote);
    }
    if (login == WebsLogin::passed) {
        logins_.succeeded(remote);
    }
    return std::chrono::milliseconds::zero();
}

WebsListener::Turn WebsListener::loginTurn(Session& session, std::chrono::milliseconds& due)
{
    LoginDelay::Ticket& ticket = session.ticket();
    if (ticket == 0) {
        if (logins_.waiting(session.remote()) >= kLoginLine) {
            return Turn::refused;
        }
        ticket = logins_.join(session.remote());
    }
    due = logins_.turnIn(session.remote(), ticket);
    if (due.count() > 0) {
        return Turn::wait;
    }
    logins_.leave(session.remote(), ticket);
    ticket = 0;
    return Turn::now;
}

void WebsListener::accept()
{
    acceptor_.async_accept([this](error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            retry_.expires_after(kAcceptRetry);
            retry_.async_wait([this](error_code waited) {
                if (!waited) {
                    accept();
                }
            });
            return;
        }
        std::string remote = loginDelayPeer(socket.native_handle());
        std::make_shared<Session>(*this, std::move(socket), std::move(remote))->start();
        accept();
    });
}

bool WebsListener::reserveBody(size_t bytes)
{
    if (bytes > limits_.maxBufferedBody - std::min(bufferedBody_, limits_.maxBufferedBody)) {
        return false;
    }
    bufferedBody_ += bytes;
    return true;
}

void WebsListener::releaseBody(size_t bytes) { bufferedBody_ -= std::min(bytes, bufferedBody_); }

void WebsListener::requestComplete(std::shared_ptr<Session> session)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(session));
    }
    arrived_.notify_all();
}
