// The pieces of a libcurl request that a remote folder builds: a list of header or command lines,
// and the callbacks that feed an upload from memory and take a download into a string. Inside the
// remote folder only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <curl/curl.h>

namespace platform {

// A libcurl list of lines, freed with the object.
struct SList {
    curl_slist* list = nullptr;
    SList() = default;
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
    ~SList() { curl_slist_free_all(list); }
    void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

struct Upload {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// libcurl's read callback of an upload (user: the Upload).
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user);

struct Download {
    std::string* content = nullptr;
    std::int64_t maxBytes = 0;
};

// libcurl's write callback of a download (user: the Download): the bytes appended to content,
// nothing kept without one, and the transfer ended with a write error past maxBytes.
std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* user);

}  // namespace platform
