// The record of a gallery's files as it is written and read back, and what a tampered one gives.
#include "gallery/record.h"
#include "gallery_test_support.h"
#include "peak_memory.h"

namespace {

using namespace gallery_test;

TEST(GalleryRecordTest, RecordReadsBackWhatWasWritten)
{
    gallery::GalleryRecord record;
    record.complete = false;
    record.key = "k\tey";
    record.files = {
        {"index.html", 12, "sha256:00ff"}, {"thumbs/a\tb-01234567.jpg", 7, "sha256:aa"}, {"style.css", 0, ""}};
    record.pictures.push_back({"a\tb",
                               "hmac-sha256:\\x\n",
                               "1024x768/160x120/v1",
                               {4, 3},
                               {2, 1},
                               "a\tb-76543210.jpg",
                               "a\tb-01234567.jpg",
                               "a\tb-89abcdef.jpg",
                               "a\tb-00000001.jpg",
                               "a\tb-original-00000002.jpg"});
    // One without larger versions, as a small source gives (and as older records hold every picture),
    // and one with the copy of its original but no larger versions.
    record.pictures.push_back(
        {"c", "hmac-sha256:00", "1024x768/160x120/v1", {4, 3}, {2, 1}, "c-76543210.jpg", "c-01234567.jpg", "", "", ""});
    record.pictures.push_back({"d",
                               "hmac-sha256:01",
                               "1024x768/160x120/originals/v1",
                               {4, 3},
                               {2, 1},
                               "d-76543210.jpg",
                               "d-01234567.jpg",
                               "",
                               "",
                               "d-original-00000003.jpg"});
    const std::string text = gallery::FormatRecord(record);
    // A picture without the optional fields is written as records before them had it.
    EXPECT_NE(text.find("\tc-76543210.jpg\tc-01234567.jpg\n"), std::string::npos) << text;
    const auto parsed = gallery::ParseRecord(text);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->complete);
    EXPECT_EQ(parsed->key, record.key);
    ASSERT_EQ(parsed->files.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(parsed->files[index].name, record.files[index].name);
        EXPECT_EQ(parsed->files[index].size, record.files[index].size);
        EXPECT_EQ(parsed->files[index].digest, record.files[index].digest);
    }
    ASSERT_EQ(parsed->pictures.size(), 3u);
    EXPECT_EQ(parsed->pictures[0].sourceKey, "hmac-sha256:\\x\n");
    EXPECT_EQ(parsed->pictures[0].thumbnailFile, "a\tb-01234567.jpg");
    EXPECT_EQ(parsed->pictures[0].thumbnail.height, 1);
    EXPECT_EQ(parsed->pictures[0].picture2xFile, "a\tb-89abcdef.jpg");
    EXPECT_EQ(parsed->pictures[0].thumbnail2xFile, "a\tb-00000001.jpg");
    EXPECT_EQ(parsed->pictures[0].originalFile, "a\tb-original-00000002.jpg");
    EXPECT_EQ(parsed->pictures[1].pictureFile, "c-76543210.jpg");
    EXPECT_EQ(parsed->pictures[1].picture2xFile, "");
    EXPECT_EQ(parsed->pictures[1].thumbnail2xFile, "");
    EXPECT_EQ(parsed->pictures[1].originalFile, "");
    EXPECT_EQ(parsed->pictures[2].picture2xFile, "");
    EXPECT_EQ(parsed->pictures[2].originalFile, "d-original-00000003.jpg");
    // A line of twelve fields, as the record before the original's copy had a field, reads as it did;
    // an original's copy that points out of the folder makes the entry untrusted.
    const auto older = gallery::ParseRecord(
        "bildkranz-gallery 1\nstate\tcomplete\npicture\te\tk\ts\t4\t3\t2\t1\te-0.jpg\te-1.jpg\te-2.jpg\te-3.jpg\n"
        "picture\tf\tk\ts\t4\t3\t2\t1\tf-0.jpg\tf-1.jpg\t\t\t../f-original.jpg\n");
    ASSERT_TRUE(older);
    ASSERT_EQ(older->pictures.size(), 1u);
    EXPECT_EQ(older->pictures[0].thumbnail2xFile, "e-3.jpg");
    EXPECT_EQ(older->pictures[0].originalFile, "");
    EXPECT_FALSE(gallery::ParseRecord("some other program's file\n"));
}

TEST(GalleryRecordTest, EntriesThatPointOutOfTheGalleryAreNotTaken)
{
    const auto parsed = gallery::ParseRecord(
        "bildkranz-gallery 1\nstate\tcomplete\nfile\t../outside.html\nfile\t/etc/passwd\nfile\tpictures/../../x\n"
        "file\tother/x.jpg\nfile\tthumbs/ok.jpg\t3\tsha256:ab\nfile\t..\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->files.size(), 1u);
    EXPECT_EQ(parsed->files[0].name, "thumbs/ok.jpg");
}

// A tampered record of one line of millions of tabs is read in little memory (it was a quarter
// of a gigabyte per 16 MB, enough to end the program under an address-space limit), and a line of
// more fields than an entry has is no entry.
TEST(GalleryRecordTest, LineOfManyFieldsIsNoEntryAndCostsLittleMemory)
{
    const std::string good = "file\tthumbs/ok.jpg\t3\tsha256:ab\n";
    const auto parsed = gallery::ParseRecord("bildkranz-gallery 1\nstate\tcomplete\n" + good +
                                             "picture\ta\tk\ts\t1\t1\t1\t1\ta-01234567.jpg\ta-76543210.jpg\textra\n"
                                             "file\tthumbs/x.jpg\t3\tsha256:ab\t\t\t\t\t\t\t\t\t\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->files.size(), 1u);
    EXPECT_EQ(parsed->files[0].name, "thumbs/ok.jpg");
    EXPECT_TRUE(parsed->pictures.empty());

    const std::string tabs =
        "bildkranz-gallery 1\nstate\tcomplete\nfile" + std::string(std::size_t{16} << 20, '\t') + "\n" + good;
    const std::optional<test_support::PeakOfCall> peak = test_support::MeasurePeak([&] {
        const auto record = gallery::ParseRecord(tabs);
        return record && record->files.size() == 1;
    });
    ASSERT_TRUE(peak.has_value()) << "the parse did not come back";
    EXPECT_TRUE(peak->succeeded);
    EXPECT_LT(peak->peakBytes, std::int64_t{32} << 20);
}

}  // namespace
