// The record of a gallery folder, TARGET/.bildkranz-gallery: the files this program wrote there and,
// for every picture, what it was made from and with which settings, so that a later run can tell its
// own files from the user's and reuse what is still right.
//
// The record is plain UTF-8 text, one entry a line, fields split by tabs; a tab, line break or
// backslash inside a field is written as \t, \n, \r or \\. It is written "pending" before the
// run moves its files into place, listing the earlier gallery's files and the new ones, and
// "complete" at the end, listing exactly the files there. So, however a run ends, every file the
// program put under a final name is in the record; a pending record may name files that are not there.
#pragma once

#include "gallery/description.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gallery {

inline constexpr const char* kRecordName = ".bildkranz-gallery";

struct RecordedPicture {
    std::string name;  // in thumbs/ and pictures/
    // A digest of the path it was made from (SourceKey), never the path itself: the record goes
    // with the gallery to a web server, and must name nothing of the user's own folders.
    std::string sourceKey;
    std::int64_t sourceSize = 0;
    std::int64_t sourceModified = 0;  // nanoseconds since the epoch
    std::string settings;             // what it was made with (sizes, qualities)
    BoxSize picture;
    BoxSize thumbnail;
    std::int64_t pictureBytes = 0;  // the written files' sizes
    std::int64_t thumbnailBytes = 0;
};

struct GalleryRecord {
    bool complete = true;
    std::vector<std::string> files;  // relative to the folder: "index.html", "thumbs/NAME.jpg", ...
    std::vector<RecordedPicture> pictures;
};

// True for the relative names a gallery can have: a name in the folder itself or in thumbs/ or
// pictures/, never a link up or out. Entries of any other shape are not taken from a record.
bool IsGalleryFileName(std::string_view relative);

// The key under which a record knows a picture's source path.
std::string SourceKey(std::string_view path);

std::string FormatRecord(const GalleryRecord& record);
// Nothing when the text is not a record (another program's file of that name).
std::optional<GalleryRecord> ParseRecord(std::string_view text);

}  // namespace gallery
