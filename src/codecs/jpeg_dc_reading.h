// Reading a progressive JPEG's DC scans for the program's own DC decoder: the file's bytes piece by
// piece, the entropy-coded data bit by bit, and the DC Huffman tables. Inside the DC decoder only.
#pragma once

#include "codecs/jpeg_dc_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace platform::dc {

// libjpeg's limits: the blocks of one MCU of an interleaved scan, and the successive approximation.
inline constexpr int kMaxBlocksInMcu = 10;
inline constexpr int kMaxPointTransform = 13;

inline constexpr std::uint8_t kStartOfScan = 0xDA;
inline constexpr std::uint8_t kHuffmanTables = 0xC4;
inline constexpr std::uint8_t kQuantisationTables = 0xDB;
inline constexpr std::uint8_t kRestartInterval = 0xDD;
inline constexpr std::uint8_t kComment = 0xFE;
inline constexpr std::uint8_t kTemporary = 0x01;

inline bool IsRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }
inline bool IsApplication(int marker) { return marker >= 0xE0 && marker <= 0xEF; }

// What ends a decode early: data this decoder leaves to the general one, or a failed read.
struct LeaveToGeneralDecoder {};
struct SourceFailed {};

[[noreturn]] inline void Leave() { throw LeaveToGeneralDecoder{}; }

// The file's bytes, piece by piece as the source hands them.
class ByteReader {
public:
    explicit ByteReader(const DcByteSource& source) : source_(source) {}

    // False at the end of the data.
    // The bytes taken so far.
    std::size_t Position() const { return before_ + static_cast<std::size_t>(at_ - begin_); }

    bool Get(std::uint8_t& byte)
    {
        if (at_ == end_ && !Refill())
            return false;
        byte = *at_++;
        return true;
    }

    // Steps past the next 0xFF byte; `skipped` counts the bytes before it. False at the end of the data.
    bool SkipPastFF(std::size_t& skipped)
    {
        for (;;) {
            if (at_ == end_ && !Refill())
                return false;
            const void* mark = std::memchr(at_, 0xFF, static_cast<std::size_t>(end_ - at_));
            if (mark) {
                const auto* found = static_cast<const std::uint8_t*>(mark);
                skipped += static_cast<std::size_t>(found - at_);
                at_ = found + 1;
                return true;
            }
            skipped += static_cast<std::size_t>(end_ - at_);
            at_ = end_;
        }
    }

    // Reads exactly out.size() bytes; false when the data ends before.
    bool Read(std::span<std::uint8_t> out)
    {
        for (std::uint8_t& byte : out) {
            if (!Get(byte))
                return false;
        }
        return true;
    }

    bool Skip(std::size_t count)
    {
        while (count > 0) {
            if (at_ == end_ && !Refill())
                return false;
            const std::size_t step = std::min(count, static_cast<std::size_t>(end_ - at_));
            at_ += step;
            count -= step;
        }
        return true;
    }

private:
    bool Refill()
    {
        if (ended_)
            return false;
        std::span<const std::uint8_t> piece;
        if (!source_(piece))
            throw SourceFailed{};
        if (piece.empty()) {
            ended_ = true;
            return false;
        }
        before_ += static_cast<std::size_t>(end_ - begin_);
        begin_ = piece.data();
        at_ = begin_;
        end_ = at_ + piece.size();
        return true;
    }

    const DcByteSource& source_;
    std::size_t before_ = 0;  // the bytes of the pieces before this one
    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool ended_ = false;
};

inline constexpr int kNoMarker = -1;
inline constexpr int kDataEnded = -2;

// The entropy-coded data of one scan, bit by bit. It stops at the first marker (or the end of the
// data); a read that needs a bit beyond it leaves the file to the general decoder, which has its own
// rules for making up what is missing.
class BitReader {
public:
    explicit BitReader(ByteReader& bytes) : bytes_(bytes) {}

    // n in 1..16.
    std::uint32_t Bits(int n)
    {
        if (count_ < n) {
            Fill();
            if (count_ < n)
                Leave();
        }
        const auto value = static_cast<std::uint32_t>(buffer_ >> (64 - n));
        buffer_ <<= n;
        count_ -= n;
        return value;
    }

    // The next 16 bits, zeros past the data's end.
    std::uint32_t Peek16()
    {
        if (count_ < 16)
            Fill();
        return static_cast<std::uint32_t>(buffer_ >> 48);
    }

    void Consume(int n)
    {
        if (n > count_)
            Leave();
        buffer_ <<= n;
        count_ -= n;
    }

    // Ends the data of a scan or of a restart interval: the bits left are dropped. Returns the marker
    // that ended it when it was read already (kNoMarker otherwise, kDataEnded at the end of the data),
    // whether whole bytes were left over, and where the data read ends (before that marker).
    int Finish(bool& bytesLeftOver, std::size_t& dataEnd)
    {
        bytesLeftOver = count_ >= 8;
        dataEnd = marker_ >= 0 ? markerAt_ : bytes_.Position();
        const int marker = marker_;
        buffer_ = 0;
        count_ = 0;
        marker_ = kNoMarker;
        return marker;
    }

private:
    void Fill()
    {
        while (count_ <= 56 && marker_ == kNoMarker) {
            std::uint8_t byte = 0;
            if (!bytes_.Get(byte)) {
                marker_ = kDataEnded;
                return;
            }
            if (byte == 0xFF) {
                markerAt_ = bytes_.Position() - 1;
                do {
                    if (!bytes_.Get(byte)) {
                        marker_ = kDataEnded;
                        return;
                    }
                } while (byte == 0xFF);
                if (byte != 0) {
                    marker_ = byte;
                    return;
                }
                byte = 0xFF;
            }
            buffer_ |= std::uint64_t{byte} << (56 - count_);
            count_ += 8;
        }
    }

    ByteReader& bytes_;
    std::uint64_t buffer_ = 0;  // the next bit is the highest
    int count_ = 0;             // bits of data in the buffer
    int marker_ = kNoMarker;
    std::size_t markerAt_ = 0;  // where the marker's first 0xFF is
};

// A DC Huffman table made ready for decoding, with libjpeg's checks of its codes.
struct DecodingTable {
    std::array<std::uint16_t, 512> fast{};   // by the next 9 bits: code length << 8 | value, 0 for a longer code
    std::array<std::int32_t, 17> maxCode{};  // the largest code of each length, -1 when there is none
    std::array<std::int32_t, 17> offset{};   // a code's value index less the code
    std::array<std::uint8_t, 256> values{};
};

inline constexpr int kFastBits = 9;

inline bool MakeDecodingTable(const DcHuffmanTable& table, DecodingTable& out)
{
    if (!table.defined)
        return false;
    std::array<std::uint8_t, 257> lengths{};
    int symbols = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = table.bits[static_cast<std::size_t>(length)];
        if (symbols + count > 256)
            return false;
        for (int i = 0; i < count; ++i)
            lengths[static_cast<std::size_t>(symbols++)] = static_cast<std::uint8_t>(length);
    }
    std::array<std::uint32_t, 256> codes{};
    std::uint32_t code = 0;
    int size = lengths[0];
    for (int p = 0; lengths[static_cast<std::size_t>(p)] != 0;) {
        while (lengths[static_cast<std::size_t>(p)] == size)
            codes[static_cast<std::size_t>(p++)] = code++;
        if (code >= (std::uint32_t{1} << size))
            return false;  // the codes run out of their length
        code <<= 1;
        ++size;
    }
    for (int i = 0; i < symbols; ++i) {
        if (table.values[static_cast<std::size_t>(i)] > 15)
            return false;  // a DC value is a bit count
    }
    out.values = table.values;
    out.fast.fill(0);
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = table.bits[static_cast<std::size_t>(length)];
        if (count == 0) {
            out.maxCode[static_cast<std::size_t>(length)] = -1;
            continue;
        }
        out.offset[static_cast<std::size_t>(length)] =
            p - static_cast<std::int32_t>(codes[static_cast<std::size_t>(p)]);
        for (int i = 0; i < count; ++i, ++p) {
            if (length <= kFastBits) {
                const std::uint32_t first = codes[static_cast<std::size_t>(p)] << (kFastBits - length);
                const std::uint32_t last = first + (std::uint32_t{1} << (kFastBits - length));
                for (std::uint32_t look = first; look < last; ++look)
                    out.fast[look] =
                        static_cast<std::uint16_t>(length << 8 | table.values[static_cast<std::size_t>(p)]);
            }
        }
        out.maxCode[static_cast<std::size_t>(length)] =
            static_cast<std::int32_t>(codes[static_cast<std::size_t>(p - 1)]);
    }
    return true;
}

inline int DecodeSymbol(BitReader& bits, const DecodingTable& table)
{
    const std::uint32_t next = bits.Peek16();
    const std::uint16_t fast = table.fast[next >> (16 - kFastBits)];
    if (fast != 0) {
        bits.Consume(fast >> 8);
        return fast & 0xFF;
    }
    for (int length = kFastBits + 1; length <= 16; ++length) {
        const auto code = static_cast<std::int32_t>(next >> (16 - length));
        if (code <= table.maxCode[static_cast<std::size_t>(length)]) {
            bits.Consume(length);
            return table.values[static_cast<std::size_t>(code + table.offset[static_cast<std::size_t>(length)])];
        }
    }
    Leave();  // no code of the table: libjpeg warns and makes one up
}

inline std::int32_t Extend(std::uint32_t bits, int count)
{
    const auto value = static_cast<std::int32_t>(bits);
    return value < (1 << (count - 1)) ? value - (1 << count) + 1 : value;
}

}  // namespace platform::dc
