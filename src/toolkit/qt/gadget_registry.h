// The inside of GadgetToolkit, shared by the files that implement it: the registry of numbered
// gadgets with the current-parent stack (gadget_registry.cpp), the per-kind text and state
// (gadget_text_state.cpp), report lists and drop-down lists (gadget_lists.cpp), and the event queue
// with the dialogs (gadget_events.cpp).
#pragma once

#include "toolkit/gadget_toolkit.h"
#include "toolkit/qt/gadget_widgets.h"
#include "toolkit/qt/x_picture.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <condition_variable>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

// Qt reads an "&" in the text of a button, a tab or a group box as the mark of a keyboard shortcut
// and hides it. The program's texts go on the gadgets as they stand, so each "&" reaches Qt doubled,
// and is single again when the text is read back.
inline QString AsLiteralLabel(QString text) { return text.replace(u'&', QStringLiteral("&&")); }
inline QString FromLiteralLabel(QString label) { return label.replace(QStringLiteral("&&"), QStringLiteral("&")); }

class UserMessageWatcher;  // gadget_events.cpp

struct Gadget {
    GadgetKind kind = GadgetKind::Container;
    QPointer<QWidget> widget;
    QWidget* client = nullptr;  // where children go: a container's client area
    std::string textBytes;      // the last text the program set, read back unchanged
    QString shownText;          // what that text looked like on screen
};

struct ParentLevel {
    GadgetId owner = -1;  // -1 for the window
    QWidget* client = nullptr;
    bool isPanel = false;
};

struct PendingEvent {
    int code = kOtherEvent;
    GadgetId gadget = -1;
};

// Where a move from another thread takes a gadget; -1 keeps that value.
struct MoveTarget {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

// Reports when a watched widget comes on screen or leaves it (its tab page shown or hidden).
class VisibilityWatcher : public QObject {
public:
    explicit VisibilityWatcher(std::function<void(QObject* widget, bool shown)> onChange)
        : onChange_(std::move(onChange))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            onChange_(watched, event->type() == QEvent::Show);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*, bool)> onChange_;
};

// A sliding picture moved from other threads and shown in windows of the display server's own
// (x_picture.h), above its widget: its moves go to the server straight from the thread that makes
// them, and neither the GUI thread nor the widget takes part. Used on an X server only; anywhere
// else, or once anything failed, the widget slides as before.
struct PictureOverlay {
    std::unique_ptr<XPictureWindow> windows;
    QPointer<ImageWidget> widget;
    QRect placement;  // the picture's rectangle in the widget's parent
    // The visible part of the widget's column and the parent's top-left corner, in the top-level.
    QRect viewport;
    QPoint parentOrigin;
    // What the windows show, to know when the picture or the colour around it changed.
    qint64 pictureKey = 0;
    QRgb colour = 0;
    bool shown = false;
    QPoint PictureInViewport() const { return parentOrigin + placement.topLeft() - viewport.topLeft(); }
};

// Inside the platform layer: the widget that a container's children go into (nullptr for no
// container of that number), for the parts of the layer that place widgets of their own there.
QWidget* ClientAreaOf(GadgetToolkit& gadgets, GadgetId id);

struct GadgetToolkit::Impl {
    explicit Impl(SystemDialogs& systemDialogs);  // both in gadget_events.cpp, where the watcher is known
    ~Impl();

    SystemDialogs& dialogs;
    std::unique_ptr<WindowWidget> window;
    std::unordered_map<GadgetId, Gadget> gadgets;
    std::vector<ParentLevel> parents;
    std::deque<PendingEvent> queue;
    QEventLoop* waitingLoop = nullptr;
    GadgetId lastGadget = -1;
    bool closing = false;
    bool programChangesTab = false;  // a tab panel's page changes by SetState or AddTab: no event
    std::unique_ptr<UserMessageWatcher> watcher;
    std::unique_ptr<QObject> relay;  // lives on the GUI thread; target of moves from other threads

    // Moves from other threads. Of each gadget only the latest target is kept, and one call at a time
    // is on its way to the GUI thread to apply them: moves that come faster than the GUI thread
    // takes them end where the last one points.
    std::mutex movesMutex;
    std::unordered_map<GadgetId, MoveTarget> pendingMoves;                   // guarded by movesMutex
    bool movesPosted = false;                                                // guarded by movesMutex
    std::unordered_map<GadgetId, std::unique_ptr<PictureOverlay>> overlays;  // guarded by movesMutex
    bool overlaysFailed = false;                                             // GUI thread only
    // The gadgets watched for coming on screen and leaving it (GUI thread only), and which of them
    // are on screen, for threads that wait for it.
    struct ShownWatch {
        QPointer<QWidget> widget;
        std::function<void(bool shown)> onChange;
    };
    std::unordered_map<GadgetId, ShownWatch> shownWatches;
    std::unique_ptr<VisibilityWatcher> visibilityWatcher;
    std::mutex shownMutex;
    std::condition_variable_any shownChanged;
    std::unordered_set<GadgetId> shownGadgets;  // guarded by shownMutex
    std::vector<std::string> chosenFiles;
    std::size_t nextChosenFile = 0;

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
        return gadget ? dynamic_cast<Widget*>(gadget->widget.data()) : nullptr;
    }

    QWidget* CurrentParent() const { return parents.empty() ? nullptr : parents.back().client; }

    void Destroy(GadgetId id)
    {
        auto found = gadgets.find(id);
        if (found == gadgets.end())
            return;
        DetachOverlay(id, false);
        shownWatches.erase(id);
        SetShown(id, false);
        delete found->second.widget.data();
        gadgets.erase(found);
    }

    // Registers a widget as gadget `id` in the current parent, replacing any gadget of that number.
    template <typename Widget>
    Widget* Place(GadgetId id, GadgetKind kind, Widget* widget, GadgetRect rect)
    {
        Destroy(id);
        QWidget* parent = CurrentParent();
        if (parent)
            widget->setParent(parent);
        widget->setGeometry(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
        widget->setObjectName(QStringLiteral("gadget-%1").arg(id));
        if (parent)
            widget->show();
        Gadget gadget;
        gadget.kind = kind;
        gadget.widget = widget;
        gadgets[id] = gadget;
        return widget;
    }

    void MoveNow(GadgetId id, int x, int y, int width, int height)
    {
        Gadget* gadget = Find(id);
        if (!gadget)
            return;
        {
            const std::lock_guard lock(movesMutex);
            if (MoveOverlayLocked(id, {x, y, width, height}))
                return;
        }
        DetachOverlay(id, true);
        QWidget* widget = gadget->widget;
        const QRect old = GeometryOf(*gadget);
        const QRect moved(x == -1 ? old.x() : x, y == -1 ? old.y() : y, width == -1 ? old.width() : width,
                          height == -1 ? old.height() : height);
        if (gadget->kind == GadgetKind::Image)
            static_cast<ImageWidget*>(widget)->Place(moved);
        else
            widget->setGeometry(moved);
    }

    // Any thread.
    void MoveLater(GadgetId id, int x, int y, int width, int height)
    {
        {
            const std::lock_guard lock(movesMutex);
            if (!pendingMoves.contains(id) && MoveOverlayLocked(id, {x, y, width, height}))
                return;
            MoveTarget& target = pendingMoves[id];
            for (auto [into, value] :
                 {std::pair{&target.x, x}, {&target.y, y}, {&target.width, width}, {&target.height, height}}) {
                if (value != -1)
                    *into = value;
            }
            if (movesPosted)
                return;
            movesPosted = true;
        }
        QMetaObject::invokeMethod(
            relay.get(),
            [this] {
                {
                    const std::lock_guard lock(movesMutex);
                    movesPosted = false;
                }
                ApplyPendingMoves();
            },
            Qt::QueuedConnection);
    }

    // GUI thread: applies the moves from other threads.
    void ApplyPendingMoves()
    {
        std::unordered_map<GadgetId, MoveTarget> taken;
        {
            const std::lock_guard lock(movesMutex);
            taken.swap(pendingMoves);
        }
        for (const auto& [id, target] : taken) {
            MoveNow(id, target.x, target.y, target.width, target.height);
            AttachOverlay(id);
        }
    }

    // GUI thread: reports the gadget's coming on screen and leaving it, and lets threads wait for it.
    void WatchShown(GadgetId id, std::function<void(bool shown)> onChange)
    {
        Gadget* gadget = Find(id);
        if (!gadget)
            return;
        if (!visibilityWatcher)
            visibilityWatcher = std::make_unique<VisibilityWatcher>(
                [this](QObject* widget, bool shown) { VisibilityChanged(widget, shown); });
        ShownWatch& watch = shownWatches[id];
        if (watch.widget != gadget->widget) {
            watch.widget = gadget->widget;
            watch.widget->installEventFilter(visibilityWatcher.get());
        }
        watch.onChange = std::move(onChange);
        SetShown(id, watch.widget->isVisible());
    }

    void SetShown(GadgetId id, bool shown)
    {
        {
            const std::lock_guard lock(shownMutex);
            if (shown)
                shownGadgets.insert(id);
            else
                shownGadgets.erase(id);
        }
        shownChanged.notify_all();
    }

    // Any thread: false when asked to stop first.
    bool WaitUntilShown(GadgetId id, std::stop_token stop)
    {
        std::unique_lock lock(shownMutex);
        return shownChanged.wait(lock, stop, [this, id] { return shownGadgets.contains(id); });
    }

    // A gadget that leaves the screen hides its windows; one that comes on screen is first told (it
    // may move), then shows its windows again, and then the threads waiting for it go on.
    void VisibilityChanged(QObject* widget, bool shown)
    {
        for (auto& [id, watch] : shownWatches) {
            if (watch.widget != widget)
                continue;
            if (!shown) {
                SetShown(id, false);
                {
                    const std::lock_guard lock(movesMutex);
                    HideOverlayLocked(id);
                }
                if (watch.onChange)
                    watch.onChange(false);
                return;
            }
            if (watch.onChange)
                watch.onChange(true);
            if (!ShowOverlay(id))
                AttachOverlay(id);
            SetShown(id, true);
            return;
        }
    }

    // Pictures shown in windows of their own (picture_overlay.cpp). Any thread, movesMutex held:
    // whether the gadget's overlay took the move (it takes moves up and down only).
    bool MoveOverlayLocked(GadgetId id, const MoveTarget& target);
    void HideOverlayLocked(GadgetId id);
    // GUI thread: shows a sliding image gadget in windows of its own where it can; shows them again
    // as the gadget comes on screen (false when it has none or they no longer fit); ends them,
    // putting the widget where the picture is if asked.
    void AttachOverlay(GadgetId id);
    bool ShowOverlay(GadgetId id);
    void DetachOverlay(GadgetId id, bool placeWidget);
    void DetachAllOverlays();

    // The gadget's rectangle in its parent: for an image, where its picture is.
    static QRect GeometryOf(const Gadget& gadget)
    {
        if (gadget.kind == GadgetKind::Image)
            return static_cast<const ImageWidget*>(gadget.widget.data())->Placement();
        return gadget.widget->geometry();
    }

    void CentreWindow()
    {
        const QRect screen = window->screen()->geometry();
        const QSize outer = window->frameGeometry().size().boundedTo(screen.size());
        window->move(screen.x() + screen.width() / 2 - outer.width() / 2,
                     screen.y() + screen.height() / 2 - outer.height() / 2);
    }
};

}  // namespace platform
