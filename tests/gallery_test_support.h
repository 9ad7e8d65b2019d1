// Helpers for the gallery tests: a scratch folder, small pictures drawn and encoded in the test, an
// EXIF segment spliced into a JPEG, and reading back what the engine wrote.
#pragma once

#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/pixel_buffer.h"
#include "gallery/description.h"
#include "gallery/record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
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

}  // namespace gallery_test
