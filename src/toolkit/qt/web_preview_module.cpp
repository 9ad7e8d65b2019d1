// The web preview module: Qt WebEngine's view with a profile of its own that keeps everything in
// memory, and the handler of the program's own address scheme, which asks the program's content
// function for each page and picture on threads of its own.
//
// The scheme is registered when the module is loaded, before the engine starts (it reads its
// schemes once, at the first profile), so the program links nothing of WebEngine for it. It is a
// scheme of standard syntax (a host and a path), so that relative links resolve as on a web server.
#include "toolkit/qt/web_preview_module.h"

#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

// Requests of pages and pictures served at once; each may make pictures on threads of its own.
constexpr int kContentThreads = 4;

bool IsOwnAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String(kWebPreviewScheme) && url.host() == QLatin1String(kWebPreviewHost);
}

class ContentHandler : public QWebEngineUrlSchemeHandler {
public:
    ContentHandler(WebContentSource source, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), source_(std::move(source))
    {
        pool_.setMaxThreadCount(kContentThreads);
    }
    ~ContentHandler() override { pool_.waitForDone(); }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        if (!IsOwnAddress(url) || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        std::string path = url.path(QUrl::FullyDecoded).toStdString();
        if (path.starts_with('/'))
            path.erase(0, 1);
        // The job goes when its request is cancelled (the visitor moved on): the answer is given
        // only to a job that is still there, on the GUI thread where it lives.
        QPointer<QWebEngineUrlRequestJob> waiting(job);
        pool_.start([this, waiting, path = std::move(path)] {
            std::optional<WebContent> content = source_(path);
            QMetaObject::invokeMethod(
                this,
                [waiting, content = std::move(content)] {
                    if (!waiting)
                        return;
                    if (!content) {
                        waiting->fail(QWebEngineUrlRequestJob::UrlNotFound);
                        return;
                    }
                    auto* buffer = new QBuffer(waiting);
                    buffer->setData(reinterpret_cast<const char*>(content->bytes.data()),
                                    static_cast<qsizetype>(content->bytes.size()));
                    buffer->open(QIODevice::ReadOnly);
                    waiting->reply(QByteArray::fromStdString(content->type), buffer);
                },
                Qt::QueuedConnection);
        });
    }

private:
    WebContentSource source_;
    QThreadPool pool_;
};

// Nothing but the program's own pages: no network, no file, no other scheme.
class OwnPagesOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override { info.block(!IsOwnAddress(info.requestUrl())); }
};

void AddChromiumFlag(const char* flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(flag))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray(flag) : flags + " " + flag);
}

// What the engine needs where it runs, set before it starts. Chromium's sandbox refuses to run
// for root, so there it runs without; a machine with no GPU to render on (no DRM render node, as
// under Xvfb) draws in software, Chromium's pages and Qt Quick's scene that shows them both, so
// that no OpenGL emulation runs (nor writes its shader cache into the home folder).
void PrepareEngine()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        AddChromiumFlag("--disable-gpu");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // The engine still asks Mesa what it could draw with, and Mesa would keep a cache of its
    // shaders in the home folder: the preview writes nothing to the disk.
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DISABLE"))
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    QWebEngineUrlScheme scheme(kWebPreviewScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

class View : public WebPreviewView {
public:
    View(QWidget* parent, WebContentSource source)
    {
        // Without a storage name the profile is off the record: cache, cookies and storage stay in
        // memory.
        profile_ = new QWebEngineProfile(parent);
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        handler_ = new ContentHandler(std::move(source), profile_);
        profile_->installUrlSchemeHandler(kWebPreviewScheme, handler_);
        profile_->setUrlRequestInterceptor(new OwnPagesOnly(profile_));
        view_ = new QWebEngineView(parent);
        page_ = new QWebEnginePage(profile_, view_);
        page_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) { ++loads_; });
    }
    ~View() override
    {
        // The page before its profile, and the handler's threads done before either goes.
        delete view_;
        delete profile_;
    }

    QWidget* Widget() override { return view_; }
    void ShowPage(const QString& path) override
    {
        QUrl url;
        url.setScheme(QLatin1String(kWebPreviewScheme));
        url.setHost(QLatin1String(kWebPreviewHost));
        url.setPath(QLatin1Char('/') + path);
        view_->setUrl(url);
    }
    void Reload() override { view_->triggerPageAction(QWebEnginePage::ReloadAndBypassCache); }
    void SetZoom(double factor) override { view_->setZoomFactor(factor); }
    QString ShownPath() const override
    {
        const QUrl url = view_->url();
        return IsOwnAddress(url) ? url.path(QUrl::FullyDecoded).mid(1) : QString();
    }
    int LoadsFinished() const override { return loads_.load(); }

private:
    QWebEngineProfile* profile_ = nullptr;
    ContentHandler* handler_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    std::atomic<int> loads_{0};
};

}  // namespace
}  // namespace platform

extern "C" Q_DECL_EXPORT platform::WebPreviewView* bildkranz_create_web_preview_view(int version, QWidget* parent,
                                                                                     platform::WebContentSource source)
{
    if (version != platform::kWebPreviewModuleVersion || !parent)
        return nullptr;
    static const bool prepared = (platform::PrepareEngine(), true);
    (void)prepared;
    return new platform::View(parent, std::move(source));
}
