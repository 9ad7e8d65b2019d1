// One-way digests: SHA-256 of bytes and HMAC-SHA-256 under a key, written as 64 lower-case
// hexadecimal digits, and random keys from the system's random source. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string Sha256Hex(std::string_view text);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// HMAC-SHA-256 of the bytes under the key (any length).
std::string KeyedDigestHex(std::string_view key, std::span<const std::uint8_t> bytes);

// 32 random bytes from the system's random source as 64 hexadecimal digits; empty when the
// system has none to give.
std::string RandomKeyHex();

// SHA-256 over bytes handed in pieces, for files read in chunks.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    // The digest of everything added; the object is spent afterwards.
    std::string FinishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
