// The gallery engine's readers of outside data and its name and text rules, on arbitrary bytes: the
// EXIF orientation of a JPEG's APP1 and its date and description, the record of a gallery folder,
// and the file name, HTML and link forms of a picture's name. Besides the sanitizers' findings it
// checks what must hold for any input: an orientation of 1..8, texts of the photo without control
// bytes and within their limit, a record that reads back the same after writing it out and holds
// only names inside the gallery, and names that every file system takes.
#include "codecs/exif_orientation.h"
#include "codecs/photo_details.h"
#include "gallery/layout.h"
#include "gallery/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckName(std::string_view fileName)
{
    const std::string name = gallery::SafeName(fileName);
    Check(!name.empty() && name.size() <= gallery::kMaxNameBytes);
    Check(name.front() != '.' && name.back() != '.' && name.back() != ' ');
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte >= 0x20 && byte != 0x7f && std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos);
    }
    Check(gallery::TextAsUtf8(name) == name);  // valid UTF-8 stays as it is
    Check(gallery::SafeName(name) == name);    // a safe name is its own safe name
    for (const char c : gallery::EscapeHtml(gallery::TextAsUtf8(fileName)))
        Check(std::string_view("<>\"'").find(c) == std::string_view::npos);
    for (const char c : gallery::EncodeLink(name)) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte < 0x80 && std::string_view(" \"'<>#?&").find(c) == std::string_view::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const int orientation = platform::ReadExifOrientation(bytes);
    Check(orientation >= 1 && orientation <= 8);
    const platform::PhotoDetails details = platform::ReadPhotoDetails(bytes);
    for (const std::string* detail : {&details.taken, &details.description}) {
        Check(detail->size() <= platform::kMaxDescriptionBytes);
        for (const char c : *detail)
            Check(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t');
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto record = gallery::ParseRecord(text)) {
        for (const gallery::RecordedFile& file : record->files)
            Check(gallery::IsGalleryFileName(file.name) && (file.digest.empty() || file.digest.starts_with("sha256:")));
        const auto again = gallery::ParseRecord(gallery::FormatRecord(*record));
        Check(again && again->files.size() == record->files.size() && again->complete == record->complete &&
              again->key == record->key && again->pictures.size() == record->pictures.size());
        for (std::size_t index = 0; index < record->files.size(); ++index)
            Check(again->files[index].name == record->files[index].name &&
                  again->files[index].size == record->files[index].size &&
                  again->files[index].digest == record->files[index].digest);
        for (std::size_t index = 0; index < record->pictures.size(); ++index)
            Check(again->pictures[index].sourceKey == record->pictures[index].sourceKey &&
                  again->pictures[index].name == record->pictures[index].name &&
                  again->pictures[index].pictureFile == record->pictures[index].pictureFile &&
                  again->pictures[index].thumbnailFile == record->pictures[index].thumbnailFile);
    }
    CheckName(text.substr(0, 400));
    return 0;
}
