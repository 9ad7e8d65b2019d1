#include "toolkit/gadget_toolkit.h"
#include "painted_area.h"
#include "scripted_dialogs.h"
#include "toolkit/image_toolkit.h"
#include "toolkit/qt/native_image.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class GadgetToolkitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gadgets.OpenWindow({782, 650, "Test", nullptr, {}}));
        ASSERT_TRUE(gadgets.UseWindowAsParent());
    }

    QWidget* Widget(GadgetId id) const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = top->findChild<QWidget*>(QStringLiteral("gadget-%1").arg(id)))
                return found;
        }
        return nullptr;
    }

    QWidget* Window() const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("main-window"))
                return top;
        }
        return nullptr;
    }

    // Takes the events the window system has sent so far (the window's activation and the like).
    void Drain()
    {
        while (gadgets.WaitForEvent(50) != kNoEvent) {
        }
    }

    // The next event that is not a plain window message, or kNoEvent.
    int NextSignificantEvent()
    {
        for (;;) {
            const int code = gadgets.WaitForEvent(200);
            if (code != kOtherEvent)
                return code;
        }
    }

    ScriptedDialogs dialogs;
    GadgetToolkit gadgets{dialogs};
    ImageToolkit images;
};

TEST_F(GadgetToolkitTest, WindowHasFixedClientSizeAndTitle)
{
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(782, 650));
    EXPECT_EQ(window->minimumSize(), QSize(782, 650));
    EXPECT_EQ(window->maximumSize(), QSize(782, 650));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Test"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(GadgetToolkitTest, AfterShowRunsOnceWithTheNewWindowShown)
{
    int calls = 0;
    bool shownAtTheCall = false;
    WindowProperties properties{782, 650, "Second", nullptr, {}};
    properties.afterShow = [&] {
        ++calls;
        QWidget* window = Window();
        shownAtTheCall = window && window->windowTitle() == QStringLiteral("Second") && window->isVisible();
    };
    ASSERT_TRUE(gadgets.OpenWindow(properties));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(shownAtTheCall);
}

TEST_F(GadgetToolkitTest, GadgetsLandInTheCurrentParentAndEndContainerReturns)
{
    gadgets.CreateTabPanel(0, {0, 0, 780, 648});
    gadgets.AddTab(0, "first");
    gadgets.CreateContainer(4, {10, 10, 370, 315});
    gadgets.CreatePushButton(93, {150, 225, 80, 20}, "Bearbeiten");
    gadgets.EndContainer();
    gadgets.CreatePushButton(94, {5, 6, 7, 8}, "on page 0");
    gadgets.AddTab(0, "second");
    gadgets.CreatePushButton(95, {1, 2, 3, 4}, "on page 1");
    gadgets.EndContainer();  // ends the panel
    gadgets.CreatePushButton(96, {30, 40, 50, 20}, "on the window");

    auto* container = Widget(4);
    ASSERT_NE(container, nullptr);
    // Children sit in the client area inside the container's one-pixel border.
    EXPECT_EQ(Widget(93)->parentWidget()->parentWidget(), container);
    EXPECT_EQ(Widget(93)->mapTo(container, QPoint(0, 0)), QPoint(151, 226));
    auto* tabs = qobject_cast<QTabWidget*>(Widget(0));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(container->parentWidget(), tabs->widget(0));
    EXPECT_EQ(Widget(94)->parentWidget(), tabs->widget(0));
    EXPECT_EQ(Widget(95)->parentWidget(), tabs->widget(1));
    EXPECT_EQ(Widget(96)->parentWidget(), Window());
    EXPECT_EQ(gadgets.Geometry(93).x, 150);
    EXPECT_EQ(gadgets.Geometry(93).y, 225);
    EXPECT_EQ(gadgets.TabTitle(0, 1), "second");

    ASSERT_TRUE(gadgets.OpenContainer(4));
    gadgets.CreatePushButton(97, {1, 1, 10, 10}, "");
    gadgets.EndContainer();
    EXPECT_EQ(Widget(97)->parentWidget(), Widget(93)->parentWidget());
    EXPECT_FALSE(gadgets.OpenContainer(96));
}

TEST_F(GadgetToolkitTest, CreatingUnderANumberInUseReplacesTheOldGadget)
{
    gadgets.CreatePushButton(7, {0, 0, 10, 10}, "old");
    QPointer<QWidget> old = Widget(7);
    gadgets.CreateTextField(7, {5, 5, 50, 20}, "new");
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(gadgets.KindOf(7), GadgetKind::TextField);
    EXPECT_EQ(gadgets.GetText(7), "new");
}

TEST_F(GadgetToolkitTest, MoveAndResizeKeepWhatIsGivenAsMinusOne)
{
    gadgets.CreatePushButton(7, {10, 20, 30, 40}, "");
    gadgets.Move(7, -1, 25);
    EXPECT_EQ(gadgets.Geometry(7).x, 10);
    EXPECT_EQ(gadgets.Geometry(7).y, 25);
    gadgets.Resize(7, 33, -1);
    EXPECT_EQ(gadgets.Geometry(7).width, 33);
    EXPECT_EQ(gadgets.Geometry(7).height, 40);
}

TEST_F(GadgetToolkitTest, ImageGadgetTakesTheSizeOfItsImage)
{
    gadgets.CreateImage(35, {10, 20, 56, 15}, images.Create(49, 47, 14));
    EXPECT_EQ(gadgets.Geometry(35).width, 47);
    EXPECT_EQ(gadgets.Geometry(35).height, 14);
    gadgets.SetImage(35, images.Create(50, 57, 13));
    const GadgetRect after = gadgets.Geometry(35);
    EXPECT_EQ(after.x, 10);
    EXPECT_EQ(after.y, 20);
    EXPECT_EQ(after.width, 57);
    EXPECT_EQ(after.height, 13);
    gadgets.SetImage(35, nullptr);
    EXPECT_EQ(gadgets.Geometry(35).width, 0);
}

TEST_F(GadgetToolkitTest, ReportListRowsAndCellsReadBackByteForByte)
{
    gadgets.CreateReportList(1, {10, 50, 345, 210}, "Dateiname", 170);
    gadgets.AddColumn(1, 1, "KB", 60);
    gadgets.AddColumn(1, 2, "Breite", 50);
    EXPECT_EQ(gadgets.ColumnCount(1), 3);
    EXPECT_EQ(gadgets.ColumnWidth(1, 0), 170);
    EXPECT_EQ(gadgets.ColumnTitle(1, 1), "KB");

    const std::string latin1Bytes = "H\xF6he";                                  // Windows-1252: not valid UTF-8
    const std::string utf8Name = "\xC3\x9Crlaub \xE2\x80\x93 Caf\xC3\xA9.jpg";  // "Ürlaub – Café.jpg"
    gadgets.AddRow(1, -1, "b");
    gadgets.AddRow(1, 0, "a");
    gadgets.AddRow(1, -1, utf8Name);
    gadgets.SetCell(1, 1, 1, latin1Bytes);
    EXPECT_EQ(gadgets.CountRows(1), 3);
    EXPECT_EQ(gadgets.GetCell(1, 0, 0), "a");
    EXPECT_EQ(gadgets.GetCell(1, 1, 0), "b");
    EXPECT_EQ(gadgets.GetCell(1, 2, 0), utf8Name);
    EXPECT_EQ(gadgets.GetCell(1, 1, 1), latin1Bytes);
    EXPECT_EQ(gadgets.GetCell(1, 1, 2), "");
    EXPECT_EQ(gadgets.GetCell(1, 7, 0), "");
    EXPECT_EQ(gadgets.GetState(1), -1);
    gadgets.SetState(1, 2);
    EXPECT_EQ(gadgets.GetState(1), 2);
    gadgets.SetColumnTitle(1, 0, latin1Bytes);
    EXPECT_EQ(gadgets.ColumnTitle(1, 0), "H\xC3\xB6he");  // shown as Windows-1252, read as UTF-8
    gadgets.ClearRows(1);
    EXPECT_EQ(gadgets.CountRows(1), 0);
    EXPECT_EQ(gadgets.GetState(1), -1);
}

// The rows live in a model of their own: what a cell shows is made from its bytes, and rows and
// columns inserted between others leave every cell where it belongs.
TEST_F(GadgetToolkitTest, ReportListCellsStayInPlaceAcrossInsertedRowsAndColumnsAndShowTheirText)
{
    gadgets.CreateReportList(1, {10, 50, 345, 210}, "Dateiname", 170);
    gadgets.AddColumn(1, 1, "KB", 60);
    // Room made for fewer rows than come, and for fewer than there are, changes none of them.
    gadgets.ReserveRows(1, 600);
    for (int row = 0; row < 1000; ++row) {
        gadgets.AddRow(1, -1, "row " + std::to_string(row));
        gadgets.SetCell(1, row, 1, std::to_string(row * 2));
    }
    gadgets.ReserveRows(1, 10);
    gadgets.AddRow(1, 500, "H\xF6he");
    gadgets.AddColumn(1, 1, "Breite", 50);  // between the two columns, with rows in place
    ASSERT_EQ(gadgets.CountRows(1), 1001);
    ASSERT_EQ(gadgets.ColumnCount(1), 3);
    EXPECT_EQ(gadgets.ColumnTitle(1, 1), "Breite");
    EXPECT_EQ(gadgets.ColumnTitle(1, 2), "KB");
    for (int row : {0, 499, 501, 1000}) {
        SCOPED_TRACE(row);
        const int number = row > 500 ? row - 1 : row;
        EXPECT_EQ(gadgets.GetCell(1, row, 0), "row " + std::to_string(number));
        EXPECT_EQ(gadgets.GetCell(1, row, 1), "");
        EXPECT_EQ(gadgets.GetCell(1, row, 2), std::to_string(number * 2));
    }
    EXPECT_EQ(gadgets.GetCell(1, 500, 0), "H\xF6he");
    EXPECT_EQ(gadgets.GetCell(1, 500, 2), "");
    // The view learns of appended rows together, once the event loop runs.
    const QAbstractItemModel* shown = qobject_cast<QTableView*>(Widget(1))->model();
    Drain();
    ASSERT_EQ(shown->rowCount(), 1001);
    EXPECT_EQ(shown->data(shown->index(500, 0)).toString(), QString::fromUtf8("H\xC3\xB6he"));
    EXPECT_EQ(shown->data(shown->index(1000, 2)).toString(), QStringLiteral("1998"));
    EXPECT_FALSE(shown->data(shown->index(1000, 1)).isValid());
    // None of it was the user's doing.
    gadgets.SetState(1, 3);
    EXPECT_EQ(NextSignificantEvent(), kNoEvent);
}

// Qt changes a list's selection inside the mouse press, before it reports the press; each user
// action must still come out as exactly one event (the preview decodes once per event).
TEST_F(GadgetToolkitTest, EachUserActionOnAReportListIsOneEvent)
{
    gadgets.CreateReportList(1, {10, 50, 345, 210}, "Dateiname", 170);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        gadgets.AddRow(1, -1, name);
    auto* list = qobject_cast<QTableView*>(Widget(1));
    ASSERT_NE(list, nullptr);
    list->setFocus();
    Drain();
    const auto rowCentre = [list](int row) {
        return QPoint(20, list->rowViewportPosition(row) + list->rowHeight(row) / 2);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int selectedRow;  // afterwards
    };
    const Step steps[] = {
        {"click on a row", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(1)); }, 1},
        {"click on another row", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0)); }, 0},
        {"click on the selected row", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0)); },
         0},
        {"key Down", [&] { QTest::keyClick(list, Qt::Key_Down); }, 1},
        {"key Up", [&] { QTest::keyClick(list, Qt::Key_Up); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(gadgets.GetState(1), step.selectedRow);
        int events = 0;
        while (NextSignificantEvent() == kGadgetEvent && gadgets.LastGadget() == 1)
            ++events;
        EXPECT_EQ(events, 1);
    }
}

// A drop-down list opens below its closed box, as the platform the window was made for does, not
// over it with the chosen entry on the box.
TEST_F(GadgetToolkitTest, DropDownListOpensBelowTheClosedBox)
{
    gadgets.CreateDropDownList(94, {200, 80, 150, 100});
    for (const char* entry : {"400pixel*300pixel", "640pixel*480pixel", "800pixel*600pixel"})
        gadgets.AddItem(94, entry);
    auto* box = qobject_cast<QComboBox*>(Widget(94));
    ASSERT_NE(box, nullptr);
    for (int chosen : {0, 2}) {
        SCOPED_TRACE("entry " + std::to_string(chosen) + " chosen");
        box->setCurrentIndex(chosen);
        box->showPopup();
        QWidget* popup = box->view()->window();
        ASSERT_TRUE(popup->isVisible());
        const QRect opened = popup->geometry();
        const QRect closed(box->mapToGlobal(QPoint(0, 0)), box->size());
        EXPECT_GE(opened.top(), closed.bottom());
        EXPECT_LE(opened.top(), closed.bottom() + 3);
        EXPECT_EQ(opened.left(), closed.left());
        box->hidePopup();
    }
}

// Texts go on the gadgets as they stand: an "&" is shown, never taken as a keyboard shortcut.
TEST_F(GadgetToolkitTest, AmpersandsInTitlesAndCaptionsAreShownAsTheyStand)
{
    gadgets.CreateTabPanel(0, {0, 0, 780, 648});
    gadgets.AddTab(0, "Grundeinstellungen");
    gadgets.CreatePushButton(93, {10, 10, 80, 20}, "");
    gadgets.CreateFrame(2, {10, 40, 200, 100}, "");
    auto* tabs = qobject_cast<QTabWidget*>(Widget(0));
    auto* button = qobject_cast<QPushButton*>(Widget(93));
    auto* frame = qobject_cast<QGroupBox*>(Widget(2));
    ASSERT_TRUE(tabs && button && frame);
    for (const std::string text : {"Bilder & Farben", "&Datei", "A&&B", "Ende&",
                                   "Gr\xF6\xDF"
                                   "e & Stil"}) {
        SCOPED_TRACE(text);
        gadgets.SetTabTitle(0, 0, text);
        gadgets.SetText(93, text);
        gadgets.SetText(2, text);
        EXPECT_EQ(gadgets.TabTitle(0, 0), QString::fromLatin1(text.data(), text.size()).toStdString());
        EXPECT_EQ(gadgets.GetText(93), text);
        for (const QString& label : {tabs->tabText(0), button->text(), frame->title()}) {
            EXPECT_TRUE(QKeySequence::mnemonic(label).isEmpty()) << label.toStdString();
            // Qt shows "&&" as one "&": what is shown is the text itself.
            EXPECT_EQ(QString(label).replace(QStringLiteral("&&"), QStringLiteral("&")),
                      QString::fromLatin1(text.data(), text.size()));
        }
    }
}

TEST_F(GadgetToolkitTest, ButtonClickIsAGadgetEventAndCloseBoxIsACloseRequest)
{
    gadgets.CreatePushButton(93, {10, 10, 80, 20}, "Bearbeiten");
    gadgets.CreateImage(35, {10, 40, 0, 0}, images.Create(49, 47, 14));
    QTest::mouseClick(Widget(93), Qt::LeftButton);
    EXPECT_EQ(NextSignificantEvent(), kGadgetEvent);
    EXPECT_EQ(gadgets.LastGadget(), 93);
    QTest::mouseClick(Widget(35), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(NextSignificantEvent(), kGadgetEvent);
    EXPECT_EQ(gadgets.LastGadget(), 35);
    EXPECT_FALSE(Window()->close());  // refused: the window stays open
    EXPECT_EQ(NextSignificantEvent(), kCloseRequest);
    EXPECT_EQ(NextSignificantEvent(), kNoEvent);
    EXPECT_TRUE(Window()->isVisible());
}

TEST_F(GadgetToolkitTest, SpinArrowsStepWithinRangeAndProgramTextRaisesNoEvent)
{
    gadgets.CreateSpin(102, {178, 215, 40, 17}, 1, 8);
    gadgets.SetState(102, 4);
    gadgets.SetText(102, "4");
    EXPECT_EQ(gadgets.GetText(102), "4");
    const auto arrows = Widget(102)->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
    QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
    EXPECT_EQ(up->width(), 8);  // the arrows take height / 2 pixels on the right
    Drain();                    // the field may take the focus when the window becomes active: an event of its own
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(gadgets.GetState(102), 8);
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(gadgets.GetState(102), 1);
    EXPECT_EQ(gadgets.GetText(102), "4");  // the text is the program's
    int spinEvents = 0;
    while (NextSignificantEvent() == kGadgetEvent && gadgets.LastGadget() == 102)
        ++spinEvents;
    EXPECT_EQ(spinEvents, 16);
    gadgets.SetText(102, "5");
    EXPECT_EQ(NextSignificantEvent(), kNoEvent);
}

TEST_F(GadgetToolkitTest, MovesFromASecondThreadRaiseNoEventAndArrive)
{
    gadgets.CreateContainer(10, {10, 10, 755, 605});
    gadgets.CreateImage(100, {277, -360, 200, 390}, images.Create(101, 200, 390));
    gadgets.EndContainer();
    Drain();
    std::jthread mover([this] {
        for (int y = 589; y >= 540; --y) {
            gadgets.Move(100, 277, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // While the thread moves the gadget, the wait sees nothing at all.
    EXPECT_EQ(gadgets.WaitForEvent(300), kNoEvent);
    mover.join();
    gadgets.ProcessPendingWork();
    EXPECT_EQ(gadgets.Geometry(100).x, 277);
    EXPECT_EQ(gadgets.Geometry(100).y, 540);
    EXPECT_EQ(gadgets.Geometry(100).height, 390);
}

// A thread that waits for a gadget on a hidden tab goes on once the tab shows, after the gadget's
// watch has been told (so that it can be placed first); while the gadget is hidden, a wait ends only
// on a stop, and says so.
// Each change of the page the user makes, by mouse or keyboard, is one event of the panel; a click
// on the page already shown and a change the program makes are none.
TEST_F(GadgetToolkitTest, EachUserChangeOfATabPanelsPageIsOneEvent)
{
    gadgets.CreateTabPanel(0, {0, 0, 780, 648});
    for (const char* title : {"first", "second", "third"})
        gadgets.AddTab(0, title);
    gadgets.EndContainer();
    auto* bar = Widget(0)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    bar->setFocus();
    Drain();
    struct Step {
        const char* name;
        std::function<void()> act;
        int page;  // afterwards
        int events;
    };
    const auto click = [bar](int tab) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center()); };
    const Step steps[] = {
        {"click on another tab", [&] { click(1); }, 1, 1},
        {"click on the tab shown", [&] { click(1); }, 1, 0},
        {"key Right", [&] { QTest::keyClick(bar, Qt::Key_Right); }, 2, 1},
        {"Ctrl+Tab", [&] { QTest::keyClick(Widget(0), Qt::Key_Tab, Qt::ControlModifier); }, 0, 1},
        {"the program's change", [&] { gadgets.SetState(0, 2); }, 2, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(gadgets.CurrentTab(0), step.page);
        int events = 0;
        for (int code = NextSignificantEvent(); code == kGadgetEvent; code = NextSignificantEvent())
            events += gadgets.LastGadget() == 0;
        EXPECT_EQ(events, step.events);
    }
}

TEST_F(GadgetToolkitTest, WaitUntilShownWaitsForTheGadgetsTabAndEndsOnAStop)
{
    gadgets.CreateTabPanel(0, {0, 0, 780, 648});
    gadgets.AddTab(0, "first");
    gadgets.AddTab(0, "second");
    gadgets.CreateContainer(10, {10, 10, 755, 605});
    gadgets.CreateImage(100, {277, -360, 200, 390}, images.Create(101, 200, 390));
    gadgets.EndContainer();
    gadgets.EndContainer();
    gadgets.SetState(0, 0);
    Drain();
    ASSERT_FALSE(Widget(100)->isVisible());
    std::vector<bool> told;
    std::atomic<bool> passed = false;
    bool passedWhenTold = false;
    gadgets.WatchShown(100, [&](bool shown) {
        told.push_back(shown);
        passedWhenTold = passed.load();
    });
    std::jthread waiter([&](std::stop_token stop) {
        if (gadgets.WaitUntilShown(100, stop))
            passed = true;
    });
    gadgets.SetState(0, 1);
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_FALSE(passedWhenTold);
    gadgets.SetState(0, 0);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    std::atomic<int> result = -1;
    std::jthread stopped([&](std::stop_token stop) { result = gadgets.WaitUntilShown(100, stop) ? 1 : 0; });
    stopped.request_stop();
    stopped.join();
    EXPECT_EQ(result.load(), 0);
    // On screen, a wait returns at once.
    gadgets.SetState(0, 1);
    EXPECT_TRUE(gadgets.WaitUntilShown(100, std::stop_source().get_token()));
}

using test_support::AreaOf;
using test_support::PaintedArea;

struct SlidingCase {
    const char* name;
    bool colouredContainer;  // the container's own colour around the picture, or the window's
    bool plainPicture;       // every row alike, all of it in the container's colour
};

// A picture that moves a row at a time paints only what changes. What the window holds after each
// step (painted bit by bit) must be what a fresh paint of the whole container shows, with the
// picture where the gadget's geometry says, through the clip at the container's top and bottom
// edges, upwards, downwards, and after a jump.
TEST_F(GadgetToolkitTest, APictureMovedARowAtATimeShowsWhatAFreshPaintShows)
{
    constexpr ColourValue kBackground = 112 + 256 * 166 + 65536 * 248;
    const SlidingCase cases[] = {
        {"coloured container", true, false},
        {"plain container", false, false},
        {"plain picture in a coloured container", true, true},
    };
    for (const SlidingCase& test : cases) {
        SCOPED_TRACE(test.name);
        gadgets.CreateContainer(10, {10, 10, 300, 102});
        if (test.colouredContainer)
            gadgets.PaintBackground(10, kBackground);
        // Rows alike, a band of "text", a one-row line, a mark on the first row and one on the last.
        ASSERT_TRUE(images.Create(101, 60, 40));
        ASSERT_TRUE(images.StartDrawing());
        images.Box(0, 0, 60, 40, kBackground);
        if (!test.plainPicture) {
            images.Box(4, 0, 3, 1, 0);
            images.Box(5, 10, 40, 6, 0);
            images.Box(12, 12, 9, 2, 0xffffff);
            images.Box(0, 25, 60, 1, 0x0000ff);
            images.Box(50, 39, 10, 1, 0x00ff00);
        }
        images.StopDrawing();
        gadgets.CreateImage(100, {120, 101, 60, 40}, images.Handle(101));
        gadgets.EndContainer();
        gadgets.ProcessPendingWork();
        QWidget* container = Widget(10);
        QWidget* picture = Widget(100);
        ASSERT_NE(container, nullptr);
        ASSERT_NE(picture, nullptr);
        const QPoint origin = container->mapTo(Window(), QPoint(0, 0));
        const QImage drawn = images.Handle(101)->image.convertToFormat(QImage::Format_RGB32);

        std::vector<int> steps;
        for (int y = 100; y >= -41; --y)  // in at the bottom, out at the top
            steps.push_back(y);
        for (int y = -40; y <= 5; ++y)  // and back down
            steps.push_back(y);
        steps.push_back(70);  // a jump
        steps.push_back(69);
        int largestStep = 0;
        int y = 101;
        for (const int& to : steps) {
            SCOPED_TRACE(to);
            PaintedArea area(picture);
            const int from = y;
            gadgets.Move(100, 120, to);
            gadgets.ProcessPendingWork();
            if (to != -1)  // -1 keeps the row where it is
                y = to;
            ASSERT_EQ(gadgets.Geometry(100).y, y);
            ASSERT_EQ(gadgets.Geometry(100).x, 120);
            ASSERT_EQ(gadgets.Geometry(100).height, 40);
            // A step of one row; not the first one, in which the picture takes its column.
            if (&to != &steps.front() && std::abs(y - from) == 1)
                largestStep = std::max(largestStep, AreaOf(area.painted));

            const QImage shown =
                Window()->screen()->grabWindow(Window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = container->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.copy(QRect(origin, container->size())), fresh);
            // The picture's rows inside the container's one-pixel border, at the gadget's place.
            for (int row = std::max(0, -y); row < 40 && y + row < 100; ++row) {
                for (int column = 0; column < 60; ++column)
                    ASSERT_EQ(fresh.pixel(1 + 120 + column, 1 + y + row), drawn.pixel(column, row))
                        << "row " << row << " column " << column;
            }
        }
        // A step repaints the rows that change, not the picture: at most the band, the line and the
        // marks with the rows around them.
        if (test.plainPicture && test.colouredContainer)
            EXPECT_EQ(largestStep, 0);
        else if (test.colouredContainer)
            EXPECT_LE(largestStep, 60 * 16);
        else
            EXPECT_LE(largestStep, 60 * 18);
    }
}

struct FileChoiceCase {
    const char* name;
    std::vector<std::string> chosen;
    std::vector<std::string> expected;
};

TEST_F(GadgetToolkitTest, FileDialogHandsOutOneChosenPathPerCall)
{
    const std::string longName(60, 'n');
    std::vector<std::string> tooMany;
    for (int i = 0; i < 170; ++i)
        tooMany.push_back("/p/" + longName + std::to_string(i));
    const FileChoiceCase cases[] = {
        {"cancel", {}, {}},
        {"one file", {"/home/u/urlaub.jpg"}, {"/home/u/urlaub.jpg"}},
        {"three files", {"/b/x.jpg", "/b/y.bmp", "/b/z.png"}, {"/b/x.jpg", "/b/y.bmp", "/b/z.png"}},
        {"choice longer than the result buffer", tooMany, {}},
    };
    for (const FileChoiceCase& each : cases) {
        SCOPED_TRACE(each.name);
        dialogs.fileReplies.push_back(each.chosen);
        std::vector<std::string> got;
        for (std::string path = gadgets.OpenFileDialog({"t", "*.jpg", "x", 0, kSeveralFiles}); !path.empty();
             path = gadgets.NextChosenFile())
            got.push_back(path);
        EXPECT_EQ(got, each.expected);
        EXPECT_EQ(gadgets.NextChosenFile(), "");
    }
}

TEST_F(GadgetToolkitTest, FolderDialogResultAlwaysEndsWithASeparator)
{
    dialogs.folderReplies = {"/home/u/Bilder", "/", ""};
    EXPECT_EQ(gadgets.OpenFolderDialog("Verzeichnis", "/"), "/home/u/Bilder/");
    EXPECT_EQ(gadgets.OpenFolderDialog("Verzeichnis", "/"), "/");
    EXPECT_EQ(gadgets.OpenFolderDialog("Verzeichnis", "/"), "");
}

TEST_F(GadgetToolkitTest, ScreenRectCoversTheGadgetWithRightAndBottomOutside)
{
    gadgets.CreatePushButton(16, {140, 275, 82, 34}, "");
    const ScreenRect rect = gadgets.ScreenRectOf(16);
    EXPECT_EQ(rect.right - rect.left, 82);
    EXPECT_EQ(rect.bottom - rect.top, 34);
    EXPECT_TRUE(Contains(rect, {rect.left, rect.top}));
    EXPECT_FALSE(Contains(rect, {rect.right, rect.top}));
    EXPECT_FALSE(Contains(rect, {rect.left, rect.bottom}));
    EXPECT_TRUE(Contains(rect, {rect.right - 1, rect.bottom - 1}));
}

}  // namespace
