#include "system/remote_folder.h"

#include "system/remote_text.h"
#include "system/remote_transfer.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

// The longest a request's wait for the server lasts before it looks at the stop request again.
constexpr int kLongestWaitMilliseconds = 40;
constexpr char kFtpsCiphers[] = "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20";

void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A connection over libcurl, the upload module's whole content.
class CurlFolder final : public RemoteFolderConnection {
public:
    CurlFolder(const RemoteEndpoint& endpoint, const RemoteLogin& login, std::stop_token stop);
    ~CurlFolder() override;
    RemoteError Connect() override;
    RemoteError Fetch(const std::string& name, std::int64_t maxBytes, std::string* content) override;
    RemoteError Store(const std::string& temporaryName, const std::string& finalName,
                      std::span<const std::uint8_t> bytes, bool replacing,
                      const std::function<void(std::int64_t)>& sent) override;
    RemoteError Probe(const std::string& name, std::int64_t* size) override;
    RemoteError Remove(const std::string& name) override;
    RemoteError List(const std::string& folder, std::vector<std::string>* names) override;
    RemoteError ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes, bool* whole) override;
    RemoteError MakeFolder(const std::string& folder) override;
    const std::string& RefusedHostKey() const override;
    bool RefusedHostKeyChanged() const override;
    const std::string& Detail() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

struct CurlFolder::State {
    RemoteEndpoint endpoint;
    RemoteLogin login;
    std::stop_token stop;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    Download discard;
    std::string detail;
    std::string refusedHostKey;
    bool hostKeyRefused = false;
    bool hostKeyChanged = false;
    std::chrono::steady_clock::time_point lastProgress;
    curl_off_t lastBytes = -1;
    const std::function<void(std::int64_t)>* sent = nullptr;
    // The sockets this folder's connections opened and the server address each went to, so that a
    // stalled or cancelled request can be cut off: the transfer library closes a connection with
    // a blocking goodbye that a silent server would hold up. (A close callback of the library's
    // own would tell when a socket goes, but with one set its FTP uploads over TLS fail.) A number
    // whose socket has gone may have been given to another socket since: only one that still leads
    // to the same server address is cut off, and that is one of this upload's, which is ending.
    std::map<curl_socket_t, std::pair<sockaddr_storage, socklen_t>> sockets;
    bool abandoning = false;

    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
    {
        auto* state = static_cast<State*>(user);
        const curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd != CURL_SOCKET_BAD && address->addrlen <= sizeof(sockaddr_storage)) {
            std::pair<sockaddr_storage, socklen_t> peer{};
            std::memcpy(&peer.first, &address->addr, address->addrlen);
            peer.second = address->addrlen;
            state->sockets[fd] = peer;
        }
        return fd;
    }

    void CutOff()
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

    std::string BaseUrl() const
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

    // The path of a name inside the endpoint's folder as the server's commands take it: absolute for
    // SFTP and WebDAV, relative to the login folder for FTP (whose addresses name it so).
    std::string PathOf(const std::string& name) const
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

    std::string UrlOf(const std::string& name, bool folder = false) const
    {
        std::string path = PathOf(name);
        if (endpoint.scheme == RemoteScheme::Ftps)
            path = "/" + path;
        if (folder && !path.ends_with('/'))
            path += '/';
        return BaseUrl() + EncodePath(path);
    }

    static int Progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* state = static_cast<State*>(user);
        const curl_off_t moved = downloaded + uploaded;
        if (moved != state->lastBytes) {
            state->lastBytes = moved;
            state->lastProgress = std::chrono::steady_clock::now();
            if (state->sent != nullptr && *state->sent)
                (*state->sent)(uploaded);
        }
        return state->abandoning || state->stop.stop_requested() ? 1 : 0;
    }

    static int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user)
    {
        auto* state = static_cast<State*>(user);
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

    // Options every request starts from: the address, the login and the checks of the peer.
    void Begin(const std::string& url)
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
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &State::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &State::OpenSocket);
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
            curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &State::CheckHostKey);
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
            curl_easy_setopt(
                easy, CURLOPT_SSLVERSION,
                static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
            curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kFtpsCiphers);
        }
        if (endpoint.scheme == RemoteScheme::Davs)
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    }

    // Runs the request through the multi interface, so that a stop request or a stalled server ends
    // it within a poll's time.
    RemoteError Run()
    {
        hostKeyRefused = false;
        hostKeyChanged = false;
        refusedHostKey.clear();
        lastBytes = -1;
        lastProgress = std::chrono::steady_clock::now();
        const auto stall = std::chrono::seconds(login.stallSeconds);
        curl_multi_add_handle(multi, easy);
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

    RemoteError Classify(CURLcode result) const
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

    // The last response's code: HTTP's, or the FTP server's.
    long HttpStatus() const
    {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    // A request that moves no file: SFTP and FTP commands, sent on a connection to the folder.
    RemoteError Commands(const std::vector<std::string>& lines)
    {
        SList quote;
        for (const std::string& line : lines)
            quote.Add(line);
        Begin(endpoint.scheme == RemoteScheme::Sftp ? BaseUrl() + "/" : BaseUrl() + "/");
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_QUOTE, quote.list);
        return Run();
    }

    // SFTP: the bytes free for the user in the folder, as OpenSSH's statvfs extension tells them; -1
    // when it does not. Its version 3 protocol reports a full disk as a plain failure.
    std::int64_t FreeBytes()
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

    RemoteError HttpRequest(const std::string& method, const std::string& url, SList* headers)
    {
        Begin(url);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (headers != nullptr)
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers->list);
        return Run();
    }
};

CurlFolder::CurlFolder(const RemoteEndpoint& endpoint, const RemoteLogin& login, std::stop_token stop)
    : state_(std::make_unique<State>())
{
    InitialiseCurlOnce();
    state_->endpoint = endpoint;
    state_->login = login;
    state_->stop = std::move(stop);
    if (state_->login.knownHostsFile.empty()) {
        const char* home = std::getenv("HOME");
        state_->login.knownHostsFile = std::string(home != nullptr ? home : "") + "/.ssh/known_hosts";
    }
    if (state_->login.stallSeconds <= 0)
        state_->login.stallSeconds = 20;
    state_->easy = curl_easy_init();
    state_->multi = curl_multi_init();
}

CurlFolder::~CurlFolder()
{
    // Whatever is still open goes without a goodbye the server might never answer.
    if (state_->stop.stop_requested())
        state_->CutOff();
    curl_multi_cleanup(state_->multi);
    curl_easy_cleanup(state_->easy);
    if (!state_->login.password.empty()) {
        volatile char* secret = state_->login.password.data();
        for (std::size_t at = 0; at < state_->login.password.size(); ++at)
            secret[at] = '\0';
    }
}

RemoteError CurlFolder::Connect()
{
    State& s = *state_;
    if (s.endpoint.scheme == RemoteScheme::Davs)
        return s.HttpRequest("OPTIONS", s.UrlOf("", true), nullptr);
    return s.Commands({});
}

RemoteError CurlFolder::Fetch(const std::string& name, std::int64_t maxBytes, std::string* content)
{
    content->clear();
    Download download{content, maxBytes};
    State& s = *state_;
    s.Begin(s.UrlOf(name));
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
    const RemoteError error = s.Run();
    if (error != RemoteError::None)
        content->clear();
    return error;
}

RemoteError CurlFolder::Store(const std::string& temporaryName, const std::string& finalName,
                              std::span<const std::uint8_t> bytes, bool replacing,
                              const std::function<void(std::int64_t)>& sent)
{
    State& s = *state_;
    Upload upload{bytes, 0};
    SList after;
    if (s.endpoint.scheme == RemoteScheme::Sftp) {
        // OpenSSH's server speaks SFTP version 3, whose rename refuses an existing target.
        if (replacing)
            after.Add("*rm " + QuotedPath(s.PathOf(finalName)));
        after.Add("rename " + QuotedPath(s.PathOf(temporaryName)) + " " + QuotedPath(s.PathOf(finalName)));
    } else if (s.endpoint.scheme == RemoteScheme::Ftps) {
        after.Add("RNFR " + s.PathOf(temporaryName));
        after.Add("RNTO " + s.PathOf(finalName));
    }
    s.Begin(s.UrlOf(temporaryName));
    curl_easy_setopt(s.easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.easy, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(s.easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(s.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    if (after.list != nullptr)
        curl_easy_setopt(s.easy, CURLOPT_POSTQUOTE, after.list);
    s.sent = &sent;
    RemoteError error = s.Run();
    // A data connection that the server lost before the file was whole (426) does not stop the
    // upload: the file goes again under its temporary name.
    for (int again = 0; again < 3 && error == RemoteError::WriteFailed && s.endpoint.scheme == RemoteScheme::Ftps &&
                        s.HttpStatus() == 426;
         ++again) {
        upload.at = 0;
        s.Begin(s.UrlOf(temporaryName));
        curl_easy_setopt(s.easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(s.easy, CURLOPT_READFUNCTION, &ReadUpload);
        curl_easy_setopt(s.easy, CURLOPT_READDATA, &upload);
        curl_easy_setopt(s.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        curl_easy_setopt(s.easy, CURLOPT_POSTQUOTE, after.list);
        error = s.Run();
    }
    s.sent = nullptr;
    if (error == RemoteError::None && s.endpoint.scheme == RemoteScheme::Davs) {
        SList headers;
        headers.Add("Destination: " + s.UrlOf(finalName));
        headers.Add(replacing ? "Overwrite: T" : "Overwrite: F");
        error = s.HttpRequest("MOVE", s.UrlOf(temporaryName), &headers);
    }
    if (s.endpoint.scheme == RemoteScheme::Sftp &&
        (error == RemoteError::WriteFailed || error == RemoteError::Connect)) {
        const std::string detail = s.detail;
        const std::int64_t free = s.FreeBytes();
        if (free >= 0 && free < static_cast<std::int64_t>(bytes.size()) + 65536)
            error = RemoteError::Full;
        s.detail = detail;
    }
    if (error != RemoteError::None && error != RemoteError::Cancelled) {
        const std::string detail = s.detail;
        Remove(temporaryName);
        s.detail = detail;
    }
    return error;
}

RemoteError CurlFolder::Probe(const std::string& name, std::int64_t* size)
{
    State& s = *state_;
    s.Begin(s.UrlOf(name));
    curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
    const RemoteError error = s.Run();
    if (size != nullptr) {
        curl_off_t length = -1;
        curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        *size = error == RemoteError::None ? static_cast<std::int64_t>(length) : -1;
    }
    // FTP and SFTP answer a missing file's size query with a plain failure.
    if (error == RemoteError::WriteFailed && s.endpoint.scheme != RemoteScheme::Davs)
        return RemoteError::NotFound;
    return error;
}

RemoteError CurlFolder::Remove(const std::string& name)
{
    State& s = *state_;
    switch (s.endpoint.scheme) {
    case RemoteScheme::Sftp:
        return s.Commands({"rm " + QuotedPath(s.PathOf(name))});
    case RemoteScheme::Ftps:
        return s.Commands({"DELE " + s.PathOf(name)});
    case RemoteScheme::Davs:
        return s.HttpRequest("DELETE", s.UrlOf(name), nullptr);
    }
    return RemoteError::WriteFailed;
}

RemoteError CurlFolder::List(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    State& s = *state_;
    std::string text;
    Download download{&text, 64 << 20};
    if (s.endpoint.scheme == RemoteScheme::Davs) {
        SList headers;
        headers.Add("Depth: 1");
        headers.Add("Content-Type: application/xml");
        static const std::string kBody =
            "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>";
        s.Begin(s.UrlOf(folder, true));
        curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "PROPFIND");
        curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(s.easy, CURLOPT_POSTFIELDS, kBody.c_str());
        curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
        curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
        const RemoteError error = s.Run();
        if (error != RemoteError::None)
            return error;
        *names = NamesInDavListing(text, s.PathOf(folder));
        return RemoteError::None;
    }
    s.Begin(s.UrlOf(folder, true));
    curl_easy_setopt(s.easy, CURLOPT_DIRLISTONLY, 1L);
    // Without "-a" FTP servers leave the names that start with a dot out.
    if (s.endpoint.scheme == RemoteScheme::Ftps)
        curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "NLST -a");
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
    const RemoteError error = s.Run();
    if (error != RemoteError::None)
        return error == RemoteError::WriteFailed ? RemoteError::NotFound : error;
    *names = NamesInNameList(text);
    return RemoteError::None;
}

RemoteError CurlFolder::ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes, bool* whole)
{
    sizes->clear();
    *whole = true;
    State& s = *state_;
    if (s.endpoint.scheme != RemoteScheme::Ftps)
        return RemoteError::WriteFailed;
    std::string text;
    Download download{&text, 64 << 20};
    s.Begin(s.UrlOf(folder, true));
    curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "LIST -a");
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
    const RemoteError error = s.Run();
    if (error != RemoteError::None)
        return error == RemoteError::WriteFailed ? RemoteError::NotFound : error;
    *sizes = SizesInLongListing(text, whole);
    return RemoteError::None;
}

RemoteError CurlFolder::MakeFolder(const std::string& folder)
{
    State& s = *state_;
    switch (s.endpoint.scheme) {
    case RemoteScheme::Sftp:
        return s.Commands({"*mkdir " + QuotedPath(s.PathOf(folder))});
    case RemoteScheme::Ftps:
        return s.Commands({"*MKD " + s.PathOf(folder)});
    case RemoteScheme::Davs: {
        const RemoteError error = s.HttpRequest("MKCOL", s.UrlOf(folder, true), nullptr);
        return error == RemoteError::WriteFailed && s.HttpStatus() == 405 ? RemoteError::None : error;
    }
    }
    return RemoteError::WriteFailed;
}

const std::string& CurlFolder::RefusedHostKey() const { return state_->refusedHostKey; }

bool CurlFolder::RefusedHostKeyChanged() const { return state_->hostKeyChanged; }

const std::string& CurlFolder::Detail() const { return state_->detail; }

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::RemoteFolderConnection* BildkranzOpenRemoteFolder(
    const platform::RemoteEndpoint& endpoint, const platform::RemoteLogin& login, std::stop_token stop)
{
    return new platform::CurlFolder(endpoint, login, std::move(stop));
}
