// One session with the server of a remote folder over libcurl: the options every request starts
// from (the address, the login, the checks of the peer's host key or certificate), the run of a
// request that a stop request or a stalled server ends within a poll's time, and what its outcome
// means as a RemoteError. Inside the upload module only; one thread at a time.
#pragma once

#include "system/remote_folder.h"
#include "system/remote_transfer.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct RemoteSession {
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

    static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address);
    // Cuts this session's sockets off the server, so that nothing waits for a goodbye.
    void CutOff();
    // Acknowledges at once what came in on this session's sockets (and forgets the sockets that
    // have gone). A server that sends two short answers in a row holds the second until the first
    // is acknowledged (OpenSSH's, on a connection without a terminal), and the system would hold
    // that acknowledgement back for some 40 ms, waiting for an answer to carry it: a wait at each
    // such step of an SFTP log-in.
    void AcknowledgeAtOnce();

    std::string BaseUrl() const;
    // The path of a name inside the endpoint's folder as the server's commands take it: absolute for
    // SFTP and WebDAV, relative to the login folder for FTP (whose addresses name it so).
    std::string PathOf(const std::string& name) const;

    std::string UrlOf(const std::string& name, bool folder = false) const;

    static int Progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* user);

    // Options every request starts from: the address, the login and the checks of the peer.
    void Begin(const std::string& url);

    // Runs the request through the multi interface, so that a stop request or a stalled server ends
    // it within a poll's time.
    RemoteError Run();

    RemoteError Classify(CURLcode result) const;

    // The last response's code: HTTP's, or the FTP server's.
    long HttpStatus() const;

    // A request that moves no file: SFTP and FTP commands, sent on a connection to the folder.
    RemoteError Commands(const std::vector<std::string>& lines);

    // SFTP: the bytes free for the user in the folder, as OpenSSH's statvfs extension tells them; -1
    // when it does not. Its version 3 protocol reports a full disk as a plain failure.
    std::int64_t FreeBytes();

    RemoteError HttpRequest(const std::string& method, const std::string& url, SList* headers);
};

}  // namespace platform
