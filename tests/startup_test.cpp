/*
 * Runs the whole program start against scripted dialogs and checks the order of its steps and the
 * state each one finds. `RunStartup` announces a step to the watcher before carrying it out, so
 * the watcher sees what the earlier steps left behind. Both tests expect the start to end by
 * throwing `ProgramEnded`: one after the main window is closed, the other at once because the
 * instance lock is already held.
 */
#include "startup.h"
#include "scripted_dialogs.h"
#include "system/instance_lock.h"
#include "temp_folder.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app;

namespace {

class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        // The process number keeps test runs going on at the same time from taking each other for
        // a second copy; lock and settings stay in the temporary folder.
        program.instanceName = "bildkranz-startup-test-" + std::to_string(::getpid());
        program.instancePlaces = platform::InstanceLock::Places{lockFolder.Path(), "", ""};
        program.settingsFile = lockFolder.Path() + "/bildkranz/bildkranz.conf";
    }

    static void CloseMainWindowSoon()
    {
        // The close waits in the event queue until the loop runs. The watcher calls this just
        // before that step, and without it the loop would not end.
        QTimer::singleShot(0, [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("main-window"))
                    top->close();
            }
        });
    }

    TempFolder lockFolder;
    ScriptedDialogs dialogs;
    // The toolkits and `program` hold on to members declared above them, so this order matters for
    // building and for tearing down.
    platform::GadgetToolkit gadgets{dialogs};
    platform::ImageToolkit images;
    platform::ColouringKit colouring{gadgets};
    Program program{gadgets, images, colouring};
};

TEST_F(StartupTest, StepsRunInTheirFixedOrderAndTheCloseRequestEndsTheProgram)
{
    std::vector<std::string> steps;
    auto watch = [&](std::string_view step) {
        steps.emplace_back(step);
        if (step == "SetStartLanguage") {
            EXPECT_TRUE(program.state.instanceLock.has_value());
        }
        if (step == "LoadSkinColours") {
            EXPECT_EQ(program.state.language, "german");
        }
        if (step == "OpenMainWindow") {
            EXPECT_FALSE(gadgets.HasWindow());
        }
        if (step == "StartCredits") {
            EXPECT_TRUE(gadgets.HasWindow());
        }
        if (step == "ApplySkinColours") {
            EXPECT_TRUE(program.state.creditsThread.joinable());
        }
        if (step == "RunLoopAndEnd") {
            EXPECT_EQ(program.state.lowerOptionSelected, 1);
            EXPECT_EQ(program.state.upperOptionSelected, 0);
            EXPECT_EQ(program.state.picturesButtonPlain, 1);
            EXPECT_EQ(program.state.folderButtonPlain, 1);
            CloseMainWindowSoon();
        }
    };
    EXPECT_THROW(RunStartup(program, watch), ProgramEnded);
    const std::vector<std::string> expected = {
        "GuardSingleInstance",   "SetStartLanguage",       "LoadSkinColours", "ChooseLowerOption", "CreateEmptyUiTexts",
        "DecodeBuiltInPictures", "LoadTextsAndPictures",   "OpenMainWindow",  "StartCredits",      "ApplySkinColours",
        "SetPlainFaceFlags",     "RestoreProgramSettings", "RunLoopAndEnd",
    };
    EXPECT_EQ(steps, expected);
    // The credits thread must have been joined before the exception leaves; destroying a joinable
    // thread ends the process.
    EXPECT_FALSE(program.state.creditsThread.joinable());
}

TEST_F(StartupTest, SecondCopyEndsBeforeReadingAnythingOrShowingAWindow)
{
    // Held until the end of the test, with the same name and places that the program will use, so
    // its own attempt must fail.
    const auto firstCopy = platform::InstanceLock::Acquire(program.instanceName, *program.instancePlaces);
    ASSERT_TRUE(firstCopy.has_value());
    std::vector<std::string> steps;
    EXPECT_THROW(RunStartup(program, [&](std::string_view step) { steps.emplace_back(step); }), ProgramEnded);
    EXPECT_EQ(steps, std::vector<std::string>{"GuardSingleInstance"});
    EXPECT_FALSE(gadgets.HasWindow());
    EXPECT_TRUE(program.state.language.empty());
}

}  // namespace
