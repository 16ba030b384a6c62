/*
 * Checks the UTF-8 validator isUtf8 and the repairing converter utf8WithReplacements against byte
 * strings. One parameterized suite runs every row of a validity table through both functions:
 * isUtf8 must match the row's flag, and the replaced text must be UTF-8, equal to the input
 * exactly when the row is valid. A loop tries every byte from 0x80 to 0xFF on its own. A second
 * table pins the exact replaced output, showing how many replacement characters each ill-formed
 * run costs.
 */
#include "files/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace tessaly::files {
namespace {

// U+FFFD, as each ill-formed part is replaced.
const std::string kBad = "\xEF\xBF\xBD";

// One validity row; the label becomes the test's name through the generator passed to
// INSTANTIATE_TEST_SUITE_P, so labels must be unique and hold only letters, digits and
// underscores.
struct Utf8Case {
    const char* label;
    // A std::string rather than a C string, so rows such as nul_inside keep the bytes after an
    // embedded NUL.
    std::string bytes;
    bool valid;
};

// Every length at both ends of its range, and every way a sequence can be ill-formed.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", true},
    {"ascii", "IMG_0001.JPG", true},
    {"nul_inside", std::string("a\0b", 3), true},
    {"one_byte_largest", "\x7F", true},
    {"two_bytes_smallest", "\xC2\x80", true},
    {"two_bytes_largest", "\xDF\xBF", true},
    {"three_bytes_smallest", "\xE0\xA0\x80", true},
    {"three_bytes_below_surrogates", "\xED\x9F\xBF", true},
    {"three_bytes_above_surrogates", "\xEE\x80\x80", true},
    {"three_bytes_largest", "\xEF\xBF\xBF", true},
    {"four_bytes_smallest", "\xF0\x90\x80\x80", true},
    {"four_bytes_camera", "\xF0\x9F\x93\xB7.jpg", true},
    {"four_bytes_largest", "\xF4\x8F\xBF\xBF", true},
    {"korean", "사진 한장.jpg", true},
    {"overlong_nul", "\xC0\x80", false},
    {"overlong_slash", "\xC0\xAF", false},
    {"overlong_two_bytes_largest", "\xC1\xBF", false},
    {"overlong_three_bytes", "\xE0\x80\xAF", false},
    {"overlong_three_bytes_largest", "\xE0\x9F\xBF", false},
    {"overlong_four_bytes", "\xF0\x80\x80\xAF", false},
    {"overlong_four_bytes_largest", "\xF0\x8F\xBF\xBF", false},
    {"surrogate_first", "\xED\xA0\x80", false},
    {"surrogate_last", "\xED\xBF\xBF", false},
    {"surrogate_pair", "\xED\xA0\xBD\xED\xB3\xB7", false},
    {"past_u10ffff", "\xF4\x90\x80\x80", false},
    {"lead_f5", "\xF5\x80\x80\x80", false},
    {"five_bytes", "\xF8\x88\x80\x80\x80", false},
    {"lead_ff", "\xFF", false},
    {"two_bytes_cut", "\xC3", false},
    {"three_bytes_cut", "a\xEC\x82", false},
    {"four_bytes_cut", "\xF0\x9F\x93", false},
    {"cut_before_ascii",
     "\xE2\x82"
     "a",
     false},
    {"lone_continuation", "a\x80", false},
    {"continuation_too_many", "\xC3\xA9\x80", false},
    {"cp949_korean", "\xBB\xE7\xC1\xF8.jpg", false},
    {"cp949_beyond_euc_kr", "\xB0\x41.jpg", false},
    {"latin1", "caf\xE9.jpg", false},
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, AcceptsOnlyWellFormedUtf8) {
    EXPECT_EQ(isUtf8(GetParam().bytes), GetParam().valid);
}

// The replaced text is UTF-8 whatever the bytes, and the bytes themselves where they were UTF-8 already.
TEST_P(Utf8Validity, ReplacingKeepsUtf8AndMakesUtf8) {
    const std::string text = utf8WithReplacements(GetParam().bytes);
    EXPECT_TRUE(isUtf8(text));
    // The two sides are equal exactly when the row is valid, so this one check covers both
    // directions: valid input passes through untouched, and invalid input always differs.
    EXPECT_EQ(text == GetParam().bytes, GetParam().valid);
}

// Uses the row label as the test name, so a failure names the exact case instead of an index.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Validity, ::testing::ValuesIn(kUtf8Cases), [](const auto& row) {
    return std::string(row.param.label);
});

// Covers lead and continuation bytes alike; the surrounding "a" bytes show that one stray byte
// becomes exactly one replacement character and leaves its neighbours intact.
TEST(Utf8, NoByteFrom80ToFFStandsAlone) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        // The cast keeps the bit pattern even where char is signed, so 0xFF is stored as that
        // single byte.
        const std::string alone(1, static_cast<char>(byte));
        EXPECT_FALSE(isUtf8(alone)) << byte;
        EXPECT_FALSE(isUtf8("a" + alone + "a")) << byte;
        EXPECT_EQ(utf8WithReplacements("a" + alone + "a"), "a" + kBad + "a") << byte;
    }
}

struct ReplacementCase {
    const char* label;
    std::string bytes;
    std::string text;
};

class Utf8Replacement : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(Utf8Replacement, ReplacesEachIllFormedPartByOneReplacementCharacter) {
    EXPECT_EQ(utf8WithReplacements(GetParam().bytes), GetParam().text);
}

// The expected texts fix the counting rule. cut_at_end, a truncated sequence, yields one
// replacement. overlong and surrogate yield one replacement per byte, three each. The four cp949
// bytes yield four replacements.
INSTANTIATE_TEST_SUITE_P(
    Table,
    Utf8Replacement,
    ::testing::Values(ReplacementCase{"valid_as_it_is", "사진.jpg", "사진.jpg"},
                      ReplacementCase{"garbage",
                                      "\xFF\xFE"
                                      "abc\xC3",
                                      kBad + kBad + "abc" + kBad},
                      // A cut sequence is one part; a byte that cannot continue it starts the next.
                      ReplacementCase{"cut_three_bytes", "사\xEC\x82\xFF진", "사" + kBad + kBad + "진"},
                      ReplacementCase{"overlong", "\xE0\x80\xAF", kBad + kBad + kBad},
                      ReplacementCase{"surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
                      ReplacementCase{"cut_at_end", "\xF0\x9F\x93", kBad},
                      ReplacementCase{"cp949", "\xBB\xE7\xC1\xF8.jpg", kBad + kBad + kBad + kBad + ".jpg"}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace tessaly::files
