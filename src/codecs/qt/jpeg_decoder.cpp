#include "codecs/qt/jpeg_decoder.h"

#include "codecs/jpeg_dc_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include <jerror.h>  // the message codes; needs jpeglib.h first

namespace platform {
namespace {

// Red, green and blue land in the QImage's 32-bit words as they are laid out in memory. The alpha forms
// ask libjpeg-turbo for a filler byte of 0xff; its "X" forms leave that byte undefined, and RGB32 needs it.
constexpr J_COLOR_SPACE kRgb32ColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// libjpeg asks for at most a few rows at a time; reading several per call saves it buffering them.
constexpr int kRowsPerRead = 8;

// A file is read in chunks of this size.
constexpr std::size_t kChunkBytes = 64 * 1024;

// What a source hands libjpeg when the data has ended: an end-of-image marker, as libjpeg's own
// sources do, so that it ends where the data does.
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
constexpr JOCTET kStartOfScan = 0xDA;
// The filter below may hand on a few bytes more than a piece holds: a marker or scan header whose
// first bytes came with the piece before.
constexpr std::size_t kFilterSlack = 32;

enum class CmykStorage { None, Plain, Inverted };

std::int64_t BitmapBytes(std::int64_t width, std::int64_t height)
{
    return width * height * 4;  // RGB32
}

bool PixelCountWithinLimit(std::int64_t width, std::int64_t height) { return width * height <= kMaxJpegPixels; }

// Takes the AC scans out of a progressive file's data as it streams past, so that libjpeg reads only
// what a picture at 1/8 scale is made from: every other marker segment, and the DC scans with their
// data. (Chroma of half the luma's resolution is transformed 2 x 2 there, from its DC coefficient and
// its lowest AC ones; without them it comes out as its block's mean, which after the preview's
// shrink differs from the full decode by about a level.) A scan's data ends at the first marker that
// is neither a stuffed 0xFF nor a restart marker.
class AcScanFilter {
public:
    AcScanFilter() = default;
    // Drops every scan, DC scans too, from the data of the current one on, and counts the scans it
    // drops by component: what is left of a file once the picture is out, walked only to find that
    // it ends as a file should and has no more scans than a decode would be let read.
    struct DropAll {};
    explicit AcScanFilter(DropAll) : keep_(false), dropAll_(true) {}

    // Whether an end-of-image marker has gone through.
    bool EndSeen() const { return state_ == State::Rest; }
    // With DropAll: a scan header that no decoder would take was seen.
    bool Broken() const { return broken_; }
    // With DropAll: the scans dropped after the current one, and how many of them held each
    // component id.
    int DroppedScans() const { return droppedScans_; }
    int ScansOfComponent(int id) const { return scansOfComponent_[static_cast<std::size_t>(id) & 255]; }

    // Starts inside the data of the scan whose header libjpeg has just read.
    std::size_t Run(const JOCTET* in, std::size_t count, JOCTET* out)
    {
        JOCTET* const start = out;
        const JOCTET* const end = in + count;
        while (in < end) {
            const JOCTET byte = *in;
            switch (state_) {
            case State::Data: {
                const void* mark = std::memchr(in, 0xFF, static_cast<std::size_t>(end - in));
                const JOCTET* stop = mark ? static_cast<const JOCTET*>(mark) : end;
                if (keep_) {
                    std::memcpy(out, in, static_cast<std::size_t>(stop - in));
                    out += stop - in;
                }
                in = stop;
                if (mark) {
                    state_ = State::DataFF;
                    ++in;
                }
                continue;
            }
            case State::DataFF:
                if (byte == 0x00 || IsRestart(byte)) {
                    if (keep_) {
                        *out++ = 0xFF;
                        *out++ = byte;
                    }
                    state_ = State::Data;
                } else if (byte != 0xFF) {
                    Marker(byte, out);
                }
                break;
            case State::Between:
                if (byte == 0xFF)
                    state_ = State::MarkerFF;
                else
                    *out++ = byte;  // stray bytes; libjpeg skips them with a warning
                break;
            case State::MarkerFF:
                if (byte == 0x00) {
                    *out++ = 0xFF;
                    *out++ = byte;
                    state_ = State::Between;
                } else if (byte != 0xFF) {
                    Marker(byte, out);
                }
                break;
            case State::Length:
                *out++ = byte;
                length_ = length_ << 8 | byte;
                if (++lengthBytes_ == 2) {
                    remaining_ = length_ >= 2 ? length_ - 2 : 0;
                    state_ = remaining_ > 0 ? State::Segment : State::Between;
                }
                break;
            case State::Segment: {
                const std::size_t copied = std::min(remaining_, static_cast<std::size_t>(end - in));
                std::memcpy(out, in, copied);
                out += copied;
                in += copied;
                remaining_ -= copied;
                if (remaining_ == 0)
                    state_ = State::Between;
                continue;
            }
            case State::ScanHeader:
                header_[headerBytes_++] = byte;
                if (headerBytes_ == 2) {
                    scanHeaderLength_ = std::size_t{header_[0]} << 8 | header_[1];
                    if (scanHeaderLength_ < 2 || scanHeaderLength_ > sizeof header_) {
                        // Not a header of any scan: libjpeg is handed it as it is, and fails it.
                        broken_ = broken_ || dropAll_;
                        *out++ = 0xFF;
                        *out++ = kStartOfScan;
                        *out++ = header_[0];
                        *out++ = header_[1];
                        remaining_ = scanHeaderLength_ >= 2 ? scanHeaderLength_ - 2 : 0;
                        state_ = State::Segment;
                        break;
                    }
                }
                if (headerBytes_ >= 2 && headerBytes_ == scanHeaderLength_)
                    EndScanHeader(out);
                break;
            case State::Rest:
                std::memcpy(out, in, static_cast<std::size_t>(end - in));
                out += end - in;
                in = end;
                continue;
            }
            ++in;
        }
        return static_cast<std::size_t>(out - start);
    }

private:
    enum class State { Data, DataFF, Between, MarkerFF, Length, Segment, ScanHeader, Rest };

    static bool IsRestart(JOCTET marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

    void Marker(JOCTET marker, JOCTET*& out)
    {
        if (marker == kStartOfScan) {
            headerBytes_ = 0;
            state_ = State::ScanHeader;
            return;
        }
        *out++ = 0xFF;
        *out++ = marker;
        if (marker == JPEG_EOI) {
            state_ = State::Rest;
        } else if (marker == 0xD8 || marker == 0x01 || IsRestart(marker)) {
            state_ = State::Between;  // markers without a segment
        } else {
            length_ = 0;
            lengthBytes_ = 0;
            state_ = State::Length;
        }
    }

    // A scan's header: length, component count, two bytes a component, then Ss, Se and Ah/Al.
    void EndScanHeader(JOCTET*& out)
    {
        const std::size_t components = headerBytes_ > 2 ? header_[2] : 0;
        const std::size_t spectralStart = 3 + 2 * components;
        const bool acScan = spectralStart < headerBytes_ && header_[spectralStart] != 0;
        keep_ = !acScan && !dropAll_;
        if (dropAll_) {
            // A header libjpeg would refuse: no component or more than four, or a length that does
            // not fit them.
            if (components < 1 || components > 4 || headerBytes_ != 2 + 1 + 2 * components + 3)
                broken_ = true;
            ++droppedScans_;
            for (std::size_t i = 0; i < components && 3 + 2 * i < headerBytes_; ++i)
                ++scansOfComponent_[header_[3 + 2 * i]];
        }
        if (keep_) {
            *out++ = 0xFF;
            *out++ = kStartOfScan;
            std::memcpy(out, header_, headerBytes_);
            out += headerBytes_;
        }
        state_ = State::Data;
    }

    State state_ = State::Data;
    bool keep_ = true;
    bool dropAll_ = false;
    bool broken_ = false;
    int droppedScans_ = 0;
    std::array<int, 256> scansOfComponent_{};
    std::size_t length_ = 0;
    int lengthBytes_ = 0;
    std::size_t remaining_ = 0;
    JOCTET header_[2 + 1 + 2 * 4 + 3] = {};
    std::size_t headerBytes_ = 0;
    std::size_t scanHeaderLength_ = 0;
};

// The one owner of a libjpeg decompressor and of the state its callbacks reach through client_data.
// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the setjmp
// in RunGuarded, and this owner's destructor then releases what libjpeg allocated.
struct Decompressor {
    Decompressor();
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info{};  // zeroed, so destroying it before it was created is harmless
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jumpBack;

    jpeg_source_mgr source{};
    std::span<const std::uint8_t> data;  // the whole file, or
    QIODevice* device = nullptr;         // the file, read in chunks into chunk
    std::unique_ptr<JOCTET[]> chunk;
    bool dataEnded = false;  // the source ran out of data before libjpeg saw an end marker
    std::int64_t memoryLimit = kMaxBitmapBytes;
    bool stopAfterDc = false;  // a progressive picture at 1/8 scale: only DC coefficients matter
    // A progressive picture at 2/8 to 7/8 scale whose decode may stop early: once every coefficient of
    // the top-left square of this many coefficients a side has come in once, at whatever precision
    // (0: every scan is read).
    int firstPassSquare = 0;
    AcScanFilter filter;                 // with stopAfterDc, what libjpeg is handed
    std::span<const JOCTET> unfiltered;  // read, not yet through the filter
    std::unique_ptr<JOCTET[]> filtered;
    std::unique_ptr<JOCTET[]> walked;  // with firstPassSquare, where the walk of the file's rest writes
    bool keepCmyk = false;             // CMYK stays ink bytes
    bool ownDcDecoder = true;          // with stopAfterDc, the program's own decoder of the DC scans
    // That decoder left the file to libjpeg, or a decode stopped early found the data cut short: decode
    // it again, every scan through libjpeg.
    bool leftToGeneral = false;
    bool fromDcDecoder = false;
    std::int64_t dcDataEnd = 0;           // with fromDcDecoder, where its last scan's data ends in the file
    qint64 deviceStart = 0;               // the device's position at the start
    std::uint32_t scannedComponents = 0;  // a bit for each component that a scan has held
    CmykStorage cmyk = CmykStorage::None;
    std::uint8_t* output = nullptr;  // the first row of the QImage that receives the picture
    std::size_t outputStride = 0;
    JDIMENSION outputWidth = 0;
    JDIMENSION outputHeight = 0;
    int warningCount = 0;
    int countedScans = 0;  // the scans whose blocks are in scannedBlocks
    std::int64_t scannedBlocks = 0;
};

Decompressor& OwnerOf(j_common_ptr info) { return *static_cast<Decompressor*>(info->client_data); }

[[noreturn]] void JumpBack(Decompressor& decompressor) { std::longjmp(decompressor.jumpBack, 1); }

[[noreturn]] void ExitWithError(j_common_ptr info) { JumpBack(OwnerOf(info)); }

bool IsRestartMarker(int marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

// The program keeps no log, so libjpeg's messages are counted, not printed. Data that ends early makes
// libjpeg pad the rest of the picture with grey; such a file counts as undecodable, so decoding stops at
// once instead of producing the padding. The end of the data alone does not tell: libjpeg reads ahead
// for the last rows, so a file that lacks only its end marker meets the end of its data too. What
// tells is whether the Huffman decoder still needs bits there (below), and, once the picture is out,
// whether every component and coefficient arrived (AllDataArrived). An arithmetic decoder pads with
// zeros without a word, so for it the end of the data is the end of the picture.
void CountWarning(j_common_ptr info, int messageLevel)
{
    if (messageLevel >= 0)
        return;  // trace output
    Decompressor& decompressor = OwnerOf(info);
    ++decompressor.warningCount;
    ++info->err->num_warnings;
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        decompressor.dataEnded = true;
        if (decompressor.info.arith_code)
            JumpBack(decompressor);
    }
    // The data of a scan ends at the next marker. When the Huffman decoder still needs bits there, the
    // rest of the scan would be made up: past a restart marker that is the damaged rest of one
    // interval, which libjpeg resynchronises after; past any other marker the data simply ended.
    if (info->err->msg_code == JWRN_HIT_MARKER && !IsRestartMarker(decompressor.info.unread_marker))
        JumpBack(decompressor);
}

void DiscardMessage(j_common_ptr) {}

std::int64_t BlocksOf(const jpeg_component_info& component)
{
    return std::int64_t{component.width_in_blocks} * component.height_in_blocks;
}

// libjpeg calls this between the steps of its input, and the scan number grows at every scan header.
// A hostile progressive file can repeat scans without end, each one a pass over the whole picture; a
// scan costs in proportion to the picture, so besides their number the blocks that all scans
// together cover are limited too.
void LimitInput(j_common_ptr common)
{
    Decompressor& decompressor = OwnerOf(common);
    const jpeg_decompress_struct& info = decompressor.info;
    if (info.input_scan_number > decompressor.countedScans) {
        decompressor.countedScans = info.input_scan_number;
        std::int64_t pictureBlocks = 0;
        for (int i = 0; i < info.num_components; ++i)
            pictureBlocks += BlocksOf(info.comp_info[i]);
        for (int i = 0; i < info.comps_in_scan; ++i) {
            decompressor.scannedBlocks += BlocksOf(*info.cur_comp_info[i]);
            decompressor.scannedComponents |= std::uint32_t{1} << (info.cur_comp_info[i]->component_index & 31);
        }
        if (!JpegScansWithinLimits(info.input_scan_number, decompressor.scannedBlocks, pictureBlocks))
            JumpBack(decompressor);
    }
}

Decompressor::Decompressor()
{
    info.err = jpeg_std_error(&errors);
    errors.error_exit = ExitWithError;
    errors.emit_message = CountWarning;
    errors.output_message = DiscardMessage;
    info.client_data = this;
    progress.progress_monitor = LimitInput;
}

using Step = void (*)(Decompressor&);

// The only function that calls setjmp. It creates no object and changes no local after the call, so
// a jump back finds nothing to destroy and nothing clobbered; each step keeps to trivial locals too.
bool RunGuarded(Decompressor& decompressor, Step step)
{
    if (setjmp(decompressor.jumpBack) != 0)
        return false;
    step(decompressor);
    return true;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

void HandOverEndOfImage(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    WARNMS(info, JWRN_JPEG_EOF);
}

// Hands libjpeg the next piece of the data: the unfiltered rest when there is one, else a chunk read
// from the device; the end of the data is an end-of-image marker.
bool NextRaw(Decompressor& decompressor, std::span<const JOCTET>& raw)
{
    if (!decompressor.unfiltered.empty()) {
        const std::size_t count = std::min(decompressor.unfiltered.size(), kChunkBytes);
        raw = decompressor.unfiltered.first(count);
        decompressor.unfiltered = decompressor.unfiltered.subspan(count);
        return true;
    }
    if (!decompressor.device)
        return false;  // the memory source hands over all of its data at the start
    const qint64 read = decompressor.device->read(reinterpret_cast<char*>(decompressor.chunk.get()), kChunkBytes);
    if (read < 0)
        JumpBack(decompressor);  // a read error is no end of the data
    raw = std::span<const JOCTET>(decompressor.chunk.get(), static_cast<std::size_t>(read));
    return read > 0;
}

boolean FillInput(j_decompress_ptr info)
{
    Decompressor& decompressor = OwnerOf(reinterpret_cast<j_common_ptr>(info));
    std::span<const JOCTET> raw;
    while (NextRaw(decompressor, raw)) {
        if (!decompressor.filtered) {
            info->src->next_input_byte = raw.data();
            info->src->bytes_in_buffer = raw.size();
            return TRUE;
        }
        const std::size_t count = decompressor.filter.Run(raw.data(), raw.size(), decompressor.filtered.get());
        if (count > 0) {
            info->src->next_input_byte = decompressor.filtered.get();
            info->src->bytes_in_buffer = count;
            return TRUE;
        }
    }
    HandOverEndOfImage(info);
    return TRUE;
}

// From here on, libjpeg is handed the data without its AC scans. What it has not taken yet of the
// piece it holds goes through the filter first.
bool StartFilteringAcScans(Decompressor& decompressor)
{
    decompressor.filtered.reset(new (std::nothrow) JOCTET[kChunkBytes + kFilterSlack]);
    if (!decompressor.filtered)
        return false;
    jpeg_source_mgr& source = decompressor.source;
    if (source.next_input_byte != kEndOfImage)
        decompressor.unfiltered = std::span<const JOCTET>(source.next_input_byte, source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    return true;
}

void SkipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& source = *info->src;
    while (count > 0) {
        if (source.bytes_in_buffer == 0)
            source.fill_input_buffer(info);
        const std::size_t skipped = std::min(source.bytes_in_buffer, static_cast<std::size_t>(count));
        source.next_input_byte += skipped;
        source.bytes_in_buffer -= skipped;
        count -= static_cast<long>(skipped);
    }
}

void ReadHeader(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_create_decompress(&info);  // keeps err and client_data, zeroes the rest
    info.progress = &decompressor.progress;
    // A progressive picture keeps all its coefficients in libjpeg's own memory; past this, it fails.
    info.mem->max_memory_to_use = static_cast<long>(decompressor.memoryLimit);
    jpeg_source_mgr& source = decompressor.source;
    source.init_source = InitSource;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.fill_input_buffer = FillInput;
    if (decompressor.device) {
        source.next_input_byte = nullptr;
        source.bytes_in_buffer = 0;
    } else {
        source.next_input_byte = decompressor.data.data();
        source.bytes_in_buffer = decompressor.data.size();
    }
    info.src = &source;
    jpeg_read_header(&info, TRUE);
}

void CalculateOutputSize(Decompressor& decompressor) { jpeg_calc_output_dimensions(&decompressor.info); }

std::uint8_t MultiplyScaled(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Rewrites one row of CMYK samples, decoded into the image's own row, as 0xffRRGGBB words. A pixel
// takes the same four bytes in both forms and is read before it is written, so this works in place.
void ConvertCmykRow(std::uint8_t* row, JDIMENSION width, CmykStorage storage)
{
    for (JDIMENSION x = 0; x < width; ++x) {
        std::uint8_t* pixel = row + std::size_t{x} * 4;
        // Inverted storage (Adobe's) holds 255 - ink, which is what the products below need.
        int cyan = pixel[0], magenta = pixel[1], yellow = pixel[2], black = pixel[3];
        if (storage == CmykStorage::Plain) {
            cyan = 255 - cyan;
            magenta = 255 - magenta;
            yellow = 255 - yellow;
            black = 255 - black;
        }
        const QRgb colour =
            qRgb(MultiplyScaled(cyan, black), MultiplyScaled(magenta, black), MultiplyScaled(yellow, black));
        std::memcpy(pixel, &colour, sizeof colour);
    }
}

// Whether every coefficient of every component has arrived at full precision (the DC coefficients,
// when only they matter). A sequential picture has them all once each component was in a scan.
bool AllDataArrived(const Decompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.progressive_mode)
        return decompressor.scannedComponents == (std::uint32_t{1} << info.num_components) - 1;
    if (!info.coef_bits)
        return false;
    const int coefficients = decompressor.stopAfterDc ? 1 : DCTSIZE2;
    for (int component = 0; component < info.num_components; ++component) {
        for (int k = 0; k < coefficients; ++k) {
            if (info.coef_bits[component][k] != 0)
                return false;
        }
    }
    return true;
}

// The zig-zag position of each coefficient of a block, by row and column: the numbering of a scan's
// spectral selection and of libjpeg's coef_bits.
constexpr int kZigZagOf[DCTSIZE][DCTSIZE] = {
    {0, 1, 5, 6, 14, 15, 27, 28},     {2, 4, 7, 13, 16, 26, 29, 42},    {3, 8, 12, 17, 25, 30, 41, 43},
    {9, 11, 18, 24, 31, 40, 44, 53},  {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63},
};

// With firstPassSquare: whether every coefficient of that square, in every component, has come in at
// least once (coef_bits holds -1 for one that has not).
bool FirstPassesArrived(const Decompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.coef_bits)
        return false;
    const int side = decompressor.firstPassSquare;
    for (int component = 0; component < info.num_components; ++component) {
        for (int row = 0; row < side; ++row) {
            for (int column = 0; column < side; ++column) {
                if (info.coef_bits[component][kZigZagOf[row][column]] < 0)
                    return false;
            }
        }
    }
    return true;
}

// What a decode that may stop early waits for: the DC coefficients complete at 1/8 scale, the first
// passes of the square the scaled output is made from at other reduced scales.
bool NeededDataArrived(const Decompressor& decompressor)
{
    return decompressor.firstPassSquare > 0 ? FirstPassesArrived(decompressor) : AllDataArrived(decompressor);
}

// Buffered-image mode: reads scans until the coefficients the output needs are in (NeededDataArrived)
// or the data ends, then makes one output pass from the coefficients read so far. jpeg_finish_output then reads on to
// the next scan header that comes through the filter, or to the end of the image, and fails on a broken marker segment
// on the way; no data of a scan is decoded there.
void ReadUntilDcComplete(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    for (;;) {
        const int status = jpeg_consume_input(&info);
        LimitInput(reinterpret_cast<j_common_ptr>(&info));
        if (status == JPEG_SUSPENDED)
            JumpBack(decompressor);  // no source here suspends
        if (status == JPEG_REACHED_EOI)
            break;
        if (status == JPEG_SCAN_COMPLETED && NeededDataArrived(decompressor))
            break;
    }
    // At the end of the image a picture at M/8 is what the full decode would make of the same scans.
    if (!NeededDataArrived(decompressor) && !(decompressor.firstPassSquare > 0 && jpeg_input_complete(&info)))
        JumpBack(decompressor);
    jpeg_start_output(&info, info.input_scan_number);
}

// After an early stop short of the end of the image: walks the rest of the file without decoding it,
// so that the decode fails where reading every scan would fail for what this can tell: more scans
// than kMaxProgressiveScans, scans covering more blocks than JpegScansWithinLimits lets through, a
// scan of a component the frame lacks, or a scan header of the wrong length or component count. Data that ends before
// its end-of-image marker leaves the file to a decode of every scan (leftToGeneral).
// Whether the scans read by libjpeg and those the walk has passed so far keep within the limits a
// decode of every scan applies, and hold only components of the frame, in headers a decoder takes.
bool WalkWithinLimits(const Decompressor& decompressor, const AcScanFilter& walk)
{
    const jpeg_decompress_struct& info = decompressor.info;
    std::int64_t pictureBlocks = 0;
    std::int64_t scannedBlocks = decompressor.scannedBlocks;
    int walkedComponents = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        pictureBlocks += BlocksOf(component);
        const int scans = walk.ScansOfComponent(component.component_id);
        scannedBlocks += scans * BlocksOf(component);
        walkedComponents += scans;
    }
    int heldComponents = 0;
    for (int id = 0; id < 256; ++id)
        heldComponents += walk.ScansOfComponent(id);
    return !walk.Broken() && heldComponents == walkedComponents &&
           JpegScansWithinLimits(decompressor.countedScans + walk.DroppedScans(), scannedBlocks, pictureBlocks);
}

void ConfirmTheRestOfTheFile(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    if (decompressor.dataEnded)
        JumpBack(decompressor);
    if (jpeg_input_complete(&info))
        return;
    LimitInput(reinterpret_cast<j_common_ptr>(&info));  // the scan whose header libjpeg has just read
    AcScanFilter walk{AcScanFilter::DropAll{}};
    jpeg_source_mgr& source = decompressor.source;
    std::span<const JOCTET> held(source.next_input_byte, source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    std::span<const JOCTET> piece;
    while (!walk.EndSeen()) {
        if (!held.empty()) {
            piece = held.first(std::min(held.size(), kChunkBytes));
            held = held.subspan(piece.size());
        } else if (!NextRaw(decompressor, piece)) {
            // The data ends before the end of the image. Whether the full decode stands depends on
            // whether the last scan's data is complete, which only decoding it tells: the file is
            // decoded again, every scan of it.
            decompressor.leftToGeneral = true;
            JumpBack(decompressor);
        }
        walk.Run(piece.data(), piece.size(), decompressor.walked.get());  // only markers come out
        // As a decode of every scan would, this stops at the first scan past the limits.
        if (!WalkWithinLimits(decompressor, walk))
            JumpBack(decompressor);
    }
}

void Decompress(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_start_decompress(&info);
    if (info.output_width != decompressor.outputWidth || info.output_height != decompressor.outputHeight ||
        info.output_components != 4)
        JumpBack(decompressor);
    const bool stopsEarly = decompressor.stopAfterDc || decompressor.firstPassSquare > 0;
    if (stopsEarly)
        ReadUntilDcComplete(decompressor);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[kRowsPerRead];
        const JDIMENSION first = info.output_scanline;
        JDIMENSION wanted = 0;
        for (; wanted < kRowsPerRead && first + wanted < info.output_height; ++wanted)
            rows[wanted] = decompressor.output + std::size_t{first + wanted} * decompressor.outputStride;
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, wanted);
        if (read == 0)
            JumpBack(decompressor);  // only a suspending data source gives none, and memory never suspends
        if (decompressor.cmyk != CmykStorage::None && !decompressor.keepCmyk) {
            for (JDIMENSION i = 0; i < read; ++i)
                ConvertCmykRow(rows[i], info.output_width, decompressor.cmyk);
        }
    }
    if (stopsEarly) {
        jpeg_finish_output(&info);
        if (decompressor.firstPassSquare > 0) {
            if (jpeg_input_complete(&info)) {
                // Every scan was read: the picture stands or falls as the full decode's would.
                if (decompressor.dataEnded && !AllDataArrived(decompressor))
                    JumpBack(decompressor);
            } else {
                ConfirmTheRestOfTheFile(decompressor);
            }
        }
        return;  // the rest of the file is not needed; destroying the decompressor ends it
    }
    // Every scan is in by now (a picture of several scans is read whole before its first row is out),
    // and libjpeg frees what tells it with the picture's memory when it finishes.
    const bool complete = AllDataArrived(decompressor);
    jpeg_finish_decompress(&info);
    if (decompressor.dataEnded && !complete)
        JumpBack(decompressor);
}

bool ChooseOutputColourSpace(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        info.out_color_space = kRgb32ColourSpace;
        decompressor.cmyk = CmykStorage::None;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK back into CMYK; the byte order of RGB32 is ours to produce.
        info.out_color_space = JCS_CMYK;
        decompressor.cmyk = info.saw_Adobe_marker ? CmykStorage::Inverted : CmykStorage::Plain;
        return true;
    default:
        return false;
    }
}

// libjpeg's own rounding for an output scaled by eighths/8.
std::int64_t ScaledLength(std::int64_t length, int eighths) { return (length * eighths + 7) / 8; }

int ChooseEighths(QSize fullSize, const MinimumOutputSize& minimumOutput)
{
    if (!minimumOutput)
        return 8;
    const QSize wanted = minimumOutput(fullSize);
    for (int eighths = 1; eighths < 8; ++eighths) {
        if (ScaledLength(fullSize.width(), eighths) >= wanted.width() &&
            ScaledLength(fullSize.height(), eighths) >= wanted.height())
            return eighths;
    }
    return 8;
}

// libjpeg's memory for the coefficients of a progressive picture: 64 of two bytes for every block,
// the blocks padded to whole MCUs of the component.
std::int64_t CoefficientBytes(const jpeg_decompress_struct& info)
{
    std::int64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        const std::int64_t across = (std::int64_t{component.width_in_blocks} + component.h_samp_factor - 1) /
                                    component.h_samp_factor * component.h_samp_factor;
        const std::int64_t down = (std::int64_t{component.height_in_blocks} + component.v_samp_factor - 1) /
                                  component.v_samp_factor * component.v_samp_factor;
        bytes += across * down * DCTSIZE2 * static_cast<std::int64_t>(sizeof(JCOEF));
    }
    return bytes;
}

// What libjpeg allocates at 1/8 scale besides the coefficients, generously.
constexpr std::int64_t kDcDecodeOverheadBytes = std::int64_t{8} << 20;

// Whether the program's own decoder takes the picture whose header libjpeg has read, up to the first
// scan's header; if so, what it needs of that header. It takes only what libjpeg would decode within
// the memory limit, so that a file libjpeg fails for its size fails the same way.
bool DescribeForDcDecoder(const Decompressor& decompressor, DcPicture& picture)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.progressive_mode || info.arith_code || info.data_precision != 8 || info.num_components > 3)
        return false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        picture.colours = DcColours::Grey;
        break;
    case JCS_YCbCr:
        picture.colours = DcColours::YCbCr;
        break;
    case JCS_RGB:
        picture.colours = DcColours::Rgb;
        break;
    default:
        return false;
    }
    if (std::int64_t{info.output_width} != ScaledLength(info.image_width, 1) ||
        std::int64_t{info.output_height} != ScaledLength(info.image_height, 1))
        return false;
    const std::int64_t outputBytes = BitmapBytes(info.output_width, info.output_height);
    const std::int64_t budget =
        decompressor.memoryLimit < kMaxBitmapBytes ? decompressor.memoryLimit - outputBytes : decompressor.memoryLimit;
    if (outputBytes > kMaxBitmapBytes || CoefficientBytes(info) + kDcDecodeOverheadBytes > budget)
        return false;
    picture.width = static_cast<int>(info.image_width);
    picture.height = static_cast<int>(info.image_height);
    picture.componentCount = info.num_components;
    std::int64_t pictureBlocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        picture.components[static_cast<std::size_t>(i)] = {component.component_id, component.h_samp_factor,
                                                           component.v_samp_factor, component.quant_tbl_no};
        pictureBlocks += BlocksOf(component);
    }
    for (std::size_t t = 0; t < NUM_HUFF_TBLS && t < picture.dcTables.size(); ++t) {
        const JHUFF_TBL* table = info.dc_huff_tbl_ptrs[t];
        if (!table)
            continue;
        DcHuffmanTable& ours = picture.dcTables[t];
        ours.defined = true;
        std::copy(std::begin(table->bits), std::end(table->bits), ours.bits.begin());
        std::copy(std::begin(table->huffval), std::end(table->huffval), ours.values.begin());
    }
    for (std::size_t t = 0; t < NUM_QUANT_TBLS && t < picture.quantDc.size(); ++t) {
        if (const JQUANT_TBL* table = info.quant_tbl_ptrs[t]) {
            picture.quantDefined[t] = true;
            picture.quantDc[t] = table->quantval[0];
        }
    }
    picture.restartInterval = static_cast<int>(info.restart_interval);
    DcScanHeader& scan = picture.firstScan;
    scan.count = info.comps_in_scan;
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        scan.component[static_cast<std::size_t>(i)] = info.cur_comp_info[i]->component_index;
        scan.dcTable[static_cast<std::size_t>(i)] = info.cur_comp_info[i]->dc_tbl_no;
    }
    scan.ss = info.Ss;
    scan.se = info.Se;
    scan.ah = info.Ah;
    scan.al = info.Al;
    picture.maxScans = kMaxProgressiveScans;
    picture.maxScannedBlocks = kMaxScanPasses * pictureBlocks + kFreeScannedBlocks;
    return DcDecoderTakes(picture);
}

// The pieces of the file for the DC decoder: what libjpeg has read and not yet taken, then the rest
// of the device in chunks. The memory source handed libjpeg all of its data at the start.
bool NextPiece(Decompressor& decompressor, std::span<const std::uint8_t>& piece)
{
    jpeg_source_mgr& source = decompressor.source;
    if (source.bytes_in_buffer > 0 && source.next_input_byte != kEndOfImage) {
        piece = std::span(source.next_input_byte, source.bytes_in_buffer);
        source.bytes_in_buffer = 0;
        return true;
    }
    source.bytes_in_buffer = 0;
    if (!decompressor.device || decompressor.dataEnded) {
        piece = {};
        return true;
    }
    const qint64 read = decompressor.device->read(reinterpret_cast<char*>(decompressor.chunk.get()), kChunkBytes);
    if (read < 0)
        return false;  // a read error (or a stop) is no end of the data
    piece = std::span<const std::uint8_t>(decompressor.chunk.get(), static_cast<std::size_t>(read));
    return true;
}

QImage DecodeDcScans(Decompressor& decompressor, const DcPicture& picture)
{
    const jpeg_decompress_struct& info = decompressor.info;
    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Where the first piece, what libjpeg holds unread, starts in the file.
    const jpeg_source_mgr& source = decompressor.source;
    const std::size_t held = source.next_input_byte == kEndOfImage ? 0 : source.bytes_in_buffer;
    const std::int64_t start =
        decompressor.device ? decompressor.device->pos() - decompressor.deviceStart - static_cast<std::int64_t>(held)
                            : static_cast<std::int64_t>(decompressor.data.size() - held);
    std::size_t used = 0;
    const DcResult result = DecodeJpegDc(
        picture, [&decompressor](std::span<const std::uint8_t>& piece) { return NextPiece(decompressor, piece); },
        image.bits(), static_cast<std::size_t>(image.bytesPerLine()), decompressor.warningCount, used);
    decompressor.dcDataEnd = start + static_cast<std::int64_t>(used);
    decompressor.fromDcDecoder = result == DcResult::Decoded;
    if (result == DcResult::Decoded)
        return image;
    decompressor.leftToGeneral = result == DcResult::NotHandled;
    return {};
}

QImage Decode(Decompressor& decompressor, const MinimumOutputSize& minimumOutput, bool firstPassesEnough,
              QSize& fullSize)
{
    jpeg_decompress_struct& info = decompressor.info;
    if (!RunGuarded(decompressor, ReadHeader))
        return {};
    // libjpeg refuses sizes above 65500, so both fit an int.
    fullSize = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    if (!PixelCountWithinLimit(info.image_width, info.image_height))
        return {};
    if (!ChooseOutputColourSpace(decompressor))
        return {};
    const int eighths = ChooseEighths(fullSize, minimumOutput);
    info.scale_num = static_cast<unsigned int>(eighths);
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    if (eighths == 1 && info.progressive_mode && !info.arith_code) {
        // At 1/8 scale a luma block becomes one pixel, made from its DC coefficient alone; chroma is
        // taken from its DC coefficients too.
        decompressor.stopAfterDc = true;
        info.buffered_image = TRUE;
        info.do_block_smoothing = FALSE;
    } else if (eighths < 8 && info.progressive_mode && !info.arith_code && firstPassesEnough) {
        // At M/8 scale a block becomes M x M pixels, made from the coefficients of its top-left
        // M x M square: the scans that bring those in once are read, the refinements after them not.
        decompressor.firstPassSquare = eighths;
        info.buffered_image = TRUE;
        info.do_block_smoothing = FALSE;
    }
    if (!RunGuarded(decompressor, CalculateOutputSize))
        return {};
    DcPicture dcPicture;
    if (decompressor.stopAfterDc && decompressor.ownDcDecoder && DescribeForDcDecoder(decompressor, dcPicture))
        return DecodeDcScans(decompressor, dcPicture);
    if (decompressor.stopAfterDc && !StartFilteringAcScans(decompressor))
        return {};
    if (decompressor.firstPassSquare > 0) {
        // Where the walk of the rest of the file puts what it lets through.
        decompressor.walked.reset(new (std::nothrow) JOCTET[kChunkBytes + kFilterSlack]);
        if (!decompressor.walked)
            return {};
    }
    const std::int64_t outputBytes = BitmapBytes(info.output_width, info.output_height);
    if (outputBytes > kMaxBitmapBytes)
        return {};
    if (decompressor.memoryLimit < kMaxBitmapBytes) {
        // A bounded decode: the bitmap counts against the limit too.
        if (outputBytes >= decompressor.memoryLimit)
            return {};
        info.mem->max_memory_to_use = static_cast<long>(decompressor.memoryLimit - outputBytes);
    }

    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    decompressor.output = image.bits();
    decompressor.outputStride = static_cast<std::size_t>(image.bytesPerLine());
    decompressor.outputWidth = info.output_width;
    decompressor.outputHeight = info.output_height;
    if (!RunGuarded(decompressor, Decompress))
        return {};
    return image;
}

bool StartsLikeJpeg(std::span<const std::uint8_t> data)
{
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

JpegDecodeResult Run(Decompressor& decompressor, const JpegDecodeOptions& options)
{
    JpegDecodeResult result;
    decompressor.memoryLimit = std::min(options.memoryLimit, kMaxBitmapBytes);
    decompressor.ownDcDecoder = options.ownDcDecoder;
    decompressor.keepCmyk = options.keepCmyk;
    // libjpeg reports its own allocation failures through the error exit; what C++ allocates around
    // it fails the picture too.
    try {
        result.image = Decode(decompressor, options.minimumOutput, options.firstPassesEnough, result.fullSize);
    } catch (const std::bad_alloc&) {
        result.image = QImage();
    }
    result.warningCount = decompressor.warningCount;
    result.fromDcDecoder = decompressor.fromDcDecoder && !result.image.isNull();
    result.cmyk = decompressor.keepCmyk && decompressor.cmyk != CmykStorage::None;
    result.cmykInverted = result.cmyk && decompressor.cmyk == CmykStorage::Inverted;
    result.grey = decompressor.info.jpeg_color_space == JCS_GRAYSCALE;
    result.dcDataEnd = result.fromDcDecoder ? decompressor.dcDataEnd : 0;
    return result;
}

// What the marker walk needs of a frame header's component: its id and the blocks it has.
struct FrameComponent {
    int id = 0;
    std::int64_t blocks = 0;
};

// The frames libjpeg decodes: baseline, extended and progressive, Huffman or arithmetic coded.
bool IsDecodableFrame(std::uint8_t marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

std::int64_t BlocksAcross(std::int64_t length, int factor, int maxFactor)
{
    const std::int64_t unit = std::int64_t{maxFactor} * DCTSIZE;
    return (length * factor + unit - 1) / unit;  // libjpeg's width_in_blocks and height_in_blocks
}

// Where the entropy-coded data that starts at `at` ends: at the 0xFF of the first marker that is
// neither a stuffed 0xFF nor a restart marker (those belong to the scan), or at the end of the data.
std::size_t EndOfScanData(std::span<const std::uint8_t> data, std::size_t at)
{
    while (at < data.size()) {
        const void* mark = std::memchr(data.data() + at, 0xFF, data.size() - at);
        if (!mark)
            return data.size();
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data.data());
        std::size_t next = at + 1;
        while (next < data.size() && data[next] == 0xFF)
            ++next;
        if (next >= data.size())
            return data.size();
        if (data[next] != 0x00 && !IsRestartMarker(data[next]))
            return at;
        at = next + 1;
    }
    return data.size();
}

}  // namespace

bool JpegSizeWithinLimits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && PixelCountWithinLimit(width, height) &&
           BitmapBytes(width, height) <= kMaxBitmapBytes;
}

bool JpegScansWithinLimits(std::int64_t scans, std::int64_t scannedBlocks, std::int64_t pictureBlocks)
{
    return scans <= kMaxProgressiveScans && scannedBlocks <= kMaxScanPasses * pictureBlocks + kFreeScannedBlocks;
}

JpegLimitCheck CheckJpegLimits(std::span<const std::uint8_t> data)
{
    if (!StartsLikeJpeg(data))
        return JpegLimitCheck::Unreadable;
    FrameComponent components[MAX_COMPONENTS];
    int componentCount = 0;
    std::int64_t pictureBlocks = 0;
    std::int64_t scans = 0;
    std::int64_t scannedBlocks = 0;
    std::size_t at = 2;
    for (;;) {
        // As libjpeg does, bytes where a marker should be are skipped, and so are 0xFF fill bytes.
        const void* mark = at < data.size() ? std::memchr(data.data() + at, 0xFF, data.size() - at) : nullptr;
        if (!mark)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data.data());
        while (at < data.size() && data[at] == 0xFF)
            ++at;
        if (at >= data.size())
            break;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || IsRestartMarker(marker))
            continue;  // no segment follows
        if (marker == JPEG_EOI)
            break;
        if (marker == 0xD8)
            return JpegLimitCheck::Unreadable;  // a second start of image, which libjpeg refuses
        if (data.size() - at < 2)
            break;
        const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
        if (length < 2 || length > data.size() - at)
            break;  // the data ends inside the segment: nothing further can cost anything
        const std::span<const std::uint8_t> segment = data.subspan(at + 2, length - 2);
        at += length;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // A frame header: precision, height, width, then id, sampling and table of each component.
            if (componentCount > 0 || !IsDecodableFrame(marker) || segment.size() < 6)
                return JpegLimitCheck::Unreadable;
            const std::int64_t height = std::int64_t{segment[1]} << 8 | segment[2];
            const std::int64_t width = std::int64_t{segment[3]} << 8 | segment[4];
            const int count = segment[5];
            if (count < 1 || count > MAX_COMPONENTS || segment.size() != 6 + 3 * std::size_t(count) || width == 0 ||
                height == 0)
                return JpegLimitCheck::Unreadable;
            if (!JpegSizeWithinLimits(width, height))
                return JpegLimitCheck::Beyond;
            int maxH = 1, maxV = 1;
            for (int i = 0; i < count; ++i) {
                const int h = segment[7 + 3 * i] >> 4, v = segment[7 + 3 * i] & 15;
                if (h < 1 || h > MAX_SAMP_FACTOR || v < 1 || v > MAX_SAMP_FACTOR)
                    return JpegLimitCheck::Unreadable;
                maxH = std::max(maxH, h);
                maxV = std::max(maxV, v);
            }
            for (int i = 0; i < count; ++i) {
                const int h = segment[7 + 3 * i] >> 4, v = segment[7 + 3 * i] & 15;
                components[i].id = segment[6 + 3 * i];
                components[i].blocks = BlocksAcross(width, h, maxH) * BlocksAcross(height, v, maxV);
                pictureBlocks += components[i].blocks;
            }
            componentCount = count;
        } else if (marker == kStartOfScan) {
            // A scan header: the component count, then each component's id and tables, then Ss, Se, Ah/Al.
            const std::size_t count = segment.empty() ? 0 : segment[0];
            if (componentCount == 0 || count < 1 || count > MAX_COMPS_IN_SCAN || segment.size() != 4 + 2 * count)
                return JpegLimitCheck::Unreadable;
            for (std::size_t i = 0; i < count; ++i) {
                const FrameComponent* const begin = components;
                const FrameComponent* const end = begin + componentCount;
                const FrameComponent* found =
                    std::find_if(begin, end, [&](const FrameComponent& c) { return c.id == segment[1 + 2 * i]; });
                if (found == end)
                    return JpegLimitCheck::Unreadable;
                scannedBlocks += found->blocks;
            }
            if (!JpegScansWithinLimits(++scans, scannedBlocks, pictureBlocks))
                return JpegLimitCheck::Beyond;
            at = EndOfScanData(data, at);
        }
    }
    return componentCount > 0 && scans > 0 ? JpegLimitCheck::Within : JpegLimitCheck::Unreadable;
}

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const MinimumOutputSize& minimumOutput)
{
    return DecodeJpeg(data, JpegDecodeOptions{minimumOutput});
}

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const JpegDecodeOptions& options)
{
    if (!StartsLikeJpeg(data))
        return {};
    {
        Decompressor decompressor;
        decompressor.data = data;
        JpegDecodeResult result = Run(decompressor, options);
        if (!decompressor.leftToGeneral)
            return result;
    }
    JpegDecodeOptions general = options;
    general.ownDcDecoder = false;
    general.firstPassesEnough = false;
    Decompressor decompressor;
    decompressor.data = data;
    return Run(decompressor, general);
}

JpegDecodeResult DecodeJpeg(QIODevice& source, const JpegDecodeOptions& options)
{
    const QByteArray start = source.peek(2);
    if (start.size() < 2 || static_cast<std::uint8_t>(start[0]) != 0xFF || static_cast<std::uint8_t>(start[1]) != 0xD8)
        return {};
    const qint64 startPosition = source.pos();
    JpegDecodeOptions general = options;
    for (;;) {
        Decompressor decompressor;
        decompressor.device = &source;
        decompressor.deviceStart = startPosition;
        decompressor.chunk.reset(new (std::nothrow) JOCTET[kChunkBytes]);
        if (!decompressor.chunk)
            return {};
        JpegDecodeResult result = Run(decompressor, general);
        if (!decompressor.leftToGeneral)
            return result;
        // The file again from its start, all of it through libjpeg.
        if (!source.seek(startPosition))
            return {};
        general.ownDcDecoder = false;
        general.firstPassesEnough = false;
    }
}

}  // namespace platform
