/*
 * Takes embedded colour profiles out of JPEG and PNG bytes, puts one into a JPEG, and converts
 * decoded pixels to sRGB in place. The extractors return the raw profile bytes, empty when there
 * is none or it is malformed, and ConvertToSrgb accepts such empty bytes as "no profile".
 * Conversion goes through function pointers that LoadLittleCms fills once per process; OpenProfile
 * is the gate, since a non-null profile proves that the library is loaded. CMYK pixels fall back
 * from their own profile to the stock one and then to plain arithmetic.
 */
#include "codecs/colour_profile.h"

#include "system/library_functions.h"

#include <dlfcn.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform {
namespace {

// The closing zero belongs to the signature and is compared and written with the letters, 12 bytes
// in all.
constexpr std::uint8_t kIccSignature[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr std::size_t kIccHeaderBytes = sizeof kIccSignature + 2;  // the signature, sequence number, count
// The two length bytes count themselves, so 65535 - 2 bytes are left for content.
constexpr std::size_t kMaxSegmentBytes = 65533;                    // what a segment's length field allows

// The print colours a CMYK picture without a profile of its own is taken to be in.
constexpr const char* kStockCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// LittleCMS converts only pictures that carry a profile, in the gallery and its preview: the library
// is loaded on the first profile read rather than with the program, so that a start neither maps nor
// binds it. The file is the system's, found on the program's library path.
struct LittleCms {
    // decltype takes each signature from the library's header without referring to the function,
    // so the program needs no link to it.
    decltype(&cmsOpenProfileFromMem) openProfileFromMem = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsCreate_sRGBProfile) createSrgbProfile = nullptr;
    decltype(&cmsCreateTransform) createTransform = nullptr;
    decltype(&cmsDeleteTransform) deleteTransform = nullptr;
    decltype(&cmsDoTransformLineStride) doTransformLineStride = nullptr;
    decltype(&cmsGetColorSpace) getColorSpace = nullptr;
    decltype(&cmsIsMatrixShaper) isMatrixShaper = nullptr;
    decltype(&cmsReadTag) readTag = nullptr;
    decltype(&cmsEvalToneCurveFloat) evalToneCurveFloat = nullptr;
};

// Loaded once, for the rest of the process; null when the library or one of its functions is missing,
// and then no profile can be read (every profile counts as none).
const LittleCms* LoadLittleCms()
{
    // Initialising a local static runs once even when several threads arrive together, and a
    // failure is remembered too: the load is not tried again.
    static const LittleCms* const loaded = []() -> const LittleCms* {
        static LittleCms library;
        void* handle = dlopen("liblcms2.so.2", RTLD_NOW | RTLD_LOCAL);
        const bool complete = handle && FindFunction(handle, "cmsOpenProfileFromMem", library.openProfileFromMem) &&
                              FindFunction(handle, "cmsCloseProfile", library.closeProfile) &&
                              FindFunction(handle, "cmsCreate_sRGBProfile", library.createSrgbProfile) &&
                              FindFunction(handle, "cmsCreateTransform", library.createTransform) &&
                              FindFunction(handle, "cmsDeleteTransform", library.deleteTransform) &&
                              FindFunction(handle, "cmsDoTransformLineStride", library.doTransformLineStride) &&
                              FindFunction(handle, "cmsGetColorSpace", library.getColorSpace) &&
                              FindFunction(handle, "cmsIsMatrixShaper", library.isMatrixShaper) &&
                              FindFunction(handle, "cmsReadTag", library.readTag) &&
                              FindFunction(handle, "cmsEvalToneCurveFloat", library.evalToneCurveFloat);
        return complete ? &library : nullptr;
    }();
    return loaded;
}

// A profile or a transform exists only once the library is loaded.
struct ProfileCloser {
    void operator()(void* profile) const { LoadLittleCms()->closeProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { LoadLittleCms()->deleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

// Null for empty or oversized bytes as well as for bytes the library rejects, so callers need only
// test the result. The size limit also keeps the cast to 32 bits from losing anything.
Profile OpenProfile(std::span<const std::uint8_t> icc)
{
    const LittleCms* cms = LoadLittleCms();
    if (!cms || icc.empty() || icc.size() > kMaxIccProfileBytes)
        return nullptr;
    return Profile(cms->openProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

// Read on first use and kept for the process. A missing or oversized file leaves the vector empty,
// which OpenProfile turns into null, and that leads ConvertToSrgb to MultiplyInks.
const std::vector<std::uint8_t>& StockCmykProfile()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> read;
        std::ifstream file(kStockCmykProfile, std::ios::binary);
        if (file)
            read.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (read.size() > kMaxIccProfileBytes)
            read.clear();
        return read;
    }();
    return bytes;
}

// Multiplies two values of 0 to 255 as fractions of 255, rounded to nearest by the added 127: 200
// and 100 give 20127 / 255 = 78.
std::uint8_t MultiplyScaled(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// CMYK without any profile: each colour the product of the paper left by its ink and by the black.
void MultiplyInks(PixelBuffer& pixels, bool inverted)
{
    for (int y = 0; y < pixels.height; ++y) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.Row(y));
        for (int x = 0; x < pixels.width; ++x) {
            std::uint8_t* pixel = bytes + std::size_t{4} * static_cast<std::size_t>(x);
            // All four inks are read before the pixel is written, because the result replaces them
            // in the same four bytes. Inks 0, 128, 255 with black 51, not inverted, leave 255,
            // 127, 0 and 204, and so give 204, 102 and 0.
            int left[4];
            for (int c = 0; c < 4; ++c)
                left[c] = inverted ? pixel[c] : 255 - pixel[c];
            pixels.Row(y)[x] = MakePixel(MultiplyScaled(left[0], left[3]), MultiplyScaled(left[1], left[3]),
                                         MultiplyScaled(left[2], left[3]));
        }
    }
}

cmsUInt32Number FormatOf(PixelColours colours)
{
    switch (colours) {
    case PixelColours::Rgb:
        return TYPE_BGRA_8;  // a little-endian 0xffRRGGBB word lies in memory as B, G, R, 0xff
    case PixelColours::Grey:
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);  // the blue byte
    case PixelColours::Cmyk:
        return TYPE_CMYK_8;
    case PixelColours::InvertedCmyk:
        return TYPE_CMYK_8_REV;
    }
    // Reached only by a value outside the enum.
    return 0;
}

cmsColorSpaceSignature SpaceOf(PixelColours colours)
{
    switch (colours) {
    case PixelColours::Rgb:
        return cmsSigRgbData;
    case PixelColours::Grey:
        return cmsSigGrayData;
    case PixelColours::Cmyk:
    case PixelColours::InvertedCmyk:
        break;
    }
    return cmsSigCmykData;
}

// Converts the pixels in place from the given profile to sRGB. Each false return comes before the
// pixels are touched, so the caller can try another profile on the same data.
bool ConvertThrough(PixelBuffer& pixels, PixelColours colours, void* profile)
{
    static_assert(std::endian::native == std::endian::little, "the pixel formats above are little-endian");
    if (!profile)
        return false;
    // The dereference relies on the null test above: a profile can only have come from a loaded
    // library.
    const LittleCms& cms = *LoadLittleCms();
    // A profile for another kind of colour, such as an RGB one in a grey picture, would not fit
    // the pixel format given to the transform.
    if (cms.getColorSpace(profile) != SpaceOf(colours))
        return false;
    const Profile srgb(cms.createSrgbProfile());
    if (!srgb)
        return false;
    // Declared after the sRGB profile, so it is destroyed before it.
    const TransformHandle transform(cms.createTransform(profile, FormatOf(colours), srgb.get(), TYPE_BGRA_8,
                                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return false;
    // The stride counts pixels, which may be more than the width; the library wants bytes from one
    // row to the next.
    const auto rowBytes = static_cast<cmsUInt32Number>(pixels.stride * 4);
    // In place: every format here takes four bytes a pixel.
    cms.doTransformLineStride(transform.get(), pixels.pixels, pixels.pixels, static_cast<cmsUInt32Number>(pixels.width),
                              static_cast<cmsUInt32Number>(pixels.height), rowBytes, rowBytes, 0, 0);
    // The transform writes three colours and leaves the extra byte alone. For RGB and grey pixels
    // that byte stays as it was, but here it would act as a stray alpha value.
    if (colours == PixelColours::Cmyk || colours == PixelColours::InvertedCmyk) {
        for (int y = 0; y < pixels.height; ++y) {
            std::uint32_t* row = pixels.Row(y);
            for (int x = 0; x < pixels.width; ++x)
                row[x] |= 0xff000000u;  // the fourth byte held black
        }
    }
    return true;
}

std::uint32_t BigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Unpacks a whole zlib stream, or returns nothing: damaged, cut short and oversized data all come
// back empty.
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> compressed)
{
    std::vector<std::uint8_t> out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return out;
    // zlib declares its input pointer non-const but does not write through it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::array<std::uint8_t, 16384> chunk{};
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.insert(out.end(), chunk.begin(),
                   chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() - stream.avail_out));
        // Checking the size after each chunk bounds what a small input can expand to: at most one
        // chunk beyond the limit. Input used up with room left in the chunk means the stream was
        // cut short; with a full chunk there may be more output waiting, so the loop goes on.
        if (out.size() > kMaxIccProfileBytes || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || out.size() > kMaxIccProfileBytes)
        out.clear();
    return out;
}

}  // namespace

// Walks the segments by their length fields, files each profile piece under its number and joins
// them at the end. Pieces may come in any order, but one that is missing, repeated or at odds
// about the count discards the whole profile.
std::vector<std::uint8_t> IccProfileOfJpeg(std::span<const std::uint8_t> jpeg)
{
    // The segments before the first scan; a profile's pieces are numbered 1..count.
    std::vector<std::span<const std::uint8_t>> pieces;
    int count = 0;
    // The walk starts behind the two-byte start marker.
    std::size_t at = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8)
        return {};
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xff)
            return {};
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xff) {
            ++at;  // fill byte
            continue;
        }
        // Start of scan or end of image: after a scan header comes compressed data, which has no
        // length fields to follow.
        if (marker == 0xda || marker == 0xd9)
            break;
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        // The length includes its own two bytes, so less than 2 is invalid and would make length -
        // 2 wrap around below.
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        const std::span<const std::uint8_t> segment = jpeg.subspan(at + 4, length - 2);
        // Requiring more than the header means that a stored piece is never empty, so an empty
        // slot can stand for "not seen yet".
        if (marker == 0xe2 && segment.size() > kIccHeaderBytes &&
            std::equal(std::begin(kIccSignature), std::end(kIccSignature), segment.begin())) {
            const int sequence = segment[sizeof kIccSignature];
            const int total = segment[sizeof kIccSignature + 1];
            if (total == 0 || sequence == 0 || sequence > total || (count != 0 && total != count))
                return {};
            count = total;
            pieces.resize(static_cast<std::size_t>(total));
            if (!pieces[static_cast<std::size_t>(sequence - 1)].empty())
                return {};
            pieces[static_cast<std::size_t>(sequence - 1)] = segment.subspan(kIccHeaderBytes);
        }
        // The length does not include the two marker bytes: a segment at 2 with length 16 is
        // followed by one at 20.
        at += 2 + length;
    }
    std::vector<std::uint8_t> profile;
    for (const std::span<const std::uint8_t> piece : pieces) {
        // A gap in the numbering. Without any profile segment the list itself is empty and so is
        // the result.
        if (piece.empty())
            return {};
        profile.insert(profile.end(), piece.begin(), piece.end());
    }
    if (profile.size() > kMaxIccProfileBytes)
        return {};
    return profile;
}

// Walks the chunks up to the first image data, before which a profile has to stand, and unpacks
// the first iCCP chunk found.
std::vector<std::uint8_t> IccProfileOfPng(std::span<const std::uint8_t> png)
{
    constexpr std::size_t kSignatureBytes = 8;
    std::size_t at = kSignatureBytes;
    // Each chunk has 12 bytes around its data: length, type and a closing checksum.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = BigEndianAt(png, at);
        const std::uint32_t type = BigEndianAt(png, at + 4);
        // Written as a subtraction, which the loop condition keeps from wrapping, rather than as a
        // sum with a length from the file.
        if (length > png.size() - at - 12)
            return {};
        constexpr std::uint32_t kIccp = 0x69434350, kIdat = 0x49444154;
        if (type == kIdat)
            return {};
        if (type == kIccp) {
            const std::span<const std::uint8_t> data = png.subspan(at + 8, length);
            const auto nameEnd = std::find(data.begin(), data.end(), 0);
            // The data is a name, a zero, a method byte and the compressed profile. With a
            // four-letter name the zero is at 4, the method at 5 and the stream starts at 6.
            // Method 0, zlib's deflate, is the only one defined.
            const auto method = static_cast<std::size_t>(nameEnd - data.begin()) + 1;
            if (nameEnd == data.end() || method >= data.size() || data[method] != 0)
                return {};
            return Inflate(data.subspan(method + 1));
        }
        at += 12 + std::size_t{length};
    }
    return {};
}

// Returns a copy of the JPEG with the profile split over as many segments as it needs, in the
// layout IccProfileOfJpeg reads. Bytes that do not start as a JPEG give an empty result; an empty
// profile, or one too long for 255 pieces, gives the JPEG unchanged. The JPEG should carry no
// profile yet: its segments are all kept, and a second set of pieces would make IccProfileOfJpeg
// return nothing.
std::vector<std::uint8_t> JpegWithIccProfile(std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> icc)
{
    if (jpeg.size() < 2 || jpeg[0] != 0xff || jpeg[1] != 0xd8)
        return {};
    std::size_t insertAt = 2;
    // A JFIF segment has to come directly after the start marker, so the profile goes behind it.
    // With the usual length of 16 it is inserted at 20.
    if (jpeg.size() >= 6 && jpeg[2] == 0xff && jpeg[3] == 0xe0) {
        const std::size_t length = std::size_t{jpeg[4]} << 8 | jpeg[5];
        if (2 + 2 + length <= jpeg.size())
            insertAt = 4 + length;
    }
    constexpr std::size_t kPieceBytes = kMaxSegmentBytes - kIccHeaderBytes;
    // Rounded up. A piece holds 65533 - 14 = 65519 bytes, so a profile of 100000 bytes takes two,
    // of 65519 and 34481.
    const std::size_t count = (icc.size() + kPieceBytes - 1) / kPieceBytes;
    if (icc.empty() || count > 255)
        return {jpeg.begin(), jpeg.end()};
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(insertAt));
    out.reserve(jpeg.size() + icc.size() + count * (4 + kIccHeaderBytes));
    for (std::size_t piece = 0; piece < count; ++piece) {
        const std::span<const std::uint8_t> part =
            icc.subspan(piece * kPieceBytes, std::min(kPieceBytes, icc.size() - piece * kPieceBytes));
        // Counts itself but not the marker; a full piece gives 2 + 14 + 65519 = 65535, just what
        // two bytes can hold.
        const std::size_t length = 2 + kIccHeaderBytes + part.size();
        out.insert(out.end(), {0xff, 0xe2, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
        out.insert(out.end(), std::begin(kIccSignature), std::end(kIccSignature));
        out.push_back(static_cast<std::uint8_t>(piece + 1));
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(insertAt), jpeg.end());
    return out;
}

// Judges by the numbers in the profile, not by its name: the three primaries and the three tone
// curves must lie within 0.002 of those of the library's own sRGB. False also when the profile
// cannot be read.
bool IsSrgbProfile(std::span<const std::uint8_t> icc)
{
    const Profile profile = OpenProfile(icc);
    if (!profile)
        return false;
    const LittleCms& cms = *LoadLittleCms();
    // Only a profile made of a matrix and curves is described fully by the tags compared below;
    // one built on lookup tables could differ elsewhere.
    if (cms.getColorSpace(profile.get()) != cmsSigRgbData || !cms.isMatrixShaper(profile.get()))
        return false;
    const Profile srgb(cms.createSrgbProfile());
    if (!srgb)
        return false;
    for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        // The tag data belongs to the profile it was read from, so it is not freed here and is
        // valid only while both profiles are open.
        const auto* ours = static_cast<const cmsCIEXYZ*>(cms.readTag(profile.get(), tag));
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cms.readTag(srgb.get(), tag));
        if (!ours || !theirs || std::abs(ours->X - theirs->X) > 0.002 || std::abs(ours->Y - theirs->Y) > 0.002 ||
            std::abs(ours->Z - theirs->Z) > 0.002)
            return false;
    }
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* ours = static_cast<const cmsToneCurve*>(cms.readTag(profile.get(), tag));
        const auto* theirs = static_cast<const cmsToneCurve*>(cms.readTag(srgb.get(), tag));
        if (!ours || !theirs)
            return false;
        // Samples both curves at 33 points from 0 to 1, ends included, so curves stored in
        // different forms can still match.
        for (int step = 0; step <= 32; ++step) {
            const float v = static_cast<float>(step) / 32.0f;
            if (std::abs(cms.evalToneCurveFloat(ours, v) - cms.evalToneCurveFloat(theirs, v)) > 0.002f)
                return false;
        }
    }
    return true;
}

// True means that the picture's own profile was honoured, or was sRGB already. False does not mean
// that the pixels are unchanged: CMYK ones have still been turned into RGB by a fallback, while
// RGB and grey ones are left as they were.
bool ConvertToSrgb(PixelBuffer& pixels, PixelColours colours, std::span<const std::uint8_t> icc)
{
    if (pixels.IsEmpty())
        return false;
    const bool cmyk = colours == PixelColours::Cmyk || colours == PixelColours::InvertedCmyk;
    if (colours == PixelColours::Rgb && IsSrgbProfile(icc))
        return true;  // already what it is to be
    const Profile profile = OpenProfile(icc);
    // When the profile could not be opened this passes null, which ConvertThrough refuses, so a
    // missing and an unsuitable profile take the same path.
    if (ConvertThrough(pixels, colours, profile.get()))
        return true;
    if (cmyk) {
        const Profile stock = OpenProfile(StockCmykProfile());
        // MultiplyInks needs neither library nor file and cannot fail, so CMYK pixels do not leave
        // here unconverted.
        if (!ConvertThrough(pixels, colours, stock.get()))
            MultiplyInks(pixels, colours == PixelColours::InvertedCmyk);
    }
    return false;
}

}  // namespace platform
