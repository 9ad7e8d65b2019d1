/*
 * Collects libjpeg's compressed output in one malloc'd buffer. libjpeg calls Start first, Grow
 * whenever the buffer is full and Finish at the end, which sets the size that Bytes() reports.
 */
#include "codecs/qt/jpeg_destination.h"

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include <jerror.h>  // the message codes; needs jpeglib.h first

namespace platform {
namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;

// The callbacks cast info->dest back to the object, which holds only while manager_ is the first
// member of a standard-layout class.
static_assert(std::is_standard_layout_v<JpegDestination>, "libjpeg's pointer to the manager is one to the whole");

}  // namespace

JpegDestination::JpegDestination()
{
    manager_.init_destination = Start;
    manager_.empty_output_buffer = Grow;
    manager_.term_destination = Finish;
}

JpegDestination::~JpegDestination() { std::free(buffer_); }

void JpegDestination::Attach(j_compress_ptr info) { info->dest = &manager_; }

void JpegDestination::Start(j_compress_ptr info)
{
    auto* self = reinterpret_cast<JpegDestination*>(info->dest);
    // A second compression with the same object reuses the buffer at its grown capacity and
    // overwrites the earlier file.
    if (self->buffer_ == nullptr) {
        self->buffer_ = static_cast<std::uint8_t*>(std::malloc(kFirstCapacity));
        if (self->buffer_ == nullptr)
            ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
        self->capacity_ = kFirstCapacity;
    }
    self->size_ = 0;
    self->manager_.next_output_byte = self->buffer_;
    self->manager_.free_in_buffer = self->capacity_;
}

// libjpeg calls this with the whole buffer full.
boolean JpegDestination::Grow(j_compress_ptr info)
{
    auto* self = reinterpret_cast<JpegDestination*>(info->dest);
    const std::size_t used = self->capacity_;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(self->buffer_, used * 2));
    if (grown == nullptr)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);  // the old buffer is still ours and still freed once
    self->buffer_ = grown;
    self->capacity_ = used * 2;
    // Growing from 65536 to 131072 resumes at offset 65536 with 65536 free.
    self->manager_.next_output_byte = grown + used;
    self->manager_.free_in_buffer = used;
    return TRUE;
}

void JpegDestination::Finish(j_compress_ptr info)
{
    auto* self = reinterpret_cast<JpegDestination*>(info->dest);
    // A capacity of 131072 with 31072 free gives a file of 100000 bytes.
    self->size_ = self->capacity_ - self->manager_.free_in_buffer;
}

}  // namespace platform
