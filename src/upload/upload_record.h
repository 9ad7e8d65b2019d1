// The record of an upload, REMOTE/.bildkranz-upload on the server (and a copy beside the gallery):
// every file this program put in the remote folder, with its size and SHA-256 digest, so that a
// later upload sends only what changed and never touches a remote file it did not put there.
//
// Plain UTF-8 text, one entry a line, fields split by tabs, names escaped as the gallery's record
// escapes them; the last line is "end", so that a record cut short is no record. A "pending" record is
// written before an upload changes anything: it may name two versions of a file (the one before and
// the one the upload is sending), either of which may be there, and the temporary names the upload
// uses, which a later upload clears.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upload {

inline constexpr const char* kUploadRecordName = ".bildkranz-upload";
// Where a new record is written before it is renamed into place; read when the record itself is
// missing, since SFTP removes the old record before the rename.
inline constexpr const char* kNewUploadRecordName = ".bildkranz-upload-new";

struct UploadedFile {
    std::string name;  // relative to the remote folder: "index.html", "thumbs/NAME.jpg"
    std::int64_t size = 0;
    std::string digest;  // SHA-256, 64 hexadecimal digits
    // Only in the local copy: the local file's modification time when its digest was taken.
    std::int64_t modified = 0;
};

struct UploadRecord {
    bool complete = true;
    std::vector<UploadedFile> files;  // a pending record may list a name twice
    std::vector<std::string> temporaries;
};

std::string FormatUploadRecord(const UploadRecord& record);
// Nothing when the text is not a whole record.
std::optional<UploadRecord> ParseUploadRecord(std::string_view text);

}  // namespace upload
