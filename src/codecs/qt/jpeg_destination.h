// A libjpeg destination that writes into a growing buffer the program owns. Unlike libjpeg's own
// memory destination, whose buffer pointer is only brought up to date when the compression ends, it
// stays right after any exit, the error exit's longjmp included: the buffer is released exactly once
// by the destructor, whatever happened. Bytes() is the file once jpeg_finish_compress has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <span>

#include <jpeglib.h>

namespace platform {

class JpegDestination {
public:
    JpegDestination();
    ~JpegDestination();
    JpegDestination(const JpegDestination&) = delete;
    JpegDestination& operator=(const JpegDestination&) = delete;

    // Makes this the compressor's destination; call after jpeg_create_compress.
    void Attach(j_compress_ptr info);
    std::span<const std::uint8_t> Bytes() const { return {buffer_, size_}; }

private:
    static void Start(j_compress_ptr info);
    static boolean Grow(j_compress_ptr info);
    static void Finish(j_compress_ptr info);

    jpeg_destination_mgr manager_{};  // first, so that libjpeg's pointer to it is one to this
    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace platform
