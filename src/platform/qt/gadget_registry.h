// The inside of GadgetToolkit, shared by the files that implement it: the registry of numbered
// gadgets with the current-parent stack (gadget_registry.cpp), the per-kind text and state
// (gadget_text_state.cpp), report lists and drop-down lists (gadget_lists.cpp), and the event queue
// with the dialogs (gadget_events.cpp).
#pragma once

#include "platform/gadget_toolkit.h"
#include "platform/qt/gadget_widgets.h"

#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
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
    std::unique_ptr<UserMessageWatcher> watcher;
    std::unique_ptr<QObject> relay;  // lives on the GUI thread; target of moves from other threads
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
        QWidget* widget = gadget->widget;
        const QRect old = GeometryOf(*gadget);
        const QRect moved(x == -1 ? old.x() : x, y == -1 ? old.y() : y, width == -1 ? old.width() : width,
                          height == -1 ? old.height() : height);
        if (gadget->kind == GadgetKind::Image)
            static_cast<ImageWidget*>(widget)->Place(moved);
        else
            widget->setGeometry(moved);
    }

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
