#include "codecs/jpeg_limits.h"

#include "codecs/qt/jpeg_basics.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <jpeglib.h>

namespace platform {
namespace {

using jpeg::IsRestartMarker;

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
    return width > 0 && height > 0 && JpegPixelCountWithinLimit(width, height) &&
           jpeg::BitmapBytes(width, height) <= kMaxBitmapBytes;
}

bool JpegScansWithinLimits(std::int64_t scans, std::int64_t scannedBlocks, std::int64_t pictureBlocks)
{
    return scans <= kMaxProgressiveScans && scannedBlocks <= kMaxScanPasses * pictureBlocks + kFreeScannedBlocks;
}

namespace {

// What the marker walk has seen of the frame and its scans so far.
struct FrameAndScans {
    FrameComponent components[MAX_COMPONENTS];
    int componentCount = 0;
    std::int64_t pictureBlocks = 0;
    std::int64_t scans = 0;
    std::int64_t scannedBlocks = 0;

    // A frame header: precision, height, width, then id, sampling and table of each component. The
    // check's answer where the header decides it.
    std::optional<JpegLimitCheck> TakeFrame(std::uint8_t marker, std::span<const std::uint8_t> segment)
    {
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
        return std::nullopt;
    }

    // A scan header: the component count, then each component's id and tables, then Ss, Se, Ah/Al.
    std::optional<JpegLimitCheck> TakeScan(std::span<const std::uint8_t> segment)
    {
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
        return std::nullopt;
    }
};

}  // namespace

JpegLimitCheck CheckJpegLimits(std::span<const std::uint8_t> data)
{
    if (!jpeg::StartsLikeJpeg(data))
        return JpegLimitCheck::Unreadable;
    FrameAndScans seen;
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
            if (const std::optional<JpegLimitCheck> decided = seen.TakeFrame(marker, segment))
                return *decided;
        } else if (marker == jpeg::kStartOfScan) {
            if (const std::optional<JpegLimitCheck> decided = seen.TakeScan(segment))
                return *decided;
            at = EndOfScanData(data, at);
        }
    }
    return seen.componentCount > 0 && seen.scans > 0 ? JpegLimitCheck::Within : JpegLimitCheck::Unreadable;
}
}  // namespace platform
