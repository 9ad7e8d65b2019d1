// The transfer of an upload's files, and the small pieces that its plan (uploader.cpp) shares with
// it; nothing outside src/upload/ includes this header.
//
// Connections holds the extra connections of one upload and the threads that log them in; it
// lives for the whole upload, from the checks (which run on the first connection while the others
// log in) to the end of the transfer. SendFiles runs on the calling thread and on threads of its
// own, one per connection, and calls progress from them one call at a time.
#pragma once

#include "system/digest.h"
#include "system/file_system.h"
#include "system/remote_folder.h"
#include "upload/upload_result.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace upload::transfer {

inline constexpr std::int64_t kMaxRecordBytes = 64 << 20;
inline constexpr std::int64_t kMaxFileBytes = std::int64_t{4} << 30;

struct LocalFile {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::string digest;
};

struct Job {
    LocalFile* file = nullptr;
    bool replacing = false;
};

StopReason ReasonOf(platform::RemoteError error);

inline std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

inline std::string BaseOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One temporary name for each final name, so that a pending record can name it beforehand.
inline std::string TemporaryNameOf(const std::string& name)
{
    const std::string folder = FolderOf(name);
    return (folder.empty() ? "" : folder + "/") + platform::kTemporaryPrefix + "up-" +
           platform::Sha256Hex(name).substr(0, 20);
}

inline std::string DigestOf(std::span<const std::uint8_t> bytes)
{
    return platform::Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The connections the files go over: the first, which the caller owns, and up to `most - 1` others.
// Open starts the others logging in; each takes files once it has logged in, and until then the
// first goes on alone.
class Connections {
public:
    Connections(platform::RemoteFolder& first, int most, const platform::RemoteEndpoint& endpoint,
                const platform::RemoteLogin& login, std::stop_token halt);
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    // A log-in still under way when the upload no longer needs it is cut off, so that the end of
    // the upload does not wait for it.
    ~Connections();

    // Starts the log-ins of the others up to `count` connections in all (at most `most`); fewer
    // than are open already changes nothing.
    void Open(int count);
    // The connections opened: the first and those whose log-in has started.
    int Count() const { return static_cast<int>(folders_.size()); }
    platform::RemoteFolder& Folder(int at) { return *folders_[static_cast<std::size_t>(at)]; }
    // Waits until connection `at` (not the first) has logged in, or until done() says it need not.
    void WaitForLogin(int at, const std::function<bool()>& done);
    // Wakes the connections that wait for their log-in to see done() again.
    void Wake();

private:
    // The caller's, which outlive this (no copy of a password is kept here).
    const platform::RemoteEndpoint& endpoint_;
    const platform::RemoteLogin& login_;
    // Each of the others stops when halt does, or when its log-in is given up.
    std::vector<std::stop_source> spares_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> relay_;
    std::vector<std::unique_ptr<platform::RemoteFolder>> extra_;
    std::vector<platform::RemoteFolder*> folders_;
    int opened_ = 0;  // of the others
    std::mutex loginMutex_;
    std::condition_variable loginChanged_;
    std::vector<char> loggedIn_;
    // Declared after the connections, so that the log-ins end (and join) before they go.
    std::vector<std::jthread> logins_;
};

// How a transfer failed, on the connection it failed on.
struct TransferFailure {
    platform::RemoteError error = platform::RemoteError::None;  // NotFound: a local file was unreadable
    std::string detail;
    std::string hostKey;
    bool hostKeyChanged = false;
};

// Sends the jobs phase by phase (pictures and thumbnails, other files, new pages, replaced pages,
// index.html), each under its temporary name and renamed into place; counts what went up in
// result and takes each file's digest, size and time as it is read. Stops at the first failure,
// or when halt is asked to stop (Cancelled), and asks halt to stop the other connections.
TransferFailure SendFiles(Connections& connections, std::vector<Job>& jobs, const std::string& base,
                          std::stop_source& halt, const std::function<void(const UploadProgress&)>& progress,
                          UploadResult& result);

}  // namespace upload::transfer
