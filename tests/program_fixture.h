// A whole program built offscreen: the start-up runs up to the event loop in a temporary current
// folder that holds the data files a test asks for. The test then drives the handlers or the loop
// itself, with the scripted dialogs.
#pragma once

#include "interaction/event_loop.h"
#include "scripted_dialogs.h"
#include "startup.h"
#include "system/threads.h"
#include "temp_folder.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// The current folder moves to a fresh temporary folder for the object's lifetime.
class TemporaryCurrentFolder {
public:
    TemporaryCurrentFolder() : previous_(std::filesystem::current_path()), path_(folder_.Path())
    {
        std::filesystem::current_path(path_);
    }
    ~TemporaryCurrentFolder() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& Path() const { return path_; }

    void Write(const std::string& name, const std::string& bytes) const { folder_.Write(name, bytes); }
    void CopyShippedDataFiles() const
    {
        for (const char* name : {"skin.ini", "deutsch.dat", "english.dat"})
            std::filesystem::copy_file(std::filesystem::path(BILDKRANZ_DATA_DIR) / name, path_ / name);
    }

private:
    std::filesystem::path previous_;
    TempFolder folder_;
    std::filesystem::path path_;
};

class ProgramFixture : public ::testing::Test {
protected:
    // The single-instance guard lies in a folder of the test's own, never in the user's home.
    ProgramFixture()
    {
        program.instanceName = "bildkranz-test-" + std::to_string(::getpid());
        program.instancePlaces = platform::InstanceLock::Places{lockFolder.Path(), "", ""};
        // The settings file, too, lies in the test's own folder.
        program.settingsFile = lockFolder.Path() + "/config/bildkranz/bildkranz.conf";
    }

    ~ProgramFixture() override { platform::StopThread(program.state.creditsThread); }

    // The shipped data files, then the start-up up to the event loop.
    void StartWithShippedData()
    {
        folder.CopyShippedDataFiles();
        Start();
    }

    // The start-up up to the event loop with whatever the folder holds now.
    void Start() { app::RunStartupUntilLoop(program); }

    // The Qt widget behind a gadget number, for reading back what the user sees.
    static QWidget* Widget(int gadget)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = top->findChild<QWidget*>(QStringLiteral("gadget-%1").arg(gadget)))
                return found;
        }
        return nullptr;
    }

    static QWidget* Window()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("main-window"))
                return top;
        }
        return nullptr;
    }

    TempFolder lockFolder;
    TemporaryCurrentFolder folder;
    ScriptedDialogs dialogs;
    platform::GadgetToolkit gadgets{dialogs};
    platform::ImageToolkit images;
    platform::ColouringKit colouring{gadgets};
    app::Program program{gadgets, images, colouring};
};
