/*
 * Loads the module at the first Open that needs it, has it create a view inside a gadget's client
 * area, and passes later calls on to that view. The library pointer is shared by all WebPreview
 * objects, and a failed load leaves it null, so the next Open tries again. Placer watches the
 * container and calls Impl::Place when its size changes; SetLook calls it when the look does.
 * Without a view, ShowPage and Reload do nothing.
 */
#include "toolkit/web_preview.h"

#include "toolkit/qt/gadget_registry.h"
#include "toolkit/qt/web_preview_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {

// The CSS width of a phone's screen.
constexpr int kPhoneWidth = 390;

// Keeps the view placed in its container as the container's size or the look changes.
class Placer : public QObject {
public:
    // As a child of the container the filter dies with it, and the QPointer in Impl then turns
    // null.
    Placer(QWidget* container, std::function<void()> place) : QObject(container), place_(std::move(place))
    {
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            place_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> place_;
};

}  // namespace

struct WebPreview::Impl {
    explicit Impl(GadgetToolkit& toolkit) : gadgets(toolkit) {}

    void Place()
    {
        // Before Open there is no view, and the QPointer is null once the container is destroyed.
        if (!view || !container)
            return;
        const int width = container->width();
        const int height = container->height();
        const double zoom = doubleDensity ? 2.0 : 1.0;
        // A container 1000 wide gives a phone 390 pixels at left 305, or 780 at left 110 with
        // double density. One only 300 wide is filled from edge to edge.
        const int shown = look == WebLook::Phone ? std::min(width, static_cast<int>(kPhoneWidth * zoom)) : width;
        view->Widget()->setGeometry((width - shown) / 2, 0, shown, height);
    }

    GadgetToolkit& gadgets;
    QPointer<QWidget> container;
    std::unique_ptr<WebPreviewView> view;
    QPointer<QObject> placer;
    std::string error;
    WebLook look = WebLook::Desktop;
    bool doubleDensity = false;
    // Loaded once and never unloaded: code of the engine may still run at the end of the process.
    static inline QLibrary* module = nullptr;
};

WebPreview::WebPreview(GadgetToolkit& gadgets) : impl_(std::make_unique<Impl>(gadgets)) {}

WebPreview::~WebPreview()
{
    // The view first, while its container still exists: it waits for the content calls under way.
    impl_->view.reset();
    // The filter's function holds a plain pointer to Impl, so it must go before Impl does;
    // deleting a null pointer does nothing.
    delete impl_->placer;
}

std::vector<std::string> WebPreview::ModuleFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    // Installed: PREFIX/bin/bildkranz and PREFIX/lib/bildkranz/; in the build tree the program,
    // and the tests and benchmarks a folder below it, find it in lib/bildkranz/ of the build.
    return {QDir::cleanPath(program + "/../lib/bildkranz").toStdString(),
            QDir::cleanPath(program + "/lib/bildkranz").toStdString()};
}

bool WebPreview::Open(GadgetId container, WebContentSource source)
{
    // A second Open keeps the present view and ignores the new container and source.
    if (impl_->view)
        return true;
    QWidget* area = ClientAreaOf(impl_->gadgets, container);
    if (!area) {
        impl_->error = "no container " + std::to_string(container);
        return false;
    }
    if (!Impl::module) {
        for (const std::string& folder : ModuleFolders()) {
            const QString path = QString::fromStdString(folder) + "/" + kWebPreviewModuleName;
            if (!QFileInfo::exists(path))
                continue;
            auto* library = new QLibrary(path);
            if (library->load()) {
                Impl::module = library;
                break;
            }
            // A library that exists but won't load doesn't end the search; the next folder is
            // tried, and the last load error is kept if none works.
            impl_->error = library->errorString().toStdString();
            delete library;
        }
        if (!Impl::module) {
            if (impl_->error.empty())
                impl_->error = std::string(kWebPreviewModuleName) + " not found";
            return false;
        }
    }
    const auto create = reinterpret_cast<CreateView>(Impl::module->resolve(kCreateViewSymbol));
    // The version goes in before any virtual call is made on the view, since those rely on both
    // sides having the same class layout.
    WebPreviewView* view = create ? create(kWebPreviewModuleVersion, area, std::move(source)) : nullptr;
    if (!view) {
        impl_->error = create ? "the module is of another version" : "the module has no view";
        return false;
    }
    impl_->view.reset(view);
    impl_->container = area;
    impl_->placer = new Placer(area, [impl = impl_.get()] { impl->Place(); });
    // No resize event comes for the size the container already has, so the first placing is done
    // by hand. Qt also leaves a child hidden when it is added to a visible parent, hence the show.
    impl_->Place();
    view->Widget()->show();
    impl_->error.clear();
    return true;
}

bool WebPreview::IsOpen() const { return impl_->view != nullptr; }

const std::string& WebPreview::Error() const { return impl_->error; }

void WebPreview::ShowPage(const std::string& path)
{
    if (impl_->view)
        impl_->view->ShowPage(QString::fromStdString(path));
}

void WebPreview::Reload()
{
    if (impl_->view)
        impl_->view->Reload();
}

void WebPreview::SetLook(WebLook look, bool doubleDensity)
{
    impl_->look = look;
    impl_->doubleDensity = doubleDensity;
    if (!impl_->view)
        return;
    // Zoom and width double together: 780 pixels at zoom 2 are still 390 CSS pixels, so a page
    // keeps its phone layout.
    impl_->view->SetZoom(doubleDensity ? 2.0 : 1.0);
    impl_->Place();
}

std::string WebPreview::ShownPath() const { return impl_->view ? impl_->view->ShownPath().toStdString() : ""; }

int WebPreview::LoadsFinished() const { return impl_->view ? impl_->view->LoadsFinished() : 0; }

}  // namespace platform
