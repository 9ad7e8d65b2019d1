// AppState: the one program-wide record. Zero and empty at creation, touched only by the main
// thread; the start-up fills it. Numbered text tables count from 1, as their keys do (lang1..lang11,
// Bildtext1..Bildtext20).
#pragma once

#include "platform/image_toolkit.h"
#include "platform/instance_lock.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {

template <int Count>
class NumberedTexts {
public:
    static constexpr int kCount = Count;
    std::string& operator[](int number) { return entries_.at(static_cast<std::size_t>(number - 1)); }
    const std::string& operator[](int number) const { return entries_.at(static_cast<std::size_t>(number - 1)); }

private:
    std::array<std::string, Count> entries_{};
};

using UiTexts = NumberedTexts<11>;
using CaptionTexts = NumberedTexts<20>;
// The labels of the tab "Design", keys Design1 to Design4.
using DesignTexts = NumberedTexts<4>;

struct SkinColours {
    std::int32_t rot = 0;
    std::int32_t gruen = 0;
    std::int32_t blau = 0;
    std::int32_t schrot = 0;
    std::int32_t schgruen = 0;
    std::int32_t schblau = 0;
};

struct AppState {
    std::optional<platform::InstanceLock> instanceLock;
    std::jthread creditsThread;
    // The pictures of text while they are drawn at start-up: the image toolkit they are drawn into
    // and the thread that draws them, declared after it so that it ends before the toolkit goes.
    std::unique_ptr<platform::ImageToolkit> textPictures;
    std::jthread textPicturesThread;
    std::string language;
    SkinColours skin;
    UiTexts uiTexts;
    CaptionTexts captionsGerman;
    CaptionTexts captionsEnglish;
    // The labels of the tab "Design" in both languages, read at start-up with the captions; the
    // built-in texts stand where a file lacks one.
    DesignTexts designCaptionsGerman;
    DesignTexts designCaptionsEnglish;
    int picturesButtonPlain = 0;
    int folderButtonPlain = 0;
    int upperOptionSelected = 0;
    int lowerOptionSelected = 0;
    int pickMode = 0;
    std::string pickedFolder;
    // Absent until a file selection; one entry per listed row (it grows with the selection).
    std::optional<std::vector<std::string>> PickedFiles;

    // The swatches' colours, which their buttons cannot give back (r + 256 g + 65536 b).
    platform::ColourValue backgroundColour = platform::MakeColour(255, 255, 255);
    platform::ColourValue textColour = platform::MakeColour(0, 0, 0);
    // The gallery button's captions from the language file (keys Galerie1, Galerie2); empty where
    // the file lacks them, and then the built-in ones stand.
    std::string galleryMakeCaption;
    std::string galleryCancelCaption;
    // The picture pages' options on the tab "Design" (1: chosen); all off at start.
    int photoDateShown = 0;
    int photoDescriptionShown = 0;
    int originalLinked = 0;
    // The gallery run: its thread (joinable from the start of a run until its result has been
    // shown) and a number that tells the run's late messages from those of a newer run.
    std::jthread galleryThread;
    bool galleryRunning = false;
    int galleryRunNumber = 0;
};

}  // namespace app
