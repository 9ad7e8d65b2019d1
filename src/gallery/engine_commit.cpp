// The earlier run's record and what of its files is still as it wrote them; and the end of a run:
// flushing, the record, moving the files into place, removing what the new gallery no longer has.
#include "gallery/engine_run.h"

namespace gallery::engine_run {

bool Run::ReadEarlierRecord()
{
    const std::string path = PathOf(kRecordName);
    const platform::PathStamp stamp = platform::StampOfPath(path);
    if (stamp.kind == PathKind::None)
        return true;
    if (stamp.kind != PathKind::File)
        return false;
    std::optional<platform::FileContent> content = platform::ReadFileWhole(path, kMaxRecordBytes);
    if (!content)
        return false;
    std::optional<GalleryRecord> record =
        ParseRecord(std::string_view(reinterpret_cast<const char*>(content->data.get()), content->size));
    if (!record)
        return false;
    earlier_ = std::move(*record);
    const bool keyFits =
        earlier_.key.size() == 64 && earlier_.key.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (keyFits)
        key_ = earlier_.key;
    for (const RecordedPicture& picture : earlier_.pictures)
        earlierBySource_.emplace(picture.sourceKey, &picture);
    return true;
}

// Proves every file the earlier record names that is there: a regular file of one link whose size
// and content digest the record gives. What cannot be proved is the user's (a file changed or
// linked since, or one an older or edited record names without proof); its name is returned.
std::vector<std::string> Run::CheckEarlierFiles()
{
    std::map<std::string, std::vector<const RecordedFile*>> byName;
    for (const RecordedFile& file : earlier_.files)
        byName[file.name].push_back(&file);
    const std::vector<std::pair<std::string, std::vector<const RecordedFile*>>> named(byName.begin(), byName.end());
    std::vector<std::optional<OwnedFile>> owned(named.size());
    std::vector<char> foreign(named.size(), 0);
    RunInParallel(static_cast<int>(named.size()), workers_, stop_.get_token(), [&](int index) {
        const auto& [relative, proofs] = named[static_cast<std::size_t>(index)];
        const std::string path = PathOf(relative);
        const platform::PathStamp stamp = platform::StampOfPath(path);
        if (stamp.kind == PathKind::None)
            return;  // nothing there to replace or remove
        const auto fits = [&](const RecordedFile* proof) {
            return !proof->digest.empty() && proof->size == stamp.size && IsWrittenName(relative);
        };
        platform::PathStamp opened;
        std::optional<std::string> digest;
        if (stamp.kind == PathKind::File && stamp.links == 1 && std::ranges::any_of(proofs, fits))
            digest = platform::DigestOfFile(path, &opened);
        const auto matching = std::ranges::find_if(proofs, [&](const RecordedFile* proof) {
            return digest && fits(proof) && proof->digest == "sha256:" + *digest;
        });
        if (!digest || !opened.SameAs(stamp) || matching == proofs.end()) {
            foreign[static_cast<std::size_t>(index)] = 1;
            return;
        }
        owned[static_cast<std::size_t>(index)] = OwnedFile{stamp, **matching};
    });
    std::vector<std::string> clashes;
    for (std::size_t index = 0; index < named.size(); ++index) {
        if (foreign[index])
            clashes.push_back(named[index].first);
        else if (owned[index])
            owned_.emplace(named[index].first, std::move(*owned[index]));
    }
    return clashes;
}

// An owned file looks as it did when it was proved: it may be replaced or removed.
bool Run::StillOwned(const std::string& relative) const
{
    const auto found = owned_.find(relative);
    return found != owned_.end() && platform::StampOfPath(PathOf(relative)).SameAs(found->second.stamp);
}

// A run into one of this gallery's subfolders (or into the folder whose thumbs/ or pictures/ this
// target is) writes and clears temporary files in it as well: every folder a run writes into is
// locked, each below the one before, so that two runs never wait for each other in a circle.

GalleryResult Run::Stopped()
{
    flusher_.reset();
    RemoveTemporaries();
    RemoveNewFolders();
    const std::lock_guard lock(failureMutex_);
    return Finish(failure_ == StopReason::None ? StopReason::Cancelled : failure_, failureDetail_);
}

// The record's files (the new gallery's) together with the earlier gallery's owned files, a replaced
// one with either proof, sorted and without repeats.
std::vector<RecordedFile> Run::WithEarlier(const std::vector<RecordedFile>& files) const
{
    std::vector<RecordedFile> all = files;
    for (const auto& [relative, owned] : owned_)
        all.push_back(owned.proof);
    std::ranges::sort(all, [](const RecordedFile& a, const RecordedFile& b) {
        return std::tie(a.name, a.digest) < std::tie(b.name, b.digest);
    });
    const auto [first, last] = std::ranges::unique(
        all, [](const RecordedFile& a, const RecordedFile& b) { return a.name == b.name && a.digest == b.digest; });
    all.erase(first, last);
    return all;
}

FileError Run::WriteRecord(const GalleryRecord& record) const
{
    const std::string text = FormatRecord(record);
    return platform::WriteFileAtomically(
        PathOf(kRecordName),
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Every new file reaches the disk, then the record names both galleries' files, the new files are
// renamed into place, the earlier gallery's files the new one has not are removed, and the record
// names the new gallery alone. From the flush on, a stop request does not interrupt the run.
GalleryResult Run::FlushAndCommit()
{
    flusher_.reset();
    if (stop_.stop_requested())
        return Stopped();

    // The new gallery's files, each with its proof.
    std::map<std::string, RecordedFile> galleryFiles;
    GalleryRecord record;
    record.key = key_;
    for (PictureJob& job : jobs_) {
        if (!job.inGallery)
            continue;
        for (const auto& [temporary, proof] : job.Files()) {
            if (!proof->name.empty())
                galleryFiles.emplace(proof->name, *proof);
        }
        if (job.reused)
            record.pictures.push_back(job.made);
    }
    for (const PageFile& page : pages_)
        galleryFiles.emplace(page.relative, page.proof);
    std::vector<RecordedFile> newFiles;
    for (const auto& [relative, proof] : galleryFiles)
        newFiles.push_back(proof);
    // Until the end, the record names both galleries' files.
    record.complete = false;
    record.files = WithEarlier(newFiles);
    if (const FileError error = WriteRecord(record); error != FileError::None) {
        RemoveTemporaries();
        RemoveNewFolders();
        return Finish(StopFor(error), target_);
    }
    if (std::optional<GalleryResult> ended = MoveIntoPlace(galleryFiles, record))
        return std::move(*ended);
    RemoveEarlierFiles(galleryFiles);

    record.complete = true;
    record.files = newFiles;
    record.pictures.clear();
    for (const PictureJob& job : jobs_) {
        if (job.inGallery)
            record.pictures.push_back(job.made);
        if (job.inGallery && job.reused)
            ++result_.picturesReused;
        else if (job.inGallery)
            ++result_.picturesWritten;
    }
    if (const FileError error = WriteRecord(record); error != FileError::None)
        return Finish(StopFor(error), target_);
    platform::SyncFolder(target_);
    result_.pages = pageCount_;
    return Finish(StopReason::None);
}

// The pictures first, under names of their own content, so the pages there keep showing what they
// show; then the pages, each naming pictures that are in place; the index pages last. Where a
// rename fails, the record names what is this program's (the earlier gallery and what was moved)
// and the run ends.
std::optional<GalleryResult> Run::MoveIntoPlace(const std::map<std::string, RecordedFile>& galleryFiles,
                                                GalleryRecord& record)
{
    std::vector<RecordedFile> moved;
    auto moveIntoPlace = [&](std::string& temporary, const std::string& relative) {
        if (temporary.empty())
            return FileError::None;
        // A file of the earlier gallery is replaced only while it is as it was proved; any other
        // name must still be free: a file the user put there since the check is not replaced.
        FileError error = FileError::Exists;
        if (!owned_.contains(relative))
            error = platform::RenameWithoutReplacing(temporary, PathOf(relative));
        else if (StillOwned(relative))
            error = platform::RenamePath(temporary, PathOf(relative));
        if (error == FileError::None) {
            temporary.clear();
            moved.push_back(galleryFiles.at(relative));
        }
        return error;
    };
    FileError moveError = FileError::None;
    std::string moveRelative;
    for (PictureJob& job : jobs_) {
        for (const auto& [temporary, proof] : job.Files()) {
            if (moveError == FileError::None && (moveError = moveIntoPlace(*temporary, proof->name)) != FileError::None)
                moveRelative = proof->name;
        }
    }
    for (PageFile& page : pages_) {
        if (moveError == FileError::None &&
            (moveError = moveIntoPlace(page.temporary, page.relative)) != FileError::None)
            moveRelative = page.relative;
    }
    if (moveError == FileError::None)
        return std::nullopt;
    record.files = WithEarlier(moved);
    WriteRecord(record);
    RemoveTemporaries();
    RemoveNewFolders();
    if (moveError == FileError::Exists)
        result_.clashes.push_back(moveRelative);
    result_.partlyWritten = !moved.empty();
    const std::size_t slash = moveRelative.rfind('/');
    return Finish(StopFor(moveError), slash == std::string::npos ? target_ : PathOf(moveRelative.substr(0, slash)));
}

// The earlier gallery's files that the new one has not, once nothing of the new one links to them:
// pages first, then the pictures they showed. One changed meanwhile is the user's now and stays.
void Run::RemoveEarlierFiles(const std::map<std::string, RecordedFile>& galleryFiles)
{
    for (const bool pages : {true, false}) {
        for (const auto& [relative, owned] : owned_) {
            if (relative.ends_with(".html") == pages && !galleryFiles.contains(relative) && StillOwned(relative))
                platform::RemoveFile(PathOf(relative));
        }
    }
    platform::SyncFolder(PathOf(kThumbnailFolder));
    platform::SyncFolder(PathOf(kPictureFolder));
}

}  // namespace gallery::engine_run
