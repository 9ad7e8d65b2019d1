/*
 * Runs a window of numbered Qt widgets for a program that asks for its events one at a time
 * instead of receiving callbacks. Shared state sits in Impl: a map from id to widget, a stack of
 * parents that decides where the next gadget goes, and a queue of pending events. Widget signals
 * and an application-wide event filter fill the queue, and WaitForEvent empties it from the front,
 * running a nested event loop when it finds nothing. OpenWindow and then UseWindowAsParent must
 * come before creating gadgets meant for the window, because until then the parent stack is empty.
 */
#include "platform/gadget_toolkit.h"

#include "platform/gadget_widgets.h"
#include "platform/native_image.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// The window-system messages that count as events: user input and changes of the window's state.
// Paint, expose, move and resize are left out, and so is everything the program causes itself
// (those events are not spontaneous).
bool IsUserMessage(const QEvent& event)
{
    if (!event.spontaneous())
        return false;
    switch (event.type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
        return true;
    default:
        return false;
    }
}

QColor ToQColor(ColourValue colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// Sits on the application object and therefore sees an event before the widget it is meant for. It
// only observes: the base class returns false, so delivery goes on as usual. One input can pass
// through here several times as Qt offers it to a widget and then to its parents; Impl::Push
// merges such repeats.
class UserMessageWatcher : public QObject {
public:
    explicit UserMessageWatcher(std::function<void()> onMessage) : onMessage_(std::move(onMessage)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (IsUserMessage(*event))
            onMessage_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onMessage_;
};

struct Gadget {
    GadgetKind kind = GadgetKind::Container;
    // Becomes null by itself when Qt deletes the widget together with its parent, which is how
    // Find notices gadgets that died inside a destroyed container.
    QPointer<QWidget> widget;
    // Filled in by CreateContainer and left null for other kinds.
    QWidget* client = nullptr;  // where children go: a container's client area
    std::string textBytes;      // the last text the program set, read back unchanged
    QString shownText;          // what that text looked like on screen
};

// One level of the nesting that is currently open. New gadgets go into the client of the last
// level.
struct ParentLevel {
    GadgetId owner = -1;  // -1 for the window
    // Null for a tab panel until AddTab gives the level its first page.
    QWidget* client = nullptr;
    // Lets AddTab recognise the level that belongs to a tab panel.
    bool isPanel = false;
};

struct PendingEvent {
    int code = kOtherEvent;
    // Has a meaning only when the code is kGadgetEvent; other events carry -1.
    GadgetId gadget = -1;
};

}  // namespace

struct GadgetToolkit::Impl {
    explicit Impl(SystemDialogs& systemDialogs) : dialogs(systemDialogs) {}

    SystemDialogs& dialogs;
    std::unique_ptr<WindowWidget> window;
    std::unordered_map<GadgetId, Gadget> gadgets;
    std::vector<ParentLevel> parents;
    std::deque<PendingEvent> queue;
    // Points at a loop on the stack of WaitForEvent, so it is set only while that loop runs.
    QEventLoop* waitingLoop = nullptr;
    GadgetId lastGadget = -1;
    // Set first in the destructor, so that signals sent by widgets being torn down no longer reach
    // the queue.
    bool closing = false;
    std::unique_ptr<UserMessageWatcher> watcher;
    std::unique_ptr<QObject> relay;  // lives on the GUI thread; target of moves from other threads
    std::vector<std::string> chosenFiles;
    std::size_t nextChosenFile = 0;

    // Adds an event and wakes a waiting WaitForEvent. A plain message is dropped only when the
    // last entry is plain too: after plain, gadget 5, another plain message is appended, which
    // keeps its place relative to the gadget event. The early return need not wake the loop,
    // because the entry already in the queue did so when it was added.
    void Push(PendingEvent event)
    {
        if (closing)
            return;
        // A burst of plain messages (one mouse movement seen by several widgets) is one event.
        if (event.code == kOtherEvent && !queue.empty() && queue.back().code == kOtherEvent)
            return;
        queue.push_back(event);
        if (waitingLoop)
            waitingLoop->quit();
    }
    void PushGadget(GadgetId id) { Push({kGadgetEvent, id}); }

    // Treats an id whose widget has been deleted like one that was never registered. The pointer
    // stays good while other gadgets are added, since unordered_map does not move its elements,
    // but not after this id is destroyed or replaced.
    Gadget* Find(GadgetId id)
    {
        auto found = gadgets.find(id);
        if (found == gadgets.end() || found->second.widget.isNull())
            return nullptr;
        return &found->second;
    }
    const Gadget* Find(GadgetId id) const { return const_cast<Impl*>(this)->Find(id); }

    template <typename Widget>
    Widget* As(GadgetId id) const
    {
        const Gadget* gadget = Find(id);
        // The cast checks the widget's real class, so one null test in the caller covers an
        // unknown id, a deleted widget and a gadget of the wrong sort.
        return gadget ? dynamic_cast<Widget*>(gadget->widget.data()) : nullptr;
    }

    QWidget* CurrentParent() const { return parents.empty() ? nullptr : parents.back().client; }

    void Destroy(GadgetId id)
    {
        auto found = gadgets.find(id);
        if (found == gadgets.end())
            return;
        // Deletes the child widgets as well. Entries of gadgets among them stay in the map with a
        // null pointer, and Find skips them. If the widget is already gone, deleting null does
        // nothing.
        delete found->second.widget.data();
        gadgets.erase(found);
    }

    // Registers a widget as gadget `id` in the current parent, replacing any gadget of that number.
    template <typename Widget>
    Widget* Place(GadgetId id, GadgetKind kind, Widget* widget, GadgetRect rect)
    {
        // Has to run before the new widget is registered, as it would otherwise delete that widget
        // under the same id.
        Destroy(id);
        QWidget* parent = CurrentParent();
        if (parent)
            widget->setParent(parent);
        // Negative sizes become 0, so a width of -5 gives an empty widget rather than an invalid
        // rectangle.
        widget->setGeometry(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
        widget->setObjectName(QStringLiteral("gadget-%1").arg(id));
        // Changing the parent hides a widget, and a child added to a visible window does not
        // appear by itself, hence the explicit show.
        if (parent)
            widget->show();
        // A fresh record replaces the old one, so text remembered for a former gadget of this
        // number is not carried over.
        Gadget gadget;
        gadget.kind = kind;
        gadget.widget = widget;
        gadgets[id] = gadget;
        return widget;
    }

    // Each argument of -1 keeps the present value: with a gadget at 10, 20 sized 100 by 30, the
    // arguments -1, 40, -1, -1 give 10, 40 and the same size. A position of exactly -1 can
    // therefore not be requested. Must run on the GUI thread; Move takes care of that.
    void MoveNow(GadgetId id, int x, int y, int width, int height)
    {
        Gadget* gadget = Find(id);
        if (!gadget)
            return;
        QWidget* widget = gadget->widget;
        const QRect old = widget->geometry();
        widget->setGeometry(x == -1 ? old.x() : x, y == -1 ? old.y() : y, width == -1 ? old.width() : width,
                            height == -1 ? old.height() : height);
    }

    void CentreWindow()
    {
        const QRect screen = window->screen()->geometry();
        // Limiting the size to the screen keeps the top left corner visible. A window 2400 wide on
        // a screen 1920 wide counts as 1920 and lands at offset 0, where the full width would give
        // 960 - 1200 = -240.
        const QSize outer = window->frameGeometry().size().boundedTo(screen.size());
        // The screen's own origin is added because on a desktop with several screens it need not
        // be 0, 0.
        window->move(screen.x() + screen.width() / 2 - outer.width() / 2,
                     screen.y() + screen.height() / 2 - outer.height() / 2);
    }
};

GadgetToolkit::GadgetToolkit(SystemDialogs& dialogs) : impl_(std::make_unique<Impl>(dialogs))
{
    // Created here so that it belongs to the constructing thread, which Move later takes as the
    // GUI thread.
    impl_->relay = std::make_unique<QObject>();
    impl_->watcher = std::make_unique<UserMessageWatcher>([this] { impl_->Push({kOtherEvent, -1}); });
    // The application object must exist before the toolkit is constructed.
    QCoreApplication::instance()->installEventFilter(impl_->watcher.get());
}

// The order matters: events are shut off first, then the filter is removed while its object still
// exists, and the widgets go last, while Impl is still there for any callback they make.
GadgetToolkit::~GadgetToolkit()
{
    impl_->closing = true;
    QCoreApplication::instance()->removeEventFilter(impl_->watcher.get());
    impl_->gadgets.clear();
    impl_->window.reset();  // destroys every gadget with it
}

bool GadgetToolkit::OpenWindow(const WindowProperties& properties)
{
    // The window's callback only queues a close request; what follows from it is up to the program
    // that reads the event.
    impl_->window = std::make_unique<WindowWidget>([this] { impl_->Push({kCloseRequest, -1}); });
    WindowWidget& window = *impl_->window;
    window.setObjectName(QStringLiteral("main-window"));
    // The listed hints include no maximise button, which suits the fixed size set below.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // This is the size of the client area; title bar and borders come on top of it, which is why
    // centring uses the frame's geometry.
    window.setFixedSize(properties.clientWidth, properties.clientHeight);
    window.setWindowTitle(ToDisplayText(properties.title));
    if (properties.icon)
        window.setWindowIcon(QIcon(QPixmap::fromImage(properties.icon->image)));
    impl_->CentreWindow();
    window.show();
    // The frame around the client area is known only once the window manager has framed the window;
    // centre again on the outer size as soon as it is.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QElapsedTimer waited;
        waited.start();
        // While both sizes are equal no frame has been added yet. The wait gives up after 500
        // milliseconds, so a window that never gets a frame still opens, centred on its client
        // size.
        while (window.frameGeometry().size() == window.size() && waited.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        impl_->CentreWindow();
    }
    return true;
}

// Drops whatever nesting was open and starts again at the window, so it also serves to leave
// several containers at once. Fails only before OpenWindow has been called.
bool GadgetToolkit::UseWindowAsParent()
{
    if (!impl_->window)
        return false;
    impl_->parents.clear();
    impl_->parents.push_back({-1, impl_->window.get(), false});
    return true;
}

bool GadgetToolkit::HasWindow() const
{
    return impl_->window != nullptr;
}

void GadgetToolkit::CreateTabPanel(GadgetId id, GadgetRect rect)
{
    auto* panel = impl_->Place(id, GadgetKind::TabPanel, new QTabWidget, rect);
    // This signal comes from mouse clicks on the bar, so switching tabs through SetState queues no
    // gadget event.
    QObject::connect(panel->tabBar(), &QTabBar::tabBarClicked, panel, [this, id] { impl_->PushGadget(id); });
    // The level has no client yet; the panel's first AddTab supplies one.
    impl_->parents.push_back({id, nullptr, true});
}

// Adds a page and makes it the parent for the gadgets created next. If the panel's level is still
// open it is reused, so pages follow each other without an EndContainer between them.
void GadgetToolkit::AddTab(GadgetId panelId, const std::string& title)
{
    auto* panel = impl_->As<QTabWidget>(panelId);
    if (!panel)
        return;
    auto* page = new QWidget;
    panel->addTab(page, ToDisplayText(title));
    // Searches from the innermost level outwards. With window, panel 3 and container 8 open, a new
    // tab for panel 3 leaves window and panel 3, the latter now pointing at the new page.
    for (auto level = impl_->parents.rbegin(); level != impl_->parents.rend(); ++level) {
        if (level->owner == panelId && level->isPanel) {
            level->client = page;
            // The base of a reverse iterator is the element after the one found, so this removes
            // the deeper levels and keeps the panel's own.
            impl_->parents.erase(level.base(), impl_->parents.end());
            return;
        }
    }
    // The panel's level was closed earlier, so it is opened again and needs its own EndContainer.
    impl_->parents.push_back({panelId, page, true});
}

void GadgetToolkit::CreateContainer(GadgetId id, GadgetRect rect)
{
    auto* container = impl_->Place(id, GadgetKind::Container, new ContainerWidget, rect);
    // Must follow Place, which stores a new record with a null client. OpenContainer reads this
    // value when the container is entered again.
    impl_->gadgets[id].client = container->Client();
    // Fits the client area inside the container's border, so that children are positioned from
    // there.
    container->Client()->setGeometry(container->contentsRect());
    impl_->parents.push_back({id, container->Client(), false});
}

void GadgetToolkit::EndContainer()
{
    // The outermost level is never removed, so a surplus call leaves the window as the parent.
    if (impl_->parents.size() > 1)
        impl_->parents.pop_back();
}

// Enters an existing container again to add more gadgets. A successful call opens one level, to be
// closed with EndContainer; other kinds, tab panels among them, are refused.
bool GadgetToolkit::OpenContainer(GadgetId id)
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget || gadget->kind != GadgetKind::Container)
        return false;
    impl_->parents.push_back({id, gadget->client, false});
    return true;
}

void GadgetToolkit::CreateFrame(GadgetId id, GadgetRect rect, const std::string& caption)
{
    auto* frame = impl_->Place(id, GadgetKind::Frame, new QGroupBox(ToDisplayText(caption)), rect);
    // Gadgets inside the frame's outline are its siblings, not its children, so the frame must let
    // mouse input through to whatever lies beneath.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts the frame behind the siblings that were created before it.
    frame->lower();
}

void GadgetToolkit::CreateImage(GadgetId id, GadgetRect rect, ImageHandle image)
{
    impl_->Place(id, GadgetKind::Image, new ImageWidget([this, id] { impl_->PushGadget(id); }), rect);
    // Works through the id, so it can only come after Place has registered the widget.
    SetImage(id, image);
}

void GadgetToolkit::CreateImageButton(GadgetId id, GadgetRect rect, ImageHandle image)
{
    auto* button = impl_->Place(id, GadgetKind::ImageButton, new ButtonWidget, rect);
    QObject::connect(button, &QPushButton::clicked, button, [this, id] { impl_->PushGadget(id); });
    SetImage(id, image);
}

void GadgetToolkit::CreateReportList(GadgetId id, GadgetRect rect, const std::string& firstColumnTitle,
                                     int firstColumnWidth)
{
    auto* list = impl_->Place(id, GadgetKind::ReportList, new QTableWidget, rect);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    // Ties the row height to the font, with 4 pixels to spare.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The selection shows only while the list has the focus.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    list->setPalette(palette);
    // One user action on the list is one event: a changed selection, or a click that left the
    // selection as it was.
    auto selectionChanged = std::make_shared<bool>(false);
    QObject::connect(list, &QTableWidget::itemSelectionChanged, list, [this, id, selectionChanged] {
        *selectionChanged = true;
        impl_->PushGadget(id);
    });
    QObject::connect(list, &QTableWidget::pressed, list, [selectionChanged] { *selectionChanged = false; });
    QObject::connect(list, &QTableWidget::clicked, list, [this, id, selectionChanged] {
        if (!*selectionChanged)
            impl_->PushGadget(id);
    });
    // Finds the list by its id and therefore comes after Place. The list always starts with this
    // column 0, which AddRow fills.
    AddColumn(id, 0, firstColumnTitle, firstColumnWidth);
}

void GadgetToolkit::CreateTextField(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* field = impl_->Place(id, GadgetKind::TextField, new QLineEdit, rect);
    // This signal reports edits by the user and not setText, so the program's own changes queue no
    // gadget event.
    QObject::connect(field, &QLineEdit::textEdited, field, [this, id] { impl_->PushGadget(id); });
    SetText(id, text);
}

void GadgetToolkit::CreateMultiLineTextField(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* field = impl_->Place(id, GadgetKind::MultiLineTextField, new QPlainTextEdit, rect);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetText(id, text);
    // This widget has no signal for user edits alone, and textChanged also follows setPlainText.
    // Comparing with shownText filters out the program's changes. An edit that brings back exactly
    // the text last set is filtered out as well.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [this, id] {
        const Gadget* gadget = impl_->Find(id);
        auto* edit = impl_->As<QPlainTextEdit>(id);
        if (gadget && edit && edit->toPlainText() != gadget->shownText)
            impl_->PushGadget(id);
    });
}

void GadgetToolkit::CreatePushButton(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* button = impl_->Place(id, GadgetKind::PushButton, new ButtonWidget, rect);
    QObject::connect(button, &QPushButton::clicked, button, [this, id] { impl_->PushGadget(id); });
    SetText(id, text);
}

void GadgetToolkit::CreateDropDownList(GadgetId id, GadgetRect rect)
{
    auto* list = new QComboBox;
    list->setEditable(false);
    // The given height is the opened list's; the closed box keeps the system's height.
    rect.height = list->sizeHint().height();
    impl_->Place(id, GadgetKind::DropDownList, list, rect);
    // Fires when the user picks an entry, even the one already selected, but not when SetState
    // changes the index.
    QObject::connect(list, &QComboBox::activated, list, [this, id] { impl_->PushGadget(id); });
}

void GadgetToolkit::CreateSpin(GadgetId id, GadgetRect rect, int minimum, int maximum)
{
    impl_->Place(id, GadgetKind::Spin, new SpinWidget(minimum, maximum, [this, id] { impl_->PushGadget(id); }),
                 rect);
}

bool GadgetToolkit::Exists(GadgetId id) const
{
    return impl_->Find(id) != nullptr;
}

GadgetKind GadgetToolkit::KindOf(GadgetId id) const
{
    // The id must be one for which Exists returns true, because the result of Find is used
    // directly.
    return impl_->Find(id)->kind;
}

void GadgetToolkit::SetText(GadgetId id, const std::string& text)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    const QString shown = ToDisplayText(text);
    // Stored before the widget is changed, since setPlainText emits textChanged at once and the
    // handler from CreateMultiLineTextField reads shownText.
    gadget->textBytes = text;
    gadget->shownText = shown;
    QWidget* widget = gadget->widget;
    switch (gadget->kind) {
    case GadgetKind::TextField:
        static_cast<QLineEdit*>(widget)->setText(shown);
        break;
    case GadgetKind::MultiLineTextField:
        static_cast<QPlainTextEdit*>(widget)->setPlainText(shown);
        break;
    case GadgetKind::PushButton:
    case GadgetKind::ImageButton:
        static_cast<QPushButton*>(widget)->setText(shown);
        break;
    case GadgetKind::Spin:
        static_cast<SpinWidget*>(widget)->Field()->setText(shown);
        break;
    case GadgetKind::Frame:
        static_cast<QGroupBox*>(widget)->setTitle(shown);
        break;
    case GadgetKind::DropDownList: {
        auto* list = static_cast<QComboBox*>(widget);
        if (list->currentIndex() >= 0)
            list->setItemText(list->currentIndex(), shown);
        break;
    }
    default:
        break;  // kinds without a text of their own keep it for GetText only
    }
}

std::string GadgetToolkit::GetText(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    QWidget* widget = gadget->widget;
    QString shown;
    switch (gadget->kind) {
    case GadgetKind::TextField:
        shown = static_cast<QLineEdit*>(widget)->text();
        break;
    case GadgetKind::MultiLineTextField:
        shown = static_cast<QPlainTextEdit*>(widget)->toPlainText();
        break;
    case GadgetKind::PushButton:
    case GadgetKind::ImageButton:
        shown = static_cast<QPushButton*>(widget)->text();
        break;
    case GadgetKind::Spin:
        shown = static_cast<SpinWidget*>(widget)->Field()->text();
        break;
    case GadgetKind::DropDownList:
        shown = static_cast<QComboBox*>(widget)->currentText();
        break;
    default:
        return gadget->textBytes;
    }
    // As long as the display matches what SetText produced, the original bytes are returned,
    // including any that decoding could not represent. Only a changed display is encoded anew.
    return shown == gadget->shownText ? gadget->textBytes : FromDisplayText(shown);
}

void GadgetToolkit::SetState(GadgetId id, int state)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    switch (gadget->kind) {
    case GadgetKind::Spin:
        static_cast<SpinWidget*>(gadget->widget.data())->SetValue(state);
        break;
    case GadgetKind::DropDownList:
        static_cast<QComboBox*>(gadget->widget.data())->setCurrentIndex(state);
        break;
    case GadgetKind::ReportList: {
        auto* list = static_cast<QTableWidget*>(gadget->widget.data());
        // Keeps the list's selection signal from queuing an event for a change the program made
        // itself.
        const QSignalBlocker quiet(list);
        // Any negative state means no selection, matching the -1 that GetState returns for it.
        if (state < 0)
            list->clearSelection();
        else
            list->selectRow(state);
        break;
    }
    case GadgetKind::TabPanel:
        static_cast<QTabWidget*>(gadget->widget.data())->setCurrentIndex(state);
        break;
    default:
        break;
    }
}

int GadgetToolkit::GetState(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return -1;
    switch (gadget->kind) {
    case GadgetKind::Spin:
        return static_cast<SpinWidget*>(gadget->widget.data())->Value();
    case GadgetKind::DropDownList:
        return static_cast<QComboBox*>(gadget->widget.data())->currentIndex();
    case GadgetKind::ReportList: {
        const QModelIndexList rows =
            static_cast<QTableWidget*>(gadget->widget.data())->selectionModel()->selectedRows();
        // The smallest selected row wins whatever order the rows arrive in, and an empty selection
        // leaves -1.
        int first = -1;
        for (const QModelIndex& row : rows)
            first = first < 0 ? row.row() : std::min(first, row.row());
        return first;
    }
    case GadgetKind::TabPanel:
        return static_cast<QTabWidget*>(gadget->widget.data())->currentIndex();
    default:
        return -1;
    }
}

void GadgetToolkit::SetImage(GadgetId id, ImageHandle image)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    const QImage picture = image ? image->image : QImage();
    if (gadget->kind == GadgetKind::Image) {
        auto* label = static_cast<QLabel*>(gadget->widget.data());
        label->setPixmap(QPixmap::fromImage(picture));
        // The widget takes the picture's size, replacing the width and height given at creation. A
        // null handle yields an empty picture and so a size of 0 by 0.
        label->resize(picture.size());
    } else if (gadget->kind == GadgetKind::ImageButton) {
        static_cast<ButtonWidget*>(gadget->widget.data())->SetPicture(picture);
    }
}

// Can be called from any thread. Off the GUI thread the move is posted to the relay and done when
// the GUI thread next handles its events, so the call returns first and Geometry may still report
// the old place. The arguments are captured by value, as the caller's frame is gone by then.
void GadgetToolkit::Move(GadgetId id, int x, int y, int width, int height)
{
    if (QThread::currentThread() != impl_->relay->thread()) {
        Impl* impl = impl_.get();
        // With the relay as context object, Qt discards a move still waiting when the relay is
        // destroyed.
        QMetaObject::invokeMethod(
            impl->relay.get(), [impl, id, x, y, width, height] { impl->MoveNow(id, x, y, width, height); },
            Qt::QueuedConnection);
        return;
    }
    impl_->MoveNow(id, x, y, width, height);
}

void GadgetToolkit::Resize(GadgetId id, int width, int height)
{
    // The two -1 values keep the position, and going through Move brings the same thread handling.
    Move(id, -1, -1, width, height);
}

GadgetRect GadgetToolkit::Geometry(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    // Relative to the parent's client area, in the same coordinates the gadget was created with.
    const QRect rect = gadget->widget->geometry();
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

ScreenRect GadgetToolkit::ScreenRectOf(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    const QPoint topLeft = gadget->widget->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie just outside the gadget: a left edge at 100 and a width of 50 give 150,
    // so right minus left is the width.
    return {topLeft.x(), topLeft.y(), topLeft.x() + gadget->widget->width(), topLeft.y() + gadget->widget->height()};
}

ScreenPoint GadgetToolkit::CursorPosition() const
{
    const QPoint point = QCursor::pos();
    return {point.x(), point.y()};
}

void GadgetToolkit::SetTooltip(GadgetId id, const std::string& text)
{
    if (Gadget* gadget = impl_->Find(id))
        gadget->widget->setToolTip(ToDisplayText(text));
}

void GadgetToolkit::SetFlatLook(GadgetId id)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    if (auto* button = qobject_cast<QPushButton*>(gadget->widget.data())) {
        button->setFlat(true);
        return;
    }
    // Reached by lists, labels and multi-line fields, which derive from QFrame; a widget that is
    // neither button nor frame is left alone.
    if (auto* frame = qobject_cast<QFrame*>(gadget->widget.data())) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
}

void GadgetToolkit::SetTabTitle(GadgetId panel, int index, const std::string& title)
{
    if (auto* tabs = impl_->As<QTabWidget>(panel))
        tabs->setTabText(index, ToDisplayText(title));
}

std::string GadgetToolkit::TabTitle(GadgetId panel, int index) const
{
    auto* tabs = impl_->As<QTabWidget>(panel);
    return tabs ? FromDisplayText(tabs->tabText(index)) : std::string();
}

int GadgetToolkit::CurrentTab(GadgetId panel) const
{
    auto* tabs = impl_->As<QTabWidget>(panel);
    return tabs ? tabs->currentIndex() : -1;
}

void GadgetToolkit::AddColumn(GadgetId id, int index, const std::string& title, int width)
{
    auto* list = impl_->As<QTableWidget>(id);
    if (!list)
        return;
    // Brings the index into the possible range: with three columns, 9 becomes 3 and appends, while
    // -1 becomes 0 and inserts at the front.
    index = std::clamp(index, 0, list->columnCount());
    list->insertColumn(index);
    // Each column gets a header item here, and SetColumnTitle and ColumnTitle count on it when
    // they use the item without a null check. The table owns the item.
    list->setHorizontalHeaderItem(index, new QTableWidgetItem(ToDisplayText(title)));
    list->setColumnWidth(index, width);
}

void GadgetToolkit::SetColumnTitle(GadgetId id, int column, const std::string& title)
{
    auto* list = impl_->As<QTableWidget>(id);
    if (list && column >= 0 && column < list->columnCount())
        list->horizontalHeaderItem(column)->setText(ToDisplayText(title));
}

std::string GadgetToolkit::ColumnTitle(GadgetId id, int column) const
{
    auto* list = impl_->As<QTableWidget>(id);
    if (!list || column < 0 || column >= list->columnCount())
        return {};
    return FromDisplayText(list->horizontalHeaderItem(column)->text());
}

int GadgetToolkit::ColumnWidth(GadgetId id, int column) const
{
    auto* list = impl_->As<QTableWidget>(id);
    return list ? list->columnWidth(column) : 0;
}

int GadgetToolkit::ColumnCount(GadgetId id) const
{
    auto* list = impl_->As<QTableWidget>(id);
    return list ? list->columnCount() : 0;
}

namespace {

// The slot in which a cell keeps its original bytes, apart from the text it displays.
constexpr int kBytesRole = Qt::UserRole;

QTableWidgetItem* MakeCell(const std::string& text)
{
    auto* item = new QTableWidgetItem(ToDisplayText(text));
    // The explicit size keeps NUL bytes inside the text, and GetCell returns these bytes instead
    // of encoding the display text again.
    item->setData(kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    return item;
}

// The length of the system's result text: one path, or the folder followed by each name, each
// ended by a NUL byte, and one more NUL at the end.
std::size_t ChoiceLength(const std::vector<std::string>& paths)
{
    // The path plus its NUL and the closing one: "/a/b.txt" counts 8 + 2 = 10.
    if (paths.size() == 1)
        return paths.front().size() + 2;
    // Starts with the closing NUL. For "/d/a" and "/d/bc" the folder "/d/" adds 4, "a" adds 2 and
    // "bc" adds 3, which makes 10. The folder is counted once, from the first path, so the paths
    // are taken to share it.
    std::size_t length = 1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::size_t separator = paths[i].rfind('/');
        const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
        if (i == 0)
            length += nameStart + 1;  // the folder
        length += paths[i].size() - nameStart + 1;
    }
    return length;
}

}  // namespace

void GadgetToolkit::AddRow(GadgetId id, int position, const std::string& firstCellText)
{
    auto* list = impl_->As<QTableWidget>(id);
    if (!list)
        return;
    // A position outside the list means append: with five rows, both -1 and 7 become 5.
    if (position < 0 || position > list->rowCount())
        position = list->rowCount();
    list->insertRow(position);
    // Only column 0 gets an item. The other cells stay empty until SetCell fills them, which is
    // why GetCell checks for a missing item.
    list->setItem(position, 0, MakeCell(firstCellText));
}

void GadgetToolkit::SetCell(GadgetId id, int row, int column, const std::string& text)
{
    auto* list = impl_->As<QTableWidget>(id);
    if (list && row >= 0 && row < list->rowCount() && column >= 0 && column < list->columnCount())
        list->setItem(row, column, MakeCell(text));
}

std::string GadgetToolkit::GetCell(GadgetId id, int row, int column) const
{
    auto* list = impl_->As<QTableWidget>(id);
    if (!list || row < 0 || row >= list->rowCount())
        return {};
    // The column needs no check of its own, because the table returns null for a cell outside its
    // range, just as for one never filled.
    const QTableWidgetItem* item = list->item(row, column);
    if (!item)
        return {};
    return item->data(kBytesRole).toByteArray().toStdString();
}

int GadgetToolkit::CountRows(GadgetId id) const
{
    auto* list = impl_->As<QTableWidget>(id);
    return list ? list->rowCount() : 0;
}

void GadgetToolkit::ClearRows(GadgetId id)
{
    if (auto* list = impl_->As<QTableWidget>(id)) {
        // Removing a selected row would otherwise report a changed selection and queue an event.
        // Columns and their titles stay.
        const QSignalBlocker quiet(list);
        list->setRowCount(0);
    }
}

void GadgetToolkit::AddItem(GadgetId id, const std::string& text)
{
    if (auto* list = impl_->As<QComboBox>(id))
        list->addItem(ToDisplayText(text));
}

void GadgetToolkit::SetItemText(GadgetId id, int index, const std::string& text)
{
    if (auto* list = impl_->As<QComboBox>(id))
        list->setItemText(index, ToDisplayText(text));
}

std::string GadgetToolkit::ItemText(GadgetId id, int index) const
{
    auto* list = impl_->As<QComboBox>(id);
    return list ? FromDisplayText(list->itemText(index)) : std::string();
}

int GadgetToolkit::CountItems(GadgetId id) const
{
    auto* list = impl_->As<QComboBox>(id);
    return list ? list->count() : 0;
}

void GadgetToolkit::PaintBackground(GadgetId id, ColourValue back)
{
    if (auto* container = impl_->As<ContainerWidget>(id)) {
        container->SetBackground(ToQColor(back));
        return;
    }
    if (Gadget* gadget = impl_->Find(id)) {
        // Works on a copy of the palette so that the widget's other colours are kept.
        QPalette palette = gadget->widget->palette();
        palette.setColor(QPalette::Window, ToQColor(back));
        gadget->widget->setPalette(palette);
        // Child widgets do not fill their background unless told to, and the new colour could stay
        // unseen.
        gadget->widget->setAutoFillBackground(true);
    }
}

void GadgetToolkit::SetButtonFace(GadgetId id, ColourValue front, ColourValue back)
{
    auto* button = impl_->As<ButtonWidget>(id);
    if (!button)
        return;
    QPixmap face(button->size());
    face.fill(ToQColor(back));
    QPainter painter(&face);
    painter.setFont(button->font());
    // A front colour of -1 stands for the button's own text colour.
    painter.setPen(front == -1 ? button->palette().color(QPalette::ButtonText) : ToQColor(front));
    painter.drawText(face.rect(), Qt::AlignCenter, button->text());
    // The painter has to release the pixmap before it is passed on.
    painter.end();
    button->SetFace(face);
}

int GadgetToolkit::WaitForEvent()
{
    // A negative timeout means that no timer is started, so this waits until an event arrives.
    return WaitForEvent(-1);
}

int GadgetToolkit::WaitForEvent(int timeoutMilliseconds)
{
    // Events already queued are handed out one per call without running Qt's loop in between.
    if (impl_->queue.empty()) {
        QEventLoop loop;
        QTimer timeout;
        // A timeout of 0 still starts the timer, so the loop gets a short turn before the call
        // gives up.
        if (timeoutMilliseconds >= 0) {
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            timeout.start(timeoutMilliseconds);
        }
        // Gives Push the loop to end when something arrives. It is cleared right after, before the
        // local loop goes out of scope.
        impl_->waitingLoop = &loop;
        loop.exec();
        impl_->waitingLoop = nullptr;
        // The loop ended without an event, as it does when the timer runs out.
        if (impl_->queue.empty())
            return kNoEvent;
    }
    const PendingEvent event = impl_->queue.front();
    impl_->queue.pop_front();
    // Updated when the event is taken, not when it is queued. With events of gadgets 4 and 9
    // waiting, LastGadget says 4 after the first call and 9 after the second. Other events leave
    // the previous id in place.
    if (event.code == kGadgetEvent)
        impl_->lastGadget = event.gadget;
    return event.code;
}

GadgetId GadgetToolkit::LastGadget() const
{
    return impl_->lastGadget;
}

// Returns the first chosen path and keeps the rest for NextChosenFile. A new dialog discards
// whatever was left from the one before.
std::string GadgetToolkit::OpenFileDialog(const FileDialogRequest& request)
{
    impl_->chosenFiles = impl_->dialogs.ChooseFiles(request);
    impl_->nextChosenFile = 0;
    // A selection that is too long is dropped as a whole, not cut short, and the caller gets the
    // same empty string as for no choice.
    if (ChoiceLength(impl_->chosenFiles) > kMaxFileChoiceLength)
        impl_->chosenFiles.clear();
    return NextChosenFile();
}

std::string GadgetToolkit::NextChosenFile()
{
    // An empty string marks the end. Clearing the list here means that further calls go on
    // returning empty strings until another dialog supplies paths.
    if (impl_->nextChosenFile >= impl_->chosenFiles.size()) {
        impl_->chosenFiles.clear();
        impl_->nextChosenFile = 0;
        return {};
    }
    return impl_->chosenFiles[impl_->nextChosenFile++];
}

std::string GadgetToolkit::OpenFolderDialog(const std::string& title, const std::string& initialPath)
{
    std::string folder = impl_->dialogs.ChooseFolder(title, initialPath);
    // An empty result stays empty, so it cannot be mistaken for the root folder "/"; otherwise the
    // path ends in exactly the slash it had or the one added here.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

ColourValue GadgetToolkit::OpenColourDialog(ColourValue initial)
{
    return impl_->dialogs.ChooseColour(initial);
}

void GadgetToolkit::ShowMessage(const std::string& title, const std::string& text, int flags)
{
    impl_->dialogs.ShowMessage(title, text, flags);
}

// Lets Qt catch up without waiting for new input. Events queued through the filter or widget
// signals meanwhile stay there for the next WaitForEvent.
void GadgetToolkit::ProcessPendingWork()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
