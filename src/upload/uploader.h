// The upload of a gallery folder to a remote folder: every file the gallery's record names goes up
// under a temporary name and is renamed into place, pictures and thumbnails first, other files next,
// the pages last and index.html at the very end; then the remote files of the program's own that the
// gallery no longer has are removed. Only what changed is sent: what is there is known from the
// remote record, and the local files' digests from the copy beside the gallery.
//
// A remote file under one of the gallery's names that the remote record does not name is the user's:
// the upload then stops before it writes anything (Clash). A file of the user's beside the gallery is
// never touched. However the upload ends, every page a visitor can reach links only to files that are
// there in full, and the next upload goes on from where this one stopped.
//
// RunUpload may be called from any thread; it runs `parallel` connections on threads of its own and
// calls progress from them, one call at a time. It returns soon after stop is asked to stop.
#pragma once

#include "system/remote_folder.h"
#include "upload/upload_result.h"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace upload {

// The name of the reason as the command-line tool prints it ("host-key", "remote-full").
const char* StopReasonName(StopReason reason);

struct UploadRequest {
    std::string gallery;  // the local gallery folder
    std::string address;  // see address.h
    platform::RemoteLogin login;
    int parallel = 4;
};

// True when the folder holds a gallery that was made to the end (its record says so): what an upload
// of the folder would put on the server.
bool HoldsFinishedGallery(const std::string& folder);

UploadResult RunUpload(const UploadRequest& request, std::stop_token stop,
                       const std::function<void(const UploadProgress&)>& progress = {});

}  // namespace upload
