// The words of the upload tab in both languages: the four label captions (language files' keys
// Upload1 to Upload4, read for both languages at start-up, else built in), the button's caption,
// and the status line for an upload's progress and result.
#pragma once

#include "app/program.h"
#include "upload/uploader.h"

#include <string>

namespace app {

inline constexpr int kUploadCaptionCount = 4;

void LoadUploadCaptions(Program& program);
// The upload tab's labels and button in the current language.
void ShowUploadTexts(Program& program);

// "Hochladen" / "Upload", or while an upload runs "Abbrechen" / "Cancel".
std::string UploadButtonCaption(const AppState& state);
// Files and bytes done and, once a second has passed, the time left.
std::string UploadProgressText(const upload::UploadProgress& progress, double seconds, bool english);
// What the upload came to; for a refused unknown host key its fingerprint and how to trust it.
std::string UploadResultText(const upload::UploadResult& result, bool english);

}  // namespace app
