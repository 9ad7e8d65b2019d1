// The gallery as a preview shows it: every file a run would write (index pages, picture pages, the
// style sheet, pictures and thumbnails), made on request in memory and never written anywhere.
// Only what a request needs is made: an index page makes the pictures it shows, a picture page its
// picture and the next one it fetches ahead. The pages are the engine's own (gallery/pages.h) and
// the pictures are made as a run makes them (gallery/picture_making.h), so each file is byte for
// byte what "Galerie erstellen" writes for the same list and settings.
//
// Made pictures are kept, within a bound, and made again only when their file or the settings
// they were made with change: a title or a colour makes new pages from the kept pictures. A
// picture that has not been made yet counts as one that will be in the gallery, so the pages of a
// list with unreadable pictures may differ from the written ones until those have been looked at
// (the style sheet too: it holds the count that the picture pages show).
//
// Every call may come from any thread; Fetch blocks while it makes pictures, on threads of its
// own. Stop ends the Fetch calls under way soon and makes later ones return nothing; the object may
// be destroyed once no Fetch runs any more.
#pragma once

#include "gallery/description.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace gallery {

struct PreviewFile {
    std::string type;  // "text/html", "text/css" or "image/jpeg"
    std::vector<std::uint8_t> bytes;
};

class LivePreview {
public:
    // What the kept pictures may hold at most: their pictures are let go first, their thumbnails
    // only when those alone pass it.
    static constexpr std::int64_t kDefaultKeptBytes = std::int64_t{192} << 20;

    explicit LivePreview(std::int64_t keptBytes = kDefaultKeptBytes);
    ~LivePreview();
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    void SetDescription(const GalleryDescription& description);
    // A path of the gallery relative to its folder ("index.html", "thumbs/NAME-0123abcd.jpg"),
    // percent-decoded; nothing for a file the gallery has not (a picture of other settings too).
    std::optional<PreviewFile> Fetch(std::string_view path);
    // Whether the path names a page of the gallery as it is described now: a picture's page, or an
    // index page within the number of pictures (pictures found unreadable not counted). Makes nothing.
    bool HasPage(std::string_view path);
    void Stop();

    // Pictures made since the start (each making of all files of one picture counts once).
    int PicturesMade() const { return picturesMade_.load(); }
    // What the kept pictures hold now, in bytes.
    std::int64_t KeptBytes() const;

    struct Listing;  // the list and its settings as one request sees them
    struct Made;     // one picture's files, or why it is not in the gallery

private:
    std::shared_ptr<const Listing> CurrentListing() const;
    // The pictures of those list rows, made (or kept) in parallel; an entry is empty after a stop.
    std::vector<std::shared_ptr<const Made>> MakeAll(const Listing& listing, const std::vector<int>& rows,
                                                     bool needOriginals);
    std::shared_ptr<const Made> MakeOne(const Listing& listing, int row, bool needOriginal);
    std::shared_ptr<const Made> KeptFor(const Listing& listing, int row, bool needPictures, bool needOriginal);
    // The rows not known to be left out: the gallery's pictures as far as the preview knows them.
    int ShownCount(const Listing& listing);
    void Keep(const std::string& key, std::shared_ptr<Made> made);
    void TrimKept();
    std::optional<PreviewFile> IndexFile(const Listing& listing, int page);
    std::optional<PreviewFile> PictureFile(const Listing& listing, int row);
    std::optional<PreviewFile> JpegFile(const Listing& listing, bool thumbnail, std::string_view file);
    // The style sheet, with the count of the rows not known to be left out.
    std::optional<PreviewFile> StyleFile(const Listing& listing);

    std::int64_t keptBytesMost_;
    std::stop_source stop_;
    mutable std::mutex mutex_;
    std::condition_variable madeChanged_;
    std::shared_ptr<const Listing> listing_;
    struct KeptEntry {
        std::shared_ptr<Made> made;
        std::uint64_t lastUse = 0;
    };
    std::map<std::string, KeptEntry> kept_;  // by MakeKey
    std::map<std::string, int> making_;      // keys being made now, by how many
    std::uint64_t makingsEnded_ = 0;         // makings finished so far, kept or not
    std::uint64_t useClock_ = 0;
    std::atomic<int> picturesMade_{0};
};

}  // namespace gallery
