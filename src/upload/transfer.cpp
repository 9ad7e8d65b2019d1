/*
 * Sends an upload's files over several connections at once, in phases that keep pages from going
 * up before what they show. SendFiles makes a Sending for each phase; its workers, one for each
 * connection used, draw files from a shared counter until the batch is empty, a file fails or halt
 * is asked to stop. The threads of a phase are joined before the next begins. Connections logs the
 * extra connections in on threads of its own, and a worker waits there for its log-in while the
 * first connection already sends. Two mutexes divide the state: one for progress, result and
 * failure, the other for the log-ins.
 */
#include "upload/transfer.h"

#include <algorithm>
#include <atomic>

namespace upload::transfer {

using platform::RemoteError;
using platform::RemoteFolder;

namespace {

// The order in which files go up: a page goes up only once everything it shows is there; pages
// under new names (which no visitor reaches yet) before the pages they replace, which may link to
// them; the entry page last of all.
int PhaseOf(const std::string& name, bool replacing)
{
    // The order of the tests matters: index.html also ends in ".html", and a page in a subfolder
    // must count as a page before the slash is looked at. "thumbs/a.jpg" gives 0, "style.css" 1.
    if (name == "index.html")
        return 4;
    if (name.ends_with(".html"))
        return replacing ? 3 : 2;
    if (name.find('/') != std::string::npos)
        return 0;
    return 1;
}
// One more than the highest value of PhaseOf; a file of a phase beyond it would be left out
// without an error.
constexpr int kPhases = 5;

// What the connections share while they send one phase's files.
struct Sending {
    Connections& connections;
    std::vector<Job> batch;
    const std::string& base;
    std::stop_source& halt;
    const std::function<void(const UploadProgress&)>& progress;
    UploadResult& result;
    UploadProgress& shown;
    // One slot for each connection: the bytes sent so far of the file it has in hand.
    std::vector<std::int64_t>& inFlight;
    TransferFailure& failure;
    // Guards result, shown, inFlight and failure while workers run; batch no longer changes by
    // then.
    std::mutex& mutex;
    std::atomic<std::size_t> next{0};

    // Called with mutex held.
    void Report() const
    {
        if (!progress)
            return;
        // shown counts finished files only. With 100 bytes finished and 30 and 20 under way,
        // progress is told 150.
        UploadProgress now = shown;
        for (const std::int64_t bytes : inFlight)
            now.bytesDone += bytes;
        progress(now);
    }

    // The files that connection `worker` takes from the batch, one after the other.
    void Work(int worker)
    {
        RemoteFolder& folder = connections.Folder(worker);
        // The wait also ends once the others have taken the whole batch, so a slow log-in does not
        // hold up the phase.
        if (worker > 0)
            connections.WaitForLogin(worker, [this] { return next >= batch.size(); });
        for (;;) {
            // Each index is given out once. next runs past the end: with 3 files and 2 workers,
            // the one that draws 3 wakes the other, which draws 4 and leaves too.
            const std::size_t at = next++;
            if (at >= batch.size() || halt.stop_requested()) {
                connections.Wake();
                return;
            }
            if (!Send(folder, worker, batch[at]))
                return;
        }
    }

    bool Send(RemoteFolder& folder, int worker, const Job& job)
    {
        // Job is copied into the batch but points to the caller's LocalFile, so the values set
        // below reach the caller. No two jobs may share one, as no lock is held here.
        LocalFile& file = *job.file;
        // The two are joined as they stand, so base must bring its own separator.
        const auto content = platform::ReadFileWhole(base + file.name, kMaxFileBytes);
        RemoteError outcome = RemoteError::WriteFailed;
        if (content) {
            // Taken from the very bytes that are sent, so the digest fits them even if the file
            // has changed since the jobs were made.
            file.digest = DigestOf(content->Bytes());
            file.size = static_cast<std::int64_t>(content->size);
            file.modified = content->stamp.modifiedNanoseconds;
            outcome = folder.Store(TemporaryNameOf(file.name), file.name, content->Bytes(), job.replacing,
                                   [&](std::int64_t sent) {
                                       // Store must run without the mutex held, since this
                                       // callback locks it.
                                       std::lock_guard lock(mutex);
                                       inFlight[static_cast<std::size_t>(worker)] = sent;
                                       Report();
                                   });
        }
        std::lock_guard lock(mutex);
        // Cleared under the same lock that adds the full size below; otherwise a 40-byte file
        // would briefly count as 80.
        inFlight[static_cast<std::size_t>(worker)] = 0;
        if (outcome != RemoteError::None) {
            // Only the first failure is kept; those that follow from the stop it causes do not
            // replace it.
            if (failure.error == RemoteError::None) {
                failure.error = content ? outcome : RemoteError::NotFound;
                failure.detail = content ? folder.Detail() : "cannot read " + file.name;
                failure.hostKey = folder.RefusedHostKey();
                failure.hostKeyChanged = folder.RefusedHostKeyChanged();
            }
            // Runs the stop callbacks on this thread with mutex held, so none of them may lock it.
            halt.request_stop();
            return false;
        }
        ++result.uploaded;
        result.bytes += file.size;
        ++shown.filesDone;
        shown.bytesDone += file.size;
        Report();
        return true;
    }
};

}  // namespace

StopReason ReasonOf(RemoteError error)
{
    switch (error) {
    case RemoteError::None:
        return StopReason::None;
    case RemoteError::Auth:
        return StopReason::Auth;
    case RemoteError::HostKey:
        return StopReason::HostKey;
    case RemoteError::Tls:
        return StopReason::Tls;
    case RemoteError::Connect:
        return StopReason::Connect;
    case RemoteError::Full:
        return StopReason::RemoteFull;
    case RemoteError::Timeout:
        return StopReason::Timeout;
    case RemoteError::Cancelled:
        return StopReason::Cancelled;
    // Neither has a reason of its own, so an unreadable local file also ends as WriteFailed.
    case RemoteError::NotFound:
    case RemoteError::WriteFailed:
        break;
    }
    return StopReason::WriteFailed;
}

Connections::Connections(RemoteFolder& first, int most, const platform::RemoteEndpoint& endpoint,
                         const platform::RemoteLogin& login, std::stop_token halt)
    : endpoint_(endpoint), login_(login), spares_(static_cast<std::size_t>(std::max(0, most - 1))), folders_{&first}
{
    // Runs at once if halt has already been stopped, so spares_ must exist by then. It must also
    // outlive relay_, whose destructor waits for a callback under way.
    relay_ = std::make_unique<std::stop_callback<std::function<void()>>>(halt, [this] {
        for (std::stop_source& spare : spares_)
            spare.request_stop();
    });
    // Reserved, so that opening more moves none of them while the log-ins under way use them.
    extra_.reserve(spares_.size());
    folders_.reserve(spares_.size() + 1);
    loggedIn_.assign(spares_.size(), 0);
    logins_.reserve(spares_.size());
}

Connections::~Connections()
{
    // The lock is released before the members go; the log-in threads need it to finish, and are
    // joined after that.
    std::lock_guard lock(loginMutex_);
    for (std::size_t at = 0; at < static_cast<std::size_t>(opened_); ++at)
        if (!loggedIn_[at])
            spares_[at].request_stop();
}

void Connections::Open(int count)
{
    // With most 4, Open(3) starts two log-ins, and a later Open(10) only the third. Calls must not
    // overlap, as opened_ and the lists are changed without a lock.
    for (; opened_ + 1 < count && static_cast<std::size_t>(opened_) < spares_.size(); ++opened_) {
        const std::size_t at = static_cast<std::size_t>(opened_);
        extra_.push_back(std::make_unique<RemoteFolder>(endpoint_, login_, spares_[at].get_token()));
        RemoteFolder* folder = extra_.back().get();
        folders_.push_back(folder);
        logins_.emplace_back([this, at, folder] {
            folder->Connect();
            std::lock_guard lock(loginMutex_);
            // Set even if Connect failed: it means the attempt is over, so that no worker waits
            // for ever.
            loggedIn_[at] = 1;
            loginChanged_.notify_all();
        });
    }
}

void Connections::WaitForLogin(int at, const std::function<bool()>& done)
{
    std::unique_lock lock(loginMutex_);
    // Connection 1 has slot 0, hence the - 1. done() runs with loginMutex_ held and must not call
    // Wake.
    loginChanged_.wait(lock, [&] { return loggedIn_[static_cast<std::size_t>(at - 1)] || done(); });
}

void Connections::Wake()
{
    // What done() reads changes outside this mutex. Without the lock, the notice could fall
    // between a waiter's test and its sleep, and be lost.
    std::lock_guard lock(loginMutex_);
    loginChanged_.notify_all();
}

TransferFailure SendFiles(Connections& connections, std::vector<Job>& jobs, const std::string& base,
                          std::stop_source& halt, const std::function<void(const UploadProgress&)>& progress,
                          UploadResult& result)
{
    // A log-in that failed is tried again by the connection's first file, which then tells why.
    std::mutex mutex;
    UploadProgress shown;
    shown.filesTotal = static_cast<int>(jobs.size());
    for (const Job& job : jobs)
        shown.bytesTotal += job.file->size;
    // Sized once, so Open must not add connections while SendFiles runs.
    std::vector<std::int64_t> inFlight(static_cast<std::size_t>(connections.Count()), 0);
    TransferFailure failure;
    if (progress)
        progress(shown);

    for (int phase = 0; phase < kPhases && failure.error == RemoteError::None; ++phase) {
        Sending sending{connections, {}, base, halt, progress, result, shown, inFlight, failure, mutex};
        for (const Job& job : jobs)
            if (PhaseOf(job.file->name, job.replacing) == phase)
                sending.batch.push_back(job);
        if (sending.batch.empty())
            continue;
        const int workers = std::min(connections.Count(), static_cast<int>(sending.batch.size()));
        {
            // The end of this block joins the threads; only then may failure be read without the
            // mutex, and the next phase begin.
            std::vector<std::jthread> threads;
            for (int worker = 1; worker < workers; ++worker)
                threads.emplace_back([&sending, worker] { sending.Work(worker); });
            sending.Work(0);
        }
        // Workers that leave because of halt record no failure, so the stop is noted here and ends
        // the phases.
        if (failure.error == RemoteError::None && halt.stop_requested())
            failure.error = RemoteError::Cancelled;
    }
    return failure;
}

}  // namespace upload::transfer
