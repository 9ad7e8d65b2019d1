#include "platform/application.h"

#include <QApplication>
#include <QSettings>

#include <malloc.h>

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

// A preview reads a whole picture file and decodes it, tens of megabytes for a big photo, then keeps
// only the small result. With a fixed threshold, every buffer that large is mapped from the system
// and handed back when it is freed, so the program's memory returns to where it was after each
// preview instead of staying at its peak.
void ReturnLargeBuffersToTheSystem()
{
    constexpr int kLargeBuffer = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBuffer);
}

}  // namespace

struct Application::Impl {
    explicit Impl(const char* programName) : name(programName ? programName : "bildkranz")
    {
        arguments[0] = name.data();
        ReturnLargeBuffersToTheSystem();
        KeepToolkitSettingsOutOfFiles();
        application = std::make_unique<QApplication>(argumentCount, arguments);
    }

    QByteArray name;
    int argumentCount = 1;
    char* arguments[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

Application::Application(const char* programName) : impl_(std::make_unique<Impl>(programName)) {}

Application::~Application() = default;

}  // namespace platform
