/*
 * Answers requests for a gallery's pages, style sheet and pictures from memory. A request takes
 * the current listing as a shared snapshot, tells from the path what is wanted, and gathers what
 * is known about the rows through KeptFor and what is lacking through MakeAll and MakeOne. Files
 * are read and pictures made without the mutex; it guards the listing, the kept entries, the table
 * of makings under way and their counters. A result is filled in before it is kept and not changed
 * afterwards, so readers use it without a lock while TrimKept replaces or erases entries to hold
 * the byte bound.
 */
#include "gallery/live_preview.h"

#include "codecs/gallery_decoder.h"
#include "codecs/photo_details.h"
#include "codecs/picture_format.h"
#include "gallery/layout.h"
#include "gallery/pages.h"
#include "gallery/picture_making.h"
#include "gallery/record.h"
#include "system/file_system.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace gallery {

// Built completely by SetDescription and read-only from then on. A request holds one listing to
// its end, so a new description set meanwhile cannot mix two lists in one page.
struct LivePreview::Listing {
    GalleryDescription description;
    // Runs parallel to description.pictures and captions: the same row number indexes all three,
    // and rowOfName leads back from a name to that row.
    std::vector<std::string> names;  // of the pages, by list row
    std::vector<std::string> captions;
    std::unordered_map<std::string, int> rowOfName;
    // Part of the key of kept pictures. The background is compared separately in KeptFor, because
    // it matters only for pictures that are not JPEG.
    std::string settings;  // what the pictures' files are made with, but the background
    int workers = 1;
};

// The result of one making. The digests, sizes and photo details stay when TrimKept lets the bytes
// go, so pages can still be composed from an entry that has lost its large files.
struct LivePreview::Made {
    platform::PathStamp stamp;  // of the source when it was read
    std::string settings;
    bool jpeg = false;  // a JPEG has no transparency, so the background does not change it
    Rgb background;
    // When set, the picture is not in the gallery. Such an entry is kept too, so an unreadable
    // file is not read again for each page.
    std::optional<LeftOutReason> leftOut;
    BoxSize picture;
    BoxSize thumbnail;
    std::string pictureDigest, picture2xDigest, thumbnailDigest, thumbnail2xDigest, originalDigest;
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    Bytes pictureBytes, picture2xBytes, thumbnailBytes, thumbnail2xBytes, originalBytes;
    // Tells "the original's copy was made" from "not asked for yet or let go". An empty
    // originalBytes alone could not tell these apart.
    bool originalMade = false;
    std::string taken;
    std::string about;

    // Counts the files' bytes only, not the strings or the entry itself, so the bound on kept
    // pictures is a bound on file contents.
    std::int64_t Size() const
    {
        std::int64_t size = 0;
        for (const Bytes* bytes : {&pictureBytes, &picture2xBytes, &thumbnailBytes, &thumbnail2xBytes, &originalBytes})
            if (*bytes)
                size += static_cast<std::int64_t>((*bytes)->size());
        return size;
    }
    // A left-out picture counts as complete, since there is nothing more to make. Otherwise the
    // picture's bytes decide, because they are what TrimKept drops first.
    bool HasPictures() const { return leftOut || pictureBytes; }
};

namespace {

// Fetch and HasPage cut picture names out with the fixed lengths 9 (this prefix) and 14 (prefix
// and ".html"), so a change here must be made there too.
constexpr const char* kPictureFolder = "pictures/";
constexpr const char* kThumbnailFolder = "thumbs/";

// Holds each setting that makes a kept picture useless when it changes, for example
// "1600x1200/240x180/q85-80", or "original/240x180/q85-80" when pictures keep their size. Titles,
// colours and the original link are not in it, so changing those keeps the entries findable.
std::string SettingsOf(const GalleryDescription& d)
{
    std::string key = d.originalSize ? std::string("original")
                                     : std::to_string(d.pictureSize.width) + "x" + std::to_string(d.pictureSize.height);
    return key + "/" + std::to_string(d.thumbnailSize.width) + "x" + std::to_string(d.thumbnailSize.height) + "/q" +
           std::to_string(d.pictureQuality) + "-" + std::to_string(d.thumbnailQuality);
}

// The settings text contains no line break, so the last one in the key always separates the two
// parts and different pairs cannot give the same key.
std::string KeyOf(const std::string& path, const std::string& settings) { return path + '\n' + settings; }

PreviewFile TextFile(const char* type, const std::string& text)
{
    return {type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

bool SameColour(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The number of index page N from its name, index.html being 0; -1 for any other name.
int IndexPageOf(std::string_view path)
{
    if (path == "index.html")
        return 0;
    if (!path.starts_with("index-") || !path.ends_with(".html"))
        return -1;
    // 11 is the length of "index-" and ".html" together: "index-12.html" has 13 characters, which
    // leaves the 2 of "12".
    const std::string_view number = path.substr(6, path.size() - 11);
    // At most nine digits keeps the number within an int for stoi. Refusing a leading zero gives
    // each page a single name.
    if (number.empty() || number.size() > 9 || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    // Names count from 1 and pages from 0, so "index-2.html" is page 1. "index-1.html" would be
    // page 0, whose only name is index.html, and is refused.
    const int page = std::stoi(std::string(number)) - 1;
    return page >= 1 ? page : -1;
}

// Runs work(0) .. work(count - 1) on up to `threads` threads, each index once.
template <typename Work>
void InParallel(int count, int threads, Work work)
{
    // Threads draw the next index from this shared counter, so a slow picture does not hold up the
    // others. It is declared before the threads and so outlives them: the jthreads join when the
    // vector goes, before the counter and the loop they refer to.
    std::atomic<int> next{0};
    auto loop = [&] {
        for (int index = next++; index < count; index = next++)
            work(index);
    };
    std::vector<std::jthread> started;
    try {
        // Starts at 1 because the calling thread works as well: 4 threads for 3 items start 2
        // more, and a single item starts none.
        for (int thread = 1; thread < std::min(threads, count); ++thread)
            started.emplace_back(loop);
    } catch (const std::system_error&) {
        // Fewer threads; the caller's own does the rest.
    }
    loop();
}

}  // namespace

// Setting an empty description at once means that listing_ is never null, which Fetch and HasPage
// rely on.
LivePreview::LivePreview(std::int64_t keptBytes) : keptBytesMost_(keptBytes) { SetDescription({}); }

LivePreview::~LivePreview() { Stop(); }

void LivePreview::Stop()
{
    stop_.request_stop();
    // The lock closes a gap: a waiter in MakeOne that has just tested the stop request but does
    // not sleep yet still holds the mutex. Without the lock the notification could fall into that
    // moment and be lost.
    const std::lock_guard lock(mutex_);
    madeChanged_.notify_all();
}

// Kept pictures are not touched here. Those that no longer fit are passed over by KeptFor and go
// when TrimKept needs the room, so going back to earlier settings can find them again.
void LivePreview::SetDescription(const GalleryDescription& description)
{
    auto listing = std::make_shared<Listing>();
    listing->description = description;
    listing->names = PageNamesOf(description.pictures);
    for (std::size_t row = 0; row < description.pictures.size(); ++row) {
        listing->captions.push_back(TextAsUtf8(StemOf(FileNameOf(description.pictures[row]))));
        listing->rowOfName.emplace(listing->names[row], static_cast<int>(row));
    }
    listing->settings = SettingsOf(description);
    // hardware_concurrency may return 0 when the number is unknown, hence at least one worker.
    listing->workers = description.workers > 0 ? description.workers
                                               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The new listing is complete before the lock is taken, so requests wait only for the exchange
    // of a pointer.
    const std::lock_guard lock(mutex_);
    listing_ = std::move(listing);
}

std::shared_ptr<const LivePreview::Listing> LivePreview::CurrentListing() const
{
    const std::lock_guard lock(mutex_);
    return listing_;
}

std::int64_t LivePreview::KeptBytes() const
{
    const std::lock_guard lock(mutex_);
    std::int64_t size = 0;
    for (const auto& [key, entry] : kept_)
        size += entry.made->Size();
    return size;
}

// Returns the kept entry of a row if it is still true and has what the caller needs, else null.
// Pages pass needPictures as false, since sizes and digests are enough for them; MakeOne passes
// true and so refuses an entry whose picture bytes were let go. Takes the mutex itself, so it must
// not be called with the lock held.
std::shared_ptr<const LivePreview::Made> LivePreview::KeptFor(const Listing& listing, int row, bool needPictures,
                                                              bool needOriginal)
{
    const std::string& path = listing.description.pictures[static_cast<std::size_t>(row)];
    // Asks the file system before taking the lock, so a slow disk does not block the other
    // requests.
    const platform::PathStamp stamp = platform::StampOfFile(path);
    const std::lock_guard lock(mutex_);
    const auto found = kept_.find(KeyOf(path, listing.settings));
    if (found == kept_.end())
        return nullptr;
    const Made& made = *found->second.made;
    // An entry is refused when the file has changed, when the background differs and the source is
    // not a JPEG, or when wanted bytes are lacking. A left-out picture passes without an original,
    // because it will never have one.
    if (!made.stamp.SameAs(stamp) || (!made.jpeg && !SameColour(made.background, listing.description.background)) ||
        (needPictures && !made.HasPictures()) || (needOriginal && !made.leftOut && !made.originalMade))
        return nullptr;
    found->second.lastUse = ++useClock_;
    return found->second.made;
}

// Replaces an entry of the same key, and then trims. Trimming may even lighten or erase the entry
// just added; MakeOne still returns its own pointer with all bytes.
void LivePreview::Keep(const std::string& key, std::shared_ptr<Made> made)
{
    // (called with the lock held)
    kept_[key] = {std::move(made), ++useClock_};
    TrimKept();
}

// Needs the lock held. Works in two passes from the oldest use to the newest: the first drops
// pictures and originals but keeps thumbnails, the second erases whole entries. With a bound of
// 100 and two entries of 60, 5 of each being thumbnails, lightening the older one gives 120 - 55 =
// 65 and ends the work.
void LivePreview::TrimKept()
{
    std::int64_t size = 0;
    for (const auto& [key, entry] : kept_)
        size += entry.made->Size();
    if (size <= keptBytesMost_)
        return;
    // Iterators of a map stay valid while other elements are erased, so the second pass can use
    // the same list as the first.
    std::vector<std::map<std::string, KeptEntry>::iterator> byAge;
    for (auto at = kept_.begin(); at != kept_.end(); ++at)
        byAge.push_back(at);
    std::ranges::sort(byAge, [](const auto& a, const auto& b) { return a->second.lastUse < b->second.lastUse; });
    // The pictures of the least recently used first (they are made again when asked for), the
    // newest entry's last; readers keep what they hold, so an entry is replaced, not changed.
    for (auto& at : byAge) {
        if (size <= keptBytesMost_)
            return;
        const Made& made = *at->second.made;
        if (!made.pictureBytes && !made.picture2xBytes && !made.originalBytes)
            continue;
        // The copy shares the byte vectors with the entry, so it costs little, and a reader that
        // holds the old entry keeps its bytes.
        auto lighter = std::make_shared<Made>(made);
        lighter->pictureBytes.reset();
        lighter->picture2xBytes.reset();
        lighter->originalBytes.reset();
        // Without this a later request for the original would accept the entry although its bytes
        // are gone.
        lighter->originalMade = false;
        // Must come before the exchange in the next line: made refers to the object the entry
        // holds, which may be destroyed when the entry lets go of it.
        size -= made.Size() - lighter->Size();
        at->second.made = std::move(lighter);
    }
    for (auto& at : byAge) {
        if (size <= keptBytesMost_)
            return;
        size -= at->second.made->Size();
        kept_.erase(at);
    }
}

// Returns the row's entry with its picture bytes, kept or newly made, or null after a stop. A
// picture that cannot be made is no null but an entry with leftOut set.
std::shared_ptr<const LivePreview::Made> LivePreview::MakeOne(const Listing& listing, int row, bool needOriginal)
{
    const std::string& path = listing.description.pictures[static_cast<std::size_t>(row)];
    const std::string key = KeyOf(path, listing.settings);
    {
        // One making of a picture at a time: a second request waits for the first one's result. A
        // making that ended while the kept pictures were looked at is looked for again.
        std::unique_lock lock(mutex_);
        for (;;) {
            // Notes the count before the unlocked look at the kept pictures. If another making
            // ends during that look, the count differs below, say 5 instead of 4, and the loop
            // looks again instead of making the picture twice.
            const std::uint64_t endedBefore = makingsEnded_;
            // KeptFor locks the same mutex, which cannot be locked twice by one thread.
            lock.unlock();
            if (auto kept = KeptFor(listing, row, true, needOriginal))
                return kept;
            lock.lock();
            if (stop_.stop_requested())
                return nullptr;
            if (making_.contains(key))
                madeChanged_.wait(lock, [&] { return stop_.stop_requested() || !making_.contains(key); });
            else if (makingsEnded_ == endedBefore)
                break;
        }
        // The lock has been held since the test that nobody makes this key, so two threads cannot
        // both get here for the same picture.
        ++making_[key];
    }
    auto made = std::make_shared<Made>();
    // Taken before the file is read: if the file changes during the reading, the stamp is the
    // older one and KeptFor refuses the entry next time. Taken afterwards, it would vouch for old
    // contents.
    made->stamp = platform::StampOfFile(path);
    made->settings = listing.settings;
    made->background = listing.description.background;
    const GalleryDescription& description = listing.description;
    platform::FileError readError = platform::FileError::None;
    std::optional<platform::FileContent> content =
        platform::ReadFileWhole(path, platform::kMaxPictureFileBytes, &readError);
    bool stopped = false;
    if (!content) {
        made->leftOut =
            readError == platform::FileError::TooLarge ? LeftOutReason::TooLarge : LeftOutReason::Unreadable;
    } else {
        const std::span<const std::uint8_t> bytes = content->Bytes();
        // Decided by the file's bytes, not by its extension.
        made->jpeg = platform::FormatOfPicture(bytes) == platform::PictureFormat::Jpeg;
        if (made->jpeg) {
            platform::PhotoDetails details = platform::ReadPhotoDetails(bytes);
            made->taken = std::move(details.taken);
            made->about = std::move(details.description);
        }
        PictureFiles files = MakePictureFiles(bytes, description, stop_.get_token());
        stopped = files.stopped;
        made->leftOut = files.leftOut;
        made->picture = files.pictureSize;
        made->thumbnail = files.thumbnailSize;
        // An empty file means that this version was not made: digest and pointer stay empty, which
        // PageEntry and JpegFile take as "no such file".
        const auto take = [](std::vector<std::uint8_t>& file, std::string& digest, Made::Bytes& kept) {
            if (file.empty())
                return;
            digest = ContentDigest(file);
            kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(file));
        };
        if (!stopped && !made->leftOut) {
            take(files.picture, made->pictureDigest, made->pictureBytes);
            take(files.picture2x, made->picture2xDigest, made->picture2xBytes);
            take(files.thumbnail, made->thumbnailDigest, made->thumbnailBytes);
            take(files.thumbnail2x, made->thumbnail2xDigest, made->thumbnail2xBytes);
        }
        // Depends on the description, not on needOriginal, so the first making for an index page
        // already includes the original. needOriginal matters for entries made while the link was
        // switched off: the key does not tell them apart, but originalMade does.
        if (!stopped && !made->leftOut && description.originalLink && !description.originalSize) {
            std::vector<std::uint8_t> original = MakeOriginalFile(bytes, stop_.get_token(), made->leftOut);
            stopped = stop_.stop_requested();
            take(original, made->originalDigest, made->originalBytes);
            // Set even if the result is empty, so that an original without a file is not tried
            // again at each request.
            made->originalMade = !stopped;
        }
    }
    // The end of the making is recorded for a stopped one too, or waiters would wait for a key
    // that never leaves the table. Keep runs under this same lock, so a woken waiter finds the
    // entry already in place.
    const std::lock_guard lock(mutex_);
    if (--making_[key] == 0)
        making_.erase(key);
    ++makingsEnded_;
    madeChanged_.notify_all();
    if (stopped)
        return nullptr;
    ++picturesMade_;
    Keep(key, made);
    return made;
}

// The result has the order of rows. Kept entries are taken first, even those without picture
// bytes, and only the rest is made.
std::vector<std::shared_ptr<const LivePreview::Made>> LivePreview::MakeAll(const Listing& listing,
                                                                           const std::vector<int>& rows,
                                                                           bool needOriginals)
{
    std::vector<std::shared_ptr<const Made>> made(rows.size());
    std::vector<int> missing;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        made[at] = KeptFor(listing, rows[at], false, needOriginals);
        if (!made[at])
            missing.push_back(static_cast<int>(at));
    }
    InParallel(static_cast<int>(missing.size()), listing.workers, [&](int index) {
        const std::size_t at = static_cast<std::size_t>(missing[static_cast<std::size_t>(index)]);
        // Each index writes its own element and the vector does not grow meanwhile, so the threads
        // need no lock here.
        made[at] = MakeOne(listing, rows[at], needOriginals);
    });
    return made;
}

namespace {

PagePicture PageEntry(const GalleryDescription& description, const std::string& name, const std::string& caption,
                      const LivePreview::Made* made);

}  // namespace

// Nothing is returned after a stop, for an unknown path, and for a picture that is not in the
// gallery.
std::optional<PreviewFile> LivePreview::Fetch(std::string_view path)
{
    if (stop_.stop_requested())
        return std::nullopt;
    const std::shared_ptr<const Listing> listing = CurrentListing();
    if (path == "style.css")
        return StyleFile(*listing);
    if (const int page = IndexPageOf(path); page >= 0)
        return IndexFile(*listing, page);
    if (path.starts_with(kPictureFolder) && path.ends_with(".html")) {
        // For "pictures/sea.html", 17 characters, this takes 17 - 14 = 3 characters from position
        // 9: "sea".
        const std::string name(path.substr(9, path.size() - 14));
        const auto found = listing->rowOfName.find(name);
        if (found == listing->rowOfName.end())
            return std::nullopt;
        return PictureFile(*listing, found->second);
    }
    for (const bool thumbnail : {false, true}) {
        const std::string_view folder = thumbnail ? kThumbnailFolder : kPictureFolder;
        if (path.starts_with(folder) && path.ends_with(".jpg") &&
            path.find('/', folder.size()) == std::string_view::npos)
            return JpegFile(*listing, thumbnail, path.substr(folder.size()));
    }
    return std::nullopt;
}

bool LivePreview::HasPage(std::string_view path)
{
    const std::shared_ptr<const Listing> listing = CurrentListing();
    if (const int page = IndexPageOf(path); page >= 0) {
        const GalleryDescription& description = listing->description;
        // The first index page always counts as present. With 13 pictures and 6 to a page there
        // are 3 pages, so index-3.html (page 2) is one and index-4.html is not.
        return page == 0 ||
               page < IndexPageCount(ShownCount(*listing), std::max(1, description.columns * description.rows));
    }
    if (path.starts_with(kPictureFolder) && path.ends_with(".html"))
        return listing->rowOfName.contains(std::string(path.substr(9, path.size() - 14)));
    return false;
}

// Rows not made yet count as shown, so the number can fall as pictures turn out to be unreadable.
int LivePreview::ShownCount(const Listing& listing)
{
    const int rowCount = static_cast<int>(listing.description.pictures.size());
    int shown = 0;
    for (int row = 0; row < rowCount; ++row) {
        const std::shared_ptr<const Made> made = KeptFor(listing, row, false, false);
        if (!made || !made->leftOut)
            ++shown;
    }
    return shown;
}

std::optional<PreviewFile> LivePreview::StyleFile(const Listing& listing)
{
    return TextFile("text/css", StyleSheet(listing.description, ShownCount(listing)));
}

std::optional<PreviewFile> LivePreview::IndexFile(const Listing& listing, int page)
{
    const GalleryDescription& description = listing.description;
    const int rowCount = static_cast<int>(description.pictures.size());
    const int perPage = std::max(1, description.columns * description.rows);
    std::vector<std::shared_ptr<const Made>> known(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row)
        known[static_cast<std::size_t>(row)] = KeptFor(listing, row, false, false);
    // Each round makes the rows the page shows; a row left out moves the next ones up, so the page
    // is composed again until every row on it is in the gallery.
    for (;;) {
        // Example with 4 to a page: page 0 first makes rows 0 to 3; if row 2 is left out, the next
        // round shows 0, 1, 3 and 4, and only row 4 is new. Each repeated round marks at least one
        // more row as left out, so the loop ends.
        std::vector<int> shown;
        for (int row = 0; row < rowCount; ++row)
            if (!known[static_cast<std::size_t>(row)] || !known[static_cast<std::size_t>(row)]->leftOut)
                shown.push_back(row);
        // Tested in each round, since left-out rows can make the page disappear. It also keeps
        // page * perPage below the number of shown rows, however large the number in the requested
        // name.
        if (page > 0 && page >= IndexPageCount(static_cast<int>(shown.size()), perPage))
            return std::nullopt;
        const int first = page * perPage;
        const int last = std::min(static_cast<int>(shown.size()), first + perPage);
        std::vector<int> onPage(shown.begin() + std::min(first, last), shown.begin() + last);
        const std::vector<std::shared_ptr<const Made>> made = MakeAll(listing, onPage, false);
        bool leftOut = false;
        for (std::size_t at = 0; at < onPage.size(); ++at) {
            if (!made[at])
                return std::nullopt;  // stopped
            known[static_cast<std::size_t>(onPage[at])] = made[at];
            leftOut = leftOut || made[at]->leftOut.has_value();
        }
        if (leftOut)
            continue;
        std::vector<PagePicture> pictures;
        for (const int row : shown)
            pictures.push_back(PageEntry(description, listing.names[static_cast<std::size_t>(row)],
                                         listing.captions[static_cast<std::size_t>(row)],
                                         known[static_cast<std::size_t>(row)].get()));
        if (shown.empty() && rowCount > 0)
            return std::nullopt;  // no gallery: not one picture could be made
        return TextFile("text/html", IndexPage(description, pictures, page));
    }
}

// Composes the page of one row. Its own picture is made first, with the original if that is a file
// of its own; then the following rows are tried until one is in the gallery, so the link ahead
// leads to a real page.
std::optional<PreviewFile> LivePreview::PictureFile(const Listing& listing, int row)
{
    const GalleryDescription& description = listing.description;
    const int rowCount = static_cast<int>(description.pictures.size());
    const bool originals = description.originalLink && !description.originalSize;
    std::vector<std::shared_ptr<const Made>> known(static_cast<std::size_t>(rowCount));
    for (int other = 0; other < rowCount; ++other)
        known[static_cast<std::size_t>(other)] = KeptFor(listing, other, false, false);
    const std::vector<std::shared_ptr<const Made>> own = MakeAll(listing, {row}, originals);
    if (!own[0] || own[0]->leftOut)
        return std::nullopt;
    known[static_cast<std::size_t>(row)] = own[0];
    // The next row in the gallery, whose picture the page fetches ahead.
    for (int next = row + 1; next < rowCount; ++next) {
        if (known[static_cast<std::size_t>(next)] && known[static_cast<std::size_t>(next)]->leftOut)
            continue;
        const std::vector<std::shared_ptr<const Made>> made = MakeAll(listing, {next}, false);
        if (!made[0])
            return std::nullopt;
        known[static_cast<std::size_t>(next)] = made[0];
        if (!made[0]->leftOut)
            break;
    }
    std::vector<PagePicture> pictures;
    // The position among the shown rows, not the list row: row 5 with row 2 left out has index 4.
    // It is always found, because the row's own entry was checked above.
    int index = -1;
    for (int other = 0; other < rowCount; ++other) {
        const Made* made = known[static_cast<std::size_t>(other)].get();
        if (made && made->leftOut)
            continue;
        if (other == row)
            index = static_cast<int>(pictures.size());
        pictures.push_back(PageEntry(description, listing.names[static_cast<std::size_t>(other)],
                                     listing.captions[static_cast<std::size_t>(other)], made));
    }
    return TextFile("text/html", PicturePage(description, pictures, index));
}

// Finds the row by the name before the last dash, then compares the whole file name with the one
// the current digest gives. A link to an earlier version of the picture therefore yields nothing,
// not other contents.
std::optional<PreviewFile> LivePreview::JpegFile(const Listing& listing, bool thumbnail, std::string_view file)
{
    // NAME-0123abcd.jpg, or NAME-original-0123abcd.jpg for the copy of an original.
    const std::size_t dash = file.rfind('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    // Cut at the last dash because names may contain dashes: "sea-2-0123abcd.jpg" gives "sea-2".
    const std::string stem(file.substr(0, dash));
    struct Candidate {
        int row;
        bool original;
    };
    // "sea-original" can be a picture of that name or the original of "sea". Both are tried, and
    // the digest in the file name decides.
    std::vector<Candidate> candidates;
    if (const auto found = listing.rowOfName.find(stem); found != listing.rowOfName.end())
        candidates.push_back({found->second, false});
    constexpr std::string_view kOriginal = "-original";
    if (!thumbnail && stem.ends_with(kOriginal)) {
        if (const auto found = listing.rowOfName.find(stem.substr(0, stem.size() - kOriginal.size()));
            found != listing.rowOfName.end())
            candidates.push_back({found->second, true});
    }
    const bool originals = listing.description.originalLink && !listing.description.originalSize;
    for (const Candidate& candidate : candidates) {
        if (candidate.original && !originals)
            continue;
        const std::shared_ptr<const Made> made = MakeOne(listing, candidate.row, candidate.original);
        if (!made || made->leftOut)
            continue;
        const std::string& name = listing.names[static_cast<std::size_t>(candidate.row)];
        using Version = std::pair<const std::string*, const Made::Bytes*>;
        std::vector<Version> versions;
        if (candidate.original)
            versions = {{&made->originalDigest, &made->originalBytes}};
        else if (thumbnail)
            versions = {{&made->thumbnailDigest, &made->thumbnailBytes},
                        {&made->thumbnail2xDigest, &made->thumbnail2xBytes}};
        else
            versions = {{&made->pictureDigest, &made->pictureBytes}, {&made->picture2xDigest, &made->picture2xBytes}};
        for (const auto& [digest, bytes] : versions) {
            // Both sizes are tried, as the name shows only the digest and not which version it
            // belongs to.
            if (!digest->empty() && *bytes &&
                DigestNamed(candidate.original ? name + std::string(kOriginal) : name, *digest) == file)
                return PreviewFile{"image/jpeg", **bytes};
        }
    }
    return std::nullopt;
}

namespace {

// Turns a made picture into what the page functions take. Without one, or for a left-out picture,
// only name and caption are filled and the file names stay empty.
PagePicture PageEntry(const GalleryDescription& description, const std::string& name, const std::string& caption,
                      const LivePreview::Made* made)
{
    PagePicture entry;
    entry.name = name;
    entry.caption = caption;
    if (!made || made->leftOut)
        return entry;
    const auto named = [&](const std::string& digest) {
        return digest.empty() ? std::string() : DigestNamed(name, digest);
    };
    entry.pictureFile = named(made->pictureDigest);
    entry.thumbnailFile = named(made->thumbnailDigest);
    entry.picture = made->picture;
    entry.thumbnail = made->thumbnail;
    entry.picture2xFile = named(made->picture2xDigest);
    entry.thumbnail2xFile = named(made->thumbnail2xDigest);
    entry.taken = made->taken;
    entry.about = made->about;
    // Pictures in original size serve as their own original, so the link names the same file.
    // Otherwise it gets the "-original" name that JpegFile takes apart again, and only once the
    // digest is known.
    if (description.originalLink && description.originalSize)
        entry.originalLink = entry.pictureFile;
    else if (description.originalLink && !made->originalDigest.empty())
        entry.originalLink = DigestNamed(name + "-original", made->originalDigest);
    return entry;
}

}  // namespace

}  // namespace gallery
