#include "platform/application.h"

#include <QApplication>

namespace platform {

struct Application::Impl {
    explicit Impl(const char* programName) : name(programName ? programName : "bildkranz")
    {
        arguments[0] = name.data();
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
