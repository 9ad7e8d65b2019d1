// The gallery run's insides (MakeGallery of engine.h), shared by the engine's three files:
// engine_run.cpp (the run's phases, from the checks to the pages), engine_pictures.cpp (one
// picture's job: reuse, making, the original to download) and engine_commit.cpp (the earlier
// record, and flushing, recording and moving the files into place). Nothing outside them includes it.
#pragma once

#include "codecs/colour_profile.h"
#include "codecs/exif_orientation.h"
#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_lossless_copy.h"
#include "codecs/photo_details.h"
#include "gallery/engine.h"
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

namespace gallery::engine_run {

using platform::FileError;
using platform::PathKind;
using platform::PixelBuffer;

inline constexpr int kMaxGridSide = 100;
inline constexpr int kMaxBoxSide = 20000;
inline constexpr std::int64_t kMaxRecordBytes = std::int64_t{64} << 20;
inline constexpr const char* kThumbnailFolder = "thumbs";
inline constexpr const char* kPictureFolder = "pictures";
// Changes whenever what the engine writes for a picture changes, so that older pictures are remade.
inline constexpr const char* kPictureFormatVersion = "2";

// A file of one of the gallery's folders (thumbs/, pictures/), named relative to the target.
inline std::string InFolder(std::string_view folder, std::string_view file)
{
    return std::string(folder) + "/" + std::string(file);
}

inline std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The page name of a file named by DigestNamed, in ASCII lower case; empty for any other name.
inline std::string NameOfDigestNamed(const std::string& file)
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
inline bool IsWrittenName(const std::string& relative)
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

inline StopReason StopFor(FileError error)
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

inline BoxSize Turned(BoxSize size, int orientation)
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
    std::stop_source stop_;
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
    StopReason failure_ = StopReason::None;
    std::string failureDetail_;
    GalleryResult result_;
};

}  // namespace gallery::engine_run
