// The picture list as the user edits it, on a whole offscreen program: rows removed (Delete, the
// context menu), moved (Alt+Up/Down, a row dragged inside the list), files and folders dropped from a
// file manager, sorted by name and by date taken, the undo of the last change; each row keeps its
// file, and the gallery made with the real button follows the list's order.
#include "interaction_fixture.h"

#include "app/language_texts.h"
#include "codecs/picture_date.h"
#include "gallery_test_support.h"
#include "interaction/picture_list.h"
#include "toolkit/qt/gadget_widgets.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <sys/time.h>

#include <ctime>

namespace {

namespace gadget = app::gadget;
namespace fs = std::filesystem;

// A JPEG with an EXIF block whose DateTimeOriginal is `date` (19 characters).
std::vector<std::uint8_t> JpegTakenAt(const std::string& date, bool bigEndian = false)
{
    // The offsets below are fixed by hand: 8 bytes of header, 18 for the first directory, 18 for
    // the second, so the text starts at 44. The date must have exactly 19 characters, because with
    // its closing zero it has to fill the 20 bytes announced for it.
    std::vector<std::uint8_t> tiff;
    // Writes in the byte order chosen for the block: 42 becomes 0x2a 0x00 with the low byte first
    // and 0x00 0x2a with the high byte first. The rest of the block goes through this or put32, so
    // one flag gives both kinds of file.
    const auto put16 = [&](unsigned value) {
        const std::uint8_t high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
        tiff.insert(tiff.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                          : std::initializer_list<std::uint8_t>{low, high});
    };
    // Only the order of the two halves is decided here; put16 orders the bytes within each half.
    const auto put32 = [&](std::uint32_t value) {
        if (bigEndian) {
            put16(value >> 16);
            put16(value & 0xffff);
        } else {
            put16(value & 0xffff);
            put16(value >> 16);
        }
    };
    // Two equal letters announce the byte order, and 42 and the offset of the first directory, 8,
    // follow in that order.
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    put16(1);  // the first directory: the pointer to the EXIF directory at 26
    put16(0x8769);
    // Type 4 is a 32-bit number and 1 the count, so the value 26 stands in the entry itself. The 0
    // after it says that no further directory follows in this chain.
    put16(4);
    put32(1);
    put32(26);
    put32(0);
    put16(1);  // the EXIF directory: DateTimeOriginal, its text at 44
    put16(0x9003);
    // Type 2 is text, 20 characters long with the closing zero. That is more than the four bytes
    // an entry has for a value, so the entry gives the text's offset instead.
    put16(2);
    put32(20);
    put32(44);
    put32(0);
    tiff.insert(tiff.end(), date.begin(), date.end());
    tiff.push_back(0);
    // The APP1 marker, two bytes kept free for the length, and the EXIF signature. Offsets in the
    // block count from its byte-order letters, not from here, so this prefix does not shift them.
    std::vector<std::uint8_t> segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The length counts its own two bytes but not the marker. The block is 64 bytes, the segment
    // 74, and so the length is 72; JPEG stores it high byte first whatever the block's own order.
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(40, 30);
    // The segment goes in directly behind the two-byte start marker, ahead of whatever segments
    // the encoder wrote.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The local time as the file's modification time.
void SetFileTime(const fs::path& path, int year, int month, int day)
{
    // The structure counts years from 1900 and months from 0. With -1 for summer time mktime
    // decides by itself, so noon stays noon in local time in any month, which the expected text of
    // the date test relies on.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    // The first entry is the access time and the second the modification time; both get the same
    // moment.
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Tests drive the list through real mouse, key, drop and menu events, then read the result from
// the gadgets, the program's state and the finished gallery's pages. The helpers deliver queued
// events before they return, so a test can check directly after them.
class PictureListEditTest : public InteractionFixture {
protected:
    void SetUp() override
    {
        StartWithShippedData();
        QCursor::setPos(0, 0);
        // The gallery presses of a test are separate presses, however quick.
        doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // The setting belongs to the whole application, not to this program instance, so the old
        // value is saved first and put back in TearDown for tests that run later in the same
        // process.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    }

    void TearDown() override { QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClickInterval); }

    // The cast is not checked at run time; it holds as long as kPictureList names a list of this
    // type.
    static platform::ReportListWidget* List()
    {
        return static_cast<platform::ReportListWidget*>(Widget(gadget::kPictureList));
    }

    // Each file gets the same small JPEG whatever its extension, so even readme.txt holds a valid
    // picture. Whether a file is taken can then depend on its name, not on its content.
    fs::path MakePictures(const std::string& folderName, const std::vector<std::string>& names)
    {
        const fs::path pictures = scratch.Make(folderName);
        const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(40, 30);
        for (const std::string& name : names)
            gallery_test::WriteBytes(pictures / name, jpeg);
        return pictures;
    }

    // The reply is queued before the click, because the click is what opens the dialog that
    // consumes it.
    void PickFilesAnswered(const std::vector<std::string>& paths)
    {
        dialogs.fileReplies = {paths};
        Click(gadget::kPicturesButton);
    }

    // An empty path stands for a dialog that was cancelled.
    void PickFolderAnswered(const fs::path& path)
    {
        dialogs.folderReplies = {path.string()};
        Click(gadget::kFolderButton);
    }

    int Rows() const { return gadgets.CountRows(gadget::kPictureList); }

    // Full paths whichever mode the list is in, unlike ColumnZero, which gives the text as shown:
    // bare names for a folder list, full paths for a file list.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (int row = 0; row < Rows(); ++row)
            paths.push_back(interaction::PathOfRow(program, row));
        return paths;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const std::string& path : Paths())
            names.push_back(fs::path(path).filename().string());
        return names;
    }

    std::vector<std::string> ColumnZero() const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < Rows(); ++row)
            texts.push_back(gadgets.GetCell(gadget::kPictureList, row, 0));
        return texts;
    }

    // File mode: every row's column 0 is its full path and its own PickedFiles entry, and the
    // entries past the rows are empty.
    void ExpectFileModeRowsKeepTheirEntries() const
    {
        // Mode 1 is the file list, mode 0 the folder list. The entries exist for the former, so
        // the check makes sense only there.
        ASSERT_EQ(program.state.pickMode, 1);
        ASSERT_TRUE(program.state.PickedFiles);
        const std::vector<std::string>& picked = *program.state.PickedFiles;
        // The entries never number fewer than 201, even with a handful of rows, so there are spare
        // ones behind the rows for the last loop to examine.
        ASSERT_GE(picked.size(), std::max<std::size_t>(201, static_cast<std::size_t>(Rows())));
        for (int row = 0; row < Rows(); ++row) {
            EXPECT_EQ(picked[static_cast<std::size_t>(row)], gadgets.GetCell(gadget::kPictureList, row, 0)) << row;
            EXPECT_EQ(gadgets.GetCell(gadget::kPictureList, row, 1),
                      interaction::SizeKbText(picked[static_cast<std::size_t>(row)]))
                << row;
        }
        // Removing a row must move the later entries up and blank the one that falls free; a path
        // left behind would show up here.
        for (std::size_t entry = static_cast<std::size_t>(Rows()); entry < picked.size(); ++entry)
            EXPECT_EQ(picked[entry], "") << entry;
    }

    // The click goes to the viewport, which is the part of an item view that receives the mouse.
    // The selection is checked at once, so a missed click fails here and not in a later
    // comparison.
    void SelectRow(int row)
    {
        QWidget* viewport = List()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(row, true));
        DeliverQueuedEvents();
        ASSERT_EQ(gadgets.GetState(gadget::kPictureList), row);
    }

    // Clicks the row first. To test where the selection went after an action, send the key to the
    // list directly instead, or this click would hide a wrong selection.
    void Key(int row, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        SelectRow(row);
        QTest::keyClick(List(), key, modifiers);
        DeliverQueuedEvents();
    }

    // A point of the viewport inside the row, near its upper or its lower edge.
    static QPoint RowPoint(int row, bool upper)
    {
        // Two pixels inside the edge leave no doubt about the half of the row: a drop at the upper
        // point goes before the row, one at the lower point after it. The row must exist, as there
        // is no rectangle for others.
        const QRect rect = List()->visualRect(List()->model()->index(row, 0));
        return {rect.center().x(), upper ? rect.top() + 2 : rect.bottom() - 2};
    }

    // A drag that enters the list, moves to the point and drops there; the drop action it ends with.
    Qt::DropAction DragAndDrop(QMimeData* data, const QPoint& at, Qt::DropActions offered)
    {
        // The function takes over the data and deletes it. The three events are sent directly, one
        // after the other, as Qt would deliver them during a drag, and each handler has finished
        // before the next event is made.
        QWidget* viewport = List()->viewport();
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(at, offered, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // Read after the handler has run, since the list may set another action than the one
        // proposed.
        const Qt::DropAction action = drop.dropAction();
        // The data goes before the queued events are delivered, so work the list puts off until
        // later must use its own copy of the paths.
        delete data;
        DeliverQueuedEvents();
        return action;
    }

    void DragRow(int row, const QPoint& at)
    {
        // RowDragData gives what a real drag of the row would carry. Only a move is offered, and
        // the list must end with it.
        EXPECT_EQ(DragAndDrop(List()->RowDragData(row), at, Qt::MoveAction), Qt::MoveAction);
    }

    // Files dropped from a file manager that offers a move as well as a copy.
    Qt::DropAction DropFiles(const QList<QUrl>& urls, const QPoint& at)
    {
        auto* data = new QMimeData;
        data->setUrls(urls);
        // With both offered, the list has to choose the copy itself; ending with a move would tell
        // the file manager to delete its files.
        return DragAndDrop(data, at, Qt::CopyAction | Qt::MoveAction);
    }

    // Opens the context menu over the point and gives the texts and states of its entries.
    QMenu* OpenMenuAt(const QPoint& at)
    {
        QWidget* viewport = List()->viewport();
        // The event carries the position twice, within the viewport to find the row and on the
        // screen to place the menu. The menu is still open when this returns, so the caller must
        // hide it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return List()->OpenMenu();
    }

    static QAction* Entry(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            // The shortcut follows the text after a tab, so only the part before the tab is
            // compared.
            if (action->text().section(u'\t', 0, 0) == text)
                return action;
        }
        return nullptr;
    }

    void ChooseFromMenu(const QPoint& at, const QString& text)
    {
        QMenu* menu = OpenMenuAt(at);
        ASSERT_NE(menu, nullptr);
        QAction* action = Entry(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        // The entry has to be enabled, or triggering it would have no effect and the failure would
        // appear later as an unchanged list.
        ASSERT_TRUE(action->isEnabled()) << text.toStdString();
        action->trigger();
        menu->hide();
        DeliverQueuedEvents();
    }

    // Makes the gallery with the button and gives the names of its picture pages in the order of
    // its index pages.
    std::vector<std::string> GalleryOrder()
    {
        // The target folder is chosen on the first call only. Later calls in a test write into the
        // same folder, so they also check that a remade gallery replaces the old order.
        if (target.empty()) {
            target = scratch.Make("web");
            dialogs.folderReplies = {target.string()};
            Click(gadget::kTargetFolderButton);
        }
        Click(gadget::kGalleryButton);
        const auto start = std::chrono::steady_clock::now();
        // The gallery is made in the background, so the wait keeps handling events until the run
        // ends. The limit of 60 seconds turns a hanging run into a failed expectation.
        while (program.state.galleryRun.Running() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            gadgets.WaitForEvent(5);
        EXPECT_FALSE(program.state.galleryRun.Running());
        std::vector<std::string> order;
        const std::string link = "href=\"pictures/";
        // The first index page has no number and the next is index-2.html; the first number
        // without a file ends the search.
        for (int page = 1;; ++page) {
            const fs::path index = target / (page == 1 ? "index.html" : "index-" + std::to_string(page) + ".html");
            if (!fs::exists(index))
                break;
            const std::string text = gallery_test::ReadText(index);
            for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + 1)) {
                // The name runs from behind the link's start to the closing .html and quote:
                // href="pictures/x-2.html" gives x-2.
                const std::size_t name = at + link.size();
                order.push_back(text.substr(name, text.find(".html\"", name) - name));
            }
        }
        return order;
    }

    static std::vector<std::string> Stems(const std::vector<std::string>& names)
    {
        std::vector<std::string> stems;
        for (const std::string& name : names)
            stems.push_back(fs::path(name).stem().string());
        return stems;
    }

    gallery_test::ScratchFolder scratch;
    // Empty until GalleryOrder has chosen a folder, which is how it knows whether to press the
    // target button.
    fs::path target;
    int doubleClickInterval = 0;
};

TEST_F(PictureListEditTest, FileRowsKeepTheirEntriesThroughRemovalMovesSortingAndUndoAndTheGalleryFollows)
{
    // The names are spread over two folders, so a row is identified by its full path, and b9 and
    // b10 are there to tell a sort by number from one by character.
    const fs::path one = MakePictures("one", {"b10.jpg", "c.jpg"});
    const fs::path two = MakePictures("two", {"a.jpg", "b9.jpg", "d.jpg"});
    PickFilesAnswered({(one / "c.jpg").string(), (two / "a.jpg").string(), (one / "b10.jpg").string(),
                       (two / "b9.jpg").string(), (two / "d.jpg").string()});
    ASSERT_EQ(Names(), (std::vector<std::string>{"c.jpg", "a.jpg", "b10.jpg", "b9.jpg", "d.jpg"}));
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"c", "a", "b10", "b9", "d"}));

    // Row 1 is a.jpg. The later rows move up, so their entries have to move with them.
    Key(1, Qt::Key_Delete);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.jpg", "b10.jpg", "b9.jpg", "d.jpg"}));
    EXPECT_EQ(gadgets.GetState(gadget::kPictureList), 1);  // the next row takes the selection
    ExpectFileModeRowsKeepTheirEntries();
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"c", "b10", "b9", "d"}));

    Key(0, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b10.jpg", "c.jpg", "b9.jpg", "d.jpg"}));
    EXPECT_EQ(gadgets.GetState(gadget::kPictureList), 1);  // the selection goes with the row
    // Sent without a click, so it moves c.jpg a second time only if the selection really went
    // along with the row.
    QTest::keyClick(List(), Qt::Key_Down, Qt::AltModifier);
    DeliverQueuedEvents();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b10.jpg", "b9.jpg", "c.jpg", "d.jpg"}));
    Key(3, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b10.jpg", "b9.jpg", "d.jpg", "c.jpg"}));
    Key(0, Qt::Key_Up, Qt::AltModifier);  // the first row goes no higher
    Key(3, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b10.jpg", "b9.jpg", "d.jpg", "c.jpg"}));
    ExpectFileModeRowsKeepTheirEntries();
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"b10", "b9", "d", "c"}));

    DragRow(0, RowPoint(3, false));  // below the middle of the last row: to the end
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "d.jpg", "c.jpg", "b10.jpg"}));
    DragRow(2, RowPoint(0, true));  // above the middle of the first row: to the top
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.jpg", "b9.jpg", "d.jpg", "b10.jpg"}));
    DragRow(1, RowPoint(1, false));  // onto itself
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.jpg", "b9.jpg", "d.jpg", "b10.jpg"}));
    ExpectFileModeRowsKeepTheirEntries();
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"c", "b9", "d", "b10"}));

    // Numbers within names count as numbers here: b9 comes before b10, although compared by
    // characters the 1 would sort first.
    ChooseFromMenu(RowPoint(0, true), "Nach Namen sortieren");
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "b10.jpg", "c.jpg", "d.jpg"}));
    ExpectFileModeRowsKeepTheirEntries();
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"b9", "b10", "c", "d"}));

    // The menu works on the row under the pointer: the point in row 2 removes c.jpg, and the two
    // moves that follow act on whatever is in row 1 by then.
    ChooseFromMenu(RowPoint(2, true), "Entfernen");
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "b10.jpg", "d.jpg"}));
    ChooseFromMenu(RowPoint(1, true), "Nach unten");
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "d.jpg", "b10.jpg"}));
    ChooseFromMenu(RowPoint(1, true), "Nach oben");
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.jpg", "b9.jpg", "b10.jpg"}));

    // The undo takes back the last change only, once.
    QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
    DeliverQueuedEvents();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "d.jpg", "b10.jpg"}));
    ExpectFileModeRowsKeepTheirEntries();
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"b9", "d", "b10"}));
    // A second undo has nothing left to take back, so the list stays as it is and the menu's entry
    // is grey.
    QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
    DeliverQueuedEvents();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b9.jpg", "d.jpg", "b10.jpg"}));
    EXPECT_FALSE(Entry(OpenMenuAt(RowPoint(0, true)), "R\u00fcckg\u00e4ngig")->isEnabled());
    List()->OpenMenu()->hide();
}

TEST_F(PictureListEditTest, DropsTakePicturesByTheirNamesAndCountTheRest)
{
    // Endings in capitals and in mixed case are there because they must be accepted, and song.jpeg
    // because that longer ending is not.
    const fs::path pictures = MakePictures("pictures", {"x.jpg", "y.png", "z.JPG"});
    const fs::path other = MakePictures("other", {"q.Bmp", "readme.txt", "song.jpeg"});
    const fs::path inner = MakePictures("inner", {"n.jpg", "m.png", "notes.txt", "k.bmp"});
    PickFolderAnswered(pictures);
    // The folder's rows are grouped by kind before name, so z.JPG stands ahead of y.png. The inner
    // folder below shows bitmaps between the two.
    ASSERT_EQ(ColumnZero(), (std::vector<std::string>{"x.jpg", "z.JPG", "y.png"}));
    // Dropped again from its own folder, a picture stays a row of the folder list.
    EXPECT_EQ(
        DropFiles({QUrl::fromLocalFile(QString::fromStdString((pictures / "x.jpg").string()))}, RowPoint(2, true)),
        Qt::CopyAction);
    // A picture from the list's own folder can be kept by its bare name, so the mode need not
    // change. The same file may stand in the list twice.
    EXPECT_EQ(program.state.pickMode, 0);
    EXPECT_EQ(ColumnZero(), (std::vector<std::string>{"x.jpg", "z.JPG", "x.jpg", "y.png"}));
    EXPECT_TRUE(dialogs.messages.empty());

    // From elsewhere: the list becomes a file list, each row with its full path.
    const QList<QUrl> dropped = {QUrl::fromLocalFile(QString::fromStdString((other / "q.Bmp").string())),
                                 QUrl::fromLocalFile(QString::fromStdString((other / "readme.txt").string())),
                                 QUrl(QStringLiteral("https://example.org/picture.jpg")),
                                 QUrl::fromLocalFile(QString::fromStdString(inner.string())),
                                 QUrl::fromLocalFile(QString::fromStdString((other / "song.jpeg").string()))};
    // The drop goes in behind row 0: q.Bmp and the three pictures of the inner folder make four
    // new rows, and the three old rows after the first follow them, eight in all.
    EXPECT_EQ(DropFiles(dropped, RowPoint(0, false)), Qt::CopyAction);
    EXPECT_EQ(Paths(), (std::vector<std::string>{(pictures / "x.jpg").string(), (other / "q.Bmp").string(),
                                                 (inner / "n.jpg").string(), (inner / "k.bmp").string(),
                                                 (inner / "m.png").string(), (pictures / "z.JPG").string(),
                                                 (pictures / "x.jpg").string(), (pictures / "y.png").string()}));
    ExpectFileModeRowsKeepTheirEntries();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].first, "Bilderliste");
    EXPECT_EQ(dialogs.messages[0].second,
              "Nicht aufgenommen (weder JPEG noch BMP noch PNG): 3\nreadme.txt\nsong.jpeg\n...");
    EXPECT_TRUE(fs::exists(other / "q.Bmp"));  // a copy: the file manager keeps its files
    // The second x.jpg gets the page name x-2, so the two rows of one file do not overwrite each
    // other's pages.
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"x", "q", "n", "k", "m", "z", "x-2", "y"}));

    // Nothing to take: a message, no change.
    Click(gadget::kEnglishFlag);
    DropFiles({QUrl::fromLocalFile(QString::fromStdString((other / "readme.txt").string()))}, RowPoint(0, true));
    // A drop with nothing to take leaves the eight rows alone. It does not count as a change
    // either, so the undo below still takes back the earlier drop.
    EXPECT_EQ(Rows(), 8);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], (std::pair<std::string, std::string>{
                                       "Picture list", "Not taken (neither JPEG nor BMP nor PNG): 1\nreadme.txt"}));

    // The undo brings the folder list back as it was before the drop.
    ChooseFromMenu(RowPoint(0, true), "Undo");
    EXPECT_EQ(program.state.pickMode, 0);
    EXPECT_EQ(ColumnZero(), (std::vector<std::string>{"x.jpg", "z.JPG", "x.jpg", "y.png"}));
    // Column 0 shows bare names again, yet the full path is still found through the folder.
    EXPECT_EQ(Paths()[1], (pictures / "z.JPG").string());
    EXPECT_EQ(GalleryOrder(), (std::vector<std::string>{"x", "z", "x-2", "y"}));

    // Dropped below the last row, on an empty list after a cancelled dialog: a file list.
    PickFolderAnswered("");
    ASSERT_EQ(Rows(), 0);
    // An empty list has no row to measure, so the point is given directly.
    DropFiles({QUrl::fromLocalFile(QString::fromStdString((inner / "m.png").string()))}, {5, 5});
    EXPECT_EQ(Paths(), (std::vector<std::string>{(inner / "m.png").string()}));
    ExpectFileModeRowsKeepTheirEntries();
    // The undo takes back the cancelled dialog's emptying, too.
    QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
    DeliverQueuedEvents();
    // The last change was the drop of m.png, so one undo leads back to the empty list before it.
    EXPECT_EQ(Rows(), 0);
}

TEST_F(PictureListEditTest, SortByDateTakenUsesTheExifDateElseTheFileTime)
{
    const fs::path pictures = scratch.Make("pictures");
    struct Case {
        const char* name;
        std::string exif;  // empty: no EXIF block
        bool bigEndian;
        int fileYear;
    };
    // File years and EXIF years contradict each other on purpose: by file time a-2021 would come
    // first and b-2019 near the end. A date of zeros counts as no date, so that picture is placed
    // by its file's 2020.
    const std::vector<Case> cases = {
        {"a-2021.jpg", "2021:03:04 10:00:00", false, 2010},
        {"b-2019.jpg", "2019:01:01 08:00:00", true, 2030},
        {"c-file-2018.jpg", "", false, 2018},
        {"d-zeros-file-2020.jpg", "0000:00:00 00:00:00", false, 2020},
        {"e-file-2019.png", "", false, 2019},
    };
    for (const Case& picture : cases) {
        const fs::path path = pictures / picture.name;
        gallery_test::WriteBytes(path, picture.exif.empty() ? gallery_test::GradientJpeg(40, 30)
                                                            : JpegTakenAt(picture.exif, picture.bigEndian));
        // The time is set after the writing, which would otherwise replace it with the present.
        SetFileTime(path, picture.fileYear, 6, 1);
    }
    EXPECT_EQ(platform::PictureDateTaken((pictures / "b-2019.jpg").string()), "2019:01:01 08:00:00");
    EXPECT_EQ(platform::PictureDateTaken((pictures / "c-file-2018.jpg").string()), "2018:06:01 12:00:00");
    // A file that does not exist gives an empty date, not an error.
    EXPECT_EQ(platform::PictureDateTaken((pictures / "missing.jpg").string()), "");
    // An EXIF block without the date (only an orientation) before the one with it does not end the search.
    const fs::path twoBlocks = scratch.Make("two-blocks") / "two.jpg";
    gallery_test::WriteBytes(twoBlocks, gallery_test::WithExif(JpegTakenAt("2017:05:06 07:08:09"), 6, false));
    EXPECT_EQ(platform::PictureDateTaken(twoBlocks.string()), "2017:05:06 07:08:09");
    PickFolderAnswered(pictures);
    // Written after the folder was read, so it enters the list through the drop, not the folder.
    // Its file time is the present, which places it behind the dated ones.
    gallery_test::WriteBytes(pictures / "f-later.jpg", gallery_test::GradientJpeg(40, 30));
    DropFiles({QUrl::fromLocalFile(QString::fromStdString((pictures / "f-later.jpg").string())),
               QUrl::fromLocalFile(QString::fromStdString((pictures / "missing.jpg").string()))},
              {5, 5});
    EXPECT_EQ(program.state.pickMode, 0);
    // Five rows from the folder and two dropped ones. The missing file is taken as well, since a
    // drop goes by the name.
    ASSERT_EQ(Rows(), 7);

    Click(gadget::kEnglishFlag);
    ChooseFromMenu(RowPoint(0, true), "Sort by date taken");
    // The order in full: June 2018, January 2019, June 2019, June 2020, March 2021, the file just
    // written, and last the one without a date.
    EXPECT_EQ(ColumnZero(),
              (std::vector<std::string>{"c-file-2018.jpg", "b-2019.jpg", "e-file-2019.png", "d-zeros-file-2020.jpg",
                                        "a-2021.jpg", "f-later.jpg", "missing.jpg"}));
    // The missing picture stays in the list but gets no page, so six names remain, in the list's
    // order.
    EXPECT_EQ(Stems(GalleryOrder()), (std::vector<std::string>{"c-file-2018", "b-2019", "e-file-2019",
                                                               "d-zeros-file-2020", "a-2021", "f-later"}));
    ChooseFromMenu(RowPoint(0, true), "Sort by name");
    EXPECT_EQ(ColumnZero(),
              (std::vector<std::string>{"a-2021.jpg", "b-2019.jpg", "c-file-2018.jpg", "d-zeros-file-2020.jpg",
                                        "e-file-2019.png", "f-later.jpg", "missing.jpg"}));
}

TEST_F(PictureListEditTest, MenuSpeaksTheLanguageAndGreysWhatCannotBeDone)
{
    const fs::path pictures = MakePictures("pictures", {"a.jpg"});
    // Nothing has been picked yet, so the list is empty and this point lies over no row.
    const QPoint belowTheRows(5, List()->viewport()->height() - 5);
    QMenu* menu = OpenMenuAt(belowTheRows);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text() + (action->isEnabled() ? "" : " (grey)");
    // Without a row the entries that need one are grey, and so is the undo as nothing has changed
    // yet; the sorts stay enabled even for an empty list.
    EXPECT_EQ(texts, (QStringList{"Entfernen\tEntf (grey)", "Nach oben\tAlt+Auf (grey)", "Nach unten\tAlt+Ab (grey)",
                                  "Nach Namen sortieren", "Nach Aufnahmedatum sortieren",
                                  "R\u00fcckg\u00e4ngig\tStrg+Z (grey)"}));
    menu->hide();

    // Picking the folder counts as a change, which is why the undo is available below.
    PickFolderAnswered(pictures);
    Click(gadget::kEnglishFlag);
    menu = OpenMenuAt(RowPoint(0, true));
    ASSERT_NE(menu, nullptr);
    texts.clear();
    for (QAction* action : menu->actions())
        texts << action->text() + (action->isEnabled() ? "" : " (grey)");
    // Both moves stay enabled although the list has a single row; elsewhere in these tests a move
    // past either end simply changes nothing.
    EXPECT_EQ(texts, (QStringList{"Remove\tDel", "Move up\tAlt+Up", "Move down\tAlt+Down", "Sort by name",
                                  "Sort by date taken", "Undo\tCtrl+Z"}));
    menu->hide();
}

TEST(PictureListTextsTest, BuiltInTextsStandWhereTheLanguageFileLacksThem)
{
    // A fresh state has no texts from a language file, so what the loop finds are the built-in
    // ones. The texts are numbered from 1.
    app::AppState state;
    for (const char* language : {"german", "english"}) {
        state.language = language;
        for (int number = 1; number <= app::ListTexts::kCount; ++number)
            EXPECT_FALSE(app::ListText(state, number).empty()) << language << number;
    }
    state.language = "german";
    EXPECT_EQ(app::ListText(state, 4), "Nach Namen sortieren");
    // A text from the language file goes before the built-in one of the same number, for that
    // number alone.
    state.listTexts[4] = "Nach Name";
    EXPECT_EQ(app::ListText(state, 4), "Nach Name");
    // Entries of the menu count from 0 and texts from 1, so text 4 is entry 3. The menu must use
    // the replaced text as well.
    EXPECT_EQ(app::PictureListMenu(state)[3].text, "Nach Name");
    state.language = "english";
    // The %1 is the place for the number of things not taken; the drop test shows it filled in.
    EXPECT_EQ(app::ListText(state, 8), "Not taken (neither JPEG nor BMP nor PNG): %1");
}

}  // namespace
