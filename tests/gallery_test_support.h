// Helpers for the gallery tests: a scratch folder, small pictures drawn and encoded in the test, an
// EXIF segment or comment spliced into a JPEG, a folder of small pictures with a description of a
// gallery of them, and reading back what the engine wrote.
#pragma once

#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/pixel_buffer.h"
#include "gallery/description.h"
#include "gallery/record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gallery_test {

namespace fs = std::filesystem;

// The shared temporary folder, with paths as std::filesystem paths.
class ScratchFolder : public TempFolder {
public:
    fs::path Path() const { return fs::path(TempFolder::Path()); }
    fs::path Make(const std::string& name) const
    {
        fs::create_directories(Path() / name);
        return Path() / name;
    }
};

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A width x height picture whose pixels a function gives.
inline platform::PixelBuffer Draw(int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    platform::PixelBuffer buffer = platform::PixelBuffer::Allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer.Row(y)[x] = pixel(x, y);
    return buffer;
}

// A smooth gradient, encoded as a JPEG of quality 90.
inline std::vector<std::uint8_t> GradientJpeg(int width, int height)
{
    const auto buffer = Draw(width, height, [&](int x, int y) {
        return platform::MakePixel(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128);
    });
    return *platform::EncodeJpeg(buffer, 90);
}

// Random noise, which JPEG cannot compress much.
inline std::vector<std::uint8_t> NoiseJpeg(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    const auto buffer = Draw(width, height, [&](int, int) {
        return platform::MakePixel(static_cast<int>(random() & 0xff), static_cast<int>(random() & 0xff),
                                   static_cast<int>(random() & 0xff));
    });
    return *platform::EncodeJpeg(buffer, 95);
}

// The JPEG with an APP1 Exif segment (little-endian TIFF) after its start marker: orientation
// (0 for none) and, when asked, a GPS IFD with a latitude reference.
inline std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, int orientation, bool gps)
{
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&tiff](int value) {
        tiff.push_back(static_cast<std::uint8_t>(value & 0xff));
        tiff.push_back(static_cast<std::uint8_t>(value >> 8 & 0xff));
    };
    const auto put32 = [&](int value) {
        put16(value & 0xffff);
        put16(value >> 16 & 0xffff);
    };
    const int entries = (orientation ? 1 : 0) + (gps ? 1 : 0);
    put16(entries);
    if (orientation) {
        put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
    }
    const int gpsIfd = 8 + 2 + 12 * entries + 4;
    if (gps) {
        put16(0x8825), put16(4), put32(1), put32(gpsIfd);
    }
    put32(0);
    if (gps) {
        put16(1);
        put16(1), put16(2), put32(2), put32('N');
        put32(0);
    }
    const std::size_t length = 2 + 6 + tiff.size();
    std::vector<std::uint8_t> out;
    out.reserve(4 + length + jpeg.size());
    for (const int byte : {0xff, 0xd8, 0xff, 0xe1, static_cast<int>(length >> 8), static_cast<int>(length & 0xff),
                           int{'E'}, int{'x'}, int{'i'}, int{'f'}, 0, 0})
        out.push_back(static_cast<std::uint8_t>(byte));
    for (const std::uint8_t byte : tiff)
        out.push_back(byte);
    for (std::size_t at = 2; at < jpeg.size(); ++at)
        out.push_back(jpeg[at]);
    return out;
}

// The markers of a JPEG file up to its first scan.
inline std::vector<int> MarkersOf(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<int> markers;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        const int marker = jpeg[at + 1];
        markers.push_back(marker);
        if (marker == 0xda)
            break;
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return markers;
}

inline platform::PixelBuffer DecodeFile(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return platform::DecodePictureForGallery(bytes).pixels;
}

// Every file under the folder, relative, the record included.
inline std::set<std::string> FilesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// The JPEG of a picture's name in a gallery's pictures/ or thumbs/ folder: NAME-D.jpg, D a short
// digest of its content; with twice, its version for screens of twice the density (named alike).
// Which is which the gallery's record tells; without a record, the one file of that shape. A path
// that does not exist when there is none (or more than one).
inline fs::path JpegOf(const fs::path& folder, const std::string& name, bool twice = false)
{
    std::ifstream in(folder.parent_path() / gallery::kRecordName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool thumbs = folder.filename() == "thumbs";
    if (const std::optional<gallery::GalleryRecord> record = gallery::ParseRecord(text); record && record->complete) {
        for (const gallery::RecordedPicture& picture : record->pictures) {
            if (picture.name != name)
                continue;
            const std::string& file = thumbs ? (twice ? picture.thumbnail2xFile : picture.thumbnailFile)
                                             : (twice ? picture.picture2xFile : picture.pictureFile);
            if (!file.empty())
                return folder / file;
        }
        return folder / (name + "-(not in the record).jpg");
    }
    std::vector<fs::path> found;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string file = entry.path().filename().string();
            if (file.size() == name.size() + 13 && file.starts_with(name + "-") && file.ends_with(".jpg") &&
                file.find_first_not_of("0123456789abcdef", name.size() + 1) == file.size() - 4)
                found.push_back(entry.path());
        }
    return found.size() == 1 ? found.front() : folder / (name + "-(" + std::to_string(found.size()) + " files).jpg");
}

inline int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// count small pictures p01.jpg, p02.jpg, ... in folder, their paths in order.
inline std::vector<std::string> MakePictures(const fs::path& folder, int count, int width = 40, int height = 30)
{
    fs::create_directories(folder);
    const std::vector<std::uint8_t> jpeg = GradientJpeg(width, height);
    std::vector<std::string> paths;
    for (int index = 1; index <= count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "p%02d.jpg", index);
        WriteBytes(folder / name, jpeg);
        paths.push_back((folder / name).string());
    }
    return paths;
}

inline gallery::GalleryDescription Describe(const std::vector<std::string>& pictures, const fs::path& target)
{
    gallery::GalleryDescription description;
    description.pictures = pictures;
    description.target = target.string();
    description.columns = 3;
    description.rows = 2;
    description.workers = 4;
    return description;
}

// Every file under the folder with its content.
inline std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const std::string& file : FilesUnder(folder))
        contents[file] = ReadText(folder / file);
    return contents;
}

inline bool HasTemporaries(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".bildkranz-tmp-"))
            return true;
    return false;
}

// A TIFF block for an APP1 Exif segment: ImageDescription in the first IFD and DateTimeOriginal in
// the Exif IFD, each left out when empty, in either byte order. Texts longer than four bytes lie
// after the IFDs, as cameras write them.
inline std::vector<std::uint8_t> ExifTiff(const std::string& description, const std::string& taken, bool bigEndian)
{
    std::vector<std::uint8_t> tiff = bigEndian ? std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                               : std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](int value) {
        const auto high = static_cast<std::uint8_t>(value >> 8 & 0xff), low = static_cast<std::uint8_t>(value & 0xff);
        tiff.push_back(bigEndian ? high : low);
        tiff.push_back(bigEndian ? low : high);
    };
    const auto put32 = [&](int value) {
        put16(bigEndian ? value >> 16 & 0xffff : value & 0xffff);
        put16(bigEndian ? value & 0xffff : value >> 16 & 0xffff);
    };
    const int firstEntries = (description.empty() ? 0 : 1) + (taken.empty() ? 0 : 1);
    const int exifIfd = 8 + 2 + 12 * firstEntries + 4;
    const int exifEntries = taken.empty() ? 0 : 1;
    int texts = exifIfd + (taken.empty() ? 0 : 2 + 12 + 4);
    std::string payload;
    const auto textEntry = [&](int tag, const std::string& text) {
        const int count = static_cast<int>(text.size()) + 1;
        put16(tag), put16(2), put32(count);
        if (count <= 4) {
            for (int at = 0; at < 4; ++at)
                tiff.push_back(at < count - 1 ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(at)]) : 0);
            return;
        }
        put32(texts + static_cast<int>(payload.size()));
        payload += text;
        payload += '\0';
    };
    put16(firstEntries);
    if (!description.empty())
        textEntry(0x010e, description);
    if (!taken.empty())
        put16(0x8769), put16(4), put32(1), put32(exifIfd);
    put32(0);
    if (exifEntries) {
        put16(1);
        textEntry(0x9003, taken);
        put32(0);
    }
    tiff.insert(tiff.end(), payload.begin(), payload.end());
    return tiff;
}

// The JPEG with segments inserted after its start marker: (marker, payload) pairs in order.
inline std::vector<std::uint8_t> WithSegments(const std::vector<std::uint8_t>& jpeg,
                                              const std::vector<std::pair<int, std::vector<std::uint8_t>>>& segments)
{
    std::vector<std::uint8_t> out = {0xff, 0xd8};
    for (const auto& [marker, payload] : segments) {
        const std::size_t length = payload.size() + 2;
        for (const int byte : {0xff, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xff)})
            out.push_back(static_cast<std::uint8_t>(byte));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline std::pair<int, std::vector<std::uint8_t>> Exif(const std::string& description, const std::string& taken,
                                                      bool bigEndian = false)
{
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<std::uint8_t> tiff = ExifTiff(description, taken, bigEndian);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return {0xe1, payload};
}

inline std::pair<int, std::vector<std::uint8_t>> Comment(const std::string& text)
{
    return {0xfe, {text.begin(), text.end()}};
}

}  // namespace gallery_test
