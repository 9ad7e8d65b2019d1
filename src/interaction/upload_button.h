// The upload button (gadget::kUploadButton) on "Gallery-Upload": a press uploads the gallery in the
// target folder (kTargetFolderField, "~" as on "Gallery-Erstellen"; without a finished gallery there
// the status line asks for it to be made first, and nothing is started) to the server address of
// kUploadAddressField, logging in with the key file of kUploadKeyField (or the SSH agent) or the
// password of kUploadPasswordField; a press while it runs cancels it. The upload works on threads of
// its own; kUploadProgress, kUploadStatus and the button's caption change on the GUI thread through
// posted work. The password is read from its field for the upload only and is kept nowhere else.
#pragma once

#include "app/program.h"

namespace interaction {

void PressUploadButton(app::Program& program);

// Button 152: after a complete upload, opens the public address of field 144 as it was then (only
// http:// or https://) in the desktop's browser; the status line says so when none could start.
void OpenPublishedGallery(app::Program& program);

}  // namespace interaction
