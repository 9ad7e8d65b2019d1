#include "gallery/engine_run.h"

namespace gallery::engine_run {

GalleryResult Run::Finish(StopReason reason, std::string detail)
{
    result_.stop = reason;
    result_.stopDetail = std::move(detail);
    result_.time = std::chrono::steady_clock::now() - start_;
    return std::move(result_);
}

void Run::Fail(StopReason reason, const std::string& detail)
{
    {
        const std::lock_guard lock(failureMutex_);
        if (failure_ == StopReason::None) {
            failure_ = reason;
            failureDetail_ = detail;
        }
    }
    stop_.request_stop();
}

std::string Run::SettingsKey() const
{
    const BoxSize& picture = description_.pictureSize;
    const BoxSize& thumbnail = description_.thumbnailSize;
    std::string key = description_.originalSize ? std::string("original")
                                                : std::to_string(picture.width) + "x" + std::to_string(picture.height);
    key += "/" + std::to_string(thumbnail.width) + "x" + std::to_string(thumbnail.height);
    if (OriginalCopies())
        key += "/originals";
    // Qualities other than the first defaults are part of the key; at the defaults the key stays as
    // it was before they could be chosen, so that earlier galleries keep their pictures.
    if (description_.pictureQuality != kDefaultPictureQuality ||
        description_.thumbnailQuality != kDefaultThumbnailQuality)
        key += "/q" + std::to_string(description_.pictureQuality) + "-" + std::to_string(description_.thumbnailQuality);
    return key + "/v" + kPictureFormatVersion;
}

std::optional<StopReason> Run::LockSubfolder(const char* folder)
{
    const std::string path = PathOf(folder);
    if (folderLocks_.contains(path))
        return std::nullopt;
    platform::FolderLock lock = platform::FolderLock::Acquire(path, description_.waitIfBusy, stop_.get_token());
    switch (lock.Status()) {
    case platform::FolderLock::Outcome::Held:
    case platform::FolderLock::Outcome::Unavailable:
        folderLocks_.emplace(path, std::move(lock));
        return std::nullopt;
    case platform::FolderLock::Outcome::Busy:
        return StopReason::Busy;
    case platform::FolderLock::Outcome::Stopped:
        return StopReason::Cancelled;
    case platform::FolderLock::Outcome::Failed:
        break;
    }
    return StopFor(lock.Error());
}

// Temporary files left by a run that was killed; their prefix marks them as this program's.
void Run::RemoveLeftovers(const std::string& folder)
{
    if (platform::StampOfPath(folder).kind != PathKind::Folder)
        return;
    for (const std::string& name : platform::ListFolder(folder)) {
        const std::string path = platform::JoinPath(folder, name);
        if (name.starts_with(platform::kTemporaryPrefix) && platform::StampOfPath(path).kind == PathKind::File)
            platform::RemoveFile(path);
    }
}

void Run::PlanNames()
{
    jobs_.resize(description_.pictures.size());
    const std::vector<std::string> names = PageNamesOf(description_.pictures);
    for (std::size_t index = 0; index < jobs_.size(); ++index) {
        PictureJob& job = jobs_[index];
        job.source = description_.pictures[index];
        job.caption = TextAsUtf8(StemOf(FileNameOf(job.source)));
        job.name = names[index];
    }
}

std::vector<std::string> Run::FindClashes() const
{
    std::vector<std::string> planned = {"style.css"};
    const int perPage = description_.columns * description_.rows;
    for (int page = 0; page < IndexPageCount(static_cast<int>(jobs_.size()), perPage); ++page)
        planned.push_back(IndexPageName(page));
    std::unordered_set<std::string> names;
    for (const PictureJob& job : jobs_) {
        planned.push_back(InFolder(kPictureFolder, job.name + ".html"));
        names.insert(LowerAscii(job.name));
    }
    std::vector<std::string> clashes;
    for (const char* folder : {kThumbnailFolder, kPictureFolder}) {
        const PathKind kind = platform::StampOfPath(PathOf(folder)).kind;
        if (kind == PathKind::File || kind == PathKind::Other)
            clashes.emplace_back(folder);
        if (kind != PathKind::Folder)
            continue;
        // The pictures' names carry a digest of content not made yet: any file of such a name for
        // a picture of this gallery is taken, unless it is the earlier gallery's.
        std::vector<std::string> entries = platform::ListFolder(PathOf(folder));
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) {
            const std::string relative = InFolder(folder, entry);
            if (names.contains(NameOfDigestNamed(entry)) && !owned_.contains(relative))
                clashes.push_back(relative);
        }
    }
    for (const std::string& relative : planned) {
        const PathKind kind = platform::StampOfPath(PathOf(relative)).kind;
        // A file of the gallery's own may be replaced; anything else of that name, or a link or
        // folder where a file goes, stays untouched.
        if (kind == PathKind::None || (kind == PathKind::File && owned_.contains(relative)))
            continue;
        clashes.push_back(relative);
    }
    return clashes;
}

// The earlier gallery's picture of this one's name, made from the same content with the same
// settings, whose files are there as it wrote them.

void Run::RemoveNewFolders()
{
    for (const std::string& folder : newFolders_)
        platform::RemoveEmptyFolder(folder);
    newFolders_.clear();
}

void Run::RemoveTemporaries()
{
    for (PictureJob& job : jobs_) {
        for (const auto& [temporary, proof] : job.Files()) {
            if (!temporary->empty())
                platform::RemoveFile(*temporary);
            temporary->clear();
        }
    }
    for (PageFile& page : pages_) {
        if (!page.temporary.empty())
            platform::RemoveFile(page.temporary);
        page.temporary.clear();
    }
}

// A run in its phases: each ends the run with its result where it has to, else the next goes on.
GalleryResult Run::Make()
{
    if (std::optional<GalleryResult> ended = Check())
        return std::move(*ended);
    if (std::optional<GalleryResult> ended = LockTarget())
        return std::move(*ended);
    if (std::optional<GalleryResult> ended = Plan())
        return std::move(*ended);
    if (std::optional<GalleryResult> ended = MakePictures())
        return std::move(*ended);
    if (std::optional<GalleryResult> ended = MakePages())
        return std::move(*ended);
    return FlushAndCommit();
}

// The description within its bounds, a target folder that can be written.
std::optional<GalleryResult> Run::Check()
{
    const GalleryDescription& d = description_;
    const auto inRange = [](int value, int most) { return value >= 1 && value <= most; };
    if (!inRange(d.columns, kMaxGridSide) || !inRange(d.rows, kMaxGridSide) || !inRange(d.pictureQuality, 100) ||
        !inRange(d.thumbnailQuality, 100) || !inRange(d.thumbnailSize.width, kMaxBoxSide) ||
        !inRange(d.thumbnailSize.height, kMaxBoxSide) ||
        (!d.originalSize &&
         (!inRange(d.pictureSize.width, kMaxBoxSide) || !inRange(d.pictureSize.height, kMaxBoxSide))))
        return Finish(StopReason::BadDescription);
    if (d.pictures.empty())
        return Finish(StopReason::NoPictures);
    target_ = d.target;
    while (target_.size() > 1 && target_.back() == '/')
        target_.pop_back();
    if (target_.empty())
        return Finish(StopReason::NoTarget);
    if (const FileError error = platform::CheckWritableFolder(target_); error != FileError::None)
        return Finish(StopFor(error), target_);
    settings_ = SettingsKey();
    workers_ = d.workers > 0 ? d.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::nullopt;
}

// One run at a time in a folder, for the whole run: another one's record, temporary files and
// renames are never seen half done.
std::optional<GalleryResult> Run::LockTarget()
{
    lock_.emplace(platform::FolderLock::Acquire(target_, description_.waitIfBusy, stop_.get_token()));
    switch (lock_->Status()) {
    case platform::FolderLock::Outcome::Held:
    case platform::FolderLock::Outcome::Unavailable:
        break;
    case platform::FolderLock::Outcome::Busy:
        return Finish(StopReason::Busy, target_);
    case platform::FolderLock::Outcome::Stopped:
        return Finish(StopReason::Cancelled);
    case platform::FolderLock::Outcome::Failed:
        return Finish(StopFor(lock_->Error()), target_);
    }
    for (const char* folder : {kThumbnailFolder, kPictureFolder}) {
        if (platform::StampOfPath(PathOf(folder)).kind != PathKind::Folder)
            continue;
        if (const std::optional<StopReason> stop = LockSubfolder(folder))
            return Finish(*stop, *stop == StopReason::Busy ? PathOf(folder) : target_);
    }
    return std::nullopt;
}

// What the earlier gallery left and owns, the new one's names, and no clash between them and the
// user's files; then the gallery's folders, locked, and cleared of a killed run's temporary files.
std::optional<GalleryResult> Run::Plan()
{
    if (!ReadEarlierRecord()) {
        result_.clashes.push_back(kRecordName);
        return Finish(StopReason::Clash, target_);
    }
    if (key_.empty())
        key_ = platform::RandomKeyHex();
    if (key_.empty())
        return Finish(StopReason::WriteFailed, target_);
    std::vector<std::string> changed = CheckEarlierFiles();
    if (stop_.stop_requested())
        return Finish(StopReason::Cancelled);
    PlanNames();
    std::set<std::string> seen(changed.begin(), changed.end());
    result_.clashes = std::move(changed);
    for (std::string& clash : FindClashes())
        if (seen.insert(clash).second)
            result_.clashes.push_back(std::move(clash));
    if (!result_.clashes.empty())
        return Finish(StopReason::Clash, target_);
    for (const char* folder : {kThumbnailFolder, kPictureFolder}) {
        const bool existed = platform::StampOfPath(PathOf(folder)).kind == PathKind::Folder;
        if (const FileError error = platform::MakeFolder(PathOf(folder)); error != FileError::None) {
            RemoveNewFolders();
            return Finish(StopFor(error), PathOf(folder));
        }
        if (!existed)
            newFolders_.push_back(PathOf(folder));
        if (const std::optional<StopReason> stop = LockSubfolder(folder)) {
            RemoveNewFolders();
            return Finish(*stop, *stop == StopReason::Busy ? PathOf(folder) : target_);
        }
    }
    RemoveLeftovers(target_);
    RemoveLeftovers(PathOf(kThumbnailFolder));
    RemoveLeftovers(PathOf(kPictureFolder));
    return std::nullopt;
}

// Every picture and its thumbnails under temporary names, flushed meanwhile; the pictures left out
// with their reasons.
std::optional<GalleryResult> Run::MakePictures()
{
    const int pictureCount = static_cast<int>(jobs_.size());
    constexpr int kFlushThreads = 4;
    const MemoryBudget budget = ComputeMemoryBudget(workers_, kFlushThreads);
    poolThreads_ = budget.threads;
    gate_.emplace(budget.bytes);
    result_.memoryBudget = budget.bytes;
    flusher_.emplace(kFlushThreads, stop_.get_token(), [this](FileError error, const std::string& path) {
        Fail(StopFor(error), path.substr(0, path.rfind('/')));
    });
    RunInParallel(pictureCount, poolThreads_, stop_.get_token(), [&](int index) {
        ProcessPicture(jobs_[static_cast<std::size_t>(index)]);
        if (!platform::PassTestGate(platform::TestGate::GalleryPicture, stop_.get_token()))
            return;
        const int done = ++picturesDone_;
        if (progress_)
            progress_(GalleryProgress{done, pictureCount});
    });
    result_.memoryAdmitted = gate_->PeakAdmitted();
    if (stop_.stop_requested())
        return Stopped();

    bool anyShown = false;
    for (const PictureJob& job : jobs_) {
        if (job.inGallery)
            anyShown = true;
        else
            result_.leftOut.push_back({job.source, job.leftOut.value_or(LeftOutReason::Unreadable)});
    }
    if (!anyShown && !jobs_.empty()) {
        // Not one picture could be made: that is no gallery, and the earlier one, if any, stays.
        flusher_.reset();
        RemoveTemporaries();
        RemoveNewFolders();
        return Finish(StopReason::NothingMade);
    }
    return std::nullopt;
}

// The pages of the pictures made, the style sheet and the index pages, each under a temporary name
// unless the earlier gallery's page is already right.
std::optional<GalleryResult> Run::MakePages()
{
    const GalleryDescription& d = description_;
    std::vector<PagePicture> shown;
    for (const PictureJob& job : jobs_) {
        if (job.inGallery)
            shown.push_back({job.name, job.caption, job.made.pictureFile, job.made.thumbnailFile, job.made.picture,
                             job.made.thumbnail, job.made.picture2xFile, job.made.thumbnail2xFile, job.taken, job.about,
                             job.originalLink});
    }
    const int perPage = d.columns * d.rows;
    pageCount_ = IndexPageCount(static_cast<int>(shown.size()), perPage);
    for (int index = 0; index < static_cast<int>(shown.size()); ++index)
        pages_.push_back({InFolder(kPictureFolder, shown[static_cast<std::size_t>(index)].name + ".html"),
                          PicturePage(d, shown, index),
                          {},
                          {}});
    pages_.push_back({"style.css", StyleSheet(d, static_cast<int>(shown.size())), {}, {}});
    for (int page = pageCount_ - 1; page >= 0; --page)  // index.html last of all
        pages_.push_back({IndexPageName(page), IndexPage(d, shown, page), {}, {}});

    RunInParallel(static_cast<int>(pages_.size()), poolThreads_, stop_.get_token(), [&](int index) {
        PageFile& page = pages_[static_cast<std::size_t>(index)];
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(page.content.data()),
                                                  page.content.size());
        page.proof = {page.relative, static_cast<std::int64_t>(bytes.size()), ContentDigest(bytes)};
        // A page of the earlier gallery that is already right stays as it is.
        if (const auto found = owned_.find(page.relative); found != owned_.end() &&
                                                           found->second.proof.size == page.proof.size &&
                                                           found->second.proof.digest == page.proof.digest)
            return;
        const std::size_t slash = page.relative.find('/');
        const std::string folder = slash == std::string::npos ? target_ : PathOf(page.relative.substr(0, slash));
        platform::TemporaryFile written = platform::WriteTemporaryFile(folder, bytes);
        if (written.error != FileError::None)
            return Fail(StopFor(written.error), folder);
        page.temporary = std::move(written.path);
        flusher_->Add(page.temporary);
    });
    if (stop_.stop_requested())
        return Stopped();
    return std::nullopt;
}

// The end of a run that was asked to stop or failed: nothing of it is left.

}  // namespace gallery::engine_run

namespace gallery {

GalleryResult MakeGallery(const GalleryDescription& description, const ProgressFunction& progress, std::stop_token stop)
{
    engine_run::Run run(description, progress, std::move(stop));
    return run.Make();
}

}  // namespace gallery
