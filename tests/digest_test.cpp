// The digests against published test vectors (FIPS 180-2 for SHA-256, RFC 4231 for HMAC-SHA-256),
// whole and in pieces, from several threads at once (the crypto library is loaded by the first),
// and random keys.
#include "system/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

std::span<const std::uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DigestTest, Sha256AndHmacGiveThePublishedVectors)
{
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string sha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string sha256OfTwoBlocks = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    const std::string hmacOfJefe = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    // Several threads at once, so that a first use from two threads loads the library once.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = platform::Sha256Hex(std::string_view("abc")); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, sha256OfAbc);
    EXPECT_EQ(platform::Sha256Hex(BytesOf(twoBlocks)), sha256OfTwoBlocks);
    EXPECT_EQ(platform::Sha256Hex(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    platform::Sha256 pieces;
    for (std::size_t at = 0; at < twoBlocks.size(); at += 7)
        pieces.Add(BytesOf(twoBlocks.substr(at, 7)));
    EXPECT_EQ(pieces.FinishHex(), sha256OfTwoBlocks);
    EXPECT_EQ(platform::KeyedDigestHex("Jefe", BytesOf("what do ya want for nothing?")), hmacOfJefe);
}

TEST(DigestTest, RandomKeysAre64HexDigitsAndDiffer)
{
    const std::string first = platform::RandomKeyHex();
    const std::string second = platform::RandomKeyHex();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

}  // namespace
