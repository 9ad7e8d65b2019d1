#include "upload/uploader.h"

#include "gallery/record.h"
#include "upload/address.h"
#include "upload/transfer.h"
#include "upload/upload_record.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

namespace upload {

namespace {

using platform::RemoteError;
using platform::RemoteFolder;
using namespace transfer;

// In a pending record, the digest of a file whose digest was not taken before it went up (a new
// one, whose digest only the upload itself needs).
const std::string kUnknownDigest(64, '0');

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

// Each step returns nothing to go on, or the reason the upload stops.
using Step = std::optional<StopReason>;

// One upload, step by step over the first connection: the local files, the remote record, the
// plan of what goes up, the checks that nothing of the user's is in the way, the pending record,
// the transfer, and the stale files and the complete record at the end.
class Upload {
public:
    Upload(const UploadRequest& request, const platform::RemoteEndpoint& endpoint, const std::string& base,
           RemoteFolder& first, std::stop_source& halt, UploadResult& result)
        : request_(request), endpoint_(endpoint), base_(base), first_(first), halt_(halt), result_(result)
    {
    }

    StopReason Run(const gallery::GalleryRecord& galleryRecord,
                   const std::function<void(const UploadProgress&)>& progress);

private:
    Step ReadLocalFiles(const gallery::GalleryRecord& galleryRecord);
    void WriteLocalCopy();
    Step ReadRemoteRecord();
    bool MayBeThere(const std::string& name);
    Step Plan();
    Step PlanFile(LocalFile& file);
    void OpenConnections(std::size_t files);
    Step CheckSizes();
    Step CheckFreshNames();
    Step CheckFreshNamesIn(const std::string& folder);
    Step StorePendingRecord();
    Step Commit();
    StopReason FailOn(RemoteFolder& folder, RemoteError error);

    const UploadRequest& request_;
    const platform::RemoteEndpoint& endpoint_;
    const std::string& base_;
    RemoteFolder& first_;
    std::stop_source& halt_;
    UploadResult& result_;

    std::vector<LocalFile> local_;
    bool copyChanged_ = false;
    // The files that differ from what the local copy says went up last time: what this upload will
    // most likely send or remove.
    std::size_t likelyChanges_ = 0;
    // What is there: the remote record, or the new one that an interrupted replace left.
    UploadRecord remote_;
    bool recordThere_ = false;
    std::multimap<std::string, const UploadedFile*> there_;
    // After an interruption: the names in each folder, listed once, so that only the files that are
    // there are read back to be compared.
    std::map<std::string, std::optional<std::set<std::string>>> folderNames_;
    std::vector<Job> jobs_;
    std::vector<const LocalFile*> fresh_;
    std::vector<std::string> stale_;
    // Whether each folder that new files go into is there already.
    std::map<std::string, bool> folderThere_;
    // The folders in which the checks found a file.
    std::set<std::string> foldersWithFiles_;
    // Last, so that its log-ins end before anything they may look at goes.
    std::unique_ptr<Connections> connections_;
};

StopReason Upload::FailOn(RemoteFolder& folder, RemoteError error)
{
    result_.detail = folder.Detail();
    result_.hostKey = folder.RefusedHostKey();
    result_.hostKeyChanged = folder.RefusedHostKeyChanged();
    return ReasonOf(error);
}

// The gallery's own files, as its complete record names them, with the digests that the local copy
// of the upload record still vouches for.
Step Upload::ReadLocalFiles(const gallery::GalleryRecord& galleryRecord)
{
    std::map<std::string, UploadedFile> known;
    std::size_t stillThere = 0;
    if (const auto copy = platform::ReadFileWhole(base_ + kUploadRecordName, kMaxRecordBytes)) {
        if (const auto parsed =
                ParseUploadRecord(std::string_view(reinterpret_cast<const char*>(copy->data.get()), copy->size)))
            for (const UploadedFile& file : parsed->files)
                known[file.name] = file;
    }
    for (const gallery::RecordedFile& entry : galleryRecord.files) {
        const std::string& name = entry.name;
        if (!gallery::IsGalleryFileName(name) || BaseOf(name).starts_with(".bildkranz"))
            continue;
        const platform::PathStamp stamp = platform::StampOfPath(base_ + name);
        if (stamp.kind != platform::PathKind::File) {
            result_.detail = name;
            return StopReason::NoGallery;
        }
        LocalFile file{name, stamp.size, stamp.modifiedNanoseconds, {}};
        const auto found = known.find(name);
        if (found != known.end() && found->second.size == stamp.size &&
            found->second.modified == stamp.modifiedNanoseconds) {
            file.digest = found->second.digest;
        } else {
            copyChanged_ = true;  // its digest is taken when it is needed: in the plan, or as it goes up
            ++likelyChanges_;
        }
        if (found != known.end())
            ++stillThere;
        local_.push_back(std::move(file));
    }
    if (known.size() != local_.size())
        copyChanged_ = true;
    likelyChanges_ += known.size() - stillThere;  // gone from the gallery: removed remotely
    return std::nullopt;
}

void Upload::WriteLocalCopy()
{
    if (!copyChanged_)
        return;
    UploadRecord copy;
    for (const LocalFile& file : local_)
        copy.files.push_back({file.name, file.size, file.digest, file.modified});
    const std::string text = FormatUploadRecord(copy);
    platform::WriteFileAtomically(base_ + kUploadRecordName,
                                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Step Upload::ReadRemoteRecord()
{
    std::string text;
    RemoteError error = first_.Fetch(kUploadRecordName, kMaxRecordBytes, &text);
    if (error == RemoteError::None) {
        const std::optional<UploadRecord> parsed = ParseUploadRecord(text);
        if (!parsed) {
            result_.clashes.push_back(kUploadRecordName);
            return StopReason::Clash;
        }
        remote_ = *parsed;
        recordThere_ = true;
    } else if (error == RemoteError::NotFound) {
        error = first_.Fetch(kNewUploadRecordName, kMaxRecordBytes, &text);
        if (error == RemoteError::None) {
            if (const std::optional<UploadRecord> parsed = ParseUploadRecord(text))
                remote_ = *parsed;
        } else if (error != RemoteError::NotFound) {
            return FailOn(first_, error);
        }
    } else {
        return FailOn(first_, error);
    }
    for (const UploadedFile& file : remote_.files)
        there_.emplace(file.name, &file);
    return std::nullopt;
}

bool Upload::MayBeThere(const std::string& name)
{
    const std::string folder = FolderOf(name);
    if (!folderNames_.contains(folder)) {
        std::vector<std::string> names;
        const RemoteError listing = first_.List(folder, &names);
        folderNames_[folder] = listing == RemoteError::None       ? std::optional(std::set(names.begin(), names.end()))
                               : listing == RemoteError::NotFound ? std::optional(std::set<std::string>())
                                                                  : std::nullopt;
    }
    const auto& names = folderNames_[folder];
    return !names || names->contains(BaseOf(name));
}

// What goes up (jobs_, the new names among them in fresh_), what is there already (counted as
// reused), and what the gallery no longer has (stale_).
Step Upload::Plan()
{
    std::set<std::string> localNames;
    for (LocalFile& file : local_) {
        localNames.insert(file.name);
        if (const Step stop = PlanFile(file))
            return stop;
    }
    for (const UploadedFile& file : remote_.files)
        if (!localNames.contains(file.name) && std::find(stale_.begin(), stale_.end(), file.name) == stale_.end())
            stale_.push_back(file.name);
    return std::nullopt;
}

Step Upload::PlanFile(LocalFile& file)
{
    const auto [from, to] = there_.equal_range(file.name);
    const auto versions = std::distance(from, to);
    if (versions > 0 && file.digest.empty()) {
        const auto content = platform::ReadFileWhole(base_ + file.name, kMaxFileBytes);
        if (!content) {
            result_.detail = file.name;
            return StopReason::NoGallery;
        }
        file.digest = DigestOf(content->Bytes());
        file.size = static_cast<std::int64_t>(content->size);
        file.modified = content->stamp.modifiedNanoseconds;
    }
    if (remote_.complete && versions == 1 && from->second->digest == file.digest && from->second->size == file.size) {
        ++result_.reused;
        return std::nullopt;
    }
    bool replacing = versions > 0;
    if (!remote_.complete && versions > 0) {
        // An interrupted upload may or may not have put this file in place: what is there tells.
        const bool wanted = std::any_of(from, to, [&file](const auto& entry) {
            return (entry.second->digest == file.digest || entry.second->digest == kUnknownDigest) &&
                   entry.second->size == file.size;
        });
        std::string content;
        const RemoteError error = !wanted                 ? RemoteError::WriteFailed
                                  : MayBeThere(file.name) ? first_.Fetch(file.name, file.size, &content)
                                                          : RemoteError::NotFound;
        if (error == RemoteError::None &&
            DigestOf(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())) == file.digest) {
            ++result_.reused;
            return std::nullopt;
        }
        if (error == RemoteError::NotFound)
            replacing = false;
        else if (error == RemoteError::Cancelled || error == RemoteError::Connect || error == RemoteError::Timeout)
            return FailOn(first_, error);
    }
    jobs_.push_back({&file, replacing});
    if (versions == 0)
        fresh_.push_back(&file);
    return std::nullopt;
}

// A few small files go up faster over the one connection that is open than over new ones, whose
// log-in (an SSH or TLS handshake, a password check) takes longer than sending them. Where the local
// copy of the record says what is likely to change, the others log in at once, while the first
// reads the remote record; else once the plan is known, while the checks run on the first. Nothing
// changed: the first connection alone. (Not at once when a new host key is to be added to the known
// hosts: the first connection adds it, and the others then find it there.)
void Upload::OpenConnections(std::size_t files)
{
    constexpr std::size_t kFilesPerExtraConnection = 8;
    const int most = std::clamp(request_.parallel, 1, 16);
    if (!connections_)
        connections_ = std::make_unique<Connections>(first_, most, endpoint_, request_.login, halt_.get_token());
    connections_->Open(static_cast<int>(std::min<std::size_t>(files / kFilesPerExtraConnection + 1, most)));
}

// A file of the record's that is about to be replaced or removed but whose size is none the record
// knows has been changed by someone else: it is theirs now, and stops the upload.
Step Upload::CheckSizes()
{
    if (!remote_.complete)
        return std::nullopt;
    const auto sizeKnown = [this](const std::string& name, std::int64_t size) {
        const auto [from, to] = there_.equal_range(name);
        return size < 0 || std::any_of(from, to, [size](const auto& entry) { return entry.second->size == size; });
    };
    // Where a folder holds many of the files to look at, one listing of it tells their sizes (FTP,
    // whose size query costs a round trip a file); a listing with a line it cannot read leaves the
    // folder's files to be asked one by one.
    constexpr std::size_t kFilesPerListing = 4;
    std::map<std::string, std::map<std::string, std::int64_t>> listedSizes;
    if (endpoint_.scheme == platform::RemoteScheme::Ftps) {
        std::map<std::string, std::size_t> perFolder;
        for (const Job& job : jobs_)
            perFolder[FolderOf(job.file->name)] += job.replacing ? 1 : 0;
        for (const std::string& name : stale_)
            ++perFolder[FolderOf(name)];
        for (const auto& [folder, count] : perFolder) {
            if (count < kFilesPerListing)
                continue;
            std::map<std::string, std::int64_t> sizes;
            bool whole = false;
            const RemoteError error = first_.ListSizes(folder, &sizes, &whole);
            if (error == RemoteError::None && whole)
                listedSizes[folder] = std::move(sizes);
            else if (error == RemoteError::NotFound)
                listedSizes[folder] = std::map<std::string, std::int64_t>();
            else if (error != RemoteError::None)
                return FailOn(first_, error);
        }
    }
    const auto sizeOf = [&](const std::string& name, std::int64_t* size) {
        const auto listed = listedSizes.find(FolderOf(name));
        if (listed == listedSizes.end())
            return first_.Probe(name, size);
        const auto found = listed->second.find(BaseOf(name));
        if (found == listed->second.end())
            return RemoteError::NotFound;
        *size = found->second;
        return RemoteError::None;
    };
    for (Job& job : jobs_) {
        if (!job.replacing)
            continue;
        std::int64_t size = -1;
        const RemoteError error = sizeOf(job.file->name, &size);
        if (error == RemoteError::NotFound)
            job.replacing = false;
        else if (error != RemoteError::None)
            return FailOn(first_, error);
        else if (!sizeKnown(job.file->name, size))
            result_.clashes.push_back(job.file->name);
        if (error == RemoteError::None)
            foldersWithFiles_.insert(FolderOf(job.file->name));
    }
    for (const std::string& name : stale_) {
        std::int64_t size = -1;
        const RemoteError error = sizeOf(name, &size);
        if (error == RemoteError::None && !sizeKnown(name, size))
            result_.clashes.push_back(name);
        else if (error != RemoteError::None && error != RemoteError::NotFound)
            return FailOn(first_, error);
    }
    return std::nullopt;
}

// Nothing is written while a file of the user's is under one of the names that would go up.
Step Upload::CheckFreshNames()
{
    for (const LocalFile* file : fresh_) {
        const std::string folder = FolderOf(file->name);
        if (folderThere_.contains(folder))
            continue;
        if (const Step stop = CheckFreshNamesIn(folder))
            return stop;
    }
    if (!result_.clashes.empty()) {
        std::sort(result_.clashes.begin(), result_.clashes.end());
        return StopReason::Clash;
    }
    return std::nullopt;
}

Step Upload::CheckFreshNamesIn(const std::string& folder)
{
    // A few new names are asked after one by one, which is cheaper than listing a folder of the
    // whole gallery's pictures; the folder is then made unless a file was found in it. Not over
    // FTP, whose size query answers a folder as it answers nothing.
    constexpr std::size_t kNamesToProbe = 16;
    std::vector<const LocalFile*> inFolder;
    for (const LocalFile* candidate : fresh_)
        if (FolderOf(candidate->name) == folder)
            inFolder.push_back(candidate);
    if (endpoint_.scheme != platform::RemoteScheme::Ftps && inFolder.size() <= kNamesToProbe) {
        bool filesThere = foldersWithFiles_.contains(folder);
        for (const LocalFile* candidate : inFolder) {
            const RemoteError probe = first_.Probe(candidate->name);
            if (probe == RemoteError::None)
                result_.clashes.push_back(candidate->name);
            else if (probe != RemoteError::NotFound)
                return FailOn(first_, probe);
            filesThere = filesThere || probe == RemoteError::None;
        }
        folderThere_[folder] = filesThere;
        return std::nullopt;
    }
    std::vector<std::string> names;
    const RemoteError error = first_.List(folder, &names);
    if (error != RemoteError::None && error != RemoteError::NotFound)
        return FailOn(first_, error);
    // An FTP server may list a missing folder as an empty one; an empty folder is made anew.
    folderThere_[folder] = error == RemoteError::None && !names.empty();
    const std::set<std::string> listed(names.begin(), names.end());
    for (const LocalFile* candidate : fresh_)
        if (FolderOf(candidate->name) == folder && listed.contains(BaseOf(candidate->name)))
            result_.clashes.push_back(candidate->name);
    // Some FTP servers leave names that start with a dot out of their listings.
    if (endpoint_.scheme != platform::RemoteScheme::Ftps || error != RemoteError::None)
        return std::nullopt;
    for (const LocalFile* candidate : fresh_) {
        if (FolderOf(candidate->name) != folder || !BaseOf(candidate->name).starts_with('.') ||
            listed.contains(BaseOf(candidate->name)))
            continue;
        const RemoteError probe = first_.Probe(candidate->name);
        if (probe == RemoteError::None)
            result_.clashes.push_back(candidate->name);
        else if (probe != RemoteError::NotFound)
            return FailOn(first_, probe);
    }
    return std::nullopt;
}

// Before the first change: a record that names every file this upload may leave there; then the
// folders that new files go into, and the temporaries an interrupted upload left.
Step Upload::StorePendingRecord()
{
    UploadRecord pending = remote_;
    pending.complete = false;
    for (const Job& job : jobs_) {
        pending.files.push_back(
            {job.file->name, job.file->size, job.file->digest.empty() ? kUnknownDigest : job.file->digest, 0});
        const std::string temporary = TemporaryNameOf(job.file->name);
        if (std::find(pending.temporaries.begin(), pending.temporaries.end(), temporary) == pending.temporaries.end())
            pending.temporaries.push_back(temporary);
    }
    // The folder itself sorts first, before the subfolders in it.
    for (const auto& [folder, present] : folderThere_) {
        if (present)
            continue;
        const RemoteError error = first_.MakeFolder(folder);
        if (error != RemoteError::None)
            return FailOn(first_, error);
    }
    const RemoteError error = StoreRecord(first_, pending, recordThere_);
    if (error != RemoteError::None)
        return FailOn(first_, error);
    recordThere_ = true;
    for (const std::string& temporary : remote_.temporaries) {
        if (MayBeThere(temporary) && first_.Remove(temporary) == RemoteError::Cancelled)
            return StopReason::Cancelled;
    }
    return std::nullopt;
}

// The files of the program's own that the gallery no longer has, once no page links to them; then
// the complete record, and its copy beside the gallery.
Step Upload::Commit()
{
    UploadRecord complete;
    for (const std::string& name : stale_) {
        const RemoteError error = first_.Remove(name);
        if (error == RemoteError::None || error == RemoteError::NotFound) {
            result_.removed += error == RemoteError::None ? 1 : 0;
            continue;
        }
        if (error != RemoteError::WriteFailed)
            return FailOn(first_, error);
        for (const UploadedFile& file : remote_.files)
            if (file.name == name)
                complete.files.push_back(file);
    }
    for (const LocalFile& file : local_)
        complete.files.push_back({file.name, file.size, file.digest, 0});
    const RemoteError error = StoreRecord(first_, complete, recordThere_);
    if (error != RemoteError::None)
        return FailOn(first_, error);
    copyChanged_ = true;
    WriteLocalCopy();
    return std::nullopt;
}

StopReason Upload::Run(const gallery::GalleryRecord& galleryRecord,
                       const std::function<void(const UploadProgress&)>& progress)
{
    if (const Step stop = ReadLocalFiles(galleryRecord))
        return *stop;
    if (likelyChanges_ > 0 && request_.login.trustedNewHostKey.empty())
        OpenConnections(likelyChanges_);
    if (const Step stop = ReadRemoteRecord())
        return *stop;
    if (const Step stop = Plan())
        return *stop;
    OpenConnections(jobs_.size());
    if (const Step stop = CheckSizes())
        return *stop;
    if (jobs_.empty() && stale_.empty() && remote_.complete && remote_.temporaries.empty() && recordThere_) {
        WriteLocalCopy();
        return StopReason::None;
    }
    if (const Step stop = CheckFreshNames())
        return *stop;
    if (const Step stop = StorePendingRecord())
        return *stop;
    const TransferFailure failure = SendFiles(*connections_, jobs_, base_, halt_, progress, result_);
    if (failure.error != RemoteError::None) {
        result_.detail = failure.detail;
        result_.hostKey = failure.hostKey;
        result_.hostKeyChanged = failure.hostKeyChanged;
        return failure.error == RemoteError::NotFound ? StopReason::NoGallery : ReasonOf(failure.error);
    }
    if (const Step stop = Commit())
        return *stop;
    return StopReason::None;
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
    const std::string base = FolderPath(request.gallery);
    const std::optional<gallery::GalleryRecord> galleryRecord = FinishedGalleryIn(base);
    if (!galleryRecord)
        return finish(StopReason::NoGallery);

    // Every connection stops when the caller asks, or when one of them has failed.
    std::stop_source halt;
    std::stop_callback relay(stop, [&halt] { halt.request_stop(); });
    RemoteFolder first(*endpoint, request.login, halt.get_token());
    Upload upload(request, *endpoint, base, first, halt, result);
    return finish(upload.Run(*galleryRecord, progress));
}

}  // namespace upload
