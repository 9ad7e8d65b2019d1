#include "toolkit/application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QScreen>
#include <QSettings>
#include <QTranslator>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The program writes no file. The toolkit's own file and colour dialogs keep their history and
// custom colours in a settings file of their own; on this platform such files go below a folder
// that cannot be created, so none appears.
void KeepToolkitSettingsOutOfFiles()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/proc/self/no-settings"));
}

// The window's updates are small: fifty times a second the credits move by one pixel, which
// repaints one row. Through shared memory each such update costs the display server a copy out of
// the shared segment and the program a round trip to learn that the segment is free again; sent
// through the connection, the row travels with the drawing requests and no one waits. A user's own
// choice for the variable stands.
void SendUpdatesThroughTheDisplayConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

// A preview reads a whole picture file and decodes it, tens of megabytes for a big photo, then keeps
// only the small result. With a fixed threshold, every buffer that large is mapped from the system
// and handed back when it is freed, so the program's memory returns to where it was after each
// preview instead of staying at its peak.
void ReturnLargeBuffersToTheSystem()
{
    constexpr int kLargeBuffer = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBuffer);
}

// The window's gadget table was laid out for the system's 8-point interface font, a face with
// Tahoma's metrics: in it the tab row, the column titles and every size text up to "99999.99" fit.
// Debian ships a metric copy of Tahoma with the Windows emulator's fonts (fonts-wine), in a folder
// that fontconfig does not search, so the program registers the file itself. Without either the
// toolkit's own default font stays. `systemHasTahoma` is the font configuration's answer where it
// could be read; the toolkit's font database, which would be filled only to answer it, is asked
// otherwise.
void UseTheInterfaceFont(std::optional<bool> systemHasTahoma)
{
    constexpr int kPoints = 8;
    QString family = QStringLiteral("Tahoma");
    const bool installed = systemHasTahoma ? *systemHasTahoma : QFontDatabase::hasFamily(family);
    if (!installed) {
        const int added = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(added);
        if (families.isEmpty())
            return;
        family = families.first();
    }
    QFont font(family);
    // Points to pixels as the label fonts do: the character height at the screen's logical dpi.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(qRound(kPoints * dpi / 72.0));
    QApplication::setFont(font);
}

// True when the font configuration lists a face of the family itself (a substitute does not count).
bool ListsFamily(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    bool listed = false;
    if (pattern && fields && FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family))) {
        FcFontSet* faces = FcFontList(nullptr, pattern, fields);
        listed = faces && faces->nfont > 0;
        if (faces)
            FcFontSetDestroy(faces);
    }
    if (fields)
        FcObjectSetDestroy(fields);
    if (pattern)
        FcPatternDestroy(pattern);
    return listed;
}

// Reading the system's font configuration takes several milliseconds at start-up, and the first
// text cannot be measured before it is read. Fontconfig may be used from any thread, so it is read on
// a thread of its own while the toolkit connects to the display; the toolkit's font database then
// finds it loaded. Nothing is kept but the answer whether Tahoma is installed, which `systemHasTahoma`
// receives (left empty when the configuration cannot be read); the caller joins the thread before
// it reads the answer.
std::thread ReadFontConfigurationAside(std::optional<bool>& systemHasTahoma)
{
    return std::thread([&systemHasTahoma] {
        if (!FcInit())
            return;
        FcPattern* everything = FcPatternCreate();
        FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
        if (everything && fields)
            FcFontSetDestroy(FcFontList(nullptr, everything, fields));
        if (fields)
            FcObjectSetDestroy(fields);
        if (everything)
            FcPatternDestroy(everything);
        systemHasTahoma = ListsFamily("Tahoma");
    });
}

// While the toolkit connects to the display, its messages are held back: when it cannot, the user
// reads one plain sentence instead of the toolkit's advice to reinstall, and the program ends with
// exit code 1 instead of the abort that the toolkit's fatal message would bring. When it can, the
// held messages go out as they would have.
class StartMessages {
public:
    StartMessages() : previous_(qInstallMessageHandler(Hold)) { current_ = this; }
    ~StartMessages()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        for (const Held& held : held_) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
            if (previous_)
                previous_(held.type, context, held.message);
            else
                std::fprintf(stderr, "%s\n", qPrintable(held.message));
        }
    }
    StartMessages(const StartMessages&) = delete;
    StartMessages& operator=(const StartMessages&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString message;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        StartMessages& self = *current_;
        if (type == QtFatalMsg)
            self.EndWithoutDisplay(message);
        self.held_.push_back({type, context.category ? context.category : "", message});
    }

    [[noreturn]] void EndWithoutDisplay(const QString& fatal)
    {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        bool unreachable = false;
        for (const Held& held : held_)
            unreachable = unreachable || held.message.contains(QLatin1String("could not connect to display"));
        if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
            std::fputs(
                "bildkranz: no display was found: DISPLAY is not set. The program shows a window and "
                "needs a desktop or an X server (DISPLAY) to show it on.\n",
                stderr);
        else if (unreachable)
            std::fprintf(stderr, "bildkranz: no display was found: the X server of DISPLAY=%s cannot be reached.\n",
                         display ? display : "");
        else {
            std::fputs("bildkranz: the window system could not be started:\n", stderr);
            for (const Held& held : held_)
                std::fprintf(stderr, "  %s\n", qPrintable(held.message));
            std::fprintf(stderr, "  %s\n", qPrintable(fatal));
        }
        std::fflush(stderr);
        std::_Exit(1);
    }

    static inline StartMessages* current_ = nullptr;
    QtMessageHandler previous_;
    std::vector<Held> held_;
};

}  // namespace

struct Application::Impl {
    explicit Impl(const char* programName) : name(programName ? programName : "bildkranz")
    {
        arguments[0] = name.data();
        ReturnLargeBuffersToTheSystem();
        KeepToolkitSettingsOutOfFiles();
        SendUpdatesThroughTheDisplayConnection();
        std::optional<bool> systemHasTahoma;
        std::thread fontConfiguration = ReadFontConfigurationAside(systemHasTahoma);
        {
            const StartMessages held;
            application = std::make_unique<QApplication>(argumentCount, arguments);
        }
        fontConfiguration.join();
        UseTheInterfaceFont(systemHasTahoma);
    }

    QByteArray name;
    int argumentCount = 1;
    char* arguments[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

Application::Application(const char* programName) : impl_(std::make_unique<Impl>(programName)) {}

Application::~Application() = default;

void Application::ReturnFreedMemory() { malloc_trim(0); }

void Application::UseLanguage(const std::string& code)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    const QString name = QStringLiteral("toolkit-texts-") + QString::fromStdString(code);
    auto* current = application->findChild<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    if (current && current->objectName() == name)
        return;
    // Removing or installing a translator has every widget of the toolkit retranslate itself.
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    if (code == "en")
        return;
    auto translator = std::make_unique<QTranslator>(application);
    translator->setObjectName(name);
    if (translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator.release());
}

}  // namespace platform
