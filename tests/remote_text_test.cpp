// The sizes read from an FTP server's long listing: regular files only, the name whole after the
// eighth field, and every line of another kind or shape leaving the listing not whole.
#include "system/remote_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// An expected row pairs a listing with two separate answers, because a listing that is not whole
// can still give sizes: the link row expects a.jpg with 5 and `whole` false.
struct ListingCase {
    const char* name;
    const char* text;
    std::map<std::string, std::int64_t> sizes;
    bool whole;
};

// Fields are parted by runs of blanks, while blanks inside a name are kept, so `a  b` comes back
// with both. An empty file is an entry of size 0, not a missing one, and an empty listing counts
// as whole.
const ListingCase kListingCases[] = {
    {"FilesFoldersAndTotal",
     "total 12\r\n"
     "-rw-r--r--    1 1001     1001         1336 Jan 03 14:49 DSC_0001.html\r\n"
     "drwxr-xr-x    2 1001     1001         4096 Jan 03 14:49 thumbs\r\n"
     "-rw-r--r--    1 1001     1001     21716131 Dec 24  2025 big picture.jpg\r\n",
     {{"DSC_0001.html", 1336}, {"big picture.jpg", 21716131}},
     true},
    {"EmptyFileAndLfOnly", "-rw-------   1 ftp ftp 0 Jan  3 09:00 .hidden\n", {{".hidden", 0}}, true},
    {"NameOfSpacesInside", "-rw-r--r-- 1 u g 7 Jan 03 14:49 a  b\n", {{"a  b", 7}}, true},
    {"Nothing", "", {}, true},
    {"LinkLeavesItNotWhole",
     "lrwxrwxrwx 1 u g 9 Jan 03 14:49 index.html -> other.html\n-rw-r--r-- 1 u g 5 Jan 03 14:49 a.jpg\n",
     {{"a.jpg", 5}},
     false},
    {"SizeNotANumber", "-rw-r--r-- 1 u g 12k Jan 03 14:49 a.jpg\n", {}, false},
    {"NegativeSize", "-rw-r--r-- 1 u g -5 Jan 03 14:49 a.jpg\n", {}, false},
    {"TooFewFields", "-rw-r--r-- 1 u g 5 a.jpg\n", {}, false},
    {"NoNameAfterTheDate", "-rw-r--r-- 1 u g 5 Jan 03 14:49 \n", {}, false},
    {"AnotherFormat", "type=file;size=5; a.jpg\n", {}, false},
};

class LongListingTest : public testing::TestWithParam<ListingCase> {};

TEST_P(LongListingTest, TellsTheSizesOfRegularFilesAndWhetherItReadEveryLine)
{
    const ListingCase& c = GetParam();
    // Starting from the opposite of the expected answer makes the row fail if the call never
    // writes through the pointer.
    bool whole = !c.whole;
    EXPECT_EQ(platform::SizesInLongListing(c.text, &whole), c.sizes);
    EXPECT_EQ(whole, c.whole);
}

// The row's name becomes part of the test's name, so gtest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Listings, LongListingTest, testing::ValuesIn(kListingCases),
                         [](const testing::TestParamInfo<ListingCase>& row) { return row.param.name; });

}  // namespace
