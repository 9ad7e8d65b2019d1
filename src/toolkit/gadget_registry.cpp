// GadgetToolkit: the window, the registry of numbered gadgets with the current-parent stack, the
// creation of the gadget kinds, geometry.
#include "toolkit/gadget_toolkit.h"

#include "toolkit/qt/gadget_registry.h"
#include "toolkit/qt/native_image.h"
#include "toolkit/qt/text_codec.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QThread>
#include <QWindow>

#include <functional>
#include <utility>

namespace platform {
namespace {

// Centres the window once on its outer size, at the first expose, move or resize of its native
// window after the window manager has put a frame around it; after 500 ms without one (no window
// manager, or one that draws no frame) at the next such event, where the centre on the client size
// already holds. Ends itself once it has centred.
class CentreOnceFramed : public QObject {
public:
    CentreOnceFramed(QWidget& window, std::function<void()> centre)
        : QObject(&window), window_(window), centre_(std::move(centre))
    {
        waited_.start();
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (centred_ || (type != QEvent::Expose && type != QEvent::Move && type != QEvent::Resize))
            return false;
        if (window_.frameGeometry().size() == window_.size() && waited_.elapsed() < 500)
            return false;
        centred_ = true;
        centre_();
        deleteLater();
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> centre_;
    QElapsedTimer waited_;
    bool centred_ = false;
};

}  // namespace

bool GadgetToolkit::OpenWindow(const WindowProperties& properties)
{
    impl_->window = std::make_unique<WindowWidget>([this] { impl_->Push({kCloseRequest, -1}); });
    WindowWidget& window = *impl_->window;
    window.setObjectName(QStringLiteral("main-window"));
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(properties.clientWidth, properties.clientHeight);
    window.setWindowTitle(ToDisplayText(properties.title));
    if (properties.icon)
        window.setWindowIcon(QIcon(QPixmap::fromImage(properties.icon->image)));
    impl_->CentreWindow();
    window.show();
    if (properties.afterShow)
        properties.afterShow();
    // The frame around the client area is known only once the window manager has framed the window;
    // the window is centred again on its outer size when it is, from the event loop. Nothing waits
    // for it here, and no event is handled: the gadgets are built while the window manager frames
    // the window, and the window is first painted from the event loop, finished.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window.windowHandle())
        new CentreOnceFramed(window, [this] { impl_->CentreWindow(); });
    return true;
}

bool GadgetToolkit::UseWindowAsParent()
{
    if (!impl_->window)
        return false;
    impl_->parents.clear();
    impl_->parents.push_back({-1, impl_->window.get(), false});
    return true;
}

bool GadgetToolkit::HasWindow() const { return impl_->window != nullptr; }

QWidget* ClientAreaOf(GadgetToolkit& gadgets, GadgetId id)
{
    const auto found = gadgets.impl_->gadgets.find(id);
    if (found == gadgets.impl_->gadgets.end() || found->second.kind != GadgetKind::Container || !found->second.widget)
        return nullptr;
    return found->second.client;
}

void GadgetToolkit::CreateTabPanel(GadgetId id, GadgetRect rect)
{
    auto* panel = impl_->Place(id, GadgetKind::TabPanel, new QTabWidget, rect);
    // The user's change of the page, by mouse or keyboard, is the panel's event; one the program makes
    // is not.
    QObject::connect(panel, &QTabWidget::currentChanged, panel, [this, id] {
        if (!impl_->programChangesTab)
            impl_->PushGadget(id);
    });
    // The window's updates travel through the display connection, and every updated rectangle short
    // of the whole window is first copied into a buffer that keeps the size of its largest copy for
    // the window's lifetime. A panel that covers nearly the whole window would leave that buffer at
    // nearly the window's size (2 MB) once it is shown or changes its page; updating the whole
    // window then instead sends the window's own image, without a copy.
    if (QWidget* window = panel->window(); window != panel) {
        window->update();
        QObject::connect(panel, &QTabWidget::currentChanged, window, [window] { window->update(); });
    }
    impl_->parents.push_back({id, nullptr, true});
}

void GadgetToolkit::AddTab(GadgetId panelId, const std::string& title)
{
    auto* panel = impl_->As<QTabWidget>(panelId);
    if (!panel)
        return;
    auto* page = new QWidget;
    const QScopedValueRollback quiet(impl_->programChangesTab, true);  // the first page becomes current
    panel->addTab(page, AsLiteralLabel(ToDisplayText(title)));
    for (auto level = impl_->parents.rbegin(); level != impl_->parents.rend(); ++level) {
        if (level->owner == panelId && level->isPanel) {
            level->client = page;
            impl_->parents.erase(level.base(), impl_->parents.end());
            return;
        }
    }
    impl_->parents.push_back({panelId, page, true});
}

void GadgetToolkit::CreateContainer(GadgetId id, GadgetRect rect)
{
    auto* container = impl_->Place(id, GadgetKind::Container, new ContainerWidget, rect);
    impl_->gadgets[id].client = container->Client();
    container->Client()->setGeometry(container->contentsRect());
    impl_->parents.push_back({id, container->Client(), false});
}

void GadgetToolkit::EndContainer()
{
    if (impl_->parents.size() > 1)
        impl_->parents.pop_back();
}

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
    auto* frame = impl_->Place(id, GadgetKind::Frame, new QGroupBox(AsLiteralLabel(ToDisplayText(caption))), rect);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
}

void GadgetToolkit::CreateImage(GadgetId id, GadgetRect rect, ImageHandle image)
{
    impl_->Place(id, GadgetKind::Image, new ImageWidget([this, id] { impl_->PushGadget(id); }), rect);
    SetImage(id, image);
}

void GadgetToolkit::CreateImageButton(GadgetId id, GadgetRect rect, ImageHandle image)
{
    auto* button = impl_->Place(id, GadgetKind::ImageButton, new ButtonWidget, rect);
    QObject::connect(button, &QPushButton::clicked, button, [this, id] { impl_->PushGadget(id); });
    SetImage(id, image);
}

void GadgetToolkit::CreateTextField(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* field = impl_->Place(id, GadgetKind::TextField, new QLineEdit, rect);
    QObject::connect(field, &QLineEdit::textEdited, field, [this, id] { impl_->PushGadget(id); });
    SetText(id, text);
}

void GadgetToolkit::CreateMultiLineTextField(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* field = impl_->Place(id, GadgetKind::MultiLineTextField, new QPlainTextEdit, rect);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as from every other field; a tab character is not text the
    // gallery can use.
    field->setTabChangesFocus(true);
    SetText(id, text);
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

void GadgetToolkit::CreateSpin(GadgetId id, GadgetRect rect, int minimum, int maximum)
{
    impl_->Place(id, GadgetKind::Spin, new SpinWidget(minimum, maximum, [this, id] { impl_->PushGadget(id); }), rect);
}

void GadgetToolkit::CreateProgressBar(GadgetId id, GadgetRect rect, int maximum)
{
    auto* bar = impl_->Place(id, GadgetKind::ProgressBar, new QProgressBar, rect);
    SetProgressMaximum(id, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
}

void GadgetToolkit::CreateTextLine(GadgetId id, GadgetRect rect, const std::string& text)
{
    auto* line = impl_->Place(id, GadgetKind::TextLine, new QLabel, rect);
    line->setTextFormat(Qt::PlainText);
    SetText(id, text);
}

void GadgetToolkit::SetProgressMaximum(GadgetId id, int maximum)
{
    // Qt shows a range of 0 to 0 as a busy bar that animates for ever; a bar with nothing to count
    // stays still and empty instead.
    if (auto* bar = impl_->As<QProgressBar>(id))
        bar->setRange(0, std::max(1, maximum));
}

void GadgetToolkit::PostToGuiThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(impl_->relay.get(), std::move(work), Qt::QueuedConnection);
}

bool GadgetToolkit::Exists(GadgetId id) const { return impl_->Find(id) != nullptr; }

GadgetKind GadgetToolkit::KindOf(GadgetId id) const { return impl_->Find(id)->kind; }

void GadgetToolkit::Move(GadgetId id, int x, int y, int width, int height)
{
    if (QThread::currentThread() != impl_->relay->thread()) {
        impl_->MoveLater(id, x, y, width, height);
        return;
    }
    impl_->MoveNow(id, x, y, width, height);
}

void GadgetToolkit::Resize(GadgetId id, int width, int height) { Move(id, -1, -1, width, height); }

void GadgetToolkit::WatchShown(GadgetId id, std::function<void(bool shown)> onChange)
{
    impl_->WatchShown(id, std::move(onChange));
}

bool GadgetToolkit::WaitUntilShown(GadgetId id, std::stop_token stop)
{
    return impl_->WaitUntilShown(id, std::move(stop));
}

GadgetRect GadgetToolkit::Geometry(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    const QRect rect = Impl::GeometryOf(*gadget);
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

ScreenRect GadgetToolkit::ScreenRectOf(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    const QWidget* widget = gadget->widget;
    const QRect rect = Impl::GeometryOf(*gadget);
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    const QPoint topLeft = parent ? parent->mapToGlobal(rect.topLeft()) : widget->mapToGlobal(QPoint(0, 0));
    return {topLeft.x(), topLeft.y(), topLeft.x() + rect.width(), topLeft.y() + rect.height()};
}

ScreenPoint GadgetToolkit::CursorPosition() const
{
    const QPoint point = QCursor::pos();
    return {point.x(), point.y()};
}

}  // namespace platform
