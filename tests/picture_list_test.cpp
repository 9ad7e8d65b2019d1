// The picture list: filling it from the file dialog and from a folder, the state it leaves for the
// preview, and the size texts of its second column.
#include "interaction_fixture.h"

#include "interaction/picture_list.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace gadget = app::gadget;
namespace fs = std::filesystem;

// Each helper sets the answer the dialog will give and then runs the real picking code, so a test
// reads the outcome from the table cells and from program.state. In the cells, column 0 holds the
// name or path, column 1 the size text, and columns 2 and 3 the width and height, which listing
// leaves empty.
class PictureListTest : public InteractionFixture {
protected:
    void SetUp() override { StartWithShippedData(); }

    // A fresh folder inside the test's temporary folder.
    fs::path MakeFolder(const std::string& name)
    {
        const fs::path path = folder.Path() / name;
        fs::create_directories(path);
        return path;
    }

    int Rows() const { return gadgets.CountRows(gadget::kPictureList); }
    std::string Cell(int row, int column) const { return gadgets.GetCell(gadget::kPictureList, row, column); }

    void ExpectWidthAndHeightColumnsEmpty() const
    {
        for (int row = 0; row < Rows(); ++row) {
            EXPECT_EQ(Cell(row, 2), "") << row;
            EXPECT_EQ(Cell(row, 3), "") << row;
        }
    }

    void PickFolderAnswered(const fs::path& path)
    {
        dialogs.folderReplies = {PathText(path)};
        interaction::PickFolder(program);
    }

    // The one reply is itself a list of paths. An empty argument is therefore a dialog that
    // returns without a chosen path, and it leaves PickedFiles without a value if there was none
    // before.
    void PickFilesAnswered(const std::vector<std::string>& paths)
    {
        dialogs.fileReplies = {paths};
        interaction::PickFiles(program);
    }
};

// The files are created in an order that differs from the expected rows, so the grouping by
// pattern shows: the three .jpg entries come first, then .bmp, then .png. X.JPG proves that the
// pattern ignores case, and x.jpg that folders are not filtered out. The test needs a file system
// that keeps X.JPG and x.jpg apart.
TEST_F(PictureListTest, FolderListsJpegThenBitmapThenPngEntriesFilesAndFoldersAlike)
{
    const fs::path pictures = MakeFolder("pictures");
    MakeFileOfSize(pictures / "a.bmp", 1024);
    MakeFileOfSize(pictures / "b.jpg", 1536);
    MakeFileOfSize(pictures / "c.png", 0);
    MakeFileOfSize(pictures / "X.JPG", 1000);
    fs::create_directory(pictures / "x.jpg");
    for (const char* unlisted : {"notes.txt", "d.jpeg", "e.jpg.txt", "bmp", "f.gif"})
        MakeFileOfSize(pictures / unlisted, 10);

    program.state.pickMode = 1;
    PickFolderAnswered(pictures);

    const std::vector<std::pair<std::string, std::string>> requests = {{"Verzeichnis", "/"}};
    EXPECT_EQ(dialogs.folderRequests, requests);
    EXPECT_EQ(program.state.pickMode, 0);
    EXPECT_EQ(program.state.pickedFolder, PathText(pictures) + "/");
    ASSERT_EQ(Rows(), 5);
    // Within one pattern the rows come by name, letters without regard to case, then byte by byte.
    const std::pair<std::string, std::string> jpegRows[] = {{"b.jpg", "1.50"}, {"X.JPG", "0.98"}, {"x.jpg", "-0.00"}};
    // 1536 / 1024 is 1.50 and 1000 / 1024 is 0.9765625, shown as 0.98. The third row is the
    // folder, whose size text -0.00 differs from the 0.00 of the empty file c.png.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 0), jpegRows[row].first) << row;
        EXPECT_EQ(Cell(row, 1), jpegRows[row].second) << row;
    }
    EXPECT_EQ(Cell(3, 0), "a.bmp");
    EXPECT_EQ(Cell(3, 1), "1.00");
    EXPECT_EQ(Cell(4, 0), "c.png");
    EXPECT_EQ(Cell(4, 1), "0.00");
    ExpectWidthAndHeightColumnsEmpty();
    EXPECT_EQ(interaction::PathOfRow(program, 3), PathText(pictures / "a.bmp"));
}

// A link shows the size of what it points to; a link to a folder or to nothing shows the marked size.
TEST_F(PictureListTest, FolderLinksShowTheSizeOfWhatTheyPointTo)
{
    const fs::path pictures = MakeFolder("links");
    MakeFileOfSize(pictures / "target.bmp", 3072);
    fs::create_directory(pictures / "folder.png");
    fs::create_symlink(pictures / "target.bmp", pictures / "a.jpg");
    fs::create_symlink(pictures / "folder.png", pictures / "b.jpg");
    fs::create_symlink(pictures / "gone.bmp", pictures / "c.jpg");
    // A relative target is resolved from the folder of the link, not from the current folder of
    // the process; 3072 bytes give 3.00 here as for the absolute link a.jpg.
    fs::create_symlink("target.bmp", pictures / "d.jpg");

    PickFolderAnswered(pictures);

    using Listed = std::vector<std::pair<std::string, std::string>>;
    const Listed expected = {{"a.jpg", "3.00"}, {"b.jpg", "-0.00"},     {"c.jpg", "-0.00"},
                             {"d.jpg", "3.00"}, {"target.bmp", "3.00"}, {"folder.png", "-0.00"}};
    Listed rows;
    for (int row = 0; row < Rows(); ++row)
        rows.emplace_back(Cell(row, 0), Cell(row, 1));
    EXPECT_EQ(rows, expected);
}

TEST_F(PictureListTest, FolderAnswersThatListNothing)
{
    const fs::path empty = MakeFolder("nothing here");
    MakeFileOfSize(empty / "readme.txt", 5);
    const fs::path full = MakeFolder("full");
    MakeFileOfSize(full / "a.jpg", 5);
    MakeFileOfSize(full / "b.jpg", 5);
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // none: cancel
        std::string pickedFolder;
    };
    const std::vector<Case> cases = {
        {"FolderWithoutPicturesKeepsTheFolder", {PathText(empty)}, PathText(empty) + "/"},
        {"FolderEndingInSeparatorKeepsOneSeparator", {PathText(empty) + "/"}, PathText(empty) + "/"},
        {"UnreadableFolderKeepsTheFolder",
         {PathText(folder.Path() / "missing")},
         PathText(folder.Path() / "missing") + "/"},
        {"CancelEmptiesTheFolder", {}, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Fills two rows first in each round, so that the 0 rows afterwards show a cleared list
        // and not one that was empty from the start. It also sets pickedFolder to another folder,
        // which the tested answer has to replace.
        PickFolderAnswered(full);
        ASSERT_EQ(Rows(), 2);
        dialogs.folderReplies.assign(each.replies.begin(), each.replies.end());
        interaction::PickFolder(program);
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(program.state.pickedFolder, each.pickedFolder);
        EXPECT_EQ(program.state.pickMode, 0);
    }
}

TEST_F(PictureListTest, FileDialogIsAskedForSeveralPicturesWithItsTitleAndPattern)
{
    PickFilesAnswered({});
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const platform::FileDialogRequest& request = dialogs.fileRequests[0];
    EXPECT_EQ(request.title, "Wählen Sie einige Dateien aus");
    EXPECT_EQ(request.initialName, "*.jpg;*.bmp;*.png");
    EXPECT_EQ(request.typeList, "Jpeg,Bitmap und Png");
    EXPECT_EQ(request.typeIndex, 0);
    EXPECT_EQ(request.flags, platform::kSeveralFiles);
    EXPECT_EQ(program.state.pickMode, 1);
    EXPECT_FALSE(program.state.PickedFiles.has_value());
}

TEST_F(PictureListTest, ChosenFilesGiveOneRowEachWithFullPathAndSizeInTheDialogsOrder)
{
    const fs::path pictures = MakeFolder("chosen");
    // The order c, a, b is neither sorted by name nor grouped by pattern as in a folder listing,
    // so the rows show that the dialog's order is kept.
    const std::vector<std::string> paths = {PathText(pictures / "c.png"), PathText(pictures / "a.jpg"),
                                            PathText(pictures / "b.bmp")};
    MakeFileOfSize(paths[0], 0);
    MakeFileOfSize(paths[1], 1536);
    MakeFileOfSize(paths[2], 1048576);
    const std::array<const char*, 3> sizes = {"0.00", "1.50", "1024.00"};

    PickFilesAnswered(paths);
    ASSERT_EQ(Rows(), 3);
    ASSERT_TRUE(program.state.PickedFiles.has_value());
    const std::vector<std::string>& picked = *program.state.PickedFiles;
    // The table has 201 entries even for three files; the rows use the first three. Code that
    // wants the number of chosen files must take it from the rows and not from size().
    EXPECT_EQ(picked.size(), 201u);
    for (int row = 0; row < 3; ++row) {
        const auto index = static_cast<std::size_t>(row);
        EXPECT_EQ(Cell(row, 0), paths[index]);
        EXPECT_EQ(Cell(row, 1), sizes[index]);
        EXPECT_EQ(picked[index], paths[index]);
        EXPECT_EQ(interaction::PathOfRow(program, row), paths[index]);
    }
    ExpectWidthAndHeightColumnsEmpty();

    // A new selection makes the table anew: nothing of the earlier one is left behind.
    PickFilesAnswered({paths[2]});
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), paths[2]);
    EXPECT_EQ(Cell(0, 1), "1024.00");
    EXPECT_EQ((*program.state.PickedFiles)[0], paths[2]);
    EXPECT_EQ((*program.state.PickedFiles)[1], "");
    EXPECT_EQ((*program.state.PickedFiles)[2], "");
}

TEST_F(PictureListTest, CancelledOrOversizedFileChoiceEmptiesTheListAndKeepsTheTable)
{
    const fs::path pictures = MakeFolder("kept");
    const std::vector<std::string> paths = {PathText(pictures / "a.jpg"), PathText(pictures / "b.jpg")};
    std::string overlong = "/";
    // 1 + 20000 + 4 gives 20005 characters in one path, too long for the dialog's result text; the
    // outcome must be the same as for a cancel.
    overlong.append(20000, 'p').append(".jpg");
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> replies;
    };
    const std::vector<Case> cases = {
        {"Cancel", {}},
        {"ChoiceLongerThanTheResultText", {{overlong}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        PickFilesAnswered(paths);
        ASSERT_EQ(Rows(), 2);
        // PickFilesAnswered has already set the mode to 1, so it is put back to 0 to see that the
        // failed pick sets it again.
        program.state.pickMode = 0;
        dialogs.fileReplies.assign(each.replies.begin(), each.replies.end());
        interaction::PickFiles(program);
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(program.state.pickMode, 1);
        ASSERT_TRUE(program.state.PickedFiles.has_value());
        // The table still holds the two earlier paths although the list has no rows, so entries in
        // PickedFiles alone do not mean that a picture is listed.
        EXPECT_EQ((*program.state.PickedFiles)[0], paths[0]);
        EXPECT_EQ((*program.state.PickedFiles)[1], paths[1]);
    }
}

TEST_F(PictureListTest, MoreThan201ChosenFilesAreAllListedEachRowWithItsOwnEntry)
{
    const fs::path pictures = MakeFolder("many");
    std::vector<std::string> paths;
    for (int i = 0; i < 250; ++i) {
        std::array<char, 16> name{};
        std::snprintf(name.data(), name.size(), "p%d.jpg", i);
        paths.push_back(PathText(pictures / name.data()));
        // File i has i kilobytes, so its size text is its own row number: row 249 has 254976 bytes
        // and shows 249.00, and a row paired with a wrong file would stand out. The numbers are
        // not padded, so sorting by name would put p10.jpg before p2.jpg and break the expected
        // order.
        MakeFileOfSize(paths.back(), static_cast<std::uintmax_t>(i) * 1024);
    }
    PickFilesAnswered(paths);
    ASSERT_EQ(Rows(), 250);
    ASSERT_TRUE(program.state.PickedFiles.has_value());
    // The table has to grow past its 201 entries here; ASSERT stops the test before the loop would
    // index beyond the end.
    ASSERT_GE(program.state.PickedFiles->size(), 250u);
    for (int row = 0; row < 250; ++row) {
        const auto index = static_cast<std::size_t>(row);
        EXPECT_EQ(Cell(row, 0), paths[index]) << row;
        EXPECT_EQ((*program.state.PickedFiles)[index], paths[index]) << row;
        EXPECT_EQ(Cell(row, 1), std::to_string(row) + ".00") << row;
        EXPECT_EQ(interaction::PathOfRow(program, row), paths[index]) << row;
    }
}

TEST_F(PictureListTest, Utf8NamesAreListedAndReadBackByteForByte)
{
    const std::string name = "Ürlaub – Café.jpg";
    const fs::path pictures = MakeFolder("utf8");
    MakeFileOfSize(pictures / name, 2048);

    PickFolderAnswered(pictures);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), name);
    EXPECT_EQ(Cell(0, 1), "2.00");
    EXPECT_EQ(interaction::PathOfRow(program, 0), PathText(pictures / name));

    PickFilesAnswered({PathText(pictures / name)});
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), PathText(pictures / name));
    EXPECT_EQ(Cell(0, 1), "2.00");
}

struct SizeCase {
    const char* name;
    std::intmax_t bytes;  // -1: a folder, -2: nothing at the path
    const char* text;
};

// The locale test below picks rows by position, [3] for OneAndAHalf and [6] for
// SinglePrecisionRounding, so new rows belong at the end. In row 6, 104869945 becomes 104869944 as
// a float, where neighbours are 8 apart; divided by 1024 that is 102412.0546875 and prints as
// 102412.05.
constexpr std::array<SizeCase, 9> kSizeCases = {{
    {"Empty", 0, "0.00"},
    {"ThousandBytes", 1000, "0.98"},
    {"JustUnderOneKilobyte", 1023, "1.00"},
    {"OneAndAHalf", 1536, "1.50"},
    {"OneMegabyte", 1048576, "1024.00"},
    {"FirstSizeThatLosesBits", 16777217, "16384.00"},
    // In single precision; the exact quotient would give 102412.06.
    {"SinglePrecisionRounding", 104869945, "102412.05"},
    {"Folder", -1, "-0.00"},
    {"Missing", -2, "-0.00"},
}};

class SizeKbTextTest : public ::testing::Test {
protected:
    std::string PathFor(const SizeCase& each) const
    {
        const fs::path path = folder.Path() / each.name;
        if (each.bytes == -1)
            fs::create_directory(path);
        else if (each.bytes >= 0) {
            std::ofstream(path, std::ios::binary).close();
            // Sets the length without writing that many bytes, which matters for the sizes of
            // about 16 and 100 megabytes. For -2 neither branch runs, so the path stays without a
            // file.
            fs::resize_file(path, static_cast<std::uintmax_t>(each.bytes));
        }
        return path.string();
    }

    TemporaryCurrentFolder folder;
};

TEST_F(SizeKbTextTest, SizeTextIsTheSinglePrecisionKilobytesWithTwoDecimals)
{
    for (const SizeCase& each : kSizeCases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(interaction::SizeKbText(PathFor(each)), each.text);
    }
    EXPECT_EQ(interaction::SizeKbText(""), "-0.00");
}

TEST_F(SizeKbTextTest, SizeTextKeepsItsPointUnderAGermanLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale on this system";
    // Sets the C++ locale too, so streams as well as printf would write a comma. The check above
    // has to come first: the std::locale constructor throws for a name the system does not know.
    std::locale::global(std::locale("de_DE.UTF-8"));
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const std::string big = interaction::SizeKbText(PathFor(kSizeCases[6]));
    const std::string small = interaction::SizeKbText(PathFor(kSizeCases[3]));
    // The locale is put back before the comparisons, and in this order: setting the classic C++
    // locale also sets the C locale to "C", so the saved one has to be restored last.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(big, "102412.05");
    EXPECT_EQ(small, "1.50");
}

}  // namespace
