#include "system/remote_session.h"

#include "system/remote_text.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The longest a request's wait for the server lasts before it looks at the stop request again.
constexpr int kLongestWaitMilliseconds = 40;
constexpr char kFtpsCiphers[] = "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20";

}  // namespace

curl_socket_t RemoteSession::OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* state = static_cast<RemoteSession*>(user);
    const curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd != CURL_SOCKET_BAD && address->addrlen <= sizeof(sockaddr_storage)) {
        std::pair<sockaddr_storage, socklen_t> peer{};
        std::memcpy(&peer.first, &address->addr, address->addrlen);
        peer.second = address->addrlen;
        state->sockets[fd] = peer;
    }
    return fd;
}

void RemoteSession::CutOff()
{
    abandoning = true;
    for (const auto& [fd, peer] : sockets) {
        sockaddr_storage now{};
        socklen_t length = sizeof now;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&now), &length) == 0 && length == peer.second &&
            std::memcmp(&now, &peer.first, length) == 0)
            shutdown(fd, SHUT_RDWR);
    }
}

void RemoteSession::AcknowledgeAtOnce()
{
    for (auto entry = sockets.begin(); entry != sockets.end();) {
        const auto& [fd, peer] = *entry;
        sockaddr_storage now{};
        socklen_t length = sizeof now;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&now), &length) != 0) {
            // Gone (a data connection that has ended), or still connecting.
            entry = errno == ENOTCONN ? std::next(entry) : sockets.erase(entry);
            continue;
        }
        if (length != peer.second || std::memcmp(&now, &peer.first, length) != 0) {
            entry = sockets.erase(entry);  // the number belongs to another socket now
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        ++entry;
    }
}

std::string RemoteSession::BaseUrl() const
{
    std::string url;
    switch (endpoint.scheme) {
    case RemoteScheme::Sftp:
        url = "sftp://";
        break;
    case RemoteScheme::Ftps:
        url = "ftp://";
        break;
    case RemoteScheme::Davs:
        url = "https://";
        break;
    }
    url += endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
    if (endpoint.port > 0)
        url += ":" + std::to_string(endpoint.port);
    return url;
}

std::string RemoteSession::PathOf(const std::string& name) const
{
    std::string path = endpoint.folder;
    if (!name.empty())
        path += "/" + name;
    if (endpoint.scheme == RemoteScheme::Ftps) {
        path.erase(0, path.find_first_not_of('/'));
        return path;
    }
    return path.empty() ? "/" : path;
}

std::string RemoteSession::UrlOf(const std::string& name, bool folder) const
{
    std::string path = PathOf(name);
    if (endpoint.scheme == RemoteScheme::Ftps)
        path = "/" + path;
    if (folder && !path.ends_with('/'))
        path += '/';
    return BaseUrl() + EncodePath(path);
}

int RemoteSession::Progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* state = static_cast<RemoteSession*>(user);
    const curl_off_t moved = downloaded + uploaded;
    if (moved != state->lastBytes) {
        state->lastBytes = moved;
        state->lastProgress = std::chrono::steady_clock::now();
        if (state->sent != nullptr && *state->sent)
            (*state->sent)(uploaded);
    }
    return state->abandoning || state->stop.stop_requested() ? 1 : 0;
}

int RemoteSession::CheckHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user)
{
    auto* state = static_cast<RemoteSession*>(user);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    QByteArray raw = found->len > 0 ? QByteArray(found->key, static_cast<qsizetype>(found->len))
                                    : QByteArray::fromBase64(QByteArray(found->key));
    const QByteArray fingerprint = QCryptographicHash::hash(raw, QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    const std::string seen = "SHA256:" + fingerprint.toStdString();
    if (match == CURLKHMATCH_MISSING && !state->login.trustedNewHostKey.empty() &&
        seen == state->login.trustedNewHostKey)
        return CURLKHSTAT_FINE_ADD_TO_FILE;
    state->hostKeyRefused = true;
    state->hostKeyChanged = match == CURLKHMATCH_MISMATCH;
    state->refusedHostKey = seen;
    return CURLKHSTAT_REJECT;
}

void RemoteSession::Begin(const std::string& url)
{
    curl_easy_reset(easy);
    errorText[0] = '\0';
    detail.clear();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // Without a receiver of its own the library prints whatever a request gets back (a WebDAV
    // server's page about a stored file, what FTP says of a file's size) on the standard output.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &discard);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(login.stallSeconds));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &RemoteSession::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &RemoteSession::OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                     endpoint.scheme == RemoteScheme::Sftp   ? "sftp"
                     : endpoint.scheme == RemoteScheme::Ftps ? "ftp"
                                                             : "https");
    if (!endpoint.user.empty())
        curl_easy_setopt(easy, CURLOPT_USERNAME, endpoint.user.c_str());
    if (endpoint.scheme == RemoteScheme::Sftp) {
        long types = CURLSSH_AUTH_PUBLICKEY;
        if (login.identityFile.empty())
            types |= CURLSSH_AUTH_AGENT;
        else
            curl_easy_setopt(easy, CURLOPT_SSH_PRIVATE_KEYFILE, login.identityFile.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, types);
        if (!login.password.empty())
            curl_easy_setopt(easy, CURLOPT_KEYPASSWD, login.password.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, login.knownHostsFile.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &RemoteSession::CheckHostKey);
        curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, this);
    } else {
        if (!login.password.empty())
            curl_easy_setopt(easy, CURLOPT_PASSWORD, login.password.c_str());
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!login.caFile.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, login.caFile.c_str());
    }
    if (endpoint.scheme == RemoteScheme::Ftps) {
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        // TLS 1.2, not 1.3: over TLS 1.3 the server sends its session tickets on every data
        // connection after the handshake, and an upload never reads them; when the upload closes
        // the connection with them unread, the system resets it and the server loses the file's
        // last bytes (vsftpd answers 426, the more often the busier the machine). TLS 1.2 has no
        // such messages, and its resumed handshake on each data connection is the cheaper one.
        // Only forward-secret ciphers with authenticated encryption are offered.
        curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kFtpsCiphers);
    }
    if (endpoint.scheme == RemoteScheme::Davs)
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
}

RemoteError RemoteSession::Run()
{
    hostKeyRefused = false;
    hostKeyChanged = false;
    refusedHostKey.clear();
    lastBytes = -1;
    lastProgress = std::chrono::steady_clock::now();
    const auto stall = std::chrono::seconds(login.stallSeconds);
    curl_multi_add_handle(multi, easy);
    // A stop request ends the wait below at once, rather than when it would have ended anyway.
    const std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
    CURLcode result = CURLE_OK;
    RemoteError outcome = RemoteError::None;
    // The transfer library sometimes leaves a step for the next call without saying when that
    // is due (FTP after the passive-mode answer, and while a data connection waits for the
    // control connection's answer), so a wait that nothing ends would hold each such step for
    // its whole length. The wait starts short after anything happened and doubles while nothing
    // does, up to the most that a stop request may wait.
    int waitMilliseconds = 0;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        AcknowledgeAtOnce();  // the system turns the quick acknowledgement off again by itself
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (stop.stop_requested()) {
            outcome = RemoteError::Cancelled;
            break;
        }
        if (std::chrono::steady_clock::now() - lastProgress > stall) {
            outcome = RemoteError::Timeout;
            break;
        }
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, waitMilliseconds, &ready);
        waitMilliseconds = ready > 0 ? 0 : std::clamp(waitMilliseconds * 2, 1, kLongestWaitMilliseconds);
    }
    if (outcome != RemoteError::None)
        CutOff();
    curl_multi_remove_handle(multi, easy);
    abandoning = false;
    if (outcome != RemoteError::None) {
        // The connection is in the middle of something; the next request opens a fresh one.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        detail = outcome == RemoteError::Timeout ? "no progress" : "cancelled";
        return outcome;
    }
    detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    return Classify(result);
}

RemoteError RemoteSession::Classify(CURLcode result) const
{
    if (stop.stop_requested() && result == CURLE_ABORTED_BY_CALLBACK)
        return RemoteError::Cancelled;
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return RemoteError::NotFound;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return RemoteError::Auth;
    case CURLE_PEER_FAILED_VERIFICATION:
        return endpoint.scheme == RemoteScheme::Sftp ? RemoteError::HostKey : RemoteError::Tls;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return RemoteError::Tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return RemoteError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return RemoteError::Timeout;
    case CURLE_REMOTE_DISK_FULL:
        return RemoteError::Full;
    case CURLE_SSH:
        // libssh2 reports a failed key exchange or a lost session so; a host key that the
        // check refused also ends here on some versions.
        return hostKeyRefused ? RemoteError::HostKey : RemoteError::Connect;
    default:
        return hostKeyRefused ? RemoteError::HostKey : RemoteError::WriteFailed;
    }
    if (endpoint.scheme != RemoteScheme::Davs)
        return RemoteError::None;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300)
        return RemoteError::None;
    if (status == 401 || status == 403)
        return RemoteError::Auth;
    if (status == 404)
        return RemoteError::NotFound;
    if (status == 507 || status == 413)
        return RemoteError::Full;
    return RemoteError::WriteFailed;
}

long RemoteSession::HttpStatus() const
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

RemoteError RemoteSession::Commands(const std::vector<std::string>& lines)
{
    SList quote;
    for (const std::string& line : lines)
        quote.Add(line);
    Begin(endpoint.scheme == RemoteScheme::Sftp ? BaseUrl() + "/" : BaseUrl() + "/");
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, quote.list);
    return Run();
}

std::int64_t RemoteSession::FreeBytes()
{
    std::string text;
    Download download{&text, 1 << 16};
    SList quote;
    quote.Add("statvfs " + QuotedPath(PathOf("")));
    Begin(BaseUrl() + "/");
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_QUOTE, quote.list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WriteDownload);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &download);
    if (Run() != RemoteError::None)
        return -1;
    const auto field = [&text](const char* key) -> std::int64_t {
        const std::size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + std::strlen(key));
    };
    const std::int64_t blocks = field("f_bavail: "), size = field("f_frsize: ");
    return blocks < 0 || size <= 0 ? -1 : blocks * size;
}

RemoteError RemoteSession::HttpRequest(const std::string& method, const std::string& url, SList* headers)
{
    Begin(url);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (headers != nullptr)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers->list);
    return Run();
}

}  // namespace platform
