// The record of a gallery folder, TARGET/.bildkranz-gallery: the files this program wrote there,
// each with what proves it is still exactly what was written (its size and the SHA-256 of its
// content), and for every picture what it was made from and with which settings, so that a later
// run can tell its own files from the user's and reuse what is still right.
//
// The record goes with the gallery to a web server, so it holds nothing derived from the user's
// paths or file times: a picture's source is known by a keyed digest of the source's content under
// a random key of this gallery's own (SourceKey), which only this record can reproduce.
//
// The record is plain UTF-8 text, one entry a line, fields split by tabs; a tab, line break or
// backslash inside a field is written as \t, \n, \r or \\. It is written "pending" before the
// run moves its files into place, listing the earlier gallery's files and the new ones (a name that
// is replaced then has two entries, one for either content), and "complete" at the end, listing
// exactly the files there. So, however a run ends, every file the program put under a final name is
// in the record; a pending record may name files that are not there.
#pragma once

#include "gallery/description.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gallery {

inline constexpr const char* kRecordName = ".bildkranz-gallery";

struct RecordedFile {
    std::string name;  // relative to the folder: "index.html", "thumbs/NAME-D.jpg", ...
    std::int64_t size = 0;
    // "sha256:" and 64 hexadecimal digits; empty for an entry without proof (an older record's),
    // whose file is then the user's.
    std::string digest;
};

struct RecordedPicture {
    std::string name;       // of its page in pictures/ (NAME.html)
    std::string sourceKey;  // SourceKey of the content it was made from
    std::string settings;   // what it was made with (sizes, qualities)
    BoxSize picture;
    BoxSize thumbnail;
    std::string pictureFile;  // the file names in pictures/ and thumbs/ (NAME-D.jpg)
    std::string thumbnailFile;
    // The versions for screens of twice the density, named alike; empty where there is none.
    std::string picture2xFile;
    std::string thumbnail2xFile;
    // The copy of the original to download, in pictures/ (NAME-original-D.jpg); empty where there
    // is none.
    std::string originalFile;
};

struct GalleryRecord {
    bool complete = true;
    std::string key;  // the gallery's random key (hexadecimal), folded into every SourceKey
    std::vector<RecordedFile> files;
    std::vector<RecordedPicture> pictures;
};

// True for the relative names a gallery can have: a name in the folder itself or in thumbs/ or
// pictures/, never a link up or out. Entries of any other shape are not taken from a record.
bool IsGalleryFileName(std::string_view relative);

// The proof of a file's content as the record keeps it.
std::string ContentDigest(std::span<const std::uint8_t> bytes);
// The key under which a record knows the content of a picture's source.
std::string SourceKey(std::string_view galleryKey, std::span<const std::uint8_t> content);

std::string FormatRecord(const GalleryRecord& record);
// Nothing when the text is not a record (another program's file of that name).
std::optional<GalleryRecord> ParseRecord(std::string_view text);

}  // namespace gallery
