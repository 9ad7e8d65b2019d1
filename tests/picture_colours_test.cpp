// The colours of the gallery's pictures: charts in other colour spaces with their profiles come out
// in sRGB (figures in CIE dE76 against LittleCMS's own double-precision conversion of the stored
// values), transparency lies over the gallery's background, original-size copies keep their
// profile, and the versions for screens of twice the density are written, recorded and offered.
#include "codecs/colour_profile.h"
#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/qt/jpeg_decoder.h"
#include "gallery/engine.h"
#include "gallery/record.h"
#include "gallery_test_support.h"

#include <QBuffer>
#include <QImage>

#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace gallery_test;
using gallery::GalleryDescription;
using gallery::StopReason;
using platform::PixelBuffer;

// Both profiles are absolute paths on the machine that runs the tests, so results depend on what
// is installed there. The chart test asserts that the two files exist before it builds anything
// from them.
constexpr const char* kAdobeRgbProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr int kPatch = 16;  // whole blocks of 4:2:0, so that each patch's middle is its own colour

// Takes over the handle: the profile is closed here, so a caller must not use or close it
// afterwards. That lets a caller pass a freshly created profile straight in and keep nothing but
// its bytes.
std::vector<std::uint8_t> SavedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer LittleCMS only reports the size needed; the second call writes into a
    // vector of that size. Swapping the two would leave nothing to write into.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3: the P3 primaries, D65, the sRGB tone curve.
std::vector<std::uint8_t> DisplayP3Profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The order is that of LittleCMS's parametric type 4: exponent, a, b, c, d, meaning (a*x +
    // b)^g from d upwards and c*x below it. At the joint, x = 0.04045 gives 0.04045 / 12.92, about
    // 0.0031, from either branch.
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    // The three channels point at one curve object, so it is freed once, after the profile has
    // been created from it.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SavedProfile(profile);
}

// Grey in linear light (gamma 1): far from what an untagged grey means.
std::vector<std::uint8_t> LinearGreyProfile()
{
    // With gamma 1 a stored 0.5 means half the light, which sRGB writes as about 0.735, or 188 of
    // 255. A decoder that ignored the profile would show 128 instead, a difference the chart test
    // can measure.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return SavedProfile(profile);
}

// L runs from 0 to 100, and a and b are signed and zero for neutral greys, so differences between
// two of these are directly in dE units.
struct Lab {
    double l = 0, a = 0, b = 0;
};

// sRGB 0..1 to CIE Lab (D50, as LittleCMS's profile connection space).
Lab LabOfSrgb(const std::array<double, 3>& rgb)
{
    // The transform is built on the first call and kept until the process ends, since it is needed
    // for two colours at each sample point. The two profiles can be closed at once because a
    // finished transform no longer needs them.
    static cmsHTRANSFORM transform = [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // The double formats fix the units at both ends: RGB goes in as 0..1 and Lab comes out in
        // its natural units, not in an encoded integer form. Passing bytes of 0..255 here would
        // give nonsense.
        cmsHTRANSFORM made = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
        return made;
    }();
    cmsCIELab out{};
    cmsDoTransform(transform, rgb.data(), &out, 1);
    return {out.L, out.a, out.b};
}

Lab LabOfPixel(std::uint32_t pixel)
{
    // Dividing by 255 brings the 8-bit channels to the range LabOfSrgb expects. The pixel is taken
    // as sRGB, so this suits pictures that are already converted, not values still in another
    // space.
    return LabOfSrgb({platform::RedOfPixel(pixel) / 255.0, platform::GreenOfPixel(pixel) / 255.0,
                      platform::BlueOfPixel(pixel) / 255.0});
}

// The plain Euclidean distance in Lab: differences of 3, 4 and 0 give a dE of 5.
double DeltaE(const Lab& x, const Lab& y) { return std::hypot(x.l - y.l, x.a - y.a, x.b - y.b); }

// Stored values (RGB or grey 0..1, CMYK ink 0..100) through the profile to sRGB in double precision,
// clipped to sRGB's gamut as an 8-bit result must be.
std::array<double, 3> ExpectedSrgb(const std::vector<std::uint8_t>& icc, cmsUInt32Number format,
                                   const std::vector<double>& stored)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The format has to match the profile's own colour space, and the stored vector has to hold
    // one double for each of its channels: one for grey, three for RGB, four for CMYK.
    cmsHTRANSFORM transform = cmsCreateTransform(source, format, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::array<double, 3> out{};
    cmsDoTransform(transform, stored.data(), out.data(), 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    // Double output is not limited to 0..1, so a strong colour of a wider space can give a channel
    // below 0 or above 1. Without the clamp the decoder would be measured against a colour no byte
    // can hold.
    for (double& v : out)
        v = std::clamp(v, 0.0, 1.0);
    return out;
}

// sRGB colours of the chart: primaries, secondaries, greys, skin, sky, foliage and dark tones.
const std::vector<std::array<int, 3>>& ChartColours()
{
    // Order and count matter. The charts lay the list out in rows of six by integer division, so
    // its length must stay a multiple of six, and pure green must stay second, because the
    // original-size test takes its colour from that patch.
    static const std::vector<std::array<int, 3>> colours = {
        {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255}, {255, 0, 255},   {255, 255, 0},
        {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {64, 64, 64},  {192, 192, 192}, {224, 172, 140},
        {141, 96, 70},   {90, 140, 210},  {70, 120, 40},   {200, 60, 40}, {30, 20, 60},    {250, 220, 120},
        {20, 90, 90},    {180, 120, 200}, {245, 245, 220}, {10, 10, 10},  {100, 50, 20},   {150, 200, 150},
    };
    return colours;
}

// The chart's sRGB colours turned into a profile's RGB space, rounded to bytes: a chart that shows
// right only through its profile.
PixelBuffer RgbChartIn(const std::vector<std::uint8_t>& icc)
{
    cmsHPROFILE target = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, target, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const auto& colours = ChartColours();
    const int across = 6;
    // 24 colours in rows of six give four rows, so the chart is 96 x 64 pixels.
    const int down = static_cast<int>(colours.size()) / across;
    std::vector<std::uint32_t> inSpace;
    for (const auto& colour : colours) {
        const double in[3] = {colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0};
        double out[3];
        cmsDoTransform(transform, in, out, 1);
        int bytes[3];
        // A colour outside the target's gamut comes out below 0 or above 1 and is clamped before
        // rounding, or it would spill over the byte. Halves round up: 0.5 * 255 = 127.5 becomes
        // 128.
        for (int c = 0; c < 3; ++c)
            bytes[c] = static_cast<int>(std::lround(std::clamp(out[c], 0.0, 1.0) * 255));
        inSpace.push_back(platform::MakePixel(bytes[0], bytes[1], bytes[2]));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    // The patch number is row times six plus column. The pixel at x = 40, y = 20 lies in column 2
    // of row 1, so it gets entry 8, the middle grey of 128.
    return Draw(across * kPatch, down * kPatch,
                [&](int x, int y) { return inSpace[static_cast<std::size_t>(y / kPatch * across + x / kPatch)]; });
}

// A JPEG through libjpeg itself, from rows of the given colour space (grey, CMYK stored as given,
// or CMYK coded as YCCK), for the kinds the program's own encoder does not write.
std::vector<std::uint8_t> EncodeWithLibjpeg(int width, int height, J_COLOR_SPACE in, J_COLOR_SPACE coded,
                                            const std::vector<std::uint8_t>& samples)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the compressor is created, since creation can
    // already report through it. libjpeg's standard one ends the process on a fatal error, so the
    // steps below need no checks of their own.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0, libjpeg allocates the output itself and enlarges it
    // as needed. The pointer and the size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // Anything but grey counts as four samples a pixel, so this function takes grey and CMYK rows
    // but not RGB ones.
    info.input_components = in == JCS_GRAYSCALE ? 1 : 4;
    info.in_color_space = in;
    // The defaults depend on the input colour space and component count, so those are set first.
    // They also choose a coded colour space and a quality, so the two calls below must follow, or
    // their choices would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coded);  // writes Adobe's marker for CMYK and YCCK
    jpeg_set_quality(&info, 98, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(info.input_components);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const although the compressor only reads the samples. The
        // library counts next_scanline up as rows are written, which moves the pointer on and ends
        // the loop.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out after the file is finished and before the buffer goes. Destroying
    // the compressor does not release the output buffer, which came from malloc, hence the
    // separate free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// The chart in ink: each sRGB colour separated through the CMYK profile.
std::vector<std::array<std::uint8_t, 4>> CmykInks(const std::vector<std::uint8_t>& icc)
{
    cmsHPROFILE target = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // In this format 0 is no ink and 255 is full ink, the opposite of how the JPEG samples are
    // stored; CmykChartJpeg turns the values round.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, target, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // One entry for each chart colour, in the chart's order, so that the same patch number finds a
    // colour and its inks.
    std::vector<std::array<std::uint8_t, 4>> inks;
    for (const auto& colour : ChartColours()) {
        const std::uint8_t in[3] = {static_cast<std::uint8_t>(colour[0]), static_cast<std::uint8_t>(colour[1]),
                                    static_cast<std::uint8_t>(colour[2])};
        std::array<std::uint8_t, 4> ink{};
        cmsDoTransform(transform, in, ink.data(), 1);
        inks.push_back(ink);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    return inks;
}

// The flag changes only how libjpeg codes the samples, not the samples themselves. Both files
// therefore hold the same inks, apart from coding loss, and one expectation serves for both.
std::vector<std::uint8_t> CmykChartJpeg(const std::vector<std::uint8_t>& icc, bool ycck)
{
    const auto inks = CmykInks(icc);
    const int across = 6, down = static_cast<int>(inks.size()) / across;
    std::vector<std::uint8_t> samples;
    // Rows, then pixels, then the four inks of a pixel: this gives the interleaved C, M, Y, K
    // order that libjpeg reads. Bare paper is stored as 255 and full ink as 0.
    for (int y = 0; y < down * kPatch; ++y)
        for (int x = 0; x < across * kPatch; ++x)
            for (const std::uint8_t ink : inks[static_cast<std::size_t>(y / kPatch * across + x / kPatch)])
                samples.push_back(static_cast<std::uint8_t>(255 - ink));  // Adobe's storage: 255 - ink
    return EncodeWithLibjpeg(across * kPatch, down * kPatch, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, samples);
}

std::vector<std::uint8_t> GreyRampJpeg()
{
    const int across = 6, down = 4;
    std::vector<std::uint8_t> samples;
    // The ramp has 24 steps on the same six by four grid as the colour charts, so Compare samples
    // it in the same way. Patch n holds n * 255 / 23 in whole numbers: 0 for the first, 11 for the
    // second, 133 for patch 12 and 255 for the last.
    for (int y = 0; y < down * kPatch; ++y)
        for (int x = 0; x < across * kPatch; ++x)
            samples.push_back(
                static_cast<std::uint8_t>((y / kPatch * across + x / kPatch) * 255 / (across * down - 1)));
    return EncodeWithLibjpeg(across * kPatch, down * kPatch, JCS_GRAYSCALE, JCS_GRAYSCALE, samples);
}

// PNG is lossless, so what a test puts into the image, alpha included, is exactly what the decoder
// under test reads back.
std::vector<std::uint8_t> PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return {bytes.begin(), bytes.end()};
}

// The PNG with an iCCP chunk of the profile right after its header chunk.
std::vector<std::uint8_t> PngWithProfile(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& icc)
{
    // compressBound gives the worst case to allocate for, and compress then lowers the variable to
    // the size really written. Only that many bytes are taken over below; the rest of the vector
    // is padding that must not enter the chunk.
    uLongf compressedSize = compressBound(static_cast<uLong>(icc.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    compress(compressed.data(), &compressedSize, icc.data(), static_cast<uLong>(icc.size()));
    // The chunk's type, then the profile's name with its closing zero, then the compression
    // method, where 0 is deflate. The type is kept in the same vector because the checksum covers
    // it.
    std::vector<std::uint8_t> data = {'i', 'C', 'C', 'P', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    data.insert(data.end(), compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(compressedSize));
    // The length field counts the chunk's data without the four letters of its type, while the
    // checksum covers type and data but not the length. Mixing the two up would make the chunk
    // invalid.
    const auto length = static_cast<std::uint32_t>(data.size() - 4);
    const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    // PNG numbers are stored with the high byte first, both the length here and the checksum at
    // the chunk's end.
    std::vector<std::uint8_t> chunk = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    chunk.insert(chunk.end(), data.begin(), data.end());
    for (const int shift : {24, 16, 8, 0})
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum, 25 in all.
    // Putting the profile directly behind it keeps it ahead of the palette and the image data, as
    // PNG requires.
    constexpr std::size_t kAfterHeader = 8 + 25;  // the signature and the IHDR chunk
    std::vector<std::uint8_t> out(png.size() + chunk.size());
    std::memcpy(out.data(), png.data(), kAfterHeader);
    std::memcpy(out.data() + kAfterHeader, chunk.data(), chunk.size());
    std::memcpy(out.data() + kAfterHeader + chunk.size(), png.data() + kAfterHeader, png.size() - kAfterHeader);
    return out;
}

struct Figures {
    double mean = 0, max = 0;
};

// The callable is given a pixel position and returns the sRGB colour that belongs there as three
// values of 0..1. The two comparisons in the chart test differ in nothing but this callable.
template <typename Expected>
Figures Compare(const PixelBuffer& shown, const Expected& expected)
{
    Figures figures;
    int count = 0;
    // One sample from the middle of each patch, at 8, 24, 40 and so on, away from the edges where
    // JPEG coding mixes neighbours. A chart of 96 x 64 gives 24 samples.
    for (int y = kPatch / 2; y < shown.height; y += kPatch) {
        for (int x = kPatch / 2; x < shown.width; x += kPatch) {
            const double delta = DeltaE(LabOfPixel(shown.Row(y)[x]), LabOfSrgb(expected(x, y)));
            figures.mean += delta;
            figures.max = std::max(figures.max, delta);
            ++count;
        }
    }
    // An empty picture gives no samples; dividing by at least 1 then leaves both figures at 0
    // instead of NaN. A caller must therefore rule out an empty picture itself, as the chart test
    // does.
    figures.mean /= std::max(count, 1);
    return figures;
}

// Each chart is measured twice against what the gallery decoder shows: with its profile applied to
// the stored values, which must agree closely, and with the profile ignored, which must disagree
// clearly. The second bound shows that the first one means something.
TEST(PictureColoursTest, ChartsWithTheirProfilesComeOutInSrgb)
{
    ASSERT_TRUE(fs::exists(kAdobeRgbProfile) && fs::exists(kCmykProfile)) << "scripts/setup.sh installs them";
    const std::vector<std::uint8_t> adobe = ReadBytes(kAdobeRgbProfile);
    const std::vector<std::uint8_t> cmyk = ReadBytes(kCmykProfile);
    const std::vector<std::uint8_t> p3 = DisplayP3Profile();
    const std::vector<std::uint8_t> grey = LinearGreyProfile();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;     // with its profile (or, for CMYK, without where said)
        std::vector<std::uint8_t> profile;  // what the stored values mean
        double mostMean, mostMax;           // dE76 of the colours shown
        double leastMeanUnmanaged;          // dE76 when the profile is ignored
    };
    // The chart is encoded first and the profile added to the finished file, so the encoder sees
    // plain numbers and does not know which space they belong to.
    const auto rgbJpeg = [](const std::vector<std::uint8_t>& icc) {
        return platform::JpegWithIccProfile(*platform::EncodeJpeg(RgbChartIn(icc), 98), icc);
    };
    // Kept as an image because it serves twice: as the source of the PNG case and later as that
    // case's stored values. Rows are copied one at a time, so the two classes need not agree on
    // the distance between rows.
    const QImage adobeChart = [&] {
        const PixelBuffer chart = RgbChartIn(adobe);
        QImage image(chart.width, chart.height, QImage::Format_RGB32);
        for (int y = 0; y < chart.height; ++y)
            std::copy_n(chart.Row(y), chart.width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
        return image;
    }();
    // The CMYK cases get wider limits than the others and a higher floor for the unmanaged figure.
    // The case without an embedded profile expects the same result as the tagged ones, so the
    // decoder's fallback must match the profile at kCmykProfile.
    std::vector<Case> cases = {
        {"Adobe RGB JPEG", rgbJpeg(adobe), adobe, 0.5, 1.5, 5.0},
        {"Display P3 JPEG", rgbJpeg(p3), p3, 0.5, 1.5, 3.0},
        {"Adobe RGB PNG", PngWithProfile(PngOf(adobeChart), adobe), adobe, 0.5, 1.5, 5.0},
        {"CMYK JPEG with its profile", platform::JpegWithIccProfile(CmykChartJpeg(cmyk, false), cmyk), cmyk, 0.8, 2.0,
         10.0},
        {"YCCK JPEG with its profile", platform::JpegWithIccProfile(CmykChartJpeg(cmyk, true), cmyk), cmyk, 0.8, 2.0,
         10.0},
        {"CMYK JPEG without a profile (the stock one)", CmykChartJpeg(cmyk, false), cmyk, 0.8, 2.0, 10.0},
        {"grey JPEG with a linear profile", platform::JpegWithIccProfile(GreyRampJpeg(), grey), grey, 0.5, 1.5, 5.0},
    };
    std::printf("%-46s %8s %8s %16s\n", "case", "mean dE", "max dE", "unmanaged mean");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::GalleryDecodeResult shown = platform::DecodePictureForGallery(c.file);
        ASSERT_FALSE(shown.pixels.IsEmpty());
        // The values as stored, read without any colour management.
        platform::JpegDecodeOptions raw;
        // The expectation needs the four ink bytes as they stand in the file, since the lambdas
        // below do the conversion to RGB themselves.
        raw.keepCmyk = true;
        const bool png = shown.format == platform::PictureFormat::Png;
        const QImage stored = png ? adobeChart : platform::DecodeJpeg(std::span<const std::uint8_t>(c.file), raw).image;
        ASSERT_FALSE(stored.isNull());
        // The kind of chart is told by comparing the whole profile, so the three CMYK cases and
        // the grey one need no extra field in the table.
        const bool isCmyk = c.profile == cmyk;
        const bool isGrey = c.profile == grey;
        const auto expected = [&](int x, int y) {
            // For a CMYK image this 32-bit value is merely four bytes in a row. They are read in
            // memory order as C, M, Y, K, since qRed and its fellows would pick them by shifts
            // that mean something else.
            const QRgb value = reinterpret_cast<const QRgb*>(stored.constScanLine(y))[x];
            if (isCmyk) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
                // Turns the stored 255 - ink back into a percentage: a byte of 255 is 0 ink, 102
                // is 153 / 2.55 = 60, and 0 is 100, the range this format expects.
                return ExpectedSrgb(c.profile, TYPE_CMYK_DBL,
                                    {(255 - bytes[0]) / 2.55, (255 - bytes[1]) / 2.55, (255 - bytes[2]) / 2.55,
                                     (255 - bytes[3]) / 2.55});
            }
            // The three channels of a grey image are equal, and qGray's weights add up to one, so
            // it returns the stored value unchanged.
            if (isGrey)
                return ExpectedSrgb(c.profile, TYPE_GRAY_DBL, {qGray(value) / 255.0});
            return ExpectedSrgb(c.profile, TYPE_RGB_DBL,
                                {qRed(value) / 255.0, qGreen(value) / 255.0, qBlue(value) / 255.0});
        };
        const Figures managed = Compare(shown.pixels, expected);
        // Ignoring the profile: the stored RGB or grey values taken as sRGB, ink multiplied out.
        const Figures unmanaged = Compare(shown.pixels, [&](int x, int y) {
            const QRgb value = reinterpret_cast<const QRgb*>(stored.constScanLine(y))[x];
            // The simple conversion for inverted inks: colour times black, divided by 255 * 255 =
            // 65025. Bytes of 255 and 255 give 1, 128 and 255 give about 0.5, and a black byte of
            // 0 gives black whatever the colour.
            if (isCmyk) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
                return std::array<double, 3>{bytes[0] * bytes[3] / 65025.0, bytes[1] * bytes[3] / 65025.0,
                                             bytes[2] * bytes[3] / 65025.0};
            }
            return std::array<double, 3>{qRed(value) / 255.0, qGreen(value) / 255.0, qBlue(value) / 255.0};
        });
        std::printf("%-46s %8.2f %8.2f %16.2f\n", c.name, managed.mean, managed.max, unmanaged.mean);
        // These are expectations rather than assertions, so one bad figure does not stop the table
        // and the remaining cases are still measured.
        EXPECT_LE(managed.mean, c.mostMean);
        EXPECT_LE(managed.max, c.mostMax);
        EXPECT_GE(unmanaged.mean, c.leastMeanUnmanaged) << "the chart does not tell a converted picture from another";
    }
}

TEST(PictureColoursTest, ProfilesAreFoundAndKeptWhole)
{
    // An APP2 segment's length field allows 65535 bytes; less its own 2 bytes and 14 of ICC
    // header, 65519 remain for the profile. That is why this one needs three segments and can test
    // the joining.
    const std::vector<std::uint8_t> cmyk = ReadBytes(kCmykProfile);  // 187 kB: three APP2 segments
    const std::vector<std::uint8_t> jpeg =
        *platform::EncodeJpeg(Draw(16, 16, [](int, int) { return 0xff808080u; }), 90);
    const std::vector<std::uint8_t> tagged = platform::JpegWithIccProfile(jpeg, cmyk);
    EXPECT_EQ(platform::IccProfileOfJpeg(tagged), cmyk);
    EXPECT_TRUE(platform::IccProfileOfJpeg(jpeg).empty());
    EXPECT_FALSE(platform::DecodePictureForGallery(tagged).pixels.IsEmpty());
    // A profile whose pieces are not all there is none.
    std::vector<std::size_t> segments;
    // Starts behind the two-byte start marker and steps from marker to marker. The length is
    // big-endian and counts its own two bytes but not the marker: bytes 0x00 0x10 mean 16, so the
    // next marker is 18 further on. The walk stops at 0xda, where the scan begins and markers no
    // longer follow one another by length.
    for (std::size_t at = 2; at + 4 < tagged.size() && tagged[at] == 0xff && tagged[at + 1] != 0xda;
         at += 2 + (std::size_t{tagged[at + 2]} << 8 | tagged[at + 3]))
        if (tagged[at + 1] == 0xe2)
            segments.push_back(at);
    // An assertion, because the lines below use the second and third positions.
    ASSERT_EQ(segments.size(), 3u);
    std::vector<std::uint8_t> cut = tagged;
    // Erasing from the second segment's start to the third's removes exactly the middle piece. The
    // first and last remain with their numbering, so the gap has to be noticed from the count, and
    // the picture must still decode without a profile.
    cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(segments[1]),
              cut.begin() + static_cast<std::ptrdiff_t>(segments[2]));
    EXPECT_TRUE(platform::IccProfileOfJpeg(cut).empty());
    EXPECT_FALSE(platform::DecodePictureForGallery(cut).pixels.IsEmpty());
    const std::vector<std::uint8_t> adobe = ReadBytes(kAdobeRgbProfile);
    // Four by four pixels suffice and their content does not matter, since the checks look for the
    // profile chunk alone.
    const std::vector<std::uint8_t> png = PngWithProfile(PngOf(QImage(4, 4, QImage::Format_RGB32)), adobe);
    EXPECT_EQ(platform::IccProfileOfPng(png), adobe);
    EXPECT_TRUE(platform::IccProfileOfPng(PngOf(QImage(4, 4, QImage::Format_RGB32))).empty());
    // sRGB's own profile changes nothing, and is told from another.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_TRUE(platform::IsSrgbProfile(SavedProfile(srgb)));
    EXPECT_FALSE(platform::IsSrgbProfile(adobe));
    // Three bytes are no profile at all; the answer must be a plain no rather than a failure.
    EXPECT_FALSE(platform::IsSrgbProfile(std::vector<std::uint8_t>{1, 2, 3}));
}

// A bitmap of 32 bits with an alpha mask (bit fields, a header of version 5), rows bottom up.
std::vector<std::uint8_t> BitmapWithAlpha(int width, int height, const std::function<std::uint32_t(int, int)>& argb)
{
    // 14 bytes of file header and 124 of version 5 header, 138 in all. They start as zeros, so
    // fields not written below, such as the resolution and the palette size, read as 0.
    std::vector<std::uint8_t> bytes(14 + 124, 0);
    // Writes the lowest bytes of the value, low byte first, as bitmaps store numbers: put(28, 32,
    // 2) leaves 0x20 0x00 at offset 28.
    const auto put = [&bytes](std::size_t at, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    // The whole file's size: for 32 x 32 pixels 138 + 4096 = 4234. The next field gives the offset
    // of the pixels, which follow the headers directly.
    put(2, static_cast<std::uint32_t>(14 + 124 + width * height * 4), 4);
    put(10, 14 + 124, 4);
    put(14, 124, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    // A positive height means that the bottom row is stored first, which is why the pixel loop
    // below runs y downwards.
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(30, 3, 4);  // bit fields
    // The masks for red, green, blue and alpha. They fit pixels of the form 0xAARRGGBB, which the
    // loop below writes low byte first, so blue comes first in the file and alpha last.
    put(54, 0x00ff0000, 4);
    put(58, 0x0000ff00, 4);
    put(62, 0x000000ff, 4);
    put(66, 0xff000000, 4);
    put(70, 0x73524742, 4);  // 'sRGB'
    // With four bytes a pixel each row is already a multiple of four bytes long, so the padding
    // that bitmap rows otherwise need falls away.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(argb(x, y) >> (8 * i)));
    return bytes;
}

// Fields not set here keep their defaults; the tests add the sizes, background or originals they
// are about.
GalleryDescription DescribeOne(const std::string& picture, const fs::path& target)
{
    GalleryDescription description;
    description.pictures = {picture};
    description.target = target.string();
    description.workers = 2;
    return description;
}

TEST(PictureColoursTest, TransparencyLiesOverTheBackground)
{
    // Quarters of 16 x 16: clear, half red, opaque red, a quarter white.
    const auto quarters = [](int x, int y) -> std::uint32_t {
        switch ((y / 16) * 2 + x / 16) {
        case 0:
            // The clear quarter carries magenta under an alpha of 0. If alpha were ignored,
            // magenta would appear where the background belongs.
            return 0x00ff00ffu;
        case 1:
            return 0x80ff0000u;
        case 2:
            return 0xffff0000u;
        default:
            return 0x40ffffffu;
        }
    };
    // This format keeps colour and alpha apart, without premultiplying, so the magenta of the
    // clear quarter survives into the PNG.
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, quarters(x, y));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* fileName;
    };
    const Case cases[] = {
        {"PNG", PngOf(image), "clear.png"},
        {"32-bit bitmap with an alpha mask", BitmapWithAlpha(32, 32, quarters), "clear.bmp"},
    };
    // A dark grey that is neither black nor white, so laying the picture over either of those by
    // mistake would miss the tolerance.
    const gallery::Rgb background{0x20, 0x20, 0x20};
    // Blends one channel and rounds to the nearest whole number. Half red over 0x20 gives (255 *
    // 128 + 32 * 127 + 127) / 255 = 144 in red and 16 in green; the quarter white gives 88.
    const auto mix = [](int over, int under, int alpha) { return (over * alpha + under * (255 - alpha) + 127) / 255; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteBytes(scratch / c.fileName, c.file);
        GalleryDescription description = DescribeOne(scratch / c.fileName, scratch.Make("out"));
        description.background = background;
        ASSERT_EQ(gallery::MakeGallery(description).stop, StopReason::None);
        const PixelBuffer shown = DecodeFile(JpegOf(scratch.Path() / "out/pictures", "clear"));
        ASSERT_EQ(shown.width, 32);
        // The middles of the four quarters. The quarters are 16 pixels wide and so end on JPEG
        // block edges; the tolerance of 4 below leaves room for coding loss.
        for (const auto& [x, y] : {std::pair{8, 8}, {24, 8}, {8, 24}, {24, 24}}) {
            const std::uint32_t source = quarters(x, y);
            const int alpha = static_cast<int>(source >> 24);
            const std::uint32_t pixel = shown.Row(y)[x];
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            EXPECT_NEAR(platform::RedOfPixel(pixel), mix(platform::RedOfPixel(source), background.red, alpha), 4);
            EXPECT_NEAR(platform::GreenOfPixel(pixel), mix(platform::GreenOfPixel(source), background.green, alpha), 4);
            EXPECT_NEAR(platform::BlueOfPixel(pixel), mix(platform::BlueOfPixel(source), background.blue, alpha), 4);
        }
    }
}

// The copies of the originals keep their profile: their pixels are the source's own.
TEST(PictureColoursTest, OriginalSizeCopiesKeepTheirProfileAndThumbnailsAreConverted)
{
    const std::vector<std::uint8_t> adobe = ReadBytes(kAdobeRgbProfile);
    // sRGB's pure green in Adobe RGB, all over.
    const PixelBuffer chart = RgbChartIn(adobe);
    // Row 8 and column 24 lie in the middle of the chart's second patch, which is pure green in
    // ChartColours.
    const std::uint32_t green = chart.Row(kPatch / 2)[kPatch + kPatch / 2];
    ScratchFolder scratch;
    WriteBytes(scratch / "green.jpg",
               platform::JpegWithIccProfile(*platform::EncodeJpeg(Draw(400, 300, [&](int, int) { return green; }), 95),
                                            adobe));
    GalleryDescription description = DescribeOne(scratch / "green.jpg", scratch.Make("out"));
    // With this set the gallery's picture is a copy of the source, so its numbers are still Adobe
    // RGB and mean the right colour only together with the profile.
    description.originalSize = true;
    ASSERT_EQ(gallery::MakeGallery(description).stop, StopReason::None);
    const std::vector<std::uint8_t> copy = ReadBytes(JpegOf(scratch.Path() / "out/pictures", "green"));
    EXPECT_EQ(platform::IccProfileOfJpeg(copy), adobe);
    // The copy's pixels are the source's; shown through its profile they are sRGB's green.
    const std::uint32_t copied = platform::DecodePictureForGallery(copy).pixels.Row(150)[200];
    EXPECT_LT(DeltaE(LabOfPixel(copied), LabOfSrgb({0, 1, 0})), 2.0);
    // Thumbnails of both densities are converted and carry no profile, so their pixels are
    // compared as sRGB directly.
    for (const bool twice : {false, true}) {
        const fs::path thumbnail = JpegOf(scratch.Path() / "out/thumbs", "green", twice);
        EXPECT_TRUE(platform::IccProfileOfJpeg(ReadBytes(thumbnail)).empty());
        const PixelBuffer shown = DecodeFile(thumbnail);
        ASSERT_FALSE(shown.IsEmpty());
        EXPECT_LT(DeltaE(LabOfPixel(shown.Row(shown.height / 2)[shown.width / 2]), LabOfSrgb({0, 1, 0})), 2.0);
    }

    // The original to download beside a fitted picture: the copy has its profile, the picture is
    // converted and has none.
    GalleryDescription fitted = DescribeOne(scratch / "green.jpg", scratch.Make("fitted"));
    // Smaller than the 400 x 300 source, so the shown picture has to be scaled and differs from
    // the original offered for download.
    fitted.pictureSize = {200, 150};
    fitted.originalLink = true;
    ASSERT_EQ(gallery::MakeGallery(fitted).stop, StopReason::None);
    std::vector<fs::path> originals;
    // The rest of the file's name is not known here, so the copy is found by its prefix; exactly
    // one may match.
    for (const auto& entry : fs::directory_iterator(scratch.Path() / "fitted/pictures"))
        if (entry.path().filename().string().starts_with("green-original-"))
            originals.push_back(entry.path());
    ASSERT_EQ(originals.size(), 1u);
    const std::vector<std::uint8_t> download = ReadBytes(originals[0]);
    EXPECT_EQ(platform::IccProfileOfJpeg(download), adobe);
    EXPECT_LT(
        DeltaE(LabOfPixel(platform::DecodePictureForGallery(download).pixels.Row(150)[200]), LabOfSrgb({0, 1, 0})),
        2.0);
    const std::vector<std::uint8_t> picture = ReadBytes(JpegOf(scratch.Path() / "fitted/pictures", "green"));
    EXPECT_TRUE(platform::IccProfileOfJpeg(picture).empty());
}

TEST(PictureColoursTest, VersionsForTwiceTheDensityWhereTheSourceHasThePixels)
{
    struct Case {
        const char* name;
        gallery::BoxSize source;
        bool picture2x;
        gallery::BoxSize thumbnail2x;  // 0 x 0: none
    };
    // The box is 100 x 75 and the thumbnail's 20 x 15, so the doubled sizes are 200 x 150 and 40 x
    // 30. A source of 120 x 90 fills only the second, and one of 28 x 21 neither, although it is
    // larger than the plain thumbnail.
    const Case cases[] = {
        {"four times the box", {400, 300}, true, {40, 30}},
        {"a little larger than the box", {120, 90}, false, {40, 30}},
        {"small: kept as it is", {28, 21}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        // The blank in the name is deliberate: files on disk keep it, while links in the pages
        // must write it as %20.
        WriteBytes(scratch / "a b.jpg", GradientJpeg(c.source.width, c.source.height));
        GalleryDescription description = DescribeOne(scratch / "a b.jpg", scratch.Make("out"));
        description.pictureSize = {100, 75};
        description.thumbnailSize = {20, 15};
        ASSERT_EQ(gallery::MakeGallery(description).stop, StopReason::None);
        const fs::path out = scratch.Path() / "out";
        const std::string page = ReadText(out / "pictures/a b.html");
        const std::string index = ReadText(out / "index.html");
        const fs::path picture2x = JpegOf(out / "pictures", "a b", true);
        const fs::path thumbnail2x = JpegOf(out / "thumbs", "a b", true);
        const std::string plain = JpegOf(out / "pictures", "a b").filename().string();
        const std::string plainThumbnail = JpegOf(out / "thumbs", "a b").filename().string();
        // Replaces blanks and nothing else, which is enough for the file names this test produces.
        const auto link = [](const std::string& name) {
            std::string linked;
            for (const char character : name)
                linked += character == ' ' ? std::string("%20") : std::string(1, character);
            return linked;
        };
        if (c.picture2x) {
            const PixelBuffer shown = DecodeFile(picture2x);
            EXPECT_EQ(shown.width, 200);
            EXPECT_EQ(shown.height, 150);
            // The whole attribute is compared, so the order, the density marks and the escaping
            // must all be right.
            EXPECT_NE(page.find("srcset=\"" + link(plain) + " 1x, " + link(picture2x.filename().string()) + " 2x\""),
                      std::string::npos)
                << page;
        } else {
            EXPECT_FALSE(fs::exists(picture2x));
            EXPECT_EQ(page.find("srcset"), std::string::npos) << page;
        }
        if (c.thumbnail2x.width > 0) {
            const PixelBuffer shown = DecodeFile(thumbnail2x);
            EXPECT_EQ(shown.width, c.thumbnail2x.width);
            EXPECT_EQ(shown.height, c.thumbnail2x.height);
            // The index lies one folder above the thumbnails, so both of its links need the folder
            // in front, unlike those of the picture page.
            EXPECT_NE(index.find("srcset=\"thumbs/" + link(plainThumbnail) + " 1x, thumbs/" +
                                 link(thumbnail2x.filename().string()) + " 2x\""),
                      std::string::npos)
                << index;
        } else {
            EXPECT_FALSE(fs::exists(thumbnail2x));
            EXPECT_EQ(index.find("srcset"), std::string::npos) << index;
        }
        // Every file there is in the record with its proof, and a second run keeps them all.
        const std::optional<gallery::GalleryRecord> record = gallery::ParseRecord(ReadText(out / gallery::kRecordName));
        ASSERT_TRUE(record);
        std::set<std::string> recorded;
        for (const gallery::RecordedFile& file : record->files)
            recorded.insert(file.name);
        for (const std::string& file : FilesUnder(out)) {
            // The record does not list itself, so it is the one file allowed to be missing from
            // its own list.
            EXPECT_TRUE(file == gallery::kRecordName || recorded.contains(file)) << file;
        }
        const std::set<std::string> before = FilesUnder(out);
        const gallery::GalleryResult again = gallery::MakeGallery(description);
        // The second run uses the same description on unchanged files: the one picture must be
        // reused, and the set of files must neither lose the double-density versions nor gain new
        // ones.
        EXPECT_EQ(again.picturesReused, 1);
        EXPECT_EQ(FilesUnder(out), before);
    }
}

}  // namespace
