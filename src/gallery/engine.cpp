#include "gallery/engine.h"

#include "codecs/colour_profile.h"
#include "codecs/exif_orientation.h"
#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_lossless_copy.h"
#include "codecs/photo_details.h"
#include "gallery/layout.h"
#include "gallery/memory_gate.h"
#include "gallery/pages.h"
#include "gallery/picture_making.h"
#include "gallery/pixels.h"
#include "gallery/record.h"
#include "gallery/work_pool.h"
#include "system/digest.h"
#include "system/file_system.h"
#include "system/test_gate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace gallery {
namespace {

using platform::FileError;
using platform::PathKind;
using platform::PixelBuffer;

constexpr int kMaxGridSide = 100;
constexpr int kMaxBoxSide = 20000;
constexpr std::int64_t kMaxRecordBytes = std::int64_t{64} << 20;
constexpr const char* kThumbnailFolder = "thumbs";
constexpr const char* kPictureFolder = "pictures";
// Changes whenever what the engine writes for a picture changes, so that older pictures are remade.
constexpr const char* kPictureFormatVersion = "2";

// A file of one of the gallery's folders (thumbs/, pictures/), named relative to the target.
std::string InFolder(std::string_view folder, std::string_view file)
{
    return std::string(folder) + "/" + std::string(file);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The page name of a file named by DigestNamed, in ASCII lower case; empty for any other name.
std::string NameOfDigestNamed(const std::string& file)
{
    constexpr std::size_t kTail = 1 + kNameDigestLength + 4;  // "-" digest ".jpg"
    if (file.size() <= kTail || LowerAscii(file.substr(file.size() - 4)) != ".jpg" || file[file.size() - kTail] != '-')
        return {};
    const std::string digest = file.substr(file.size() - kTail + 1, kNameDigestLength);
    if (digest.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {};
    return LowerAscii(file.substr(0, file.size() - kTail));
}

// True for a name this program gives a file of a gallery: the style sheet, an index page, a
// picture's page, or a picture or thumbnail named by its content. A record that names any other
// file names one the program never wrote, whatever proof it gives.
bool IsWrittenName(const std::string& relative)
{
    if (relative == "style.css" || relative == "index.html")
        return true;
    if (relative.starts_with("index-") && relative.ends_with(".html")) {
        const std::string number = relative.substr(6, relative.size() - 11);
        return !number.empty() && number.size() < 10 && number.find_first_not_of("0123456789") == std::string::npos &&
               number[0] != '0';
    }
    const std::size_t slash = relative.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = relative.substr(0, slash), name = relative.substr(slash + 1);
    if (folder == kPictureFolder && name.size() > 5 && name.ends_with(".html"))
        return true;
    return (folder == kPictureFolder || folder == kThumbnailFolder) && !NameOfDigestNamed(name).empty();
}

// The switch has no default, so a compiler can warn when FileError gains a value. Errors without a
// stop reason of their own end as WriteFailed.
StopReason StopFor(FileError error)
{
    switch (error) {
    case FileError::None:
        return StopReason::None;
    case FileError::NotFound:
        return StopReason::FolderMissing;
    case FileError::NotAFolder:
        return StopReason::NotAFolder;
    case FileError::NoPermission:
        return StopReason::NoPermission;
    case FileError::NoSpace:
        return StopReason::DiskFull;
    case FileError::Exists:
        return StopReason::Clash;
    case FileError::TooLarge:
    case FileError::Other:
        break;
    }
    return StopReason::WriteFailed;
}

// The function is its own inverse, so it serves both directions, from stored to seen and back: if
// the orientation swaps sides, 4000x3000 becomes 3000x4000 and a second call restores it.
BoxSize Turned(BoxSize size, int orientation)
{
    return SwapsSides(orientation) ? BoxSize{size.height, size.width} : size;
}

struct PictureJob {
    std::string source;
    std::string name;
    std::string caption;

    bool inGallery = false;
    bool reused = false;
    std::optional<LeftOutReason> leftOut;
    bool tooLargeForCopy = false;  // beyond what the copy takes at all, whatever the memory
    RecordedPicture made;          // what the record keeps of it
    RecordedFile pictureProof;     // of its files, named relative to the target
    RecordedFile thumbnailProof;
    RecordedFile picture2xProof;  // of the larger versions, where there are any (an empty name)
    RecordedFile thumbnail2xProof;
    std::string pictureTemporary;
    std::string thumbnailTemporary;
    // The copy of the original picture to download, in pictures/, where the description asks for
    // one and the pictures are not the originals themselves.
    std::string originalTemporary;
    RecordedFile originalProof;
    // What its picture page tells of it, where the description asks for it (see PagePicture).
    std::string taken;
    std::string about;
    std::string originalLink;

    std::string picture2xTemporary;
    std::string thumbnail2xTemporary;

    // The job's files with their temporary names (empty once moved, or when the file is already
    // there) and their proofs.
    std::array<std::pair<std::string*, RecordedFile*>, 5> Files()
    {
        return {{{&pictureTemporary, &pictureProof},
                 {&thumbnailTemporary, &thumbnailProof},
                 {&picture2xTemporary, &picture2xProof},
                 {&thumbnail2xTemporary, &thumbnail2xProof},
                 {&originalTemporary, &originalProof}}};
    }
};

struct PageFile {
    std::string relative;
    std::string content;
    std::string temporary;  // empty when the file there is already right
    RecordedFile proof;
};

// A file of the earlier gallery that is there and proved to be exactly what it wrote, with how it
// looked when that was proved: it is replaced or removed only while it still looks so.
struct OwnedFile {
    platform::PathStamp stamp;
    RecordedFile proof;
};

class Run {
public:
    Run(const GalleryDescription& description, const ProgressFunction& progress, std::stop_token outside)
        : description_(description),
          progress_(progress),
          outsideStop_(std::move(outside)),
          forwardStop_(outsideStop_, [this] { stop_.request_stop(); })
    {
    }

    GalleryResult Make();

private:
    std::optional<GalleryResult> Check();
    std::optional<GalleryResult> LockTarget();
    std::optional<GalleryResult> Plan();
    std::optional<GalleryResult> MakePictures();
    std::optional<GalleryResult> MakePages();
    GalleryResult FlushAndCommit();
    std::optional<GalleryResult> MoveIntoPlace(const std::map<std::string, RecordedFile>& galleryFiles,
                                               GalleryRecord& record);
    void RemoveEarlierFiles(const std::map<std::string, RecordedFile>& galleryFiles);
    std::vector<RecordedFile> WithEarlier(const std::vector<RecordedFile>& files) const;
    platform::FileError WriteRecord(const GalleryRecord& record) const;
    GalleryResult Stopped();
    GalleryResult Finish(StopReason reason, std::string detail = {});
    bool ReadEarlierRecord();
    std::vector<std::string> CheckEarlierFiles();
    bool StillOwned(const std::string& relative) const;
    std::optional<StopReason> LockSubfolder(const char* folder);
    void RemoveLeftovers(const std::string& folder);
    void PlanNames();
    std::vector<std::string> FindClashes() const;
    const RecordedPicture* ReusablePicture(const PictureJob& job) const;
    void Reuse(PictureJob& job, const RecordedPicture& earlier) const;
    void ProcessPicture(PictureJob& job);
    std::int64_t PeakOf(std::span<const std::uint8_t> bytes) const;
    void MakePicture(PictureJob& job, std::span<const std::uint8_t> bytes);
    bool MakeOriginal(PictureJob& job, std::span<const std::uint8_t> bytes);
    bool OriginalCopies() const { return description_.originalLink && !description_.originalSize; }
    void Fail(StopReason reason, const std::string& detail);
    void RemoveTemporaries();
    void RemoveNewFolders();
    std::string SettingsKey() const;
    std::string PathOf(const std::string& relative) const { return platform::JoinPath(target_, relative); }

    const GalleryDescription& description_;
    const ProgressFunction& progress_;
    std::stop_token outsideStop_;
    // The run's own source, because a token from outside can only be observed while a failure
    // inside must also be able to stop the workers. The outside stop is forwarded here, so one
    // token covers both.
    std::stop_source stop_;
    // Declared after stop_, because the callback runs at once when the outside stop has been
    // requested already.
    std::stop_callback<std::function<void()>> forwardStop_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    std::string target_;
    std::string settings_;
    int workers_ = 1;
    int poolThreads_ = 1;  // of the pictures' and the pages' work, within the memory budget
    int pageCount_ = 0;
    std::optional<platform::FolderLock> lock_;  // held from before the record is read to the end
    // Of thumbs/ and pictures/, which another run may have for its target too, for as long.
    std::map<std::string, platform::FolderLock> folderLocks_;
    GalleryRecord earlier_;
    std::string key_;  // the gallery's, for SourceKey
    std::unordered_map<std::string, OwnedFile> owned_;
    std::unordered_multimap<std::string, const RecordedPicture*> earlierBySource_;
    std::vector<PictureJob> jobs_;
    std::vector<PageFile> pages_;
    std::vector<std::string> newFolders_;
    std::optional<Flusher> flusher_;
    std::optional<MemoryGate> gate_;
    std::atomic<int> picturesDone_{0};

    std::mutex failureMutex_;
    // Guarded by failureMutex_, since workers and flusher threads may fail at the same time.
    StopReason failure_ = StopReason::None;
    std::string failureDetail_;
    GalleryResult result_;
};

GalleryResult Run::Finish(StopReason reason, std::string detail)
{
    result_.stop = reason;
    result_.stopDetail = std::move(detail);
    result_.time = std::chrono::steady_clock::now() - start_;
    return std::move(result_);
}

// Called from any thread. The first failure is kept and later ones, often mere consequences, are
// dropped. The reason is stored before the stop is requested, so code that reacts to the stop
// finds it; the request comes after the lock is released because it runs callbacks on this thread.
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
const RecordedPicture* Run::ReusablePicture(const PictureJob& job) const
{
    const auto [first, last] = earlierBySource_.equal_range(job.made.sourceKey);
    for (auto at = first; at != last; ++at) {
        const RecordedPicture& earlier = *at->second;
        const auto there = [&](const char* folder, const std::string& file, bool optional) {
            return (optional && file.empty()) || owned_.contains(InFolder(folder, file));
        };
        if (earlier.name == job.name && earlier.settings == settings_ &&
            there(kPictureFolder, earlier.pictureFile, false) &&
            there(kThumbnailFolder, earlier.thumbnailFile, false) &&
            there(kPictureFolder, earlier.picture2xFile, true) &&
            there(kThumbnailFolder, earlier.thumbnail2xFile, true) &&
            there(kPictureFolder, earlier.originalFile, !OriginalCopies()))
            return &earlier;
    }
    return nullptr;
}

// The job takes the earlier gallery's picture, its files and their proofs as they are.
void Run::Reuse(PictureJob& job, const RecordedPicture& earlier) const
{
    job.made = earlier;
    job.pictureProof = owned_.at(InFolder(kPictureFolder, earlier.pictureFile)).proof;
    job.thumbnailProof = owned_.at(InFolder(kThumbnailFolder, earlier.thumbnailFile)).proof;
    if (!earlier.picture2xFile.empty())
        job.picture2xProof = owned_.at(InFolder(kPictureFolder, earlier.picture2xFile)).proof;
    if (!earlier.thumbnail2xFile.empty())
        job.thumbnail2xProof = owned_.at(InFolder(kThumbnailFolder, earlier.thumbnail2xFile)).proof;
    if (OriginalCopies()) {
        job.originalLink = earlier.originalFile;
        job.originalProof = owned_.at(InFolder(kPictureFolder, earlier.originalFile)).proof;
    } else if (description_.originalLink && description_.originalSize) {
        job.originalLink = earlier.pictureFile;
    }
    job.leftOut.reset();
    job.reused = true;
    job.inGallery = true;
}

void Run::ProcessPicture(PictureJob& job)
{
    const platform::PathStamp stamp = platform::StampOfFile(job.source);
    // The picture's work goes on once its estimated peak fits the memory budget beside the others'.
    // The file is let in by its size first; when its header then asks for more than is free, the
    // picture waits without its bytes and reads them again once its turn comes. A picture that
    // failed beside others, which may have been for memory, is made once more alone; failing alone
    // when even its estimate was beyond the budget, it is too large for the memory.
    std::optional<MemoryGate::Ticket> ticket;
    std::optional<platform::FileContent> content;
    // (A file beyond the size the engine reads is refused unread, so it needs nothing.)
    std::int64_t peak = stamp.size > platform::kMaxPictureFileBytes ? 0 : std::max<std::int64_t>(stamp.size, 0);
    bool alone = false;
    for (int attempt = 0; !job.inGallery; ++attempt) {
        ticket.reset();
        ticket = gate_->Admit(peak, alone, stop_.get_token());
        if (!ticket)
            return;
        FileError readError = FileError::None;
        content = platform::ReadFileWhole(job.source, platform::kMaxPictureFileBytes, &readError);
        if (!content) {
            const bool tooLarge = readError == FileError::TooLarge;
            if (tooLarge && stamp.size <= platform::kMaxPictureFileBytes && !ticket->alone()) {
                alone = true;  // the file's own bytes did not fit beside the others'
                continue;
            }
            job.leftOut = !tooLarge                                     ? LeftOutReason::Unreadable
                          : stamp.size > platform::kMaxPictureFileBytes ? LeftOutReason::TooLarge
                                                                        : LeftOutReason::TooLargeForMemory;
            return;
        }
        job.made.name = job.name;
        job.made.sourceKey = SourceKey(key_, content->Bytes());
        job.made.settings = settings_;
        if ((description_.photoDate || description_.photoDescription) &&
            platform::FormatOfPicture(content->Bytes()) == platform::PictureFormat::Jpeg) {
            platform::PhotoDetails details = platform::ReadPhotoDetails(content->Bytes());
            if (description_.photoDate)
                job.taken = std::move(details.taken);
            if (description_.photoDescription)
                job.about = std::move(details.description);
        }
        if (const RecordedPicture* earlier = ReusablePicture(job)) {
            Reuse(job, *earlier);
            return;
        }
        peak = PeakOf(content->Bytes());
        if (!gate_->TryGrow(*ticket, peak)) {
            content.reset();
            alone = alone || attempt >= 2;
            continue;
        }
        job.leftOut.reset();
        MakePicture(job, content->Bytes());
        const bool mayBeMemory = job.leftOut == LeftOutReason::Damaged || job.leftOut == LeftOutReason::TooLarge;
        if (!mayBeMemory || stop_.stop_requested() || job.tooLargeForCopy)
            return;
        if (ticket->alone()) {
            if (peak > gate_->budget())
                job.leftOut = LeftOutReason::TooLargeForMemory;
            return;
        }
        content.reset();
        alone = true;
    }
}

// What the picture's work needs at its peak, from its header and the sizes it is to be made at.
std::int64_t Run::PeakOf(std::span<const std::uint8_t> bytes) const
{
    const platform::PictureHeader header = platform::ReadPictureHeader(bytes);
    PeakInputs in;
    in.fileBytes = static_cast<std::int64_t>(bytes.size());
    if (header.width <= 0 || header.height <= 0)
        return EstimatePicturePeak(in);
    in.width = header.width;
    in.height = header.height;
    in.jpeg = header.format == platform::PictureFormat::Jpeg;
    in.png = header.format == platform::PictureFormat::Png;
    in.progressive = header.progressive;
    in.coefficientBytes = header.coefficientBytes;
    const int orientation = in.jpeg ? platform::ReadExifOrientation(bytes) : 1;
    // A copy is re-encoded instead for CMYK, and for a turn or mirror that would split blocks.
    const bool splitsBlocks = orientation != 1 && header.mcuWidth > 0 &&
                              (header.width % header.mcuWidth != 0 || header.height % header.mcuHeight != 0);
    in.losslessCopy = description_.originalSize && in.jpeg && header.components != 4 && !splitsBlocks;
    const BoxSize seen = Turned({header.width, header.height}, orientation);
    const BoxSize picture = description_.originalSize ? seen : FitInside(seen, description_.pictureSize);
    const BoxSize thumbnail = FitInside(picture, description_.thumbnailSize);
    const BoxSize stored = Turned(in.losslessCopy ? thumbnail : picture, orientation);
    in.decodeWidth = in.storedWidth = stored.width;
    in.decodeHeight = in.storedHeight = stored.height;
    return EstimatePicturePeak(in);
}

void Run::MakePicture(PictureJob& job, std::span<const std::uint8_t> bytes)
{
    PictureFiles files = MakePictureFiles(bytes, description_, stop_.get_token());
    job.leftOut = files.leftOut;
    job.tooLargeForCopy = files.tooLargeForCopy;
    if (files.stopped || files.leftOut || stop_.stop_requested())
        return;
    job.made.picture = files.pictureSize;
    job.made.thumbnail = files.thumbnailSize;

    // Each file under a temporary name in its folder, flushed while the run goes on, and named
    // after its page and its content.
    const auto put = [&](const std::vector<std::uint8_t>& file, const char* folder, std::string& temporary,
                         std::string& name, RecordedFile& proof) {
        if (file.empty())
            return true;
        platform::TemporaryFile written = platform::WriteTemporaryFile(PathOf(folder), file);
        if (written.error != FileError::None) {
            Fail(StopFor(written.error), PathOf(folder));
            return false;
        }
        temporary = std::move(written.path);
        flusher_->Add(temporary);
        const std::string digest = ContentDigest(file);
        name = DigestNamed(job.name, digest);
        proof = {InFolder(folder, name), static_cast<std::int64_t>(file.size()), digest};
        return true;
    };
    if (!put(files.picture, kPictureFolder, job.pictureTemporary, job.made.pictureFile, job.pictureProof) ||
        !put(files.thumbnail, kThumbnailFolder, job.thumbnailTemporary, job.made.thumbnailFile, job.thumbnailProof) ||
        !put(files.picture2x, kPictureFolder, job.picture2xTemporary, job.made.picture2xFile, job.picture2xProof) ||
        !put(files.thumbnail2x, kThumbnailFolder, job.thumbnail2xTemporary, job.made.thumbnail2xFile,
             job.thumbnail2xProof))
        return;
    if (OriginalCopies() && !MakeOriginal(job, bytes))
        return;
    if (description_.originalLink && description_.originalSize)
        job.originalLink = job.made.pictureFile;
    job.inGallery = true;
}

// The copy of the original picture to download, under a name of its own in pictures/; false when
// the job ends here (left out, stopped or failed).
bool Run::MakeOriginal(PictureJob& job, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> file = MakeOriginalFile(bytes, stop_.get_token(), job.leftOut);
    if (file.empty() || stop_.stop_requested())
        return false;
    platform::TemporaryFile written = platform::WriteTemporaryFile(PathOf(kPictureFolder), file);
    if (written.error != FileError::None) {
        Fail(StopFor(written.error), PathOf(kPictureFolder));
        return false;
    }
    job.originalTemporary = std::move(written.path);
    flusher_->Add(job.originalTemporary);
    const std::string digest = ContentDigest(file);
    job.originalLink = job.made.originalFile = DigestNamed(job.name + "-original", digest);
    job.originalProof = {InFolder(kPictureFolder, job.originalLink), static_cast<std::int64_t>(file.size()), digest};
    return true;
}

// The folders this run made, once emptied of its temporary files; a folder that holds anything
// else stays.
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
    pages_.push_back({"style.css", StyleSheet(d), {}, {}});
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

}  // namespace

// Blocks until the gallery is made or given up, and reports the outcome in the result's stop
// reason. The description and the progress function are used by reference and need to last only
// for this call.
GalleryResult MakeGallery(const GalleryDescription& description, const ProgressFunction& progress, std::stop_token stop)
{
    Run run(description, progress, std::move(stop));
    return run.Make();
}

}  // namespace gallery
