// The words of the upload tab in both languages: the four label captions (language files' keys
// Upload1 to Upload4, read for both languages at start-up, else built in), the buttons' captions,
// and the status line after what AppState::uploadStatus holds. ShowUploadStatus puts the status and
// the open button (152) on the window; the upload button calls it whenever the status changes, the
// language switch (through ShowUploadTexts) after every switch.
#pragma once

#include "app/program.h"
#include "upload/uploader.h"

#include <string>

namespace app {

inline constexpr int kUploadCaptionCount = 4;

void LoadUploadCaptions(Program& program);
// The upload tab's labels, buttons and status line in the current language.
void ShowUploadTexts(Program& program);
void ShowUploadStatus(Program& program);

// "Hochladen" / "Upload", or while an upload runs "Abbrechen" / "Cancel".
std::string UploadButtonCaption(const AppState& state);
// Files and bytes done and, once a second has passed, the time left.
std::string UploadProgressText(const upload::UploadProgress& progress, double seconds, bool english);
// What the upload came to; for a refused unknown host key its fingerprint and how to trust it.
std::string UploadResultText(const upload::UploadResult& result, bool english);
// The status line for AppState::uploadStatus in the language on screen.
std::string UploadStatusText(const AppState& state);

}  // namespace app
