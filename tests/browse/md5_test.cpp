/*
 * Checks md5Hex against known digests: the RFC 1321 suite plus inputs whose lengths sit around
 * MD5's padding boundaries. The expected values are 32 lower-case hex digits, so the case of the
 * output is tested too.
 */
#include "browse/md5.h"

#include <string>

#include <gtest/gtest.h>

namespace tessaly::browse {
namespace {

struct DigestCase {
    const char* name;
    std::string input;
    const char* hex;
};

// Fills count bytes with (i * 7 + 3) mod 256: i = 0 gives 3, i = 1 gives 10, i = 37 gives 262 &
// 0xFF = 6. Since 7 is odd, no value repeats within 256 bytes.
std::string patternBytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

class Md5Digest : public ::testing::TestWithParam<DigestCase> {};

// 55 bytes is the longest input for one block, since 55 + the 0x80 byte + 8 length bytes = 64; 56
// needs a second block. Likewise 119 and 120 sit on either side of the two-block limit.
TEST_P(Md5Digest, MatchesTheReferenceDigest) {
    EXPECT_EQ(md5Hex(GetParam().input), GetParam().hex);
}

// The test suite of RFC 1321 (appendix A.5).
INSTANTIATE_TEST_SUITE_P(
    Rfc1321,
    Md5Digest,
    ::testing::Values(DigestCase{"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
                      DigestCase{"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
                      DigestCase{"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      DigestCase{"AlphaNumeric",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                 "d174ab98d277d9f5a5611c2c9f419d9f"},
                      DigestCase{"Digits",
                                 "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                                 "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const auto& row) { return std::string(row.param.name); });

// Lengths on both sides of the padding boundaries (56 and 64 bytes per block); all byte values occur.
// Computed with python3: hashlib.md5(bytes((i * 7 + 3) & 0xff for i in range(n))).hexdigest().
INSTANTIATE_TEST_SUITE_P(
    PaddingBoundaries,
    Md5Digest,
    ::testing::Values(DigestCase{"Bytes55", patternBytes(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
                      DigestCase{"Bytes56", patternBytes(56), "46c9907fc908ee68b1e7b8e71286a518"},
                      DigestCase{"Bytes63", patternBytes(63), "a62f6d59e837867693f042f5b8f5a236"},
                      DigestCase{"Bytes64", patternBytes(64), "7160b8fb5e9e4023d549c3971fbaeead"},
                      DigestCase{"Bytes65", patternBytes(65), "70bd662e7aefbda85a0f7244167b7897"},
                      DigestCase{"Bytes119", patternBytes(119), "e84905d4214f4d1ca56c2cdcc152b143"},
                      DigestCase{"Bytes120", patternBytes(120), "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
                      DigestCase{"Bytes128", patternBytes(128), "10b2da1a82f16d99a81a7203fe9f02cb"},
                      DigestCase{"MillionA", std::string(1'000'000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessaly::browse
