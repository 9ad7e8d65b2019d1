// One connection to a folder on a server, over SFTP, FTP with explicit TLS, or WebDAV over HTTPS:
// read a file, store bytes under a temporary name and rename them into place, remove a file, list a
// folder, make a folder. Names are relative to the folder the endpoint names, with "/" between parts.
//
// Nothing goes unencrypted: SFTP checks the server's host key against a known-hosts file, FTP insists
// on TLS (version 1.2, with forward-secret ciphers only) for the login and the data, HTTPS checks the
// certificate; both TLS kinds against the system's authorities or the file given. A password is handed to the transfer
// library only and never kept in a message or a log.
//
// A RemoteFolder belongs to one thread at a time; several may run at once on different threads. Every
// call returns Cancelled soon after the stop token given at construction is asked to stop (the waits
// inside poll it every few tens of milliseconds).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

enum class RemoteScheme { Sftp, Ftps, Davs };

struct RemoteEndpoint {
    RemoteScheme scheme = RemoteScheme::Sftp;
    std::string user;
    std::string host;
    int port = 0;        // 0: the scheme's own (22, 21, 443)
    std::string folder;  // as in the address, starting with "/", without a "/" at the end ("" for the root)
};

struct RemoteLogin {
    std::string identityFile;    // SFTP: a private key; empty: the running SSH agent, then ~/.ssh's keys
    std::string knownHostsFile;  // SFTP: empty: ~/.ssh/known_hosts
    std::string caFile;          // TLS: empty: the system's authorities
    std::string password;        // FTPS and WebDAV; for SFTP the key's passphrase, if any
    // SFTP: the fingerprint ("SHA256:...") of a server key that is not in the known hosts and that
    // the user has said to trust; it is then added to the known-hosts file. A changed key is
    // refused all the same.
    std::string trustedNewHostKey;
    // Seconds without any progress after which a call gives up with Timeout.
    int stallSeconds = 20;
};

enum class RemoteError {
    None,
    NotFound,     // no such file (or folder)
    Auth,         // login refused, or WebDAV's 401/403
    HostKey,      // SSH host key unknown or changed
    Tls,          // certificate not trusted, or the server does not speak TLS
    Connect,      // no connection (refused, no route, name unknown)
    Full,         // the server's disk or quota is full
    WriteFailed,  // the server refused the write (rights, a folder missing, anything else)
    Timeout,
    Cancelled,
};

class RemoteFolderConnection;

class RemoteFolder {
public:
    RemoteFolder(const RemoteEndpoint& endpoint, const RemoteLogin& login, std::stop_token stop);
    ~RemoteFolder();
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    // Connects and logs in, so that the first request after it does not wait for that.
    RemoteError Connect();
    // The whole content of a file of at most maxBytes bytes; NotFound when there is none.
    RemoteError Fetch(const std::string& name, std::int64_t maxBytes, std::string* content);
    // Writes the bytes under temporaryName, then renames it to finalName. replacing says that a file
    // of the program's own may be at finalName; it is then replaced (atomically where the protocol
    // allows: FTP and WebDAV rename over it, SFTP version 3 removes it first). Without replacing, a
    // file at finalName makes the rename fail and the temporary file is removed.
    // sent is told the bytes sent so far, from this thread.
    RemoteError Store(const std::string& temporaryName, const std::string& finalName,
                      std::span<const std::uint8_t> bytes, bool replacing,
                      const std::function<void(std::int64_t)>& sent = {});
    // None when a file (or folder) is at the name, NotFound when nothing is; size is told the file's
    // size where the server says it (else -1).
    RemoteError Probe(const std::string& name, std::int64_t* size = nullptr);
    // NotFound when nothing was there.
    RemoteError Remove(const std::string& name);
    // The names in the folder (files and folders, "." and ".." left out); NotFound when there is no
    // folder. "" is the endpoint's folder itself.
    RemoteError List(const std::string& folder, std::vector<std::string>* names);
    // FTP: the sizes of the regular files in the folder from one listing; NotFound when there is no
    // folder. *whole is false when the server wrote a line that is not read here (a link, another
    // format), which then may name a file that is missing from sizes. Other protocols: WriteFailed.
    RemoteError ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes, bool* whole);
    // Makes the folder; one that exists already is fine.
    RemoteError MakeFolder(const std::string& folder);

    // The SHA-256 fingerprint of the server's host key as the last SFTP connection saw it, in
    // OpenSSH's "SHA256:..." form, when it was refused as unknown or changed; else empty.
    const std::string& RefusedHostKey() const;
    // True when that key was refused because the known hosts hold another key for the server.
    bool RefusedHostKeyChanged() const;
    // The transfer library's own words on the last failure (never holding the password).
    const std::string& Detail() const;

private:
    std::unique_ptr<RemoteFolderConnection> connection_;
};

// The connection behind a RemoteFolder, as the upload module (libbildkranz_remote.so, built from
// curl_folder.cpp over the transfer library) makes it. The program loads that module the first
// time it makes a RemoteFolder (remote_folder_loader.cpp), so that the transfer library and the
// TLS, SSH and login libraries under it are neither loaded nor set up by a start of the program
// that uploads nothing.
class RemoteFolderConnection {
public:
    virtual ~RemoteFolderConnection() = default;
    virtual RemoteError Connect() = 0;
    virtual RemoteError Fetch(const std::string& name, std::int64_t maxBytes, std::string* content) = 0;
    virtual RemoteError Store(const std::string& temporaryName, const std::string& finalName,
                              std::span<const std::uint8_t> bytes, bool replacing,
                              const std::function<void(std::int64_t)>& sent) = 0;
    virtual RemoteError Probe(const std::string& name, std::int64_t* size) = 0;
    virtual RemoteError Remove(const std::string& name) = 0;
    virtual RemoteError List(const std::string& folder, std::vector<std::string>* names) = 0;
    virtual RemoteError ListSizes(const std::string& folder, std::map<std::string, std::int64_t>* sizes,
                                  bool* whole) = 0;
    virtual RemoteError MakeFolder(const std::string& folder) = 0;
    virtual const std::string& RefusedHostKey() const = 0;
    virtual bool RefusedHostKeyChanged() const = 0;
    virtual const std::string& Detail() const = 0;
};

// The module's one entry: a new connection, owned by the caller.
using OpenRemoteFolderConnection = RemoteFolderConnection* (*)(const RemoteEndpoint& endpoint, const RemoteLogin& login,
                                                               std::stop_token stop);
inline constexpr const char* kRemoteModuleFile = "libbildkranz_remote.so";
inline constexpr const char* kRemoteModuleEntry = "BildkranzOpenRemoteFolder";

}  // namespace platform
