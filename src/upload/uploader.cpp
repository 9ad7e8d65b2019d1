#include "upload/uploader.h"

#include "gallery/record.h"
#include "system/digest.h"
#include "system/file_system.h"
#include "upload/address.h"
#include "upload/upload_record.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

namespace upload {

namespace {

using platform::RemoteError;
using platform::RemoteFolder;

constexpr std::int64_t kMaxRecordBytes = 64 << 20;
constexpr std::int64_t kMaxFileBytes = std::int64_t{4} << 30;
// In a pending record, the digest of a file whose digest was not taken before it went up (a new
// one, whose digest only the upload itself needs).
const std::string kUnknownDigest(64, '0');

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
    case RemoteError::NotFound:
    case RemoteError::WriteFailed:
        break;
    }
    return StopReason::WriteFailed;
}

// The order in which files go up: a page goes up only once everything it shows is there; pages
// under new names (which no visitor reaches yet) before the pages they replace, which may link to
// them; the entry page last of all.
int PhaseOf(const std::string& name, bool replacing)
{
    if (name == "index.html")
        return 4;
    if (name.ends_with(".html"))
        return replacing ? 3 : 2;
    if (name.find('/') != std::string::npos)
        return 0;
    return 1;
}
constexpr int kPhases = 5;

std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string BaseOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One temporary name for each final name, so that a pending record can name it beforehand.
std::string TemporaryNameOf(const std::string& name)
{
    const std::string folder = FolderOf(name);
    return (folder.empty() ? "" : folder + "/") + platform::kTemporaryPrefix + "up-" +
           platform::Sha256Hex(name).substr(0, 20);
}

std::string DigestOf(std::span<const std::uint8_t> bytes)
{
    return platform::Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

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

RemoteError StoreRecord(RemoteFolder& folder, const UploadRecord& record, bool replacing)
{
    const std::string text = FormatUploadRecord(record);
    return folder.Store(kNewUploadRecordName, kUploadRecordName,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), replacing);
}

std::string FolderPath(const std::string& folder) { return folder.ends_with('/') ? folder : folder + "/"; }

// The record of the gallery in the folder (given with its "/"), when it is complete.
std::optional<gallery::GalleryRecord> FinishedGalleryIn(const std::string& base)
{
    const std::optional<platform::FileContent> text =
        platform::ReadFileWhole(base + gallery::kRecordName, kMaxRecordBytes);
    if (!text)
        return std::nullopt;
    std::optional<gallery::GalleryRecord> record =
        gallery::ParseRecord(std::string_view(reinterpret_cast<const char*>(text->data.get()), text->size));
    if (!record || !record->complete)
        return std::nullopt;
    return record;
}

}  // namespace

bool HoldsFinishedGallery(const std::string& folder)
{
    return !folder.empty() && FinishedGalleryIn(FolderPath(folder)).has_value();
}

const char* StopReasonName(StopReason reason)
{
    switch (reason) {
    case StopReason::None:
        return "none";
    case StopReason::Cancelled:
        return "cancelled";
    case StopReason::Auth:
        return "auth";
    case StopReason::HostKey:
        return "host-key";
    case StopReason::Tls:
        return "tls";
    case StopReason::Connect:
        return "connect";
    case StopReason::Clash:
        return "clash";
    case StopReason::RemoteFull:
        return "remote-full";
    case StopReason::WriteFailed:
        return "write-failed";
    case StopReason::Timeout:
        return "timeout";
    case StopReason::BadUrl:
        return "bad-url";
    case StopReason::NoGallery:
        return "no-gallery";
    }
    return "unknown";
}

UploadResult RunUpload(const UploadRequest& request, std::stop_token stop,
                       const std::function<void(const UploadProgress&)>& progress)
{
    const auto started = std::chrono::steady_clock::now();
    UploadResult result;
    const auto finish = [&](StopReason reason) {
        if (reason != StopReason::None && stop.stop_requested())
            reason = StopReason::Cancelled;
        result.stop = reason;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };

    const std::optional<platform::RemoteEndpoint> endpoint = ParseAddress(request.address);
    if (!endpoint)
        return finish(StopReason::BadUrl);

    // The gallery's own files, as its complete record names them.
    const std::string base = FolderPath(request.gallery);
    const std::optional<gallery::GalleryRecord> galleryRecord = FinishedGalleryIn(base);
    if (!galleryRecord)
        return finish(StopReason::NoGallery);

    std::map<std::string, UploadedFile> known;
    if (const auto copy = platform::ReadFileWhole(base + kUploadRecordName, kMaxRecordBytes)) {
        if (const auto parsed =
                ParseUploadRecord(std::string_view(reinterpret_cast<const char*>(copy->data.get()), copy->size)))
            for (const UploadedFile& file : parsed->files)
                known[file.name] = file;
    }
    std::vector<LocalFile> local;
    bool copyChanged = false;
    for (const gallery::RecordedFile& entry : galleryRecord->files) {
        const std::string& name = entry.name;
        if (!gallery::IsGalleryFileName(name) || BaseOf(name).starts_with(".bildkranz"))
            continue;
        const platform::PathStamp stamp = platform::StampOfPath(base + name);
        if (stamp.kind != platform::PathKind::File) {
            result.detail = name;
            return finish(StopReason::NoGallery);
        }
        LocalFile file{name, stamp.size, stamp.modifiedNanoseconds, {}};
        const auto found = known.find(name);
        if (found != known.end() && found->second.size == stamp.size &&
            found->second.modified == stamp.modifiedNanoseconds) {
            file.digest = found->second.digest;
        } else {
            copyChanged = true;  // its digest is taken when it is needed: below, or as it goes up
        }
        local.push_back(std::move(file));
    }
    if (known.size() != local.size())
        copyChanged = true;
    const auto writeLocalCopy = [&] {
        if (!copyChanged)
            return;
        UploadRecord copy;
        for (const LocalFile& file : local)
            copy.files.push_back({file.name, file.size, file.digest, file.modified});
        const std::string text = FormatUploadRecord(copy);
        platform::WriteFileAtomically(base + kUploadRecordName,
                                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };

    // Every connection stops when the caller asks, or when one of them has failed.
    std::stop_source halt;
    std::stop_callback relay(stop, [&halt] { halt.request_stop(); });
    RemoteFolder first(*endpoint, request.login, halt.get_token());
    const auto failOn = [&](RemoteFolder& folder, RemoteError error) {
        result.detail = folder.Detail();
        result.hostKey = folder.RefusedHostKey();
        result.hostKeyChanged = folder.RefusedHostKeyChanged();
        return finish(ReasonOf(error));
    };

    // What is there: the remote record, or the new one that an interrupted replace left.
    UploadRecord remote;
    bool recordThere = false;
    std::string text;
    RemoteError error = first.Fetch(kUploadRecordName, kMaxRecordBytes, &text);
    if (error == RemoteError::None) {
        const std::optional<UploadRecord> parsed = ParseUploadRecord(text);
        if (!parsed) {
            result.clashes.push_back(kUploadRecordName);
            return finish(StopReason::Clash);
        }
        remote = *parsed;
        recordThere = true;
    } else if (error == RemoteError::NotFound) {
        error = first.Fetch(kNewUploadRecordName, kMaxRecordBytes, &text);
        if (error == RemoteError::None) {
            if (const std::optional<UploadRecord> parsed = ParseUploadRecord(text))
                remote = *parsed;
        } else if (error != RemoteError::NotFound) {
            return failOn(first, error);
        }
    } else {
        return failOn(first, error);
    }

    std::multimap<std::string, const UploadedFile*> there;
    for (const UploadedFile& file : remote.files)
        there.emplace(file.name, &file);
    // After an interruption: the names in each folder, listed once, so that only the files that are
    // there are read back to be compared.
    std::map<std::string, std::optional<std::set<std::string>>> folderNames;
    const auto mayBeThere = [&](const std::string& name) -> bool {
        const std::string folder = FolderOf(name);
        if (!folderNames.contains(folder)) {
            std::vector<std::string> names;
            const RemoteError listing = first.List(folder, &names);
            folderNames[folder] = listing == RemoteError::None ? std::optional(std::set(names.begin(), names.end()))
                                  : listing == RemoteError::NotFound ? std::optional(std::set<std::string>())
                                                                     : std::nullopt;
        }
        const auto& names = folderNames[folder];
        return !names || names->contains(BaseOf(name));
    };
    std::vector<Job> jobs;
    std::vector<const LocalFile*> fresh;
    std::set<std::string> localNames;
    for (LocalFile& file : local) {
        localNames.insert(file.name);
        const auto [from, to] = there.equal_range(file.name);
        const auto versions = std::distance(from, to);
        if (versions > 0 && file.digest.empty()) {
            const auto content = platform::ReadFileWhole(base + file.name, kMaxFileBytes);
            if (!content) {
                result.detail = file.name;
                return finish(StopReason::NoGallery);
            }
            file.digest = DigestOf(content->Bytes());
            file.size = static_cast<std::int64_t>(content->size);
            file.modified = content->stamp.modifiedNanoseconds;
        }
        if (remote.complete && versions == 1 && from->second->digest == file.digest &&
            from->second->size == file.size) {
            ++result.reused;
            continue;
        }
        bool replacing = versions > 0;
        if (!remote.complete && versions > 0) {
            // An interrupted upload may or may not have put this file in place: what is there tells.
            const bool wanted = std::any_of(from, to, [&file](const auto& entry) {
                return (entry.second->digest == file.digest || entry.second->digest == kUnknownDigest) &&
                       entry.second->size == file.size;
            });
            std::string content;
            error = !wanted                 ? RemoteError::WriteFailed
                    : mayBeThere(file.name) ? first.Fetch(file.name, file.size, &content)
                                            : RemoteError::NotFound;
            if (error == RemoteError::None && DigestOf(std::span(reinterpret_cast<const std::uint8_t*>(content.data()),
                                                                 content.size())) == file.digest) {
                ++result.reused;
                continue;
            }
            if (error == RemoteError::NotFound)
                replacing = false;
            else if (error == RemoteError::Cancelled || error == RemoteError::Connect || error == RemoteError::Timeout)
                return failOn(first, error);
        }
        jobs.push_back({&file, replacing});
        if (versions == 0)
            fresh.push_back(&file);
    }
    std::vector<std::string> stale;
    for (const UploadedFile& file : remote.files)
        if (!localNames.contains(file.name) && std::find(stale.begin(), stale.end(), file.name) == stale.end())
            stale.push_back(file.name);

    // The connections the files go over. A few small files go up faster over the one connection
    // that is open than over new ones, whose log-in (an SSH or TLS handshake, a password check)
    // takes longer than sending them. The others log in while the checks below run on the first.
    constexpr std::size_t kFilesPerExtraConnection = 8;
    const int connections =
        std::clamp(std::min(request.parallel, static_cast<int>(jobs.size() / kFilesPerExtraConnection) + 1), 1, 16);
    std::vector<std::unique_ptr<RemoteFolder>> extra;
    std::vector<RemoteFolder*> folders{&first};
    for (int more = 1; more < connections; ++more) {
        extra.push_back(std::make_unique<RemoteFolder>(*endpoint, request.login, halt.get_token()));
        folders.push_back(extra.back().get());
    }
    // Each of the others takes files once it has logged in; until then the first goes on alone.
    // Declared after the connections, so that the log-ins end (and join) before they go.
    std::mutex loginMutex;
    std::condition_variable loginChanged;
    std::vector<bool> loggedIn(extra.size(), false);
    std::vector<std::jthread> logins;
    for (std::size_t at = 0; at < extra.size(); ++at) {
        logins.emplace_back([&, at] {
            extra[at]->Connect();
            std::lock_guard lock(loginMutex);
            loggedIn[at] = true;
            loginChanged.notify_all();
        });
    }

    // A file of the record's that is about to be replaced or removed but whose size is none the
    // record knows has been changed by someone else: it is theirs now, and stops the upload.
    const auto sizeKnown = [&there](const std::string& name, std::int64_t size) {
        const auto [from, to] = there.equal_range(name);
        return size < 0 || std::any_of(from, to, [size](const auto& entry) { return entry.second->size == size; });
    };
    // Where a folder holds many of the files to look at, one listing of it tells their sizes (FTP,
    // whose size query costs a round trip a file); a listing with a line it cannot read leaves the
    // folder's files to be asked one by one.
    constexpr std::size_t kFilesPerListing = 4;
    std::map<std::string, std::map<std::string, std::int64_t>> listedSizes;
    if (remote.complete && endpoint->scheme == platform::RemoteScheme::Ftps) {
        std::map<std::string, std::size_t> perFolder;
        for (const Job& job : jobs)
            perFolder[FolderOf(job.file->name)] += job.replacing ? 1 : 0;
        for (const std::string& name : stale)
            ++perFolder[FolderOf(name)];
        for (const auto& [folder, count] : perFolder) {
            if (count < kFilesPerListing)
                continue;
            std::map<std::string, std::int64_t> sizes;
            bool whole = false;
            error = first.ListSizes(folder, &sizes, &whole);
            if (error == RemoteError::None && whole)
                listedSizes[folder] = std::move(sizes);
            else if (error == RemoteError::NotFound)
                listedSizes[folder] = std::map<std::string, std::int64_t>();
            else if (error != RemoteError::None)
                return failOn(first, error);
        }
    }
    const auto sizeOf = [&](const std::string& name, std::int64_t* size) {
        const auto listed = listedSizes.find(FolderOf(name));
        if (listed == listedSizes.end())
            return first.Probe(name, size);
        const auto found = listed->second.find(BaseOf(name));
        if (found == listed->second.end())
            return RemoteError::NotFound;
        *size = found->second;
        return RemoteError::None;
    };
    if (remote.complete) {
        for (Job& job : jobs) {
            if (!job.replacing)
                continue;
            std::int64_t size = -1;
            error = sizeOf(job.file->name, &size);
            if (error == RemoteError::NotFound)
                job.replacing = false;
            else if (error != RemoteError::None)
                return failOn(first, error);
            else if (!sizeKnown(job.file->name, size))
                result.clashes.push_back(job.file->name);
        }
        for (const std::string& name : stale) {
            std::int64_t size = -1;
            error = sizeOf(name, &size);
            if (error == RemoteError::None && !sizeKnown(name, size))
                result.clashes.push_back(name);
            else if (error != RemoteError::None && error != RemoteError::NotFound)
                return failOn(first, error);
        }
    }

    if (jobs.empty() && stale.empty() && remote.complete && remote.temporaries.empty() && recordThere) {
        writeLocalCopy();
        return finish(StopReason::None);
    }

    // Nothing is written while a file of the user's is under one of the names that would go up.
    std::map<std::string, bool> folderThere;
    for (const LocalFile* file : fresh) {
        const std::string folder = FolderOf(file->name);
        if (folderThere.contains(folder))
            continue;
        std::vector<std::string> names;
        error = first.List(folder, &names);
        if (error != RemoteError::None && error != RemoteError::NotFound)
            return failOn(first, error);
        // An FTP server may list a missing folder as an empty one; an empty folder is made anew.
        folderThere[folder] = error == RemoteError::None && !names.empty();
        const std::set<std::string> listed(names.begin(), names.end());
        for (const LocalFile* candidate : fresh)
            if (FolderOf(candidate->name) == folder && listed.contains(BaseOf(candidate->name)))
                result.clashes.push_back(candidate->name);
        // Some FTP servers leave names that start with a dot out of their listings.
        if (endpoint->scheme == platform::RemoteScheme::Ftps && error == RemoteError::None) {
            for (const LocalFile* candidate : fresh) {
                if (FolderOf(candidate->name) != folder || !BaseOf(candidate->name).starts_with('.') ||
                    listed.contains(BaseOf(candidate->name)))
                    continue;
                const RemoteError probe = first.Probe(candidate->name);
                if (probe == RemoteError::None)
                    result.clashes.push_back(candidate->name);
                else if (probe != RemoteError::NotFound)
                    return failOn(first, probe);
            }
        }
    }
    if (!result.clashes.empty()) {
        std::sort(result.clashes.begin(), result.clashes.end());
        return finish(StopReason::Clash);
    }

    // Before the first change: a record that names every file this upload may leave there.
    UploadRecord pending = remote;
    pending.complete = false;
    for (const Job& job : jobs) {
        pending.files.push_back(
            {job.file->name, job.file->size, job.file->digest.empty() ? kUnknownDigest : job.file->digest, 0});
        const std::string temporary = TemporaryNameOf(job.file->name);
        if (std::find(pending.temporaries.begin(), pending.temporaries.end(), temporary) == pending.temporaries.end())
            pending.temporaries.push_back(temporary);
    }
    // The folder itself sorts first, before the subfolders in it.
    for (const auto& [folder, present] : folderThere) {
        if (present)
            continue;
        error = first.MakeFolder(folder);
        if (error != RemoteError::None)
            return failOn(first, error);
    }
    error = StoreRecord(first, pending, recordThere);
    if (error != RemoteError::None)
        return failOn(first, error);
    recordThere = true;
    for (const std::string& temporary : remote.temporaries) {
        if (mayBeThere(temporary) && first.Remove(temporary) == RemoteError::Cancelled)
            return finish(StopReason::Cancelled);
    }

    // The files, phase by phase, over several connections. A log-in that failed is tried again by
    // the connection's first file, which then tells why.
    std::mutex mutex;
    UploadProgress shown;
    shown.filesTotal = static_cast<int>(jobs.size());
    for (const Job& job : jobs)
        shown.bytesTotal += job.file->size;
    std::vector<std::int64_t> inFlight(static_cast<std::size_t>(connections), 0);
    RemoteError failure = RemoteError::None;
    std::string failedDetail, failedHostKey;
    bool failedHostKeyChanged = false;
    const auto report = [&] {
        if (!progress)
            return;
        UploadProgress now = shown;
        for (const std::int64_t bytes : inFlight)
            now.bytesDone += bytes;
        progress(now);
    };
    if (progress)
        progress(shown);

    for (int phase = 0; phase < kPhases && failure == RemoteError::None; ++phase) {
        std::vector<Job> batch;
        for (const Job& job : jobs)
            if (PhaseOf(job.file->name, job.replacing) == phase)
                batch.push_back(job);
        if (batch.empty())
            continue;
        const int workers = std::min(connections, static_cast<int>(batch.size()));
        std::atomic<std::size_t> next{0};
        const auto work = [&](int worker) {
            RemoteFolder& folder = *folders[static_cast<std::size_t>(worker)];
            if (worker > 0) {
                // Until its log-in is done, or there is nothing left for it in this phase.
                std::unique_lock lock(loginMutex);
                loginChanged.wait(
                    lock, [&] { return loggedIn[static_cast<std::size_t>(worker - 1)] || next >= batch.size(); });
            }
            for (;;) {
                const std::size_t at = next++;
                if (at >= batch.size() || halt.stop_requested()) {
                    std::lock_guard lock(loginMutex);
                    loginChanged.notify_all();
                    return;
                }
                LocalFile& file = *batch[at].file;
                const auto content = platform::ReadFileWhole(base + file.name, kMaxFileBytes);
                RemoteError outcome = RemoteError::WriteFailed;
                if (content) {
                    file.digest = DigestOf(content->Bytes());
                    file.size = static_cast<std::int64_t>(content->size);
                    file.modified = content->stamp.modifiedNanoseconds;
                    outcome = folder.Store(TemporaryNameOf(file.name), file.name, content->Bytes(), batch[at].replacing,
                                           [&](std::int64_t sent) {
                                               std::lock_guard lock(mutex);
                                               inFlight[static_cast<std::size_t>(worker)] = sent;
                                               report();
                                           });
                }
                std::lock_guard lock(mutex);
                inFlight[static_cast<std::size_t>(worker)] = 0;
                if (outcome != RemoteError::None) {
                    if (failure == RemoteError::None) {
                        failure = content ? outcome : RemoteError::NotFound;
                        failedDetail = content ? folder.Detail() : "cannot read " + file.name;
                        failedHostKey = folder.RefusedHostKey();
                        failedHostKeyChanged = folder.RefusedHostKeyChanged();
                    }
                    halt.request_stop();
                    return;
                }
                ++result.uploaded;
                result.bytes += file.size;
                ++shown.filesDone;
                shown.bytesDone += file.size;
                report();
            }
        };
        std::vector<std::jthread> threads;
        for (int worker = 1; worker < workers; ++worker)
            threads.emplace_back(work, worker);
        work(0);
        threads.clear();
        if (failure == RemoteError::None && halt.stop_requested())
            failure = RemoteError::Cancelled;
    }
    if (failure != RemoteError::None) {
        result.detail = failedDetail;
        result.hostKey = failedHostKey;
        result.hostKeyChanged = failedHostKeyChanged;
        return finish(failure == RemoteError::NotFound ? StopReason::NoGallery : ReasonOf(failure));
    }

    // The files of the program's own that the gallery no longer has, once no page links to them.
    UploadRecord complete;
    for (const std::string& name : stale) {
        error = first.Remove(name);
        if (error == RemoteError::None || error == RemoteError::NotFound) {
            result.removed += error == RemoteError::None ? 1 : 0;
            continue;
        }
        if (error != RemoteError::WriteFailed)
            return failOn(first, error);
        for (const UploadedFile& file : remote.files)
            if (file.name == name)
                complete.files.push_back(file);
    }
    for (const LocalFile& file : local)
        complete.files.push_back({file.name, file.size, file.digest, 0});
    error = StoreRecord(first, complete, recordThere);
    if (error != RemoteError::None)
        return failOn(first, error);
    copyChanged = true;
    writeLocalCopy();
    return finish(StopReason::None);
}

}  // namespace upload
