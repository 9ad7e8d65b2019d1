#include "codecs/bitmap_decoder.h"

#include "codecs/area_shrinker.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::uint32_t kRgb = 0, kBitFields = 3;
// Rows are read in chunks of about this size (at least one row).
constexpr std::int64_t kChunkBytes = 128 * 1024;

// One colour channel of a packed pixel: its bits under the mask, widened to 0..255 by v * 255 / max,
// rounded. Masks up to 16 bits wide go through a table.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask)
    {
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        max_ = mask >> shift_;
        if (max_ <= 0xffff) {
            table_.resize(std::size_t{max_} + 1);
            for (std::uint32_t v = 0; v <= max_; ++v)
                table_[v] = Widen(v);
        }
    }
    std::uint32_t Of(std::uint32_t pixel) const
    {
        if (mask_ == 0)
            return 0;
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return table_.empty() ? Widen(v) : table_[v];
    }

private:
    std::uint8_t Widen(std::uint32_t v) const
    {
        return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
    }

    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint32_t max_ = 1;
    std::vector<std::uint8_t> table_;
};

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    std::vector<std::uint32_t> palette;  // 1 << bits entries for 1 to 8 bits; black past the file's
    std::uint32_t masks[3] = {};         // red, green, blue for 16 and 32 bits
    std::uint32_t alphaMask = 0;         // with bit fields in a header of version 4 or 5
    std::optional<std::uint32_t> background;
    std::int64_t rowsStart = 0;
    std::int64_t rowBytes = 0;
};

// The fields of a bitmap's information header (of the old 12-byte kind or of a newer one).
struct InfoHeader {
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = kRgb, colours = 0;
    std::int64_t entryBytes = 4;  // of a colour table's entry
};

InfoHeader ReadInfoHeader(std::string_view header, std::uint32_t headerSize)
{
    InfoHeader info;
    if (headerSize == 12) {
        info.width = LittleEndianAt(header, 18, 2);
        info.height = LittleEndianAt(header, 20, 2);
        info.planes = LittleEndianAt(header, 22, 2);
        info.bits = LittleEndianAt(header, 24, 2);
        info.entryBytes = 3;
    } else {
        info.width = static_cast<std::int32_t>(LittleEndianAt(header, 18, 4));
        info.height = static_cast<std::int32_t>(LittleEndianAt(header, 22, 4));
        info.planes = LittleEndianAt(header, 26, 2);
        info.bits = LittleEndianAt(header, 28, 2);
        info.compression = LittleEndianAt(header, 30, 4);
        info.colours = LittleEndianAt(header, 46, 4);
    }
    return info;
}

// The channel masks of packed pixels: the header's bit fields, else the fixed ones of 16 and 32
// bits. False when the masks are cut short.
bool ReadMasks(std::string_view header, std::uint32_t headerSize, const InfoHeader& info, Layout& layout,
               std::int64_t& tablesEnd)
{
    if (info.compression == kBitFields) {
        std::int64_t masksAt = kFileHeaderBytes + 40;
        if (headerSize == 40)
            tablesEnd += 12;  // the masks follow the header
        if (static_cast<std::int64_t>(header.size()) < masksAt + 12)
            return false;
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = LittleEndianAt(header, masksAt + 4 * i, 4);
        if (headerSize >= 108)
            layout.alphaMask = LittleEndianAt(header, masksAt + 12, 4);
    } else if (info.bits == 16) {
        layout.masks[0] = 0x7c00, layout.masks[1] = 0x03e0, layout.masks[2] = 0x001f;
    } else if (info.bits == 32) {
        layout.masks[0] = 0xff0000, layout.masks[1] = 0xff00, layout.masks[2] = 0xff;
    }
    return true;
}

// The colour table of a bitmap of up to 8 bits, the entries it lacks black. False when it has more
// entries than its bits can name or is cut short.
bool ReadPalette(std::string_view header, InfoHeader info, Layout& layout, std::int64_t& tablesEnd)
{
    const std::uint32_t most = std::uint32_t{1} << info.bits;
    if (info.colours == 0)
        info.colours = most;
    if (info.colours > most)
        return false;
    if (static_cast<std::int64_t>(header.size()) < tablesEnd + info.colours * info.entryBytes)
        return false;
    layout.palette.assign(most, MakePixel(0, 0, 0));
    for (std::uint32_t i = 0; i < info.colours; ++i) {
        const auto at = static_cast<std::size_t>(tablesEnd + i * info.entryBytes);
        layout.palette[i] = MakePixel(static_cast<std::uint8_t>(header[at + 2]),
                                      static_cast<std::uint8_t>(header[at + 1]), static_cast<std::uint8_t>(header[at]));
    }
    tablesEnd += info.colours * info.entryBytes;
    return true;
}

// Reads the headers of an uncompressed bitmap. Every other kind (run-length data, headers of other
// sizes, values the program's reader does not take) is left to Qt's reader, which fails what it
// cannot read.
BitmapReading ReadLayout(ByteSource& source, Layout& layout)
{
    const std::int64_t size = source.Size();
    const std::string peeked = PeekBytes(source, kFileHeaderBytes + 124 + 12 + 256 * 4);
    const std::string_view header = peeked;
    if (static_cast<std::int64_t>(header.size()) < kFileHeaderBytes + 4)
        return BitmapReading::OtherKind;
    const std::uint32_t headerSize = LittleEndianAt(header, 14, 4);
    if (headerSize != 12 && headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124)
        return BitmapReading::OtherKind;
    if (static_cast<std::int64_t>(header.size()) < kFileHeaderBytes + headerSize)
        return BitmapReading::OtherKind;
    const InfoHeader info = ReadInfoHeader(header, headerSize);
    const std::int64_t width = info.width, height = info.height;
    const std::uint32_t bits = info.bits, compression = info.compression;
    const bool packed = bits == 16 || bits == 32;
    const bool takesBitFields = compression == kBitFields && packed && headerSize != 12 && headerSize != 64;
    if (info.planes != 1 || width <= 0 || height == 0 || !(compression == kRgb || takesBitFields))
        return BitmapReading::OtherKind;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && !packed)
        return BitmapReading::OtherKind;
    if (headerSize == 12 && packed)
        return BitmapReading::OtherKind;
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t pixels = width * rows;
    if (pixels > kMaxJpegPixels || pixels * 4 > kMaxBitmapBytes)
        return BitmapReading::Failed;

    std::int64_t tablesEnd = kFileHeaderBytes + headerSize;
    if (!ReadMasks(header, headerSize, info, layout, tablesEnd))
        return BitmapReading::Failed;
    if (bits <= 8 && !ReadPalette(header, info, layout, tablesEnd))
        return BitmapReading::Failed;
    // The rows start at the pixel offset when it points behind the tables, else right behind them;
    // an offset past the end of the file leaves no pixels.
    const std::int64_t offset = static_cast<std::int32_t>(LittleEndianAt(header, 10, 4));
    if (offset > size)
        return BitmapReading::Failed;
    layout.rowsStart = offset > tablesEnd ? offset : tablesEnd;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(rows);
    layout.topDown = height < 0;
    layout.bits = static_cast<int>(bits);
    layout.rowBytes = (width * bits + 31) / 32 * 4;
    // Every row must be in the file: compared by division, as the product may not fit.
    const std::int64_t available = size - layout.rowsStart;
    if (available < 0 || layout.rowBytes > available / rows)
        return BitmapReading::Failed;
    return BitmapReading::Decoded;
}

// Turns one stored row into RGB32 words.
class RowConverter {
public:
    explicit RowConverter(const Layout& layout)
        : layout_(layout),
          red_(layout.masks[0]),
          green_(layout.masks[1]),
          blue_(layout.masks[2]),
          alpha_(layout.background ? layout.alphaMask : 0)
    {
    }

    void Convert(const std::uint8_t* in, std::uint32_t* out) const
    {
        const int width = layout_.width;
        const std::uint32_t* palette = layout_.palette.data();
        switch (layout_.bits) {
        case 1:
            for (int x = 0; x < width; ++x)
                out[x] = palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                out[x] = palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                out[x] = palette[in[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = std::uint32_t{in[2 * x]} | std::uint32_t{in[2 * x + 1]} << 8;
                out[x] = Over(pixel);
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = MakePixel(in[2], in[1], in[0]);
            break;
        case 32:
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t pixel = std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 |
                                            std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
                out[x] = Over(pixel);
            }
            break;
        default:
            break;
        }
    }

private:
    // A packed pixel, laid over the background by its alpha where it has one.
    std::uint32_t Over(std::uint32_t pixel) const
    {
        const auto red = static_cast<int>(red_.Of(pixel)), green = static_cast<int>(green_.Of(pixel)),
                   blue = static_cast<int>(blue_.Of(pixel));
        if (layout_.alphaMask == 0 || !layout_.background)
            return MakePixel(red, green, blue);
        const auto alpha = static_cast<int>(alpha_.Of(pixel));
        const std::uint32_t under = *layout_.background;
        const auto mix = [alpha](int over, int below) { return (over * alpha + below * (255 - alpha) + 127) / 255; };
        return MakePixel(mix(red, RedOfPixel(under)), mix(green, GreenOfPixel(under)), mix(blue, BlueOfPixel(under)));
    }

    const Layout& layout_;
    Channel red_, green_, blue_, alpha_;
};

// What the streamed shrink allocates: the chunk, one converted row, the shrink's sums and output.
std::int64_t ShrinkBytes(const Layout& layout, PictureSize to)
{
    const std::int64_t chunk = std::max(kChunkBytes, layout.rowBytes);
    return chunk + std::int64_t{layout.width} * 4 + AreaShrinkBytes(layout.width, to);
}

// Reads the rows in file order, in chunks, and hands each to the sink with its picture row.
template <typename Sink>
bool ReadRows(ByteSource& source, const Layout& layout, Sink&& sink)
{
    if (!source.Seek(layout.rowsStart))
        return false;
    const std::int64_t rowsPerChunk = std::max<std::int64_t>(1, kChunkBytes / layout.rowBytes);
    const std::unique_ptr<std::uint8_t[]> chunk(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(rowsPerChunk * layout.rowBytes)]);
    if (!chunk)
        return false;
    for (std::int64_t row = 0; row < layout.height;) {
        const std::int64_t count = std::min<std::int64_t>(rowsPerChunk, layout.height - row);
        const std::int64_t wanted = count * layout.rowBytes;
        if (source.Read(chunk.get(), wanted) != wanted)
            return false;
        for (std::int64_t i = 0; i < count; ++i, ++row) {
            const int y = layout.topDown ? static_cast<int>(row) : layout.height - 1 - static_cast<int>(row);
            sink(y, chunk.get() + i * layout.rowBytes);
        }
    }
    return true;
}

PixelBuffer DecodeOwnFullSize(ByteSource& source, const Layout& layout)
{
    PixelBuffer image = PixelBuffer::Allocate(layout.width, layout.height);
    if (image.IsEmpty())
        return {};
    const RowConverter converter(layout);
    const bool read =
        ReadRows(source, layout, [&](int y, const std::uint8_t* stored) { converter.Convert(stored, image.Row(y)); });
    return read ? image : PixelBuffer();
}

PixelBuffer DecodeOwnShrunk(ByteSource& source, const Layout& layout, PictureSize to)
{
    AreaShrinker shrinker({layout.width, layout.height}, to);
    const std::unique_ptr<std::uint32_t[]> converted(new (std::nothrow)
                                                         std::uint32_t[static_cast<std::size_t>(layout.width)]);
    if (!shrinker.Ready() || !converted)
        return {};
    const RowConverter converter(layout);
    const bool read = ReadRows(source, layout, [&](int y, const std::uint8_t* stored) {
        converter.Convert(stored, converted.get());
        shrinker.AddRow(y, converted.get());
    });
    return read ? shrinker.Finish() : PixelBuffer();
}

BitmapPixelsResult DecodeOrThrow(ByteSource& source, const BitmapPixelsOptions& options)
{
    BitmapPixelsResult result;
    Layout layout;
    layout.background = options.background;
    result.reading = ReadLayout(source, layout);
    if (result.reading != BitmapReading::Decoded)
        return result;
    const PictureSize full{layout.width, layout.height};
    const PictureSize wanted = options.outputSize ? options.outputSize(full) : full;
    if (wanted != full && FitsShrink(full, wanted)) {
        if (ShrinkBytes(layout, wanted) <= options.memoryLimit)
            result.pixels = DecodeOwnShrunk(source, layout, wanted);
    } else if (std::int64_t{layout.width} * layout.height * 4 <= options.memoryLimit) {
        result.pixels = DecodeOwnFullSize(source, layout);
    }
    if (result.pixels.IsEmpty())
        result.reading = BitmapReading::Failed;
    else
        result.fullSize = full;
    return result;
}

}  // namespace

BitmapPixelsResult DecodeBitmapPixels(ByteSource& source, const BitmapPixelsOptions& options)
{
    // Every allocation failure fails the picture, whatever allocates.
    try {
        return DecodeOrThrow(source, options);
    } catch (const std::bad_alloc&) {
        BitmapPixelsResult failed;
        failed.reading = BitmapReading::Failed;
        return failed;
    }
}

}  // namespace platform
