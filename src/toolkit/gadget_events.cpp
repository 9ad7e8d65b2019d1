// GadgetToolkit: the event queue and its wait, and the modal dialogs.
#include "toolkit/gadget_toolkit.h"

#include "toolkit/qt/gadget_registry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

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

// The length of the system's result text: one path, or the folder followed by each name, each
// ended by a NUL byte, and one more NUL at the end.
std::size_t ChoiceLength(const std::vector<std::string>& paths)
{
    if (paths.size() == 1)
        return paths.front().size() + 2;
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

GadgetToolkit::Impl::Impl(SystemDialogs& systemDialogs) : dialogs(systemDialogs) {}

GadgetToolkit::Impl::~Impl() = default;

GadgetToolkit::GadgetToolkit(SystemDialogs& dialogs) : impl_(std::make_unique<Impl>(dialogs))
{
    impl_->relay = std::make_unique<QObject>();
    impl_->watcher = std::make_unique<UserMessageWatcher>([this] { impl_->Push({kOtherEvent, -1}); });
    QCoreApplication::instance()->installEventFilter(impl_->watcher.get());
}

GadgetToolkit::~GadgetToolkit()
{
    impl_->closing = true;
    // The widgets that go with the window tell no one any more that they leave the screen.
    impl_->shownWatches.clear();
    QCoreApplication::instance()->removeEventFilter(impl_->watcher.get());
    impl_->DetachAllOverlays();
    impl_->gadgets.clear();
    impl_->window.reset();  // destroys every gadget with it
}

int GadgetToolkit::WaitForEvent() { return WaitForEvent(-1); }

int GadgetToolkit::WaitForEvent(int timeoutMilliseconds)
{
    if (impl_->queue.empty()) {
        QEventLoop loop;
        QTimer timeout;
        if (timeoutMilliseconds >= 0) {
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            timeout.start(timeoutMilliseconds);
        }
        impl_->waitingLoop = &loop;
        loop.exec();
        impl_->waitingLoop = nullptr;
        if (impl_->queue.empty())
            return kNoEvent;
    }
    const PendingEvent event = impl_->queue.front();
    impl_->queue.pop_front();
    if (event.code == kGadgetEvent)
        impl_->lastGadget = event.gadget;
    return event.code;
}

GadgetId GadgetToolkit::LastGadget() const { return impl_->lastGadget; }

void GadgetToolkit::PostEvent(int code)
{
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->relay.get(),
        [impl, code] {
            impl->Push({code, -1});
        },
        Qt::QueuedConnection);
}

std::string GadgetToolkit::OpenFileDialog(const FileDialogRequest& request)
{
    impl_->chosenFiles = impl_->dialogs.ChooseFiles(request);
    impl_->nextChosenFile = 0;
    if (ChoiceLength(impl_->chosenFiles) > kMaxFileChoiceLength)
        impl_->chosenFiles.clear();
    return NextChosenFile();
}

std::string GadgetToolkit::NextChosenFile()
{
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
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

ColourValue GadgetToolkit::OpenColourDialog(ColourValue initial) { return impl_->dialogs.ChooseColour(initial); }

void GadgetToolkit::RequestEnd()
{
    impl_->Push({kCloseRequest, -1});
    impl_->dialogs.CancelAll();
}

void GadgetToolkit::ShowMessage(const std::string& title, const std::string& text, int flags)
{
    impl_->dialogs.ShowMessage(title, text, flags);
}

void GadgetToolkit::ProcessPendingWork()
{
    impl_->ApplyPendingMoves();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
