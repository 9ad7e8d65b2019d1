/*
 * Moves bytes between libcurl and memory, with the user pointer carrying the state from one call
 * to the next.
 */
#include "system/remote_transfer.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    // At the end of the bytes this is 0, which tells libcurl that the upload is complete.
    const std::size_t n = std::min(size * count, upload->bytes.size() - upload->at);
    std::memcpy(buffer, upload->bytes.data() + upload->at, n);
    upload->at += n;
    return n;
}

std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const std::size_t n = size * count;
    if (download->content == nullptr)
        return n;
    // Tested before appending, so content never grows past maxBytes; exactly maxBytes still fits.
    if (static_cast<std::int64_t>(download->content->size() + n) > download->maxBytes)
        return 0;  // ends the transfer with a write error
    download->content->append(data, n);
    return n;
}

}  // namespace platform
