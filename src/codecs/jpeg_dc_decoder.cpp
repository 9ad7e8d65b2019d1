#include "codecs/jpeg_dc_decoder.h"

#include "codecs/jpeg_dc_reading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {
namespace {

using namespace dc;

struct Plane {
    int blocksAcross = 0;  // the component's own blocks (libjpeg's width_in_blocks)
    int blocksDown = 0;
    int stride = 0;  // blocks a row, padded to whole MCUs
    std::vector<std::int16_t> dc;
    int successiveBits = -1;  // the precision still missing, -1 before any DC scan (libjpeg's coef_bits)
    bool quantLatched = false;
    std::uint16_t quantDc = 0;
};

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

class Decoder {
public:
    Decoder(const DcPicture& picture, const DcByteSource& source, int& warnings)
        : picture_(picture),
          bytes_(source),
          bits_(bytes_),
          warnings_(warnings),
          dcTables_(picture.dcTables),
          quantDefined_(picture.quantDefined),
          quantDc_(picture.quantDc),
          restartInterval_(picture.restartInterval)
    {
        for (const DcComponent& component : picture.components) {
            maxH_ = std::max(maxH_, component.h);
            maxV_ = std::max(maxV_, component.v);
        }
        mcusAcross_ = static_cast<int>(CeilDiv(picture.width, 8 * maxH_));
        mcusDown_ = static_cast<int>(CeilDiv(picture.height, 8 * maxV_));
        for (int c = 0; c < picture.componentCount; ++c) {
            const DcComponent& component = picture.components[static_cast<std::size_t>(c)];
            Plane& plane = planes_[static_cast<std::size_t>(c)];
            plane.blocksAcross = static_cast<int>(CeilDiv(std::int64_t{picture.width} * component.h, 8 * maxH_));
            plane.blocksDown = static_cast<int>(CeilDiv(std::int64_t{picture.height} * component.v, 8 * maxV_));
            plane.stride = mcusAcross_ * component.h;
            plane.dc.assign(static_cast<std::size_t>(plane.stride) * static_cast<std::size_t>(mcusDown_ * component.v),
                            0);
            pictureBlocks_ += std::int64_t{plane.blocksAcross} * plane.blocksDown;
        }
    }

    // Returns where the data of the last DC scan ends.
    std::size_t Run(std::uint8_t* output, std::size_t stride)
    {
        DcScanHeader scan = picture_.firstScan;
        std::size_t dataEnd = 0;
        for (;;) {
            StartScan(scan);
            DecodeScan(scan);
            bool leftOver = false;
            const int marker = bits_.Finish(leftOver, dataEnd);
            if (Complete())
                break;
            scan = NextDcScan(MarkerAfterData(marker, leftOver));
        }
        Output(output, stride);
        return dataEnd;
    }

private:
    // libjpeg's next_marker: bytes before a marker are skipped with a warning, and so are 0xFF fill
    // bytes and stuffed zeros.
    int NextMarker(bool discarded = false)
    {
        std::size_t skipped = discarded ? 1 : 0;
        for (;;) {
            const std::uint8_t byte = ByteAfterNextFF(skipped);
            if (byte != 0) {
                if (skipped > 0)
                    ++warnings_;
                return byte;
            }
            skipped += 2;
        }
    }

    std::size_t SegmentLength()
    {
        std::array<std::uint8_t, 2> length{};
        if (!bytes_.Read(length))
            Leave();
        const std::size_t value = std::size_t{length[0]} << 8 | length[1];
        if (value < 2)
            Leave();
        return value - 2;
    }

    // Reads markers until the header of a DC scan; AC scans are stepped over whole.
    DcScanHeader NextDcScan(int marker)
    {
        for (;;) {
            if (marker == kStartOfScan) {
                DcScanHeader scan;
                if (ReadScanHeader(scan))
                    return scan;
                marker = SkipScanData();
                continue;
            }
            if (marker == kHuffmanTables)
                ReadHuffmanTables();
            else if (marker == kQuantisationTables)
                ReadQuantisationTables();
            else if (marker == kRestartInterval)
                ReadRestartInterval();
            else if (IsApplication(marker) || marker == kComment) {
                if (!bytes_.Skip(SegmentLength()))
                    Leave();
            } else if (!IsRestart(marker) && marker != kTemporary) {
                Leave();  // the end of the image before the DC is complete, or a marker not expected here
            }
            marker = NextMarker();
        }
    }

    // True for a DC scan, false for an AC scan (whose header is not looked into further).
    bool ReadScanHeader(DcScanHeader& scan)
    {
        const std::size_t length = SegmentLength();
        std::array<std::uint8_t, 12> segment{};
        if (length > segment.size() || !bytes_.Read(std::span(segment).first(length)))
            Leave();
        const std::size_t count = length > 0 ? segment[0] : 0;
        const std::size_t spectralStart = 1 + 2 * count;
        if (spectralStart < length && segment[spectralStart] != 0)
            return false;
        if (count < 1 || count > 4 || length != 4 + 2 * count)
            Leave();
        scan.count = static_cast<int>(count);
        for (std::size_t i = 0; i < count; ++i) {
            const int id = segment[1 + 2 * i];
            int found = -1;
            for (int c = 0; c < picture_.componentCount && found < 0; ++c) {
                if (picture_.components[static_cast<std::size_t>(c)].id == id)
                    found = c;
            }
            // libjpeg takes a scan's components only in the frame's order (and refuses the file
            // otherwise); such a scan, like an unknown component, is left to it.
            if (found < static_cast<int>(i))
                Leave();
            for (std::size_t j = 0; j < i; ++j) {
                if (scan.component[j] == found)
                    Leave();
            }
            scan.component[i] = found;
            scan.dcTable[i] = segment[2 + 2 * i] >> 4;
        }
        scan.ss = segment[spectralStart];
        scan.se = segment[spectralStart + 1];
        scan.ah = segment[spectralStart + 2] >> 4;
        scan.al = segment[spectralStart + 2] & 15;
        return true;
    }

    // The data of an AC scan ends at the first marker that is neither a stuffed 0xFF nor a restart marker.
    int SkipScanData()
    {
        std::size_t skipped = 0;
        for (;;) {
            const std::uint8_t byte = ByteAfterNextFF(skipped);
            if (byte != 0 && !IsRestart(byte))
                return byte;
        }
    }

    // Reads on to the next 0xFF and past the fill bytes after it, counting in skipped what came
    // before it; the byte that follows (0 for a stuffed zero). Leaves at the end of the data.
    std::uint8_t ByteAfterNextFF(std::size_t& skipped)
    {
        if (!bytes_.SkipPastFF(skipped))
            Leave();
        std::uint8_t byte = 0;
        do {
            if (!bytes_.Get(byte))
                Leave();
        } while (byte == 0xFF);
        return byte;
    }

    void ReadHuffmanTables()
    {
        std::size_t length = SegmentLength();
        while (length > 16) {
            std::array<std::uint8_t, 17> head{};
            if (!bytes_.Read(head))
                Leave();
            length -= 17;
            std::size_t count = 0;
            for (std::size_t l = 1; l <= 16; ++l)
                count += head[l];
            if (count > 256 || count > length)
                Leave();
            DcHuffmanTable table;
            table.defined = true;
            std::copy(head.begin() + 1, head.end(), table.bits.begin() + 1);
            if (!bytes_.Read(std::span(table.values).first(count)))
                Leave();
            length -= count;
            const int index = head[0];
            if ((index & 0x0F) >= 4 || (index & ~0x1F) != 0)
                Leave();
            if ((index & 0x10) == 0)
                dcTables_[static_cast<std::size_t>(index)] = table;
        }
        if (length != 0)
            Leave();
    }

    void ReadQuantisationTables()
    {
        std::size_t length = SegmentLength();
        while (length > 0) {
            std::uint8_t head = 0;
            if (!bytes_.Get(head))
                Leave();
            const bool wide = (head >> 4) != 0;
            const std::size_t index = head & 0x0F;
            const std::size_t size = 1 + (wide ? 128 : 64);
            if (index >= 4 || length < size)
                Leave();
            std::array<std::uint8_t, 2> first{};
            if (!bytes_.Read(std::span(first).first(wide ? 2 : 1)) || !bytes_.Skip(size - 1 - (wide ? 2 : 1)))
                Leave();
            quantDefined_[index] = true;
            quantDc_[index] = static_cast<std::uint16_t>(wide ? (first[0] << 8 | first[1]) : first[0]);
            length -= size;
        }
    }

    void ReadRestartInterval()
    {
        std::array<std::uint8_t, 2> interval{};
        if (SegmentLength() != 2 || !bytes_.Read(interval))
            Leave();
        restartInterval_ = interval[0] << 8 | interval[1];
    }

    // libjpeg's checks at the start of a scan: the progression, the MCU, the limits, the tables.
    void StartScan(const DcScanHeader& scan)
    {
        if (scan.ss != 0 || scan.se != 0 || scan.al > kMaxPointTransform || (scan.ah != 0 && scan.al != scan.ah - 1))
            Leave();
        ++scans_;
        int blocksInMcu = 0;
        for (int i = 0; i < scan.count; ++i) {
            const Plane& plane = planes_[static_cast<std::size_t>(scan.component[static_cast<std::size_t>(i)])];
            const DcComponent& component =
                picture_.components[static_cast<std::size_t>(scan.component[static_cast<std::size_t>(i)])];
            scannedBlocks_ += std::int64_t{plane.blocksAcross} * plane.blocksDown;
            blocksInMcu += scan.count == 1 ? 1 : component.h * component.v;
        }
        if (blocksInMcu > kMaxBlocksInMcu || scans_ > picture_.maxScans || scannedBlocks_ > picture_.maxScannedBlocks)
            Leave();
        for (int i = 0; i < scan.count; ++i) {
            const int index = scan.component[static_cast<std::size_t>(i)];
            Plane& plane = planes_[static_cast<std::size_t>(index)];
            if (!plane.quantLatched) {
                const auto table =
                    static_cast<std::size_t>(picture_.components[static_cast<std::size_t>(index)].quantTable);
                if (table >= 4 || !quantDefined_[table])
                    Leave();
                plane.quantLatched = true;
                plane.quantDc = quantDc_[table];
            }
            if (scan.ah == 0) {
                const auto table = static_cast<std::size_t>(scan.dcTable[static_cast<std::size_t>(i)]);
                if (table >= 4 || !MakeDecodingTable(dcTables_[table], decoding_[static_cast<std::size_t>(i)]))
                    Leave();
            }
            // A scan out of the order the progression needs is decoded all the same, with a warning.
            const int expected = std::max(plane.successiveBits, 0);
            if (scan.ah != expected)
                ++warnings_;
            plane.successiveBits = scan.al;
        }
    }

    bool Complete() const
    {
        for (int c = 0; c < picture_.componentCount; ++c) {
            if (planes_[static_cast<std::size_t>(c)].successiveBits != 0)
                return false;
        }
        return true;
    }

    // The marker that ends a stretch of entropy-coded data, given what finishing that data found:
    // the marker it read already, or the next one in the file. Data that ends there is left to
    // libjpeg; bits left over before a marker read already count as a warning, as in libjpeg.
    int MarkerAfterData(int marker, bool leftOver)
    {
        if (marker == kDataEnded)
            Leave();
        if (marker == kNoMarker)
            return NextMarker(leftOver);
        if (leftOver)
            ++warnings_;
        return marker;
    }

    void Restart(std::array<std::int32_t, 4>& previous, int& expectedRestart)
    {
        bool leftOver = false;
        std::size_t dataEnd = 0;
        const int marker = bits_.Finish(leftOver, dataEnd);
        if (MarkerAfterData(marker, leftOver) != 0xD0 + expectedRestart)
            Leave();  // libjpeg resynchronises, in ways of its own
        expectedRestart = (expectedRestart + 1) & 7;
        previous.fill(0);
    }

    void DecodeBlock(const DcScanHeader& scan, int slot, std::int16_t& coefficient, std::int32_t& previous)
    {
        if (scan.ah != 0) {
            if (bits_.Bits(1))
                coefficient = static_cast<std::int16_t>(coefficient | (1 << scan.al));
            return;
        }
        const int size = DecodeSymbol(bits_, decoding_[static_cast<std::size_t>(slot)]);
        std::int64_t value = previous;
        if (size != 0)
            value += Extend(bits_.Bits(size), size);
        if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
            Leave();
        previous = static_cast<std::int32_t>(value);
        coefficient =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) << scan.al));
    }

    void DecodeScan(const DcScanHeader& scan)
    {
        std::array<std::int32_t, 4> previous{};
        int expectedRestart = 0;
        int restartsToGo = restartInterval_;
        const auto startMcu = [&] {
            if (restartInterval_ != 0) {
                if (restartsToGo == 0) {
                    Restart(previous, expectedRestart);
                    restartsToGo = restartInterval_;
                }
                --restartsToGo;
            }
        };
        if (scan.count == 1) {
            Plane& plane = planes_[static_cast<std::size_t>(scan.component[0])];
            for (int y = 0; y < plane.blocksDown; ++y) {
                std::int16_t* row =
                    plane.dc.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.stride);
                for (int x = 0; x < plane.blocksAcross; ++x) {
                    startMcu();
                    DecodeBlock(scan, 0, row[x], previous[0]);
                }
            }
            return;
        }
        for (int my = 0; my < mcusDown_; ++my) {
            for (int mx = 0; mx < mcusAcross_; ++mx) {
                startMcu();
                for (int i = 0; i < scan.count; ++i) {
                    const auto index = static_cast<std::size_t>(scan.component[static_cast<std::size_t>(i)]);
                    const DcComponent& component = picture_.components[index];
                    Plane& plane = planes_[index];
                    for (int by = 0; by < component.v; ++by) {
                        std::int16_t* row =
                            plane.dc.data() +
                            static_cast<std::size_t>(my * component.v + by) * static_cast<std::size_t>(plane.stride) +
                            static_cast<std::size_t>(mx * component.h);
                        for (int bx = 0; bx < component.h; ++bx)
                            DecodeBlock(scan, i, row[bx], previous[static_cast<std::size_t>(i)]);
                    }
                }
            }
        }
    }

    void Output(std::uint8_t* output, std::size_t stride) const;

    const DcPicture& picture_;
    ByteReader bytes_;
    BitReader bits_;
    int& warnings_;
    std::array<DcHuffmanTable, 4> dcTables_;
    std::array<bool, 4> quantDefined_;
    std::array<std::uint16_t, 4> quantDc_;
    int restartInterval_ = 0;
    std::array<DecodingTable, 4> decoding_{};
    std::array<Plane, 3> planes_{};
    int maxH_ = 1, maxV_ = 1;
    int mcusAcross_ = 0, mcusDown_ = 0;
    std::int64_t pictureBlocks_ = 0;
    std::int64_t scans_ = 0;
    std::int64_t scannedBlocks_ = 0;
};

// libjpeg's inverse DCT at 1/8 scale: the dequantised DC over 8, rounded, plus 128. Its quantisation
// multipliers are 16-bit, and its range limit wraps values far outside the samples' range.
std::uint8_t SampleOf(std::int16_t coefficient, std::uint16_t quant)
{
    const std::int32_t value = (std::int32_t{coefficient} * static_cast<std::int16_t>(quant) + 4) >> 3;
    const std::int32_t wrapped = value & 1023;
    if (wrapped < 128)
        return static_cast<std::uint8_t>(wrapped + 128);
    if (wrapped < 512)
        return 255;
    if (wrapped < 896)
        return 0;
    return static_cast<std::uint8_t>(wrapped - 896);
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A component sampled half as finely both ways is transformed 2 x 2 at 1/8 scale, by libjpeg-turbo's
// SIMD code where the processor has it, whose 16-bit arithmetic gives the same value from the DC
// alone as long as the dequantised DC stays within the range an 8-bit picture's DC has (about
// +-1024). Beyond it (only a hostile file's table and coefficients get there) the file is left to
// libjpeg. Measured against it: every product from -4096 to 4091 gives libjpeg's sample; 4092 to
// 4095 round up to 512, which the range limit wraps to 0 where libjpeg gives 255.
constexpr std::int32_t kMinPlainProduct = -4096;
constexpr std::int32_t kMaxPlainProduct = 4091;

std::uint8_t SampleOfHalfSampled(std::int16_t coefficient, std::uint16_t quant)
{
    const std::int32_t product = std::int32_t{coefficient} * static_cast<std::int16_t>(quant);
    if (product < kMinPlainProduct || product > kMaxPlainProduct)
        Leave();
    return SampleOf(coefficient, quant);
}

// libjpeg's YCbCr to RGB conversion, with its tables' fixed-point arithmetic.
struct ColourTables {
    std::array<int, 256> crToRed{};
    std::array<int, 256> cbToBlue{};
    std::array<std::int32_t, 256> crToGreen{};
    std::array<std::int32_t, 256> cbToGreen{};

    ColourTables()
    {
        constexpr int kScaleBits = 16;
        constexpr std::int32_t kHalf = std::int32_t{1} << (kScaleBits - 1);
        const auto fix = [](double x) { return static_cast<std::int32_t>(x * (1 << kScaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crToRed[static_cast<std::size_t>(i)] = (fix(1.40200) * x + kHalf) >> kScaleBits;
            cbToBlue[static_cast<std::size_t>(i)] = (fix(1.77200) * x + kHalf) >> kScaleBits;
            crToGreen[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
            cbToGreen[static_cast<std::size_t>(i)] = -fix(0.34414) * x + kHalf;
        }
    }
};

void Decoder::Output(std::uint8_t* output, std::size_t stride) const
{
    static const ColourTables tables;
    const int width = static_cast<int>(CeilDiv(picture_.width, 8));
    const int height = static_cast<int>(CeilDiv(picture_.height, 8));
    // Each component's samples of one output row, brought up to the full width by repetition.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int c = 0; c < picture_.componentCount; ++c) {
            const DcComponent& component = picture_.components[static_cast<std::size_t>(c)];
            const Plane& plane = planes_[static_cast<std::size_t>(c)];
            const int blockRow = y * component.v / maxV_;
            const std::int16_t* row =
                plane.dc.data() + static_cast<std::size_t>(blockRow) * static_cast<std::size_t>(plane.stride);
            std::uint8_t* out = samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(width);
            const int repeat = maxH_ / component.h;
            const bool halfSampled = component.h * 2 == maxH_ && component.v * 2 == maxV_;
            for (int x = 0; x < width; ++x) {
                out[x] = halfSampled ? SampleOfHalfSampled(row[x / repeat], plane.quantDc)
                                     : SampleOf(row[x / repeat], plane.quantDc);
            }
        }
        auto* pixels = reinterpret_cast<std::uint32_t*>(output + static_cast<std::size_t>(y) * stride);
        const std::uint8_t* first = samples.data();
        const std::uint8_t* second = first + width;
        const std::uint8_t* third = second + width;
        for (int x = 0; x < width; ++x) {
            int red = first[x], green = first[x], blue = first[x];
            if (picture_.colours == DcColours::YCbCr) {
                const int luma = first[x], cb = second[x], cr = third[x];
                red = Clamp(luma + tables.crToRed[cr]);
                green = Clamp(luma + ((tables.cbToGreen[cb] + tables.crToGreen[cr]) >> 16));
                blue = Clamp(luma + tables.cbToBlue[cb]);
            } else if (picture_.colours == DcColours::Rgb) {
                green = second[x];
                blue = third[x];
            }
            pixels[x] = 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
                        static_cast<std::uint32_t>(blue);
        }
    }
}

}  // namespace

bool DcDecoderTakes(const DcPicture& picture)
{
    const bool grey = picture.componentCount == 1 && picture.colours == DcColours::Grey;
    const bool colour = picture.componentCount == 3 && picture.colours != DcColours::Grey;
    if (!grey && !colour)
        return false;
    if (picture.width < 1 || picture.height < 1)
        return false;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < picture.componentCount; ++c) {
        const DcComponent& component = picture.components[static_cast<std::size_t>(c)];
        if (component.h < 1 || component.h > 2 || component.v < 1 || component.v > 2)
            return false;
        maxH = std::max(maxH, component.h);
        maxV = std::max(maxV, component.v);
        for (int other = 0; other < c; ++other) {
            if (picture.components[static_cast<std::size_t>(other)].id == component.id)
                return false;
        }
    }
    // libjpeg's factors for reaching the luma grid: whole ones only.
    for (int c = 0; c < picture.componentCount; ++c) {
        const DcComponent& component = picture.components[static_cast<std::size_t>(c)];
        if (maxH % component.h != 0 || maxV % component.v != 0)
            return false;
    }
    const DcScanHeader& scan = picture.firstScan;
    if (scan.count < 1 || scan.count > 4)
        return false;
    for (int i = 0; i < scan.count; ++i) {
        if (scan.component[static_cast<std::size_t>(i)] < 0 ||
            scan.component[static_cast<std::size_t>(i)] >= picture.componentCount)
            return false;
    }
    return scan.ss == 0;
}

DcResult DecodeJpegDc(const DcPicture& picture, const DcByteSource& source, std::uint8_t* output, std::size_t stride,
                      int& warnings, std::size_t& dataUsed)
{
    if (!DcDecoderTakes(picture))
        return DcResult::NotHandled;
    try {
        Decoder decoder(picture, source, warnings);
        dataUsed = decoder.Run(output, stride);
    } catch (const LeaveToGeneralDecoder&) {
        return DcResult::NotHandled;
    } catch (const SourceFailed&) {
        return DcResult::ReadFailed;
    }
    return DcResult::Decoded;
}

}  // namespace platform
