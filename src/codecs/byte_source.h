// Where a decoder reads a picture's bytes from: a file read as it is decoded, or bytes in memory,
// both at a position that a decoder may move. Under a stop token every read fails once a stop is
// asked for, so that a decoder gives up at its next read. No Qt: the decoders that read through it
// link libjpeg and nothing of the widget toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

namespace platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes from the position on: how many were read (0 at the end), -1 on an error
    // or once a stop was asked for.
    virtual std::int64_t Read(std::uint8_t* into, std::int64_t count) = 0;
    virtual std::int64_t Position() const = 0;
    virtual bool Seek(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;
};

// Up to `count` bytes from the position on, which stays where it was; fewer at the end, none on an error.
std::string PeekBytes(ByteSource& source, std::size_t count);

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes, std::stop_token stop = {})
        : bytes_(bytes), stop_(std::move(stop))
    {
    }
    std::int64_t Read(std::uint8_t* into, std::int64_t count) override;
    std::int64_t Position() const override { return position_; }
    bool Seek(std::int64_t position) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
    std::stop_token stop_;
    std::int64_t position_ = 0;
};

// A picture file, read unbuffered: the decoders read it in chunks of their own.
class FileSource final : public ByteSource {
public:
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens a picture file for reading: only a regular file of at most kMaxPictureFileBytes.
    // Non-blocking, so that a FIFO or a device named like a picture cannot hang the open. Null when
    // the file cannot be opened or is not such a file.
    static std::unique_ptr<FileSource> Open(const std::string& path, std::stop_token stop = {});

    std::int64_t Read(std::uint8_t* into, std::int64_t count) override;
    std::int64_t Position() const override { return position_; }
    bool Seek(std::int64_t position) override;
    std::int64_t Size() const override { return size_; }

private:
    FileSource(int descriptor, std::int64_t size, std::stop_token stop)
        : descriptor_(descriptor), size_(size), stop_(std::move(stop))
    {
    }

    int descriptor_;
    std::int64_t size_;
    std::stop_token stop_;
    std::int64_t position_ = 0;
};

}  // namespace platform
