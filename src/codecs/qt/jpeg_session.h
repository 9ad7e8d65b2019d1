// One libjpeg decompressor and its data source, for the JPEG decoder: the owner that every exit path
// releases, the error exit that jumps back to RunGuarded, the limits checked as libjpeg reads, and the
// source that hands libjpeg a file from memory or in chunks from a device (through the AC-scan
// filter when asked). Inside the JPEG decoder only.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/jpeg_limits.h"
#include "codecs/qt/jpeg_ac_scan_filter.h"
#include "codecs/qt/jpeg_basics.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <memory>
#include <span>

#include <jpeglib.h>

namespace platform {
class AreaShrinker;
}

namespace platform::jpeg {

// A file is read in chunks of this size.
inline constexpr std::size_t kChunkBytes = 64 * 1024;

// The filter below may hand on a few bytes more than a piece holds: a marker or scan header whose
// first bytes came with the piece before.
inline constexpr std::size_t kFilterSlack = 32;

enum class CmykStorage { None, Plain, Inverted };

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
    ByteSource* device = nullptr;        // the file, read in chunks into chunk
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
    std::int64_t deviceStart = 0;         // the device's position at the start
    std::uint32_t scannedComponents = 0;  // a bit for each component that a scan has held
    CmykStorage cmyk = CmykStorage::None;
    std::uint8_t* output = nullptr;    // the first row of the buffer that receives the picture, or
    AreaShrinker* shrinker = nullptr;  // with shrinkTo, what the rows go to from a strip at output
    std::size_t outputStride = 0;
    JDIMENSION outputWidth = 0;
    JDIMENSION outputHeight = 0;
    int warningCount = 0;
    int countedScans = 0;  // the scans whose blocks are in scannedBlocks
    std::int64_t scannedBlocks = 0;
};

inline Decompressor& OwnerOf(j_common_ptr info) { return *static_cast<Decompressor*>(info->client_data); }

[[noreturn]] inline void JumpBack(Decompressor& decompressor) { std::longjmp(decompressor.jumpBack, 1); }

std::int64_t BlocksOf(const jpeg_component_info& component);

// libjpeg's own rounding for an output scaled by eighths/8.
inline std::int64_t ScaledLength(std::int64_t length, int eighths) { return (length * eighths + 7) / 8; }

// libjpeg calls this between the steps of its input, and the scan number grows at every scan header.
// A hostile progressive file can repeat scans without end, each one a pass over the whole picture; a
// scan costs in proportion to the picture, so besides their number the blocks that all scans
// together cover are limited too.
void LimitInput(j_common_ptr common);

using Step = void (*)(Decompressor&);

// The only function that calls setjmp. It creates no object and changes no local after the call, so
// a jump back finds nothing to destroy and nothing clobbered; each step keeps to trivial locals too.
bool RunGuarded(Decompressor& decompressor, Step step);

// Hands libjpeg the next piece of the data: the unfiltered rest when there is one, else a chunk read
// from the device; the end of the data is an end-of-image marker.
bool NextRaw(Decompressor& decompressor, std::span<const JOCTET>& raw);

// From here on, libjpeg is handed the data without its AC scans. What it has not taken yet of the
// piece it holds goes through the filter first.
bool StartFilteringAcScans(Decompressor& decompressor);

// Creates the decompressor, sets up its source and reads the header (a Step for RunGuarded).
void ReadHeader(Decompressor& decompressor);

}  // namespace platform::jpeg
