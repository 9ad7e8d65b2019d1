// How an upload went: why it stopped, what it sent, and the progress it reports while it goes.
// Plain values, copied freely between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upload {

enum class StopReason {
    None,
    Cancelled,
    Auth,
    HostKey,
    Tls,
    Connect,
    Clash,
    RemoteFull,
    WriteFailed,
    Timeout,
    BadUrl,
    NoGallery,
};

struct UploadProgress {
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    int filesDone = 0;
    int filesTotal = 0;
};

struct UploadResult {
    StopReason stop = StopReason::None;
    int uploaded = 0;
    int reused = 0;
    int removed = 0;
    std::int64_t bytes = 0;
    double seconds = 0;
    std::vector<std::string> clashes;  // the user's remote files in the way
    std::string hostKey;               // the refused host key's fingerprint
    bool hostKeyChanged = false;       // refused as changed, not as unknown
    std::string detail;                // the transfer library's words on the failure
};

}  // namespace upload
