// GadgetToolkit: the window, its numbered gadgets, the event wait and the system dialogs.
//
// Gadgets are addressed by the numbers the program gives them (GadgetId); the window is number 0 in
// its own registry. A gadget is created into the current parent: the window, a container, or the
// newest tab page of a tab panel. EndContainer returns to the enclosing parent, OpenContainer
// re-enters an existing container. Creating a gadget under a number in use destroys the old one.
// Geometry is in pixels relative to the parent's client area (inside a container's border; a tab
// page below the row of tabs); -1 for a move or resize keeps that value.
//
// Texts are byte strings: valid UTF-8 is shown as UTF-8, anything else as Windows-1252. A report
// list cell reads back byte for byte what was set into it.
//
// WaitForEvent blocks until the user does something and returns kGadgetEvent (then LastGadget()
// names the gadget), kCloseRequest (the window stays open) or kOtherEvent. Paint and move events that
// the program itself causes are not events, so a program at rest blocks in the wait.
//
// Every call must come from the GUI thread, except Move, Resize, PostEvent and WaitUntilShown, which
// may come from any thread: from another thread a move is posted to the GUI thread (never blocking)
// and resolved there, and a gadget moved from another thread goes where the latest such move puts
// it. A thread that moves a gadget only while it is on screen waits for that with WaitUntilShown,
// which takes no CPU while the gadget is hidden (on a tab not shown). The toolkit must outlive every
// thread that may still call them.
#pragma once

#include "toolkit/dialogs.h"
#include "toolkit/types.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class GadgetKind {
    TabPanel,
    Container,
    Frame,
    Image,
    ImageButton,
    ReportList,
    TextField,
    MultiLineTextField,
    PushButton,
    DropDownList,
    Spin,
    ProgressBar,  // state: its value, from 0 up to the maximum given at creation or by SetProgressMaximum
    TextLine,     // one line of text, no frame, no event
};

struct WindowProperties {
    int clientWidth = 0;
    int clientHeight = 0;
    std::string title;
    ImageHandle icon = nullptr;
    // Called once, right after the window is shown. OpenWindow does not wait for the window manager
    // to frame the window: it returns at once, and the window is first painted from the event loop.
    std::function<void()> afterShow;
};

struct GadgetRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// What the user asks of a report list that can be edited (SetListEditing). The list does not change
// by itself: each request raises a gadget event of the list and waits for TakeListRequest; the
// program then makes the change, or none.
enum class ListRequestKind {
    None,
    Remove,     // the Delete key on the selected row
    MoveUp,     // Alt+Up on the selected row
    MoveDown,   // Alt+Down on the selected row
    MoveTo,     // a row dragged inside the list and dropped at `gap`
    Drop,       // files or folders dropped from elsewhere at `gap`
    Undo,       // Ctrl+Z
    MenuEntry,  // an entry of the list's context menu
};

struct ListRequest {
    ListRequestKind kind = ListRequestKind::None;
    int row = -1;                    // the row it is about: the selected, dragged or right-clicked one; -1 none
    int gap = -1;                    // MoveTo, Drop: the place between rows, 0 (above the first) to the row count
    int entry = 0;                   // MenuEntry: the entry's code
    std::vector<std::string> paths;  // Drop: the local files and folders, in the order dropped
    int otherItems = 0;              // Drop: dropped addresses that name no local file
};

struct ListMenuEntry {
    int code = 0;
    std::string text;
    std::string keys;       // the keys that do the same, shown beside the text; may be empty
    bool needsRow = false;  // shown greyed when the menu opens over no row
    bool enabled = true;    // false: shown greyed
};

class GadgetToolkit {
public:
    explicit GadgetToolkit(SystemDialogs& dialogs);
    ~GadgetToolkit();
    GadgetToolkit(const GadgetToolkit&) = delete;
    GadgetToolkit& operator=(const GadgetToolkit&) = delete;

    // The window: fixed client size, a close and a minimise box, centred on the screen, shown at once.
    bool OpenWindow(const WindowProperties& properties);
    bool UseWindowAsParent();
    bool HasWindow() const;

    // Creation into the current parent.
    void CreateTabPanel(GadgetId id, GadgetRect rect);
    void AddTab(GadgetId panel, const std::string& title);  // its page becomes the current parent
    void CreateContainer(GadgetId id, GadgetRect rect);     // becomes the current parent
    void EndContainer();                                    // after the last page: ends the panel
    bool OpenContainer(GadgetId id);                        // re-enters an existing container
    void CreateFrame(GadgetId id, GadgetRect rect, const std::string& caption);
    void CreateImage(GadgetId id, GadgetRect rect, ImageHandle image);
    void CreateImageButton(GadgetId id, GadgetRect rect, ImageHandle image);
    void CreateReportList(GadgetId id, GadgetRect rect, const std::string& firstColumnTitle, int firstColumnWidth);
    void CreateTextField(GadgetId id, GadgetRect rect, const std::string& text);
    void CreateMultiLineTextField(GadgetId id, GadgetRect rect, const std::string& text);
    void CreatePushButton(GadgetId id, GadgetRect rect, const std::string& text);
    void CreateDropDownList(GadgetId id, GadgetRect rect);
    void CreateSpin(GadgetId id, GadgetRect rect, int minimum, int maximum);
    void CreateProgressBar(GadgetId id, GadgetRect rect, int maximum);
    void CreateTextLine(GadgetId id, GadgetRect rect, const std::string& text);
    void SetProgressMaximum(GadgetId id, int maximum);

    bool Exists(GadgetId id) const;
    GadgetKind KindOf(GadgetId id) const;  // precondition: Exists(id)

    // Text, state, geometry.
    void SetText(GadgetId id, const std::string& text);  // a spin's text: never an event of its own
    std::string GetText(GadgetId id) const;
    // State: an image gadget's or image button's image is set with SetImage; a report list's state is
    // its first selected row (-1 none); a spin's its value; a drop-down list's its selected entry.
    void SetState(GadgetId id, int state);
    int GetState(GadgetId id) const;
    void SetImage(GadgetId id, ImageHandle image);
    void Move(GadgetId id, int x, int y, int width = -1, int height = -1);  // any thread
    void Resize(GadgetId id, int width, int height);                        // any thread
    // Tells when the gadget comes on screen (before it is painted there) and when it leaves it, and
    // lets WaitUntilShown wait for it; replaces an earlier watch of the gadget. GUI thread.
    void WatchShown(GadgetId id, std::function<void(bool shown)> onChange);
    // Returns once a gadget watched with WatchShown is on screen (at once if it is), or false once
    // the thread is asked to stop. Any thread.
    bool WaitUntilShown(GadgetId id, std::stop_token stop);
    GadgetRect Geometry(GadgetId id) const;  // relative to the parent's client area
    ScreenRect ScreenRectOf(GadgetId id) const;
    ScreenPoint CursorPosition() const;
    void SetTooltip(GadgetId id, const std::string& text);
    // A disabled gadget is drawn greyed and takes no input, so it raises no event.
    void SetEnabled(GadgetId id, bool enabled);
    void SetFlatLook(GadgetId id);
    // Tab goes from each of these gadgets to the next, in this order.
    void SetTabOrder(const std::vector<GadgetId>& order);
    // What assistive technology (a screen reader) is told. The name it says for the gadget; a
    // spin's field takes the name, its arrows the name with " +" and " -". An image button shown to
    // it as an option (a radio button) that is checked or not.
    void SetAccessibleName(GadgetId id, const std::string& name);
    void ExposeAsOption(GadgetId id, bool checked);
    // The image gadget `label` is the label of `gadget`, which it stands beside in one container.
    void SetLabelOf(GadgetId gadget, GadgetId label);
    // A text field shows what is typed as dots, and its text cannot be copied out of it.
    void SetSecretEcho(GadgetId id);

    // Tab panels.
    void SetTabTitle(GadgetId panel, int index, const std::string& title);
    std::string TabTitle(GadgetId panel, int index) const;
    int CurrentTab(GadgetId panel) const;

    // Report lists.
    void AddColumn(GadgetId list, int index, const std::string& title, int width);
    void SetColumnTitle(GadgetId list, int column, const std::string& title);
    std::string ColumnTitle(GadgetId list, int column) const;
    int ColumnWidth(GadgetId list, int column) const;
    int ColumnCount(GadgetId list) const;
    void AddRow(GadgetId list, int position, const std::string& firstCellText);  // -1 = at the end
    void SetCell(GadgetId list, int row, int column, const std::string& text);
    std::string GetCell(GadgetId list, int row, int column) const;  // "" for no such row
    int CountRows(GadgetId list) const;
    void ClearRows(GadgetId list);
    // Makes room for `rows` rows in all, so that rows appended up to that count are stored without
    // moving the ones before them; nothing shows of it.
    void ReserveRows(GadgetId list, int rows);
    // The program's own changes of the rows, which raise no event. A row that is moved keeps its
    // selection; a removed one takes it along.
    void RemoveRow(GadgetId list, int row);
    void MoveRow(GadgetId list, int from, int to);  // to: the row's index afterwards
    // Row i becomes the row that was row order[i]; order holds every row once.
    void OrderRows(GadgetId list, const std::vector<int>& order);
    // The user may then ask for changes of the list: keys, a context menu made by `menu` each time it
    // opens, a row dragged to another place, files dropped on it (always taken as a copy, so the
    // file manager never moves or removes them). A drag out of the list carries nothing another
    // program can take.
    void SetListEditing(GadgetId list, std::function<std::vector<ListMenuEntry>()> menu);
    // The oldest request not taken yet; kind None when there is none.
    ListRequest TakeListRequest(GadgetId list);

    // Drop-down lists.
    void AddItem(GadgetId list, const std::string& text);
    void SetItemText(GadgetId list, int index, const std::string& text);
    std::string ItemText(GadgetId list, int index) const;
    int CountItems(GadgetId list) const;

    // Colouring (see ColouringKit).
    void PaintBackground(GadgetId id, ColourValue back);
    void SetButtonFace(GadgetId id, ColourValue front, ColourValue back);

    // Events.
    int WaitForEvent();
    // As WaitForEvent, but gives up after the time and then returns kNoEvent.
    int WaitForEvent(int timeoutMilliseconds);
    GadgetId LastGadget() const;
    // Any thread: queues a code of the program's own (kFirstProgramEvent or above) for WaitForEvent.
    // It never blocks; from another thread the code is handed to the GUI thread first.
    void PostEvent(int code);
    // The close box's request made from outside the window (the program is asked to end): queues a
    // kCloseRequest, cancels every system dialog that is open, and makes every later one return as
    // cancelled at once.
    void RequestEnd();

    // Dialogs, modal. The file dialog follows the several-files protocol: the first call gives the
    // first chosen path (or "" on cancel, or for a choice longer than kMaxFileChoiceLength), each
    // NextChosenFile the next one, then "".
    std::string OpenFileDialog(const FileDialogRequest& request);
    std::string NextChosenFile();
    std::string OpenFolderDialog(const std::string& title, const std::string& initialPath);  // ends in "/"
    ColourValue OpenColourDialog(ColourValue initial);
    void ShowMessage(const std::string& title, const std::string& text, int flags);

    // Lets pending paint and posted work run without waiting (used by tests and screenshots); moves
    // from other threads that wait for their gadget to show are applied too.
    void ProcessPendingWork();

    // Any thread: runs the work on the GUI thread during its next event processing (a wait for an
    // event included), in the order posted, without waking the program's event loop. Work still
    // pending when the toolkit goes is dropped.
    void PostToGuiThread(std::function<void()> work);

    static constexpr std::size_t kMaxFileChoiceLength = 10000;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend QWidget* ClientAreaOf(GadgetToolkit& gadgets, GadgetId id);
};

}  // namespace platform
