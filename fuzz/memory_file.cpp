/*
 * The constructor copies the input into an anonymous file or aborts, so a constructed object has
 * its complete content behind the path.
 */
#include "memory_file.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

MemoryFile::MemoryFile(const std::uint8_t* data, std::size_t size)
{
    descriptor_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so each pass resumes after those stored; empty input
    // skips the loop.
    while (descriptor_ >= 0 && written < size) {
        const ssize_t got = write(descriptor_, data + written, size - written);
        if (got <= 0)
            break;
        written += static_cast<std::size_t>(got);
    }
    if (descriptor_ < 0 || written != size) {
        // Without the file the run would test nothing; stop loudly instead.
        std::perror("memfd_create/write");
        std::abort();
    }
    // Resolves only within this process, while the descriptor stays open.
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

}  // namespace fuzz
