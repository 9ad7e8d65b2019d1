// AppState: the one program-wide record. Zero and empty at creation, touched only by the main
// thread; the start-up fills it. Numbered text tables count from 1, as their keys do (lang1..lang11,
// Bildtext1..Bildtext20).
#pragma once

#include "app/background_run.h"
#include "gallery/description.h"
#include "gallery/live_preview.h"
#include "system/instance_lock.h"
#include "system/settings_file.h"
#include "toolkit/image_toolkit.h"
#include "toolkit/single_shot_timer.h"
#include "toolkit/types.h"
#include "toolkit/web_preview.h"
#include "upload/uploader.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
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
// The picture list's menu and messages (keys Liste1..Liste8); empty where the language file lacks
// them, and then the built-in ones stand.
using ListTexts = NumberedTexts<8>;

// The picture list as it was before a change, for its undo: the rows' name and size texts and the
// fields that tell each row's file.
struct PictureListRecord {
    std::vector<std::string> names;
    std::vector<std::string> sizes;
    int selectedRow = -1;
    int pickMode = 0;
    std::string pickedFolder;
    std::optional<std::vector<std::string>> PickedFiles;
};
// The labels of the tab "Design", keys Design1 to Design4.
using DesignTexts = NumberedTexts<4>;
// The labels of the tab "Vorschau", keys Vorschau1 to Vorschau3.
using PreviewTexts = NumberedTexts<3>;
// The labels of the tab "Programm-Einstellungen" (keys Einstellung1 to Einstellung5).
using SettingsCaptions = NumberedTexts<5>;

struct SkinColours {
    std::int32_t rot = 0;
    std::int32_t gruen = 0;
    std::int32_t blau = 0;
    std::int32_t schrot = 0;
    std::int32_t schgruen = 0;
    std::int32_t schblau = 0;
};

// What the gallery's status line (108) tells, kept as its meaning rather than its words, so that a
// language switch can say it again in the other language.
enum class GalleryStatusKind {
    Empty,
    Progress,        // a run is going: progress, with the time left once it can be told
    Result,          // the outcome of the last run, in `folder` when it was made
    RelativeTarget,  // the typed target `typed` is no full path; no run was started
    NoHomeFolder,    // the typed target starts with "~" but the home folder is not known
    PictureFolder,   // the gallery would go in among the pictures of the list, in `folder`
    BrowserFailed,   // no browser could be started for the gallery in `folder`
};

struct GalleryStatus {
    GalleryStatusKind kind = GalleryStatusKind::Empty;
    gallery::GalleryProgress progress;
    double secondsLeft = -1;  // below 0 while it cannot be told yet
    gallery::GalleryResult result;
    std::string folder;
    std::string typed;
};

// What the upload's status line (151) tells, kept as its meaning like the gallery's.
enum class UploadStatusKind {
    Empty,
    Progress,       // an upload is going, `seconds` since it started
    Result,         // the outcome of the last upload
    NoGallery,      // the target folder `folder` holds no finished gallery; no upload was started
    BrowserFailed,  // no browser could be started for the public address `address`
};

struct UploadStatus {
    UploadStatusKind kind = UploadStatusKind::Empty;
    upload::UploadProgress progress;
    double seconds = 0;
    upload::UploadResult result;
    std::string folder;
    std::string address;
};

// What the settings tab's status line tells, kept as its meaning so that a language switch says it
// again in the new language.
enum class SettingsStatusKind {
    Empty,
    KeptIn,        // the settings are kept in `path`
    Read,          // read from `path`; `gone` remembered pictures missing, `refused` values out of range
    Refused,       // the file `path` was ignored, for `refusal`
    NoHome,        // no home folder, so no file to keep them in
    WriteFailed,   // writing `path` failed
    RemoveFailed,  // removing `path` failed
};

struct SettingsStatus {
    SettingsStatusKind kind = SettingsStatusKind::Empty;
    std::string path;
    platform::SettingsRead refusal = platform::SettingsRead::Read;
    int gone = 0;
    int refused = 0;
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
    // The list before its last change, which Ctrl+Z brings back; empty when there is nothing to undo.
    std::optional<PictureListRecord> listBeforeChange;
    ListTexts listTexts;

    // The swatches' colours, which their buttons cannot give back (r + 256 g + 65536 b).
    platform::ColourValue backgroundColour = platform::MakeColour(255, 255, 255);
    platform::ColourValue textColour = platform::MakeColour(0, 0, 0);
    // The gallery button's captions from the language file (keys Galerie1, Galerie2); empty where
    // the file lacks them, and then the built-in ones stand.
    std::string galleryMakeCaption;
    std::string galleryCancelCaption;
    std::string galleryOpenCaption;  // key Galerie3, for gadget::kGalleryOpenButton
    // The picture pages' options on the tab "Design"; all off at start.
    bool photoDateShown = false;
    bool photoDescriptionShown = false;
    bool originalLinked = false;
    // The gallery run, started and ended by the gallery button.
    BackgroundRun galleryRun;
    std::string galleryRunFolder;  // the target of the run going or of the last run, "~" expanded
    GalleryStatus galleryStatus;
    // The folder of the gallery made last in this session, which gadget::kGalleryOpenButton opens; empty before.
    std::string galleryMadeIn;
    std::chrono::steady_clock::time_point galleryStartedAt;
    // When the last press that started or stopped a run was taken: a press within the double-click
    // interval after it is the second click of a double-click and is let go.
    std::optional<std::chrono::steady_clock::time_point> galleryPressTakenAt;
    // The upload tab's captions in both languages (language files' keys Upload1..Upload4, else
    // built in), and the upload run, kept as the gallery run is. trustedHostKey is the fingerprint of
    // an unknown server key that the last upload was refused for: a second press trusts it.
    std::array<std::string, 4> uploadCaptionsGerman;
    std::array<std::string, 4> uploadCaptionsEnglish;
    BackgroundRun uploadRun;
    std::string trustedHostKey;
    UploadStatus uploadStatus;
    // The public address of the gallery as the last complete upload put it there, which button 152
    // opens; empty before, or when no valid public address was given.
    std::string uploadPublished;

    // The tab "Programm-Einstellungen": its captions in both languages (the language file's, else
    // the built-in words), and what the gallery takes from it: 0 workers is one per core.
    SettingsCaptions settingsCaptionsGerman;
    SettingsCaptions settingsCaptionsEnglish;
    int galleryWorkers = 0;
    int pictureQuality = gallery::kDefaultPictureQuality;
    int thumbnailQuality = gallery::kDefaultThumbnailQuality;
    // Whether the settings (and with them the picture list) are kept in the settings file; what
    // was written there last; the wait that gathers a burst of changes into one write.
    bool rememberSettings = false;
    bool rememberList = false;
    std::map<std::string, std::string> settingsWritten;
    bool settingsWriteFailed = false;  // the last write failed, and the status line says so
    std::unique_ptr<platform::SingleShotTimer> settingsWrite;
    SettingsStatus settingsStatus;

    // The tab "Vorschau": its labels in both languages (the language file's, else built in); the
    // gallery made in memory and the web view showing it, both made when the tab is first shown
    // (the view is declared after the gallery, so that it goes first); what the view was given
    // last; the look chosen.
    PreviewTexts previewCaptionsGerman;
    PreviewTexts previewCaptionsEnglish;
    std::unique_ptr<gallery::LivePreview> livePreview;
    std::unique_ptr<platform::WebPreview> webPreview;
    std::optional<gallery::GalleryDescription> previewDescription;
    bool previewOnPhone = false;
    bool previewDoubleDensity = false;
};

}  // namespace app
