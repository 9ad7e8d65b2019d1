// A file that lives in memory only (memfd_create), holding exactly the bytes it was given, and a
// path that opens it (/proc/self/fd/N): the readers under test open paths, and a file of the
// input's exact size makes them read exactly the input, no byte more. Closed when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    int descriptor_ = -1;
    std::string path_;
};

}  // namespace fuzz
