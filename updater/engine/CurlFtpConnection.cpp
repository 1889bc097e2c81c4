#include "engine/CurlFtpConnection.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "engine/ReplacementFile.h"
#include "engine/WriteAll.h"

namespace flashlane {

namespace {

constexpr long kConnectTimeoutMs = 10000;
// The sensor connects back for every transfer (active mode).
constexpr long kAcceptTimeoutMs = 20000;
// Writing a large file to flash delays the final reply.
constexpr long kReplyTimeoutS = 60;
// A transfer that moves nothing for this long has stalled.
constexpr long kStallTimeS = 60;
// A listing is text of a few hundred lines; more is not a sensor folder.
constexpr size_t kMaxListingBytes = 4 * 1024 * 1024;
constexpr long kServiceClosing = 421;
constexpr long kNotLoggedIn = 530;

bool GlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// A path with a line end or a zero would end the FTP command early.
bool SendablePath(const std::string& path)
{
    return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

size_t AppendListing(char* bytes, size_t size, size_t count, void* context)
{
    auto* text = static_cast<std::string*>(context);
    const size_t length = size * count;
    if (text->size() + length > kMaxListingBytes) {
        return 0;  // ends the transfer with a write error
    }
    text->append(bytes, length);
    return length;
}

// A download's local copy, written straight to its descriptor so that a
// failed write keeps its errno.
struct LocalCopy {
    int descriptor = -1;
    int error = 0;
};

size_t WriteLocalCopy(char* bytes, size_t size, size_t count, void* context)
{
    auto* copy = static_cast<LocalCopy*>(context);
    const size_t length = size * count;
    if (WriteAll(copy->descriptor, bytes, length) != length) {
        copy->error = errno;
        return 0;  // ends the transfer with a write error
    }
    return length;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The server's error replies to a request about one file or folder; any
// other failure is the session's or the transport's.
bool IsRefusal(CURLcode code, long reply)
{
    const bool fileError = code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_FTP_COULDNT_RETR_FILE ||
                           code == CURLE_QUOTE_ERROR || code == CURLE_UPLOAD_FAILED ||
                           code == CURLE_REMOTE_ACCESS_DENIED;
    return fileError && reply >= 400 && reply < 600 && reply != kServiceClosing && reply != kNotLoggedIn;
}

}  // namespace

struct CurlFtpConnection::Handle {
    CURL* easy = nullptr;
    curl_slist* commands = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    ~Handle()
    {
        Release();
    }
    // Ends the kept control connection without a QUIT, whose answer could be
    // a reply still owed to an earlier command, and starts a new session: the
    // next request connects and logs in afresh.
    void Renew()
    {
        if (easy == nullptr) {
            return;
        }
        curl_socket_t control = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &control) == CURLE_OK && control != CURL_SOCKET_BAD) {
            shutdown(control, SHUT_RDWR);
        }
        Release();
        easy = curl_easy_init();
    }
    void Release()
    {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);  // sends QUIT on the kept connection
            easy = nullptr;
        }
        curl_slist_free_all(commands);
        commands = nullptr;
    }
};

CurlFtpConnection::CurlFtpConnection(std::unique_ptr<Handle> handle, std::string base, LoginTexts login)
    : m_handle(std::move(handle)), m_base(std::move(base)), m_login(std::move(login))
{
}

CurlFtpConnection::~CurlFtpConnection()
{
    Close();
}

std::unique_ptr<CurlFtpConnection> CurlFtpConnection::Open(const std::string& address, int port,
                                                           const LoginTexts& login, std::string& message)
{
    message.clear();
    if (!GlobalInit()) {
        message = "The FTP library could not be started";
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->easy = curl_easy_init();
    if (handle->easy == nullptr) {
        message = "The FTP library could not make a session";
        return nullptr;
    }
    if (!SendablePath(address) || address.find_first_of("/@?#") != std::string::npos) {
        message = "Bad sensor address";
        return nullptr;
    }
    std::unique_ptr<CurlFtpConnection> connection(
        new CurlFtpConnection(std::move(handle), "ftp://" + address + ":" + std::to_string(port), login));
    if (!connection->Login(message)) {
        return nullptr;
    }
    return connection;
}

void CurlFtpConnection::Close()
{
    if (m_handle) {
        m_handle->Release();
    }
}

void CurlFtpConnection::Prepare()
{
    CURL* easy = m_handle->easy;
    // A reset keeps the open control connection for the next request.
    curl_easy_reset(easy);
    curl_slist_free_all(m_handle->commands);
    m_handle->commands = nullptr;
    m_handle->error[0] = '\0';
    m_message.clear();
    m_localWriteError = 0;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_handle->error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_login.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_login.password.c_str());
    // Active mode with PORT on the control connection's address: the
    // sensor's server accepts a data address only when it is the client's.
    curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPRT, 0L);
    // Paths go whole into each command: the sensor's paths are absolute.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeoutS);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallTimeS);
}

FtpOutcome CurlFtpConnection::Perform()
{
    const CURLcode code = curl_easy_perform(m_handle->easy);
    if (code == CURLE_OK) {
        return FtpOutcome::Ok;
    }
    long reply = 0;
    curl_easy_getinfo(m_handle->easy, CURLINFO_RESPONSE_CODE, &reply);
    // The error buffer may hold a note of an earlier step; the code says what ended the request.
    m_message = curl_easy_strerror(code);
    if (reply != 0) {
        m_message += " (reply " + std::to_string(reply) + ")";
    }
    if (IsRefusal(code, reply)) {
        return FtpOutcome::Refused;
    }
    // After any other failure the server may still owe a reply (a transfer
    // given up on, a reply too many): on the same control connection every
    // later command would be answered with the reply meant for the one before.
    m_handle->Renew();
    return FtpOutcome::Failed;
}

bool CurlFtpConnection::Login(std::string& message)
{
    Prepare();
    curl_easy_setopt(m_handle->easy, CURLOPT_URL, (m_base + "/").c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(m_handle->easy);
    if (code == CURLE_OK) {
        return true;
    }
    message = m_handle->error[0] != '\0' ? m_handle->error : curl_easy_strerror(code);
    if (code == CURLE_LOGIN_DENIED) {
        // The refusal text by which the engine tells a refused login from a lost server.
        message = "The login request was denied: " + message;
    }
    return false;
}

std::string CurlFtpConnection::Url(const std::string& path) const
{
    std::string url = m_base + "/";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        // A length of 0 would escape the whole rest of the text.
        char* escaped = end > start ? curl_easy_escape(m_handle->easy, path.data() + start, static_cast<int>(end - start))
                                    : nullptr;
        if (escaped != nullptr) {
            url += escaped;
            curl_free(escaped);
        }
        if (end < path.size()) {
            url += '/';
        }
        start = end + 1;
    }
    return url;
}

FtpOutcome CurlFtpConnection::FailLocally(const std::string& reason)
{
    m_message = reason;
    m_localWriteError = 0;
    return FtpOutcome::Failed;
}

FtpOutcome CurlFtpConnection::FailToWrite(const std::string& localPath, int error)
{
    m_message = LocalWriteFailure(localPath, error);
    m_localWriteError = error;
    return FtpOutcome::LocalWriteFailed;
}

FtpOutcome CurlFtpConnection::List(const std::string& folder, std::vector<std::string>& lines)
{
    lines.clear();
    if (m_handle->easy == nullptr || !SendablePath(folder)) {
        return FailLocally("No connection or an unsendable folder name");
    }
    Prepare();
    std::string listing;
    const std::string path = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    curl_easy_setopt(m_handle->easy, CURLOPT_URL, Url(path).c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_WRITEFUNCTION, AppendListing);
    curl_easy_setopt(m_handle->easy, CURLOPT_WRITEDATA, &listing);
    const FtpOutcome outcome = Perform();
    if (outcome == FtpOutcome::Ok) {
        lines = SplitLines(listing);
    }
    return outcome;
}

FtpOutcome CurlFtpConnection::Get(const std::string& remotePath, const std::string& localPath)
{
    if (m_handle->easy == nullptr || !SendablePath(remotePath)) {
        return FailLocally("No connection or an unsendable file name");
    }
    // The copy arrives beside its target and replaces it only when whole.
    ReplacementFile part;
    if (!part.Create(localPath)) {
        return FailToWrite(localPath, part.Error());
    }
    LocalCopy copy{part.Descriptor(), 0};
    Prepare();
    curl_easy_setopt(m_handle->easy, CURLOPT_URL, Url(remotePath).c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_WRITEFUNCTION, WriteLocalCopy);
    curl_easy_setopt(m_handle->easy, CURLOPT_WRITEDATA, &copy);
    const FtpOutcome outcome = Perform();
    if (copy.error != 0) {
        return FailToWrite(localPath, copy.error);
    }
    // A work copy, gone again soon: it need not reach the medium first.
    if (outcome == FtpOutcome::Ok && !part.Commit(ReplacementFile::Durability::kCached)) {
        return FailToWrite(localPath, part.Error());
    }
    return outcome;
}

FtpOutcome CurlFtpConnection::Put(const std::string& localPath, const std::string& remotePath)
{
    if (m_handle->easy == nullptr || !SendablePath(remotePath)) {
        return FailLocally("No connection or an unsendable file name");
    }
    FILE* source = std::fopen(localPath.c_str(), "rb");
    struct stat status {};
    if (source == nullptr || fstat(fileno(source), &status) != 0 || !S_ISREG(status.st_mode)) {
        if (source != nullptr) {
            std::fclose(source);
        }
        return FailLocally("Cannot read " + localPath);
    }
    Prepare();
    curl_easy_setopt(m_handle->easy, CURLOPT_URL, Url(remotePath).c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_handle->easy, CURLOPT_READDATA, source);
    curl_easy_setopt(m_handle->easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
    const FtpOutcome outcome = Perform();
    std::fclose(source);
    return outcome;
}

FtpOutcome CurlFtpConnection::Delete(const std::string& remotePath)
{
    if (m_handle->easy == nullptr || !SendablePath(remotePath)) {
        return FailLocally("No connection or an unsendable file name");
    }
    Prepare();
    m_handle->commands = curl_slist_append(nullptr, ("DELE " + remotePath).c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_URL, (m_base + "/").c_str());
    curl_easy_setopt(m_handle->easy, CURLOPT_QUOTE, m_handle->commands);
    curl_easy_setopt(m_handle->easy, CURLOPT_NOBODY, 1L);
    return Perform();
}

FtpConnector CurlFtpConnector(int port)
{
    return [port](const std::string& address, const LoginTexts& login,
                  std::string& message) -> std::unique_ptr<FtpConnection> {
        return CurlFtpConnection::Open(address, port, login, message);
    };
}

}  // namespace flashlane
