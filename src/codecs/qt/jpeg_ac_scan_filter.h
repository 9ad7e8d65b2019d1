// The filter a progressive decode at 1/8 scale reads its file through, and the walk of a file's rest
// after an early stop. Inside the JPEG decoder only.
#pragma once

#include "codecs/qt/jpeg_basics.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace platform::jpeg {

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
            switch (state_) {
            case State::Data:
                in = TakeData(in, end, out);
                break;
            case State::Segment: {
                const std::size_t copied = std::min(remaining_, static_cast<std::size_t>(end - in));
                std::memcpy(out, in, copied);
                out += copied;
                in += copied;
                remaining_ -= copied;
                if (remaining_ == 0)
                    state_ = State::Between;
                break;
            }
            case State::Rest:
                std::memcpy(out, in, static_cast<std::size_t>(end - in));
                out += end - in;
                in = end;
                break;
            default:
                TakeByte(*in++, out);
                break;
            }
        }
        return static_cast<std::size_t>(out - start);
    }

private:
    enum class State { Data, DataFF, Between, MarkerFF, Length, Segment, ScanHeader, Rest };

    // A scan's entropy-coded data up to its next 0xFF, kept or dropped; returns where it stopped.
    const JOCTET* TakeData(const JOCTET* in, const JOCTET* end, JOCTET*& out)
    {
        const void* mark = std::memchr(in, 0xFF, static_cast<std::size_t>(end - in));
        const JOCTET* stop = mark ? static_cast<const JOCTET*>(mark) : end;
        if (keep_) {
            std::memcpy(out, in, static_cast<std::size_t>(stop - in));
            out += stop - in;
        }
        if (!mark)
            return stop;
        state_ = State::DataFF;
        return stop + 1;
    }

    // One byte in a state that takes its bytes one by one.
    void TakeByte(JOCTET byte, JOCTET*& out)
    {
        switch (state_) {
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
        case State::ScanHeader:
            TakeScanHeaderByte(byte, out);
            break;
        case State::Data:
        case State::Segment:
        case State::Rest:
            break;  // taken many bytes at a time by Run
        }
    }

    void TakeScanHeaderByte(JOCTET byte, JOCTET*& out)
    {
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
                return;
            }
        }
        if (headerBytes_ >= 2 && headerBytes_ == scanHeaderLength_)
            EndScanHeader(out);
    }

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

}  // namespace platform::jpeg
