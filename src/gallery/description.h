// What the gallery engine is asked to make and what it answers. The description is plain data that
// the window (or a command-line tool) fills in; the engine reads nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gallery {

enum class Language { German, English };

struct BoxSize {
    int width = 0;
    int height = 0;
    bool operator==(const BoxSize&) const = default;
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr int kDefaultPictureQuality = 85;
inline constexpr int kDefaultThumbnailQuality = 80;

struct GalleryDescription {
    std::vector<std::string> pictures;  // paths, in the order of the gallery
    BoxSize pictureSize{1024, 768};     // each picture fitted inside, never enlarged
    bool originalSize = false;          // pictures at their own size instead (JPEG copied losslessly)
    BoxSize thumbnailSize{160, 120};
    int columns = 4;  // thumbnails per index page: columns x rows
    int rows = 4;
    bool captions = true;         // the file name under each thumbnail
    bool navigationOnTop = true;  // page navigation above the grid, else below it
    Rgb background{255, 255, 255};
    Rgb text{0, 0, 0};
    std::string title;        // UTF-8 (any other bytes are read as Windows-1252)
    std::string description;  // the same; line breaks are kept
    Language language = Language::German;
    // What the picture pages tell of each photo, on request only: its date and its description from
    // the file (EXIF DateTimeOriginal, ImageDescription, or a JPEG comment), and a link to download
    // the original picture as a copy without its private data.
    bool photoDate = false;
    bool photoDescription = false;
    bool originalLink = false;
    std::string target;  // the folder the gallery is written into; it must exist
    int workers = 0;     // 0: one per core
    // JPEG qualities (1 to 100) of the pictures encoded at a fitted size and of the thumbnails.
    int pictureQuality = kDefaultPictureQuality;
    int thumbnailQuality = kDefaultThumbnailQuality;
    // Another run holds the target: wait until it ends (or a stop is asked for) instead of
    // stopping at once as Busy.
    bool waitIfBusy = false;

    bool operator==(const GalleryDescription&) const = default;
};

struct GalleryProgress {
    int picturesDone = 0;  // pictures finished (written, reused or left out)
    int pictureCount = 0;
};

enum class StopReason {
    None,            // the gallery was made
    Cancelled,       // asked to stop; nothing of the new gallery is left
    NoTarget,        // no folder given
    NoPictures,      // the picture list is empty; nothing was written
    Busy,            // another run is writing a gallery into the target; nothing was touched
    FolderMissing,   // the target does not exist (or vanished during the run)
    NotAFolder,      // the target (or a folder inside it the gallery needs) is a file
    NoPermission,    // the target cannot be written
    DiskFull,        // the file system ran out of space
    Clash,           // the target holds files this program did not write, or that changed since (clashes)
    WriteFailed,     // any other failure to write
    BadDescription,  // sizes, columns or rows out of range
    NothingMade,     // not one picture of the list could be made; nothing was written
};

// TooLargeForMemory: its work needs more memory than the run may use, even with no other picture
// made at the same time.
enum class LeftOutReason { Unreadable, NotAPicture, Damaged, TooLarge, TooLargeForMemory };

struct LeftOutPicture {
    std::string path;
    LeftOutReason reason = LeftOutReason::Unreadable;
};

struct GalleryResult {
    StopReason stop = StopReason::None;
    std::string stopDetail;            // the path concerned, where there is one
    std::vector<std::string> clashes;  // relative names of the user's files, for StopReason::Clash
    int pages = 0;                     // index pages
    int picturesWritten = 0;           // pictures in the gallery that this run encoded
    int picturesReused = 0;            // pictures in the gallery kept from an earlier run
    bool partlyWritten = false;        // a stop after some of the new files were already in place
    std::vector<LeftOutPicture> leftOut;
    std::chrono::duration<double> time{};
    std::int64_t memoryBudget = 0;    // what the picture work was let use at once, in bytes
    std::int64_t memoryAdmitted = 0;  // the most it was let use at once, by the pictures' estimates
};

}  // namespace gallery
