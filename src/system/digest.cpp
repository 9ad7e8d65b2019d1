#include "system/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace platform {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t at = 0; at < size; ++at) {
        out[2 * at] = kDigits[bytes[at] >> 4];
        out[2 * at + 1] = kDigits[bytes[at] & 0xf];
    }
    return out;
}

}  // namespace

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are any: the engine digests
// every picture it reads and writes, and Qt's own implementation is ten times slower.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Add(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty())
        EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, digest, &size);
    return Hex(digest, size);
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes)
{
    Sha256 digest;
    digest.Add(bytes);
    return digest.FinishHex();
}

std::string Sha256Hex(std::string_view text)
{
    return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string KeyedDigestHex(std::string_view key, std::span<const std::uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static constexpr unsigned char kNothing = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes.empty() ? &kNothing : bytes.data(),
              bytes.size(), digest, &size))
        throw std::runtime_error("HMAC-SHA-256 is not available");
    return Hex(digest, size);
}

std::string RandomKeyHex()
{
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) != 1)
        return {};
    return Hex(key, sizeof key);
}

}  // namespace platform
