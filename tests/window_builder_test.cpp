// The main window as the builder leaves it: every gadget of the window's table read back through
// the toolkit and through the Qt widget the user sees (kind, parent, place, size, picture, texts).
#include "program_fixture.h"

#include "app/numbers.h"
#include "toolkit/qt/gadget_widgets.h"
#include "toolkit/qt/native_image.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <array>
#include <ostream>
#include <set>
#include <vector>

// Qt's point in failure messages (found by argument-dependent lookup in the global namespace).
void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }

namespace {

using platform::GadgetKind;

constexpr int kInWindow = -1;
constexpr int kNoTab = -1;
// Drop-down lists are created with the height of their opened list; closed they show the system's
// height, which the check reads from the widget.
constexpr int kSystemHeight = -1;
// The labels of the tab "Design" are as wide as their texts: the width of the image they show.
constexpr int kImageWidth = -2;

// One row of the expected window. Places count from the parent's client area, so moving a
// container in the table leaves the rows of its children unchanged. A tab page is given only for
// direct children of the tab panel; gadgets deeper down have kNoTab even though they too lie on
// some page.
struct ExpectedGadget {
    int id;
    GadgetKind kind;
    int parent;  // a gadget number, or kInWindow
    int tab;     // the tab page when the parent is the tab panel
    int x, y, width, height;
    int image;  // the picture an image gadget or image button shows, 0 for none
};

// Short names that keep each row of the table below on one line.
constexpr GadgetKind kTabs = GadgetKind::TabPanel;
constexpr GadgetKind kBox = GadgetKind::Container;
constexpr GadgetKind kFrame = GadgetKind::Frame;
constexpr GadgetKind kImage = GadgetKind::Image;
constexpr GadgetKind kImageButton = GadgetKind::ImageButton;
constexpr GadgetKind kList = GadgetKind::ReportList;
constexpr GadgetKind kField = GadgetKind::TextField;
constexpr GadgetKind kLines = GadgetKind::MultiLineTextField;
constexpr GadgetKind kButton = GadgetKind::PushButton;
constexpr GadgetKind kDropDown = GadgetKind::DropDownList;
constexpr GadgetKind kSpin = GadgetKind::Spin;
constexpr GadgetKind kProgress = GadgetKind::ProgressBar;
constexpr GadgetKind kTextLine = GadgetKind::TextLine;

// The window's gadgets in creation order. Image gadgets have the size of the image they show (the
// label table's sizes), whatever size they were created with.
constexpr auto kExpectedGadgets = std::to_array<ExpectedGadget>({
    {0, kTabs, kInWindow, kNoTab, 0, 0, 780, 648, 0},
    {4, kBox, 0, 0, 10, 10, 370, 315, 0},
    {35, kImage, 4, kNoTab, 10, 20, 47, 14, 49},
    {19, kImageButton, 4, kNoTab, 80, 20, 22, 16, 21},
    {20, kImageButton, 4, kNoTab, 105, 20, 22, 16, 22},
    {1, kList, 4, kNoTab, 10, 50, 345, 210, 0},
    {16, kImageButton, 4, kNoTab, 140, 275, 82, 34, 12},
    {17, kImageButton, 4, kNoTab, 235, 275, 122, 34, 13},
    {2, kFrame, 0, 0, 390, -10, 450, 650, 0},
    {3, kFrame, 0, 0, -10, 325, 790, 650, 0},
    {5, kBox, 0, 0, 10, 340, 370, 275, 0},
    {36, kImage, 5, kNoTab, 40, 13, 63, 14, 51},
    {37, kImage, 5, kNoTab, 40, 43, 80, 14, 53},
    {39, kImage, 5, kNoTab, 140, 125, 171, 15, 57},
    {40, kImage, 5, kNoTab, 160, 150, 89, 14, 59},
    {41, kImage, 5, kNoTab, 160, 170, 156, 14, 61},
    {30, kImageButton, 5, kNoTab, 140, 150, 14, 14, 28},
    {31, kImageButton, 5, kNoTab, 140, 170, 14, 14, 29},
    {44, kImage, 5, kNoTab, 160, 190, 110, 15, 73},
    {45, kImage, 5, kNoTab, 140, 215, 36, 15, 75},
    {46, kImage, 5, kNoTab, 240, 215, 43, 15, 77},
    {102, kSpin, 5, kNoTab, 178, 215, 40, 17, 0},
    {103, kSpin, 5, kNoTab, 285, 215, 40, 17, 0},
    {23, kField, 5, kNoTab, 140, 13, 150, 20, 0},
    {24, kLines, 5, kNoTab, 140, 43, 150, 70, 0},
    {6, kBox, 0, 0, 400, 10, 370, 315, 0},
    {92, kBox, 6, kNoTab, 60, 20, 250, 200, 0},
    {93, kButton, 6, kNoTab, 150, 225, 80, 20, 0},
    {7, kBox, 0, 0, 400, 340, 370, 275, 0},
    {94, kDropDown, 7, kNoTab, 200, 80, 150, kSystemHeight, 0},
    {95, kDropDown, 7, kNoTab, 200, 105, 150, kSystemHeight, 0},
    {96, kDropDown, 7, kNoTab, 200, 130, 150, kSystemHeight, 0},
    {97, kImage, 7, kNoTab, 27, 80, 56, 14, 67},
    {98, kImage, 7, kNoTab, 27, 105, 75, 14, 69},
    {99, kImage, 7, kNoTab, 27, 130, 150, 14, 71},
    {42, kImage, 7, kNoTab, 220, 160, 98, 14, 63},
    {43, kImage, 7, kNoTab, 220, 180, 68, 14, 65},
    {86, kButton, 7, kNoTab, 200, 160, 14, 14, 0},
    {87, kButton, 7, kNoTab, 200, 180, 14, 14, 0},
    {8, kBox, 0, 1, 10, 10, 755, 300, 0},
    {130, kImage, 8, kNoTab, 20, 20, kImageWidth, 14, 130},
    {131, kImageButton, 8, kNoTab, 20, 50, 14, 14, 28},
    {133, kImageButton, 8, kNoTab, 20, 75, 14, 14, 28},
    {135, kImageButton, 8, kNoTab, 20, 100, 14, 14, 28},
    {132, kImage, 8, kNoTab, 40, 50, kImageWidth, 14, 132},
    {134, kImage, 8, kNoTab, 40, 75, kImageWidth, 14, 134},
    {136, kImage, 8, kNoTab, 40, 100, kImageWidth, 14, 136},
    {9, kBox, 0, 1, 10, 320, 755, 295, 0},
    {190, kBox, 0, 2, 10, 10, 760, 605, 0},
    {191, kImageButton, 190, kNoTab, 10, 9, 14, 14, 29},
    {193, kImageButton, 190, kNoTab, 150, 9, 14, 14, 28},
    {195, kImageButton, 190, kNoTab, 310, 9, 14, 14, 28},
    {192, kImage, 190, kNoTab, 30, 9, kImageWidth, 14, 182},
    {194, kImage, 190, kNoTab, 170, 9, kImageWidth, 14, 184},
    {196, kImage, 190, kNoTab, 330, 9, kImageWidth, 14, 186},
    {197, kTextLine, 190, kNoTab, 480, 6, 270, 20, 0},
    {198, kBox, 190, kNoTab, 4, 30, 750, 569, 0},
    {140, kBox, 0, 3, 10, 10, 760, 605, 0},
    {141, kImage, 140, kNoTab, 40, 40, 125, 15, 160},
    {142, kField, 140, kNoTab, 170, 40, 420, 20, 0},
    {143, kImage, 140, kNoTab, 40, 70, 125, 15, 162},
    {144, kField, 140, kNoTab, 170, 70, 420, 20, 0},
    {145, kImage, 140, kNoTab, 40, 100, 125, 15, 164},
    {146, kField, 140, kNoTab, 170, 100, 420, 20, 0},
    {147, kImage, 140, kNoTab, 40, 130, 125, 15, 166},
    {148, kField, 140, kNoTab, 170, 130, 200, 20, 0},
    {149, kButton, 140, kNoTab, 170, 170, 150, 24, 0},
    {152, kButton, 140, kNoTab, 330, 170, 150, 24, 0},
    {150, kProgress, 140, kNoTab, 170, 204, 450, 16, 0},
    {151, kTextLine, 140, kNoTab, 170, 226, 580, 20, 0},
    {11, kBox, 0, 4, 10, 10, 760, 605, 0},
    {38, kImage, 11, kNoTab, 40, 126, 68, 14, 55},
    {25, kField, 11, kNoTab, 140, 126, 150, 20, 0},
    {85, kButton, 11, kNoTab, 300, 126, 25, 20, 0},
    {106, kButton, 11, kNoTab, 140, 166, 150, 24, 0},
    {107, kProgress, 11, kNoTab, 140, 200, 450, 16, 0},
    {109, kButton, 11, kNoTab, 300, 166, 150, 24, 0},
    {108, kTextLine, 11, kNoTab, 140, 222, 600, 20, 0},
    {170, kBox, 0, 5, 10, 10, 760, 605, 0},
    {171, kImageButton, 170, kNoTab, 40, 30, 14, 14, 28},
    {172, kImage, 170, kNoTab, 60, 29, 230, 15, 170},
    {173, kImageButton, 170, kNoTab, 40, 55, 14, 14, 28},
    {174, kImage, 170, kNoTab, 60, 54, 230, 15, 172},
    {175, kImage, 170, kNoTab, 40, 95, 230, 15, 174},
    {176, kSpin, 170, kNoTab, 280, 94, 40, 17, 0},
    {177, kImage, 170, kNoTab, 40, 120, 230, 15, 176},
    {178, kSpin, 170, kNoTab, 280, 119, 40, 17, 0},
    {179, kImage, 170, kNoTab, 40, 145, 230, 15, 178},
    {180, kSpin, 170, kNoTab, 280, 144, 40, 17, 0},
    {181, kTextLine, 170, kNoTab, 40, 180, 700, 20, 0},
    {10, kBox, 0, 6, 10, 10, 755, 605, 0},
    {100, kImage, 10, kNoTab, 277, -360, 200, 390, 101},
});

// Reads the number back from the widget's object name: "gadget-24" gives 24. The pattern is
// anchored at both ends, so a name with anything before or after it gives -1, as do the unnamed
// helper widgets that Qt puts inside its own controls.
int GadgetNumberOf(const QWidget* widget)
{
    static const QRegularExpression pattern(QStringLiteral("^gadget-(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(widget->objectName());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The defaults describe a widget that lies directly in the window; ParentOf fills in the rest.
struct FoundParent {
    int gadget = kInWindow;
    int tab = kNoTab;
    QWidget* widget = nullptr;  // the parent gadget's widget, or the window
};

// The nearest enclosing gadget; for the tab panel also the page that holds the widget.
FoundParent ParentOf(QWidget* widget, QWidget* window)
{
    // Walks outwards and passes over ancestors without a gadget number. Qt puts a page and a
    // stacked widget of its own between a tab panel and its contents, so the direct parent widget
    // is not the gadget that the table names.
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const int number = GadgetNumberOf(ancestor);
        if (number < 0)
            continue;
        FoundParent found{number, kNoTab, ancestor};
        // The panel itself does not say which page holds a widget, so each page is asked whether
        // it is an ancestor. A widget that lies in the panel but on no page keeps kNoTab. Gadget
        // 8, for example, is found on page 1, which gives {0, 1, panel}.
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            for (int index = 0; index < tabs->count(); ++index) {
                if (tabs->widget(index)->isAncestorOf(widget))
                    found.tab = index;
            }
        }
        return found;
    }
    return {kInWindow, kNoTab, window};
}

// Takes the picture from the widget itself, not from the image slot, so the comparison covers what
// is really on show. Both branches convert to RGB32 because two QImages of different formats
// compare as unequal even when they look the same. Any other kind of widget gives a null image.
QImage ShownPicture(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    if (auto* button = dynamic_cast<platform::ButtonWidget*>(widget))
        return button->Picture().convertToFormat(QImage::Format_RGB32);
    return {};
}

class WindowBuilderTest : public ProgramFixture {
protected:
    // Runs before each test, so a test that changes a gadget, such as the one that moves the
    // spins, leaves nothing behind for the next.
    void SetUp() override { StartWithShippedData(); }

    // The handle is used without a check, so the number must belong to a slot that is filled. The
    // picture keeps its stored format; the comparison with ShownPicture therefore also needs the
    // slot to hold RGB32.
    QImage Picture(int image) { return images.Handle(image)->image; }
};

TEST_F(WindowBuilderTest, EveryGadgetHasItsKindParentPlaceAndSize)
{
    for (const ExpectedGadget& expected : kExpectedGadgets) {
        SCOPED_TRACE("gadget " + std::to_string(expected.id));
        ASSERT_TRUE(gadgets.Exists(expected.id));
        QWidget* widget = Widget(expected.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(gadgets.KindOf(expected.id), expected.kind);

        const FoundParent parent = ParentOf(widget, Window());
        EXPECT_EQ(parent.gadget, expected.parent);
        EXPECT_EQ(parent.tab, expected.tab);
        ASSERT_NE(parent.widget, nullptr);
        // Coordinates count from the parent's client area: inside a container's border, from the top
        // left of a tab page (below the row of tabs), from the window's client area.
        QWidget* client = parent.widget;
        QPoint clientOrigin;
        if (expected.tab != kNoTab)
            client = static_cast<QTabWidget*>(parent.widget)->widget(expected.tab);
        else if (expected.parent != kInWindow)
            clientOrigin = static_cast<QFrame*>(parent.widget)->contentsRect().topLeft();
        EXPECT_EQ(widget->mapTo(client, QPoint(0, 0)), clientOrigin + QPoint(expected.x, expected.y));

        const platform::GadgetRect rect = gadgets.Geometry(expected.id);
        EXPECT_EQ(rect.x, expected.x);
        EXPECT_EQ(rect.y, expected.y);
        EXPECT_EQ(rect.width, expected.width == kImageWidth ? Picture(expected.image).width() : expected.width);
        EXPECT_EQ(rect.height, expected.height == kSystemHeight ? widget->sizeHint().height() : expected.height);

        if (expected.image != 0) {
            const QImage shown = ShownPicture(widget);
            EXPECT_FALSE(shown.isNull());
            EXPECT_TRUE(shown == Picture(expected.image).convertToFormat(QImage::Format_RGB32))
                << "does not show image " << expected.image;
        }
    }
}

TEST_F(WindowBuilderTest, NoGadgetOutsideTheTableExists)
{
    std::set<int> expected;
    for (const ExpectedGadget& gadget : kExpectedGadgets)
        expected.insert(gadget.id);
    // The search goes through all levels below the window, so a stray gadget inside a container or
    // on a tab page is found as well. Comparing the two sets also reports a gadget of the table
    // that has no widget.
    std::set<int> named;
    for (const QWidget* widget : Window()->findChildren<QWidget*>()) {
        const int number = GadgetNumberOf(widget);
        if (number >= 0)
            named.insert(number);
    }
    EXPECT_EQ(named, expected);
    // Asks the toolkit as well, which could know a number that has no widget under the window. The
    // range reaches well past 108, the highest number in the table.
    for (int id = 0; id <= 200; ++id) {
        if (!expected.contains(id)) {
            EXPECT_FALSE(gadgets.Exists(id)) << "gadget " << id;
        }
    }
}

TEST_F(WindowBuilderTest, WindowHasItsClientSizeTitleAndIcon)
{
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    // Qt's size() leaves out the title bar and the frame, so this is the client area. It is 2
    // pixels wider and higher than the 780 by 648 tab panel placed at its top left corner.
    EXPECT_EQ(window->size(), QSize(782, 650));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bildkranz 2005 Ver.0.3"));
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowBuilderTest, TabsHaveTheirSevenTitlesAndTheFirstIsShown)
{
    constexpr std::array<const char*, 7> kTitles = {
        "Grundeinstellungen",     "Design", "Vorschau", "Gallery-Upload", "Gallery-Erstellen",
        "Programm-Einstellungen", "Info!"};
    auto* tabs = qobject_cast<QTabWidget*>(Widget(app::gadget::kTabPanel));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 7);
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(tabs->tabText(index), QString::fromUtf8(kTitles[index])) << "tab " << index;
        EXPECT_EQ(gadgets.TabTitle(app::gadget::kTabPanel, index), kTitles[index]);
    }
    EXPECT_EQ(gadgets.CurrentTab(app::gadget::kTabPanel), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The preview's page holds no web view until the tab is first shown.
    for (const QWidget* widget : Window()->findChildren<QWidget*>())
        EXPECT_FALSE(QString::fromLatin1(widget->metaObject()->className()).contains(QStringLiteral("WebEngine")));
}

TEST_F(WindowBuilderTest, UploadPasswordFieldShowsDotsAndTheOtherFieldsTheirText)
{
    auto* password = qobject_cast<QLineEdit*>(Widget(app::gadget::kUploadPasswordField));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* address = qobject_cast<QLineEdit*>(Widget(app::gadget::kUploadAddressField));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->echoMode(), QLineEdit::Normal);
}

TEST_F(WindowBuilderTest, PictureListHasFourColumnsWithTitlesAndWidths)
{
    struct Column {
        const char* title;
        int width;
    };
    // The widths add up to 330 pixels, which leaves 15 of the list's 345 for its border and a
    // scroll bar.
    constexpr std::array<Column, 4> kColumns = {{{"Dateiname", 170}, {"KB", 60}, {"Breite", 50}, {"Höhe", 50}}};
    auto* list = qobject_cast<QTableView*>(Widget(app::gadget::kPictureList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->columnCount(), 4);
    EXPECT_EQ(list->model()->rowCount(), 0);
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(kColumns[column].title));
        EXPECT_EQ(list->columnWidth(column), kColumns[column].width);
    }
}

TEST_F(WindowBuilderTest, DropDownListsHoldTheirEntriesWithTheFirstSelected)
{
    struct DropDown {
        int id;
        std::vector<const char*> entries;
    };
    const std::array<DropDown, 3> kLists = {{
        {94, {"400pixel*300pixel", "640pixel*480pixel", "800pixel*600pixel", "1024pixel*768pixel", "Orginalgröße"}},
        {95, {"160pixel*120pixel", "120pixel*90pixel", "100pixel*75pixel", "80pixel*60pixel"}},
        {96, {"Oben", "Unten"}},
    }};
    for (const DropDown& expected : kLists) {
        SCOPED_TRACE("gadget " + std::to_string(expected.id));
        auto* list = qobject_cast<QComboBox*>(Widget(expected.id));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEditable());
        // Must stop the test on a mismatch, because the loop below uses the widget's indexes to
        // read the expected entries.
        ASSERT_EQ(list->count(), static_cast<int>(expected.entries.size()));
        for (int index = 0; index < list->count(); ++index)
            EXPECT_EQ(list->itemText(index), QString::fromUtf8(expected.entries[index])) << "entry " << index;
        EXPECT_EQ(list->currentIndex(), 0);
        // The state of a drop-down list is the index of its selected entry, so it has to agree
        // with the widget's own index above.
        EXPECT_EQ(gadgets.GetState(expected.id), 0);
    }
}

TEST_F(WindowBuilderTest, ButtonsFieldsAndSpinsShowTheirStartTexts)
{
    struct Start {
        int id;
        const char* text;
    };
    constexpr std::array<Start, 11> kTexts = {{
        {93, "Bearbeiten"},
        {85, "..."},
        {106, "Galerie erstellen"},
        {109, "Galerie öffnen"},
        {86, ""},
        {87, ""},
        {23, ""},
        {24, ""},
        {25, ""},
        {102, "4"},
        {103, "4"},
    }};
    for (const Start& expected : kTexts) {
        SCOPED_TRACE("gadget " + std::to_string(expected.id));
        EXPECT_EQ(gadgets.GetText(expected.id), expected.text);
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(Widget(93))->text(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Widget(85))->text(), QStringLiteral("..."));
    // The button that opens a gallery waits for one to be made.
    EXPECT_TRUE(Widget(106)->isEnabled());
    EXPECT_FALSE(Widget(109)->isEnabled());
    for (int spin : {102, 103}) {
        SCOPED_TRACE("spin " + std::to_string(spin));
        EXPECT_EQ(gadgets.GetState(spin), 4);
        auto* field = Widget(spin)->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("4"));
    }
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(Widget(24))->toPlainText().isEmpty());
}

// Before any gallery run the progress bar is empty and still: a range of 0 to 0 would make Qt draw
// an animated busy bar, which looks like work going on and keeps the program awake.
TEST_F(WindowBuilderTest, ProgressBarStartsEmptyAndStill)
{
    auto* bar = qobject_cast<QProgressBar*>(Widget(app::gadget::kGalleryProgress));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(gadgets.GetState(app::gadget::kGalleryProgress), 0);
}

// The gadget table was laid out for an 8-point interface font with Tahoma's metrics: with it the
// seven tabs fit the panel's width, the column titles their columns, and every size text up to
// "99999.99" (a photo of about 100 MB) the 60-pixel "KB" column without being cut.
TEST_F(WindowBuilderTest, WidgetsUseTheEightPointInterfaceFontInWhichTheLayoutFits)
{
    auto* list = qobject_cast<QTableView*>(Widget(app::gadget::kPictureList));
    ASSERT_NE(list, nullptr);
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // font() only repeats the family that was asked for and would say Tahoma even if another face
    // were drawn; QFontInfo below names the face actually matched. The size is 8 points turned
    // into pixels: at 96 dots per inch 8 * 96 / 72 is 10.67, rounded to 11.
    EXPECT_EQ(list->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(list->font().pixelSize(), qRound(8 * dpi / 72.0));
    EXPECT_EQ(QFontInfo(list->font()).family(), QStringLiteral("Tahoma"));  // the face is there

    // A cell's text keeps this margin on either side; wider text is cut with "...".
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QFontMetrics metrics = list->fontMetrics();
    // The margin counts on both sides. If it were 3 pixels, the 60-pixel column would have 54 left
    // for the text.
    for (const char* size : {"99999.99", "16384.00", "-0.00"})
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(size)) + 2 * margin, list->columnWidth(1)) << size;
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(metrics.horizontalAdvance(title) + 2 * margin, list->columnWidth(column)) << title.toStdString();
    }

    auto* tabs = qobject_cast<QTabWidget*>(Widget(0));
    ASSERT_NE(tabs, nullptr);
    // The last tab's right edge stands for the whole row. QRect::right() is the last pixel inside,
    // so in a panel 780 pixels wide it may be at most 779.
    const QRect lastTab = tabs->tabBar()->tabRect(tabs->count() - 1);
    EXPECT_LE(lastTab.right(), tabs->width() - 1);
}

TEST_F(WindowBuilderTest, SpinsStopAtOneAndEight)
{
    for (int spin : {102, 103}) {
        SCOPED_TRACE("spin " + std::to_string(spin));
        // Both values lie one step outside the range and must be pulled to its nearest end. A spin
        // that merely refused them would still show its start value 4 and fail here.
        gadgets.SetState(spin, 0);
        EXPECT_EQ(gadgets.GetState(spin), 1);
        gadgets.SetState(spin, 9);
        EXPECT_EQ(gadgets.GetState(spin), 8);
    }
}

TEST_F(WindowBuilderTest, FlagButtonsCarryTheirTooltips)
{
    EXPECT_EQ(Widget(app::gadget::kGermanFlag)->toolTip(), QStringLiteral("German"));
    EXPECT_EQ(Widget(app::gadget::kEnglishFlag)->toolTip(), QStringLiteral("English"));
}

// The marks keep only their discs: transparent outside, opaque in the middle.
TEST_F(WindowBuilderTest, OptionMarksAreDiscs)
{
    for (int mark : {app::image::kMarkEmpty, app::image::kMarkChosen}) {
        const QImage picture = Picture(mark);
        SCOPED_TRACE("image " + std::to_string(mark));
        ASSERT_EQ(picture.size(), QSize(10, 10));
        for (QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9)})
            EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << corner.x() << "," << corner.y();
        for (QPoint inside : {QPoint(4, 4), QPoint(5, 5), QPoint(0, 5), QPoint(5, 0)})
            EXPECT_GT(qAlpha(picture.pixel(inside)), 100) << inside.x() << "," << inside.y();
        EXPECT_EQ(qAlpha(picture.pixel(5, 5)), 255);
    }
}

TEST_F(WindowBuilderTest, OnlyTheOptionMarksAreDrawnFlat)
{
    for (int mark : {app::gadget::kUpperOption, app::gadget::kLowerOption}) {
        auto* button = qobject_cast<QPushButton*>(Widget(mark));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isFlat()) << "gadget " << mark;
    }
    // The counterpart to the check above: without it, a toolkit that drew every button flat would
    // pass.
    for (int plain : {16, 17, 19, 20, 85, 86, 87, 93})
        EXPECT_FALSE(qobject_cast<QPushButton*>(Widget(plain))->isFlat()) << "gadget " << plain;
}

// The gadget whose widget (or a part of it) has the keyboard focus, -1 for none of the table.
int FocusedGadget()
{
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        const QString name = widget->objectName();
        if (name.startsWith(QLatin1String("gadget-")))
            return name.mid(7).toInt();
    }
    return -1;
}

// Forward Tab from the title field goes round the first tab and back: every control on it is on the
// way, in the order of the panels, the multi-line description field among them, which the key
// leaves like every other field.
TEST_F(WindowBuilderTest, TabGoesForwardThroughEveryControlOfTheTab)
{
    using namespace app::gadget;
    QWidget* window = Window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    Widget(kTitleField)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusedGadget(), kTitleField);
    const auto* description = qobject_cast<QPlainTextEdit*>(Widget(kDescriptionField));
    ASSERT_NE(description, nullptr);

    std::vector<int> reached;
    for (int press = 0; press < 40; ++press) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        const int now = FocusedGadget();
        if (now == kTitleField)
            break;
        reached.push_back(now);
    }
    EXPECT_EQ(description->toPlainText(), QString()) << "Tab typed into the description";
    // Down the left panels, then the right ones, then the tab row and the upper panel.
    const std::vector<int> expected = {
        kDescriptionField, kUpperOption,       kLowerOption,   kFirstSpin,      kSecondSpin,   kEditButton,
        kPictureSizeList,  kThumbnailSizeList, kPlacementList, kFirstSwatch,    kSecondSwatch, kTabPanel,
        kGermanFlag,       kEnglishFlag,       kPictureList,   kPicturesButton, kFolderButton};
    EXPECT_EQ(reached, expected);
    EXPECT_LT(reached.size(), 40u) << "Tab never came back to the title field";
}

}  // namespace
