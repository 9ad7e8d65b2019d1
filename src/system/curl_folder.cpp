/*
 * Carries out folder operations on a server over SFTP, FTPS or WebDAV with libcurl, and hands the
 * object out through one exported C function. An operation picks its commands by the endpoint's
 * scheme; transfers prepare the session's single easy handle with Begin, set their own options and
 * call Run, while short requests go through Commands or HttpRequest. Handles, login, stop token
 * and the last error detail are shared in one RemoteSession, so operations on one object must
 * follow one another and not overlap.
 */
#include "system/remote_folder.h"

#include "system/remote_session.h"
#include "system/remote_text.h"
#include "system/remote_transfer.h"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

namespace {

// curl_global_init is not safe to run from several threads at once in every libcurl build, hence
// the once flag; the constructor calls this ahead of its first curl handle.
void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A remote folder over libcurl: what the upload module gives the program.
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
    using State = RemoteSession;
    std::unique_ptr<State> state_;
};

}  // namespace

CurlFolder::CurlFolder(const RemoteEndpoint& endpoint, const RemoteLogin& login, std::stop_token stop)
    : state_(std::make_unique<State>())
{
    InitialiseCurlOnce();
    state_->endpoint = endpoint;
    state_->login = login;
    state_->stop = std::move(stop);
    // An empty path falls back to the user's OpenSSH file; without HOME it becomes
    // /.ssh/known_hosts.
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
        // The compiler could drop plain writes to a string about to be destroyed; writes through a
        // volatile pointer are kept. This covers only the copy held in state_.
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
    // libcurl holds only the address of download, so it has to outlast Run. content is emptied on
    // failure, so the caller never sees half a file.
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

// Uploads to temporaryName and renames to finalName only after the transfer has succeeded, so no
// half-written file appears under the final name. SFTP and FTPS rename with commands that libcurl
// runs after a successful transfer; WebDAV sends a MOVE of its own. On failure the temporary file
// is deleted again, except after a cancel, when no further request is made and the file may stay.
RemoteError CurlFolder::Store(const std::string& temporaryName, const std::string& finalName,
                              std::span<const std::uint8_t> bytes, bool replacing,
                              const std::function<void(std::int64_t)>& sent)
{
    State& s = *state_;
    Upload upload{bytes, 0};
    SList after;
    // A leading star lets libcurl carry on when the command fails, as rm does where no old file
    // exists; the rename has no star, so its failure counts.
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
    // The session borrows the caller's function for the upload. The pointer is taken back below,
    // before the MOVE and clean-up requests run and before it can dangle.
    s.sent = &sent;
    RemoteError error = s.Run();
    // A data connection that the server lost before the file was whole (426) does not stop the
    // upload: the file goes again under its temporary name.
    for (int again = 0; again < 3 && error == RemoteError::WriteFailed && s.endpoint.scheme == RemoteScheme::Ftps &&
                        s.HttpStatus() == 426;
         ++again) {
        // The failed attempt may have read part of the data, so reading starts again at byte 0.
        // With at most 3 rounds here, the file is sent up to 4 times.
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
        // By the WebDAV standard, "Overwrite: F" makes the server refuse the move when finalName
        // exists.
        headers.Add(replacing ? "Overwrite: T" : "Overwrite: F");
        error = s.HttpRequest("MOVE", s.UrlOf(temporaryName), &headers);
    }
    // Asks for the free space to tell a full disk from other failures; a negative answer leaves
    // the error as it is. A file of 1,000,000 bytes needs 1,065,536 free, and with less the error
    // becomes Full.
    if (s.endpoint.scheme == RemoteScheme::Sftp &&
        (error == RemoteError::WriteFailed || error == RemoteError::Connect)) {
        const std::string detail = s.detail;
        const std::int64_t free = s.FreeBytes();
        if (free >= 0 && free < static_cast<std::int64_t>(bytes.size()) + 65536)
            error = RemoteError::Full;
        s.detail = detail;
    }
    if (error != RemoteError::None && error != RemoteError::Cancelled) {
        // Remove makes a request of its own, so the detail of the first failure is kept and put
        // back. Its result is dropped: the caller is told why the upload failed.
        const std::string detail = s.detail;
        Remove(temporaryName);
        s.detail = detail;
    }
    return error;
}

// Asks about a file without fetching its content. *size is -1 on failure and also when the server
// names no length, so None with -1 means that the file is there but its size is unknown. size may
// be null.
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

namespace {

// An SFTP or FTP folder's listing into the download: the names alone or the long listing, over FTP by
// the given command where there is one. A folder the server cannot list is NotFound.
RemoteError ReadListing(RemoteSession& s, const std::string& folder, bool namesOnly, const char* ftpCommand,
                        Download& download)
{
    s.Begin(s.UrlOf(folder, true));
    if (namesOnly)
        curl_easy_setopt(s.easy, CURLOPT_DIRLISTONLY, 1L);
    // Takes the place of the listing command libcurl would send itself; List passes null for SFTP,
    // which has no such command.
    if (ftpCommand != nullptr)
        curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, ftpCommand);
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &WriteDownload);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &download);
    const RemoteError error = s.Run();
    return error == RemoteError::WriteFailed ? RemoteError::NotFound : error;
}

}  // namespace

RemoteError CurlFolder::List(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    State& s = *state_;
    std::string text;
    Download download{&text, 64 << 20};
    if (s.endpoint.scheme == RemoteScheme::Davs) {
        SList headers;
        // Depth 1 asks for the folder itself and its direct members, so the answer holds an entry
        // for the folder too; its path goes to NamesInDavListing with the text.
        headers.Add("Depth: 1");
        headers.Add("Content-Type: application/xml");
        // CURLOPT_POSTFIELDS keeps only the pointer, so the body must outlive the transfer. On its
        // own it would make the request a POST; CURLOPT_CUSTOMREQUEST puts PROPFIND in place of
        // that.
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
    // Without "-a" FTP servers leave the names that start with a dot out.
    const RemoteError error =
        ReadListing(s, folder, true, s.endpoint.scheme == RemoteScheme::Ftps ? "NLST -a" : nullptr, download);
    if (error != RemoteError::None)
        return error;
    *names = NamesInNameList(text);
    return RemoteError::None;
}

// Works for FTPS alone. The other schemes get WriteFailed with an empty map and *whole still true,
// so the result must be checked before *whole means anything.
RemoteError CurlFolder::ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes, bool* whole)
{
    sizes->clear();
    *whole = true;
    State& s = *state_;
    if (s.endpoint.scheme != RemoteScheme::Ftps)
        return RemoteError::WriteFailed;
    std::string text;
    Download download{&text, 64 << 20};
    const RemoteError error = ReadListing(s, folder, false, "LIST -a", download);
    if (error != RemoteError::None)
        return error;
    *sizes = SizesInLongListing(text, whole);
    return RemoteError::None;
}

// A folder that already exists counts as success, so None does not tell a new folder from an old
// one. For SFTP and FTPS the leading star makes libcurl go on after a refusal; for WebDAV, status
// 405, the answer to MKCOL on an existing resource, is turned into None.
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

// A reference into the session: copy the text before the next operation, which may replace it.
const std::string& CurlFolder::Detail() const { return state_->detail; }

}  // namespace platform

// The name is exported unmangled, so it can be looked up in a loaded library. The caller owns the
// returned object and has to delete it, which the virtual destructor allows through the interface.
extern "C" __attribute__((visibility("default"))) platform::RemoteFolderConnection* BildkranzOpenRemoteFolder(
    const platform::RemoteEndpoint& endpoint, const platform::RemoteLogin& login, std::stop_token stop)
{
    return new platform::CurlFolder(endpoint, login, std::move(stop));
}
