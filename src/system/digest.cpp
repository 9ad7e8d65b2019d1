#include "system/digest.h"

#include "system/library_functions.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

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

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are any: the engine digests
// every picture it reads and writes, and Qt's own implementation is ten times slower. Only the
// gallery and the upload digest anything, so the library is loaded on the first digest rather than
// with the program: its 1.4 MB of pages, touched when it is loaded and bound, stay out of a start
// that makes no gallery. The file is the system's, found on the program's library path.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;
    decltype(&HMAC) hmac = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    bool complete = false;
};

// Loaded once, for the rest of the process.
const Crypto& LoadCrypto()
{
    static const Crypto crypto = [] {
        Crypto loaded;
        void* library = dlopen(BILDKRANZ_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        loaded.complete = library && FindFunction(library, "EVP_MD_CTX_new", loaded.newContext) &&
                          FindFunction(library, "EVP_MD_CTX_free", loaded.freeContext) &&
                          FindFunction(library, "EVP_sha256", loaded.sha256) &&
                          FindFunction(library, "EVP_DigestInit_ex", loaded.init) &&
                          FindFunction(library, "EVP_DigestUpdate", loaded.update) &&
                          FindFunction(library, "EVP_DigestFinal_ex", loaded.finish) &&
                          FindFunction(library, "HMAC", loaded.hmac) &&
                          FindFunction(library, "RAND_bytes", loaded.randomBytes);
        return loaded;
    }();
    return crypto;
}

const Crypto& CryptoOrThrow(const char* what)
{
    const Crypto& crypto = LoadCrypto();
    if (!crypto.complete)
        throw std::runtime_error(std::string(what) + " is not available");
    return crypto;
}

}  // namespace

struct Sha256::State {
    const Crypto& crypto = CryptoOrThrow("SHA-256");
    EVP_MD_CTX* context = crypto.newContext();
    ~State() { crypto.freeContext(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    const Crypto& crypto = state_->crypto;
    if (!state_->context || crypto.init(state_->context, crypto.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Add(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty())
        state_->crypto.update(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    state_->crypto.finish(state_->context, digest, &size);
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
    const Crypto& crypto = CryptoOrThrow("HMAC-SHA-256");
    if (!crypto.hmac(crypto.sha256(), key.data(), static_cast<int>(key.size()),
                     bytes.empty() ? &kNothing : bytes.data(), bytes.size(), digest, &size))
        throw std::runtime_error("HMAC-SHA-256 is not available");
    return Hex(digest, size);
}

std::string RandomKeyHex()
{
    unsigned char key[32];
    const Crypto& crypto = LoadCrypto();
    if (!crypto.complete || crypto.randomBytes(key, sizeof key) != 1)
        return {};
    return Hex(key, sizeof key);
}

}  // namespace platform
