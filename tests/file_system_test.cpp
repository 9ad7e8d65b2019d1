/*
 * Checks file sizes, whole-file reads and folder searches against real entries, mostly made in
 * temporary folders by the tests themselves. A search is used in a fixed order: Start takes a
 * folder and a pattern and tells whether anything matches, Next moves to a match and gives its
 * kind, and the name and size then belong to that match until the next call. EntryKind::None marks
 * the end. Most search tests gather the matches into maps or sets, so they compare content only;
 * the order has a test of its own that keeps a vector.
 */
#include "system/file_system.h"

#include "cpu_time.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::DirectorySearch;
using platform::EntryKind;

// A temporary folder with the kinds of entry a search meets.
class SearchFolder : public TempFolder {
public:
    // Sets the length without writing data, so on file systems with sparse files even a file of
    // more than 4 GiB takes hardly any space. Where it is read, the content is zero bytes.
    void WriteSparse(const std::string& name, off_t length) const
    {
        const int file = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::ftruncate(file, length), 0);
        ::close(file);
    }
    void MakeFolder(const std::string& name) const { ASSERT_EQ(::mkdir((*this / name).c_str(), 0700), 0); }
    // The target is stored as given and need not exist, which is how the dangling links are made.
    void Link(const std::string& name, const std::string& target) const
    {
        ASSERT_EQ(::symlink(target.c_str(), (*this / name).c_str()), 0);
    }
};

// Every entry a search yields, by name, with its kind; checks that no name comes twice.
std::map<std::string, EntryKind> ListAll(DirectorySearch& search)
{
    // The map puts the names into its own byte order, so comparing two of these results says
    // nothing about the order in which the search gave them.
    std::map<std::string, EntryKind> found;
    // The name is read before Next moves on, because it belongs to the current match only. A name
    // coming twice makes emplace report false.
    for (EntryKind kind = search.Next(); kind != EntryKind::None; kind = search.Next())
        EXPECT_TRUE(found.emplace(search.EntryName(), kind).second) << search.EntryName();
    return found;
}

// The result is a signed 32-bit number with two markers, -1 for nothing there and -2 for a folder.
// Bigger sizes keep their low 32 bits: 4 GiB + 5 gives 5, and 3,000,000,000 - 4,294,967,296 gives
// -1,294,967,296. A negative result is therefore not always a marker.
TEST(FileSize, GivesLowThirtyTwoBitsOfTheSizeAndMarksMissingAndFolders)
{
    SearchFolder folder;
    folder.Write("empty.jpg", "");
    folder.Write("thousand.jpg", std::string(1000, 'x'));
    // The one is an off_t because shifting a plain int by 32 bits is undefined.
    folder.WriteSparse("four-gib-and-five.jpg", (off_t{1} << 32) + 5);
    folder.WriteSparse("three-billion.jpg", 3'000'000'000);
    folder.MakeFolder("sub");
    folder.Link("link-to-file.jpg", folder / "thousand.jpg");
    folder.Link("dangling.jpg", folder / "nothing-here");
    folder.Link("link-to-folder", folder / "sub");

    struct Case {
        const char* name;
        std::string path;
        std::int32_t size;
    };
    // One trailing separator is dropped before the path is looked up, so a file named with one
    // still gives its size, while a second one makes it count as missing. Links are followed,
    // hence a link to nothing counts as nothing.
    const Case cases[] = {
        {"empty file", folder / "empty.jpg", 0},
        {"1000 bytes", folder / "thousand.jpg", 1000},
        {"4 GiB + 5 keeps the low bits", folder / "four-gib-and-five.jpg", 5},
        {"3,000,000,000 wraps negative", folder / "three-billion.jpg", -1294967296},
        {"missing", folder / "missing.jpg", -1},
        {"empty path", "", -1},
        {"folder", folder / "sub", -2},
        {"folder with trailing separator", folder / "sub/", -2},
        {"root", "/", -2},
        {"trailing separator on a file is ignored", folder / "thousand.jpg/", 1000},
        {"only one trailing separator is ignored", folder / "thousand.jpg//", -1},
        {"link to a file gives the file's size", folder / "link-to-file.jpg", 1000},
        {"dangling link counts as nothing", folder / "dangling.jpg", -1},
        {"link to a folder counts as folder", folder / "link-to-folder", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::FileSize(c.path), c.size);
    }
}

// The content as text, empty when there is none.
std::string ContentOf(const std::optional<platform::FileContent>& file)
{
    // A failed read and an empty file both give an empty text here, so the tests check the
    // optional itself before comparing content.
    return file ? std::string(reinterpret_cast<const char*>(file->data.get()), file->size) : std::string();
}

// An empty file is a successful read of size 0, not a failure.
TEST(ReadFileWhole, ReturnsTheBytesExactlyIncludingNuls)
{
    SearchFolder folder;
    // The length is given because a string built from the literal alone would stop at the first
    // NUL: a, NUL, b, CR, LF, 0xFF and NUL make 7 bytes.
    const std::string content("a\0b\r\n\xff\0", 7);
    folder.Write("data.bin", content);
    folder.Write("empty.ini", "");

    // Both pairs must have the same type for the braced list to be deduced, which is why the empty
    // content is written as a std::string.
    for (const auto& [name, expected] : {std::pair{"data.bin", content}, std::pair{"empty.ini", std::string()}}) {
        // Starts with a value that success does not give, so the check for None proves that the
        // call wrote it.
        platform::FileError error = platform::FileError::Other;
        const auto read = platform::ReadFileWhole(folder / name, 1024, &error);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(error, platform::FileError::None) << name;
        EXPECT_EQ(ContentOf(read), expected) << name;
    }
}

// The stated size is only a first guess: reading goes on until the end of the file, and the limit
// is held against the bytes really read.
TEST(ReadFileWhole, ReadsPastAStatedSizeThatIsTooSmallButNotPastTheLimit)
{
    // Files under /proc report a size of 0 but have content, like a file that grew after fstat.
    const auto status = platform::ReadFileWhole("/proc/self/status", std::int64_t{1} << 20);
    ASSERT_TRUE(status);
    const std::string content = ContentOf(status);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // content begins with "Name:".
    EXPECT_EQ(content.rfind("Name:", 0), 0u);
    EXPECT_NE(content.find("\nPid:"), std::string::npos);

    platform::FileError error = platform::FileError::None;
    // The stated size of 0 is below the limit of 16, so the excess can be noticed only while
    // reading.
    EXPECT_FALSE(platform::ReadFileWhole("/proc/self/status", 16, &error));
    EXPECT_EQ(error, platform::FileError::TooLarge);
}

// The limit is inclusive: a file of exactly 1 MiB is read, one byte more is TooLarge. Folders and
// pipes give Other, and a missing file or an empty path gives NotFound, so a caller can tell the
// reasons apart.
TEST(ReadFileWhole, RefusesWhatIsNotARegularFileAndTellsAFileOverTheLimitApart)
{
    SearchFolder folder;
    folder.MakeFolder("sub");
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    constexpr off_t kLimit = off_t{1} << 20;
    folder.WriteSparse("at-limit", kLimit);
    folder.WriteSparse("over-limit", kLimit + 1);

    const auto atLimit = platform::ReadFileWhole(folder / "at-limit", kLimit);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->size, static_cast<std::size_t>(kLimit));
    platform::FileError error = platform::FileError::None;
    EXPECT_FALSE(platform::ReadFileWhole(folder / "over-limit", kLimit, &error));
    EXPECT_EQ(error, platform::FileError::TooLarge);

    struct Case {
        const char* name;
        std::string path;
        platform::FileError error;
    };
    const Case refused[] = {
        {"missing", folder / "missing.ini", platform::FileError::NotFound},
        {"empty path", "", platform::FileError::NotFound},
        {"folder", folder / "sub", platform::FileError::Other},
        {"fifo, without hanging on the open", folder / "pipe", platform::FileError::Other},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Reset for each case to a value that no case expects, so an error left unset is noticed.
        platform::FileError why = platform::FileError::None;
        EXPECT_FALSE(platform::ReadFileWhole(c.path, kLimit, &why));
        EXPECT_EQ(why, c.error);
    }
}

// A folder holding name matches of many kinds: upper and mixed case, a hidden name, names with
// characters of several bytes, one that is not valid UTF-8, a folder, and links to a file, to a
// folder and to nothing. Two names, photo.jpeg and the bare jpg, come close to "*.jpg" without
// matching it.
class DirectorySearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("IMG_0001.JPG", "1");
        folder_.Write("b.jpg", "22");
        folder_.Write("c.Jpg", "333");
        folder_.Write("photo.jpeg", "");
        folder_.Write("notes.txt", "");
        folder_.Write("jpg", "");
        folder_.Write(".hidden.jpg", "");
        folder_.Write("\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg", "");
        folder_.Write("\xe9t\xe9.jpg", "");  // Latin-1, not UTF-8
        folder_.MakeFolder("x.jpg");
        folder_.Link("to-folder.jpg", folder_ / "x.jpg");
        folder_.Link("to-file.jpg", folder_ / "b.jpg");
        folder_.Link("dangling.jpg", folder_ / "gone");
    }

    SearchFolder folder_;
};

// Links take the kind of what they point to, and a link to nothing counts as a file. Names
// starting with a dot are matched like others, and folders are reported too, so a caller that
// wants files has to look at the kind.
TEST_F(DirectorySearchTest, MatchesWithoutRegardToCaseAndTellsFoldersFromFiles)
{
    DirectorySearch search;
    ASSERT_TRUE(search.Start(folder_.Path(), "*.jpg"));
    const std::map<std::string, EntryKind> expected = {
        {"IMG_0001.JPG", EntryKind::File},
        {"b.jpg", EntryKind::File},
        {"c.Jpg", EntryKind::File},
        {".hidden.jpg", EntryKind::File},
        {"\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg", EntryKind::File},
        {"\xe9t\xe9.jpg", EntryKind::File},
        {"x.jpg", EntryKind::Folder},
        {"to-folder.jpg", EntryKind::Folder},
        {"to-file.jpg", EntryKind::File},
        {"dangling.jpg", EntryKind::File},
    };
    EXPECT_EQ(ListAll(search), expected);
}

// The order the search hands out its matches in. Letters are compared without case first, and the
// bytes decide only between names that are equal that way, so two different names never tie.
TEST(ListsBefore, LettersWithoutRegardToCaseThenBytes)
{
    struct Case {
        const char* first;
        const char* second;
    };
    // In "10.jpg" before "9.jpg" the digit 1 is compared with 9 and decides at once; numbers are
    // not read as a whole.
    const Case ordered[] = {
        {"a.jpg", "B.jpg"},
        {"A.jpg", "b.jpg"},
        {"A.jpg", "a.jpg"},  // equal but for case: the bytes decide
        {"IMG_0001.JPG", "img_0001.jpg"},
        {"img_0001.jpg", "IMG_0002.JPG"},
        {"a.jpg", "a.jpg.jpg"},         // a name before every longer name it begins
        {"_x.jpg", "a.jpg"},            // '_' (0x5F) before letters once they are folded
        {"Z.jpg", "\xc3\x84pfel.jpg"},  // bytes above ASCII after every letter
        {"10.jpg", "9.jpg"},            // digits one by one, as the bytes stand
    };
    for (const Case& c : ordered) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_TRUE(platform::ListsBefore(c.first, c.second));
        // The reverse must be false, and so must a name against itself below; sorting with a
        // comparison that breaks either rule is undefined.
        EXPECT_FALSE(platform::ListsBefore(c.second, c.first));
    }
    EXPECT_FALSE(platform::ListsBefore("same.jpg", "same.jpg"));
}

// Takes the names in the order Next gives them and compares them with a list written out by hand.
// Folders are sorted in among the files, not put before or after them.
TEST(DirectorySearch, HandsOutTheMatchesSortedByName)
{
    SearchFolder folder;
    // Made in reverse, so that the system's own order (creation or hash order) is no help.
    // Among them names that agree in their first 16 letters, or in all but case, and names of 15,
    // 16 and 17 bytes that begin one another.
    const std::vector<std::string> sorted = {"_first.jpg",
                                             "a.jpg",
                                             "B.jpg",
                                             "holiday-2024-su.jpg",
                                             "holiday-2024-sum.jpg",
                                             "Holiday-2024-summer-01.jpg",
                                             "holiday-2024-summer-01.jpg",
                                             "holiday-2024-summer-01.jpg.jpg",
                                             "HOLIDAY-2024-SUMMER-02.jpg",
                                             "holiday-2024-summer-1.jpg",
                                             "IMG_0001.JPG",
                                             "img_0001.jpg",
                                             "img_0002.jpg",
                                             "Z.jpg",
                                             "\xc3\x84pfel.jpg"};
    for (auto name = sorted.rbegin(); name != sorted.rend(); ++name)
        folder.Write(*name, "");
    folder.MakeFolder("c.jpg");
    DirectorySearch search;
    ASSERT_TRUE(search.Start(folder.Path(), "*.jpg"));
    // Taken right after Start, because the count is 0 once the search has reached its end.
    const std::size_t matches = search.MatchCount();
    std::vector<std::string> listed;
    while (search.Next() != EntryKind::None)
        listed.push_back(search.EntryName());
    std::vector<std::string> expected = sorted;
    // Position 3 lies behind _first.jpg, a.jpg and B.jpg, where the folder belongs by its name.
    expected.insert(expected.begin() + 3, "c.jpg");
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(matches, expected.size());
    EXPECT_EQ(search.MatchCount(), 0u);
    // Ties the handwritten list to ListsBefore, so the search and the public comparison cannot
    // drift apart unnoticed.
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(), platform::ListsBefore));
}

// A pattern has to cover the name from its first to its last character: "jpg" finds only the entry
// called jpg, and "b.jpg?" finds nothing because the question mark needs one more character.
TEST_F(DirectorySearchTest, PatternsMatchWholeNames)
{
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    // "*o*o*" needs two o's: photo.jpeg and to-folder.jpg have them, notes.txt and to-file.jpg
    // have only one. In the name that is not valid UTF-8 a question mark stands for a single byte.
    const Case cases[] = {
        {"?.jpg", {"b.jpg", "c.Jpg", "x.jpg"}},
        {"img_????.jpg", {"IMG_0001.JPG"}},
        {"*.JPEG", {"photo.jpeg"}},
        {"jpg", {"jpg"}},
        {"*jpg",
         {"IMG_0001.JPG", "b.jpg", "c.Jpg", ".hidden.jpg", "jpg", "x.jpg", "to-folder.jpg", "to-file.jpg",
          "dangling.jpg", "\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg", "\xe9t\xe9.jpg"}},
        {"*o*o*", {"photo.jpeg", "to-folder.jpg"}},
        {"*.t?t", {"notes.txt"}},
        // "?" stands for one character of a UTF-8 name, whatever its byte count.
        {"?rlaub ? Caf?.jpg", {"\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg"}},
        {"?t?.jpg", {"\xe9t\xe9.jpg"}},
        {"\xc3\x9crlaub*", {"\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg"}},
        {"b.jpg?", {}},
        {"*.png", {}},
        // A "*" stops only between characters: a byte inside a UTF-8 character never starts a match.
        {"*\xa9.jpg", {}},
        {"*caf\xc3\xa9.JPG", {"\xc3\x9crlaub \xe2\x80\x93 Caf\xc3\xa9.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DirectorySearch search;
        // Start answers false when nothing matches, and listing such a search is still allowed: it
        // ends at once and leaves the set empty.
        EXPECT_EQ(search.Start(folder_.Path(), c.pattern), !c.names.empty());
        std::set<std::string> found;
        for (const auto& [name, kind] : ListAll(search))
            found.insert(name);
        EXPECT_EQ(found, c.names);
    }
}

// "*.jpg" and the patterns that mean the same (more stars, other case) find the same entries.
TEST_F(DirectorySearchTest, EquivalentPatternsFindTheSameEntries)
{
    DirectorySearch plain;
    ASSERT_TRUE(plain.Start(folder_.Path(), "*.jpg"));
    const std::map<std::string, EntryKind> expected = ListAll(plain);
    // Several stars in a row mean the same as one, and the case of the pattern matters as little
    // as that of the names.
    for (const char* pattern : {"**.jpg", "***.jpg", "*.JPG", "*.jPg"}) {
        SCOPED_TRACE(pattern);
        DirectorySearch search;
        ASSERT_TRUE(search.Start(folder_.Path(), pattern));
        EXPECT_EQ(ListAll(search), expected);
    }
}

// The size of an entry is what FileSize tells for the folder and the name joined: links count as
// what they point to, folders and links to nothing are marked.
TEST(DirectorySearch, EntrySizeIsTheSizeOfTheJoinedPath)
{
    SearchFolder folder;
    folder.Write("thousand.jpg", std::string(1000, 'x'));
    folder.Write("empty.jpg", "");
    folder.WriteSparse("four-gib-and-five.jpg", (off_t{1} << 32) + 5);
    folder.WriteSparse("three-billion.jpg", 3'000'000'000);
    folder.MakeFolder("folder.jpg");
    folder.Link("to-file.jpg", folder / "thousand.jpg");
    folder.Link("to-folder.jpg", folder / "folder.jpg");
    folder.Link("dangling.jpg", folder / "gone");
    const std::map<std::string, std::int32_t> expected = {
        {"dangling.jpg", -1},
        {"empty.jpg", 0},
        {"folder.jpg", -2},
        {"four-gib-and-five.jpg", 5},
        {"three-billion.jpg", -1294967296},
        {"thousand.jpg", 1000},
        {"to-file.jpg", 1000},
        {"to-folder.jpg", -2},
    };

    DirectorySearch search;
    // Without a current match the size is -1, the same value as for a link to nothing. That holds
    // before Start, between Start and the first Next, and after the end.
    EXPECT_EQ(search.EntrySize(), -1);
    ASSERT_TRUE(search.Start(folder.Path(), "*.jpg"));
    EXPECT_EQ(search.EntrySize(), -1);
    std::map<std::string, std::int32_t> sizes;
    while (search.Next() != EntryKind::None) {
        // Stored by name and compared with the table afterwards, while the line below compares it
        // with FileSize on the joined path at once, so the two ways of asking cannot disagree.
        sizes[search.EntryName()] = search.EntrySize();
        EXPECT_EQ(search.EntrySize(), platform::FileSize(folder / search.EntryName())) << search.EntryName();
    }
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(search.EntrySize(), -1);
}

// Tells that both spellings of the folder find the same names and kinds.
TEST_F(DirectorySearchTest, FolderWithTrailingSeparatorGetsNoSecondOne)
{
    DirectorySearch withSeparator;
    DirectorySearch without;
    ASSERT_TRUE(withSeparator.Start(folder_.Path() + "/", "*.jpg"));
    ASSERT_TRUE(without.Start(folder_.Path(), "*.jpg"));
    EXPECT_EQ(ListAll(withSeparator), ListAll(without));
}

// The name is empty before the first Next and again after the end, and further calls of Next keep
// giving None without starting over.
TEST_F(DirectorySearchTest, EndsWithNoneAndStaysThere)
{
    DirectorySearch search;
    ASSERT_TRUE(search.Start(folder_.Path(), "b.jpg"));
    EXPECT_EQ(search.EntryName(), "");
    ASSERT_EQ(search.Next(), EntryKind::File);
    EXPECT_EQ(search.EntryName(), "b.jpg");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(search.Next(), EntryKind::None);
        EXPECT_EQ(search.EntryName(), "");
    }
    // A search can be started again after its end, and a new start replaces an open one.
    ASSERT_TRUE(search.Start(folder_.Path(), "*.jpg"));
    ASSERT_NE(search.Next(), EntryKind::None);
    // The search for "*.jpg" still has matches left here. The new start drops them, so the next
    // entry is notes.txt and then the end.
    ASSERT_TRUE(search.Start(folder_.Path(), "notes.txt"));
    EXPECT_EQ(search.Next(), EntryKind::File);
    EXPECT_EQ(search.EntryName(), "notes.txt");
    EXPECT_EQ(search.Next(), EntryKind::None);
}

// A folder searched for several patterns is read once per search object; a new search reads it again.
TEST_F(DirectorySearchTest, OneSearchReadsAFolderOnceForAllItsPatterns)
{
    DirectorySearch search;
    ASSERT_TRUE(search.Start(folder_.Path(), "*.jpg"));
    // Written after the first Start has read the folder. The same object does not see it, although
    // the pattern fits, because a second Start on the same folder uses the names already read.
    folder_.Write("later.bmp", "");
    EXPECT_FALSE(search.Start(folder_.Path(), "*.bmp"));
    // An unsuccessful Start does not spoil the names held: another pattern still finds its entry
    // among them.
    ASSERT_TRUE(search.Start(folder_.Path(), "*.txt"));
    EXPECT_EQ(search.Next(), EntryKind::File);
    EXPECT_EQ(search.EntryName(), "notes.txt");

    // A new object reads the folder for itself and so finds the late file. Code that has to see
    // new entries needs a new search.
    DirectorySearch fresh;
    ASSERT_TRUE(fresh.Start(folder_.Path(), "*.bmp"));
    EXPECT_EQ(fresh.Next(), EntryKind::File);
    EXPECT_EQ(fresh.EntryName(), "later.bmp");
}

// No match, no folder, a file in place of the folder and an empty pattern all give the same
// answer, false, so the caller cannot tell from it which one it was. Next may still be called and
// gives None each time.
TEST_F(DirectorySearchTest, DoesNotStartWithoutMatchOrReadableFolder)
{
    struct Case {
        const char* name;
        std::string folder;
        const char* pattern;
    };
    const Case cases[] = {
        {"no entry matches", folder_.Path(), "*.bmp"},
        {"missing folder", folder_ / "missing", "*.jpg"},
        {"a file, not a folder", folder_ / "b.jpg", "*"},
        {"empty pattern", folder_.Path(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectorySearch search;
        EXPECT_FALSE(search.Start(c.folder, c.pattern));
        EXPECT_EQ(search.Next(), EntryKind::None);
        EXPECT_EQ(search.Next(), EntryKind::None);
    }
}

TEST(DirectorySearch, FolderWithoutReadPermissionDoesNotStart)
{
    // Root is not held back by the permission bits, so the search would start and the test would
    // fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    SearchFolder folder;
    folder.Write("a.jpg", "");
    // Write and execute without read: entries could still be opened by name, but the folder cannot
    // be listed, which is what a search needs.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0300), 0);
    DirectorySearch search;
    EXPECT_FALSE(search.Start(folder.Path(), "*.jpg"));
}

// Guards against a search whose cost grows too fast with the number of entries. The files are made
// outside the measured part, so only listing, matching and sorting count.
TEST(DirectorySearch, ListsTenThousandEntriesQuickly)
{
    SearchFolder folder;
    for (int i = 0; i < 10'000; ++i) {
        // Even numbers get the upper-case ending and match "*.jpg", odd ones do not, which gives
        // 5,000 matches out of 10,000.
        const std::string name = "picture-" + std::to_string(i) + (i % 2 == 0 ? ".JPG" : ".txt");
        const int file = ::open((folder / name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }

    int files = 0;
    // Processor time is measured rather than elapsed time, so waiting for other processes does not
    // count. A failed assertion in the lambda leaves only the lambda; the count then stays 0 and
    // the check below fails as well.
    const double seconds = test_support::CpuSecondsFor([&] {
        DirectorySearch search;
        ASSERT_TRUE(search.Start(folder.Path(), "*.jpg"));
        // Stops at the first result that is not a file, which is the end here because the folder
        // holds nothing but files.
        while (search.Next() == EntryKind::File)
            ++files;
    });

    EXPECT_EQ(files, 5'000);
    std::printf("10,000 entries, 5,000 matches: %.2f ms of processor time\n", seconds * 1000);
    // The limit is 100 ms, stretched by the factor that the timing helper gives for slower builds
    // or machines.
    EXPECT_LT(seconds * 1000, 100.0 * test_support::kCpuSlowdown);
}

}  // namespace
