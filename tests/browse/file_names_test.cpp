/*
 * Tests the file-name helpers. displayFileName turns raw name bytes into UTF-8 text, trying UTF-8,
 * then the given locale character set, then CP949, then replacement characters. environmentCharset
 * reads the locale's character set from the environment. compareFileNames gives a natural,
 * case-ignoring order that still never ties two different byte strings. sortByShownName orders
 * entries by caption, then by bytes. Tables of cases drive the parameterized tests, and a loop
 * over every triple checks the order is a strict total order, which std::sort needs.
 */
#include "browse/file_names.h"

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/utf8.h"

namespace tessaly::browse {
namespace {

// U+FFFD, as the replaced parts of an ill-formed name show.
const std::string kBad = "\xEF\xBF\xBD";

// One row: the bytes of a name, the character set passed in as the locale's, and the UTF-8 text
// expected back; label becomes the test instance's name.
struct DisplayCase {
    const char* label;
    std::string bytes;
    const char* localeCharset;
    std::string shown;
};

class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

// Every row must come back as well-formed UTF-8, the garbage rows included, besides matching the
// expected text exactly.
TEST_P(DisplayText, FollowsUtf8ThenLocaleThenCp949ThenReplacement) {
    const std::string shown = displayFileName(GetParam().bytes, GetParam().localeCharset);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_TRUE(files::isUtf8(shown)) << "the text for a QString::fromUtf8 is always UTF-8";
}

// Traces: "\xbb\xe7\xc1\xf8.jpg" is not UTF-8 and a UTF-8 or C locale cannot read it either, so
// the CP949 step gives 사진.jpg. "caf\xe9.jpg" in a UTF-8 locale fails UTF-8, the locale and CP949,
// so only \xe9 becomes kBad. "utf8" gives the same as "UTF-8", and an unknown charset name does
// not stop the CP949 step. In "\xbb\xe7\xc1" the CP949 step rejects the cut character, so each of
// the three bytes becomes one kBad.
INSTANTIATE_TEST_SUITE_P(
    Names,
    DisplayText,
    ::testing::Values(
        DisplayCase{"utf8_korean_as_it_is", "사진 한장.jpg", "UTF-8", "사진 한장.jpg"},
        DisplayCase{"utf8_stays_in_a_latin1_locale", "café.jpg", "ISO-8859-1", "café.jpg"},
        DisplayCase{"cp949_in_a_utf8_locale", "\xbb\xe7\xc1\xf8.jpg", "UTF-8", "사진.jpg"},
        DisplayCase{"cp949_in_the_c_locale", "\xbb\xe7\xc1\xf8.jpg", "ANSI_X3.4-1968", "사진.jpg"},
        DisplayCase{"cp949_in_a_euc_kr_locale", "\xbb\xe7\xc1\xf8.jpg", "EUC-KR", "사진.jpg"},
        // A CP949-only syllable (not in EUC-KR): the locale cannot decode it, CP949 still does.
        DisplayCase{"cp949_beyond_euc_kr", "\xb0\x41.jpg", "EUC-KR", "캚.jpg"},
        DisplayCase{"latin1_in_a_latin1_locale", "caf\xe9.jpg", "ISO-8859-1", "café.jpg"},
        DisplayCase{"latin1_in_a_utf8_locale", "caf\xe9.jpg", "UTF-8", "caf" + kBad + ".jpg"},
        DisplayCase{"latin1_in_the_c_locale", "caf\xe9.jpg", "ANSI_X3.4-1968", "caf" + kBad + ".jpg"},
        // The locale's character set is asked first: a Latin-1 user sees Latin-1 even where CP949 would fit.
        DisplayCase{"locale_before_cp949", "\xbb\xe7\xc1\xf8", "ISO-8859-1", "»çÁø"},
        DisplayCase{"utf8_spelled_otherwise", "caf\xe9.jpg", "utf8", "caf" + kBad + ".jpg"},
        DisplayCase{"unknown_locale_charset", "\xbb\xe7\xc1\xf8.jpg", "NO-SUCH-CHARSET", "사진.jpg"},
        DisplayCase{"garbage",
                    "\xff\xfe"
                    "abc\xc3",
                    "UTF-8",
                    kBad + kBad + "abc" + kBad},
        // Mixed: valid UTF-8 kept, each ill-formed part one U+FFFD (a cut three-byte sequence is one part).
        DisplayCase{"mixed_utf8_and_garbage", "사\xEC\x82\xff진", "UTF-8", "사" + kBad + kBad + "진"},
        DisplayCase{"cp949_cut_in_a_character", "\xbb\xe7\xc1", "UTF-8", kBad + kBad + kBad}),
    [](const auto& row) { return std::string(row.param.label); });

// The process's own locale character set, read from the environment each time it is asked.
class EnvironmentCharset : public ::testing::Test {
   protected:
    // Saves and clears the three variables that pick the locale, so only what a test sets decides
    // the result.
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = ::getenv(name);
            // nullopt records that a variable was unset, which differs from being set to an empty
            // string.
            mSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Puts every variable back as it was, unsetting those that were unset before the test.
    void TearDown() override {
        for (const auto& [name, value] : mSaved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

   private:
    // The variable names with their earlier values, filled by SetUp and read by TearDown.
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST_F(EnvironmentCharset, NamesTheLocalesCharacterSet) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(environmentCharset(), "UTF-8");
    ::setenv("LC_ALL", "C", 1);
    // The C locale's character set is reported by its full name, ANSI_X3.4-1968, not as "ASCII".
    EXPECT_EQ(environmentCharset(), "ANSI_X3.4-1968");
    // LC_ALL wins over LANG; a locale that is not installed leaves the C locale's.
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(environmentCharset(), "UTF-8");
    ::setenv("LANG", "xx_NOWHERE.UTF-8", 1);
    // Naming a locale that is not installed falls back to the C locale's character set rather than
    // taking the ".UTF-8" from the name.
    EXPECT_EQ(environmentCharset(), "ANSI_X3.4-1968");
}

// One pair that must sort strictly first before second.
struct OrderCase {
    const char* label;
    std::string first;
    std::string second;
};

class NaturalOrder : public ::testing::TestWithParam<OrderCase> {};

// Both directions are checked, so a comparison that answered "less" either way round fails.
TEST_P(NaturalOrder, FirstComesBeforeSecond) {
    const OrderCase& c = GetParam();
    EXPECT_TRUE(compareFileNames(c.first, c.second) < 0) << c.first << " / " << c.second;
    EXPECT_TRUE(compareFileNames(c.second, c.first) > 0) << c.second << " / " << c.first;
}

// Traces: IMG_2 before IMG_10 because digit runs compare by value, although '1' < '2' as bytes.
// The long runs exceed what an unsigned 64-bit integer holds, so reading them as integers would
// overflow; the expected order is still by value. \x7f before \x80 means bytes compare as
// unsigned, even where char is signed.
INSTANTIATE_TEST_SUITE_P(
    Names,
    NaturalOrder,
    ::testing::Values(
        OrderCase{"digit_runs_by_value", "IMG_2.jpg", "IMG_10.jpg"},
        OrderCase{"long_runs_by_value", "a99999999999999999999", "a100000000000000000000"},
        OrderCase{"later_run_decides", "v1.9.jpg", "v1.10.jpg"},
        OrderCase{"case_ignored", "p4.jpg", "UPPER.jpg"},
        OrderCase{"case_ignored_other_way", "apple.jpg", "Banana.jpg"},
        OrderCase{"leading_zeros_do_not_count", "IMG_002.jpg", "IMG_10.jpg"},
        OrderCase{"zero_before_one", "x0", "x00001"},
        OrderCase{"prefix_first", "IMG", "IMG_1"},
        OrderCase{"shorter_number_name_first", "a.jpg", "a1.jpg"},
        OrderCase{"digits_before_letters", "1.jpg", "a.jpg"},
        OrderCase{"ascii_before_korean", "z.jpg", "가.jpg"},
        OrderCase{"korean_in_code_point_order", "가.jpg", "나.jpg"},
        OrderCase{"raw_bytes_by_value", std::string("a\x7f"), std::string("a\x80")},
        // Names equal but for case or leading zeros are still ordered, by their bytes, so no two names tie.
        OrderCase{"equal_ignoring_case_upper_first", "IMG.jpg", "img.jpg"},
        OrderCase{"equal_ignoring_zeros_by_bytes", "IMG_01.jpg", "IMG_1.jpg"}),
    [](const auto& row) { return std::string(row.param.label); });

// Zero comes only from identical bytes, the empty string against itself included; "a" and "A"
// differ.
TEST(NaturalOrderTotal, OnlyTheSameBytesCompareEqual) {
    EXPECT_TRUE(compareFileNames("", "") == 0);
    EXPECT_TRUE(compareFileNames("IMG_01.jpg", "IMG_01.jpg") == 0);
    EXPECT_TRUE(compareFileNames("a", "A") != 0);
}

// A folder of mixed names, sorted through compareFileNames alone.
TEST(NaturalOrderTotal, SortsAFolderAsAFileManagerWould) {
    std::vector<std::string> names = {"UPPER.jpg",
                                      "p10.jpg",
                                      "p2.jpg",
                                      "P3.jpg",
                                      "p1.jpg",
                                      "p02.jpg",
                                      "IMG_10.jpg",
                                      "img_9.jpg",
                                      "사진.jpg",
                                      "1.jpg",
                                      "p4.jpg",
                                      "_x.jpg"};
    // std::sort needs a strict weak ordering, which the comparison's sign provides here.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compareFileNames(a, b) < 0;
    });
    // Trace: 1.jpg leads, with digits before letters. _x.jpg precedes img_9.jpg, as '_' would if
    // letters were compared as lower case. p02 and p2 are equal by value, so '0' < '2' in the
    // bytes decides. The Korean name comes after all ASCII ones.
    EXPECT_EQ(names,
              (std::vector<std::string>{"1.jpg",
                                        "_x.jpg",
                                        "img_9.jpg",
                                        "IMG_10.jpg",
                                        "p1.jpg",
                                        "p02.jpg",
                                        "p2.jpg",
                                        "P3.jpg",
                                        "p4.jpg",
                                        "p10.jpg",
                                        "UPPER.jpg",
                                        "사진.jpg"}));
}

// Every pair and triple of a mixed set: the order must be a strict total order, or sorting misbehaves.
TEST(NaturalOrderTotal, IsConsistentOverEveryTriple) {
    // The names cover the empty string, zero runs of different lengths, case pairs, separators, a
    // lone high byte and a Korean syllable.
    const std::vector<std::string> names = {"",   "0",  "00", "1",   "01", "a",    "A",  "a1", "a01", "a1b", "a10",
                                            "a2", "a.", "a_", "a 1", "b",  "\x80", "가", "z9", "Z10", "x0y", "x00y"};
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const auto ab = compareFileNames(a, b);
            // Antisymmetry: zero only for equal strings; otherwise swapping the arguments flips
            // the sign.
            EXPECT_TRUE(ab == 0 ? a == b : (compareFileNames(b, a) < 0) == (ab > 0)) << a << " / " << b;
            for (const std::string& c : names) {
                // Transitivity over all 22 × 22 × 22 = 10648 triples: a < b and b < c must give a
                // < c.
                if (ab < 0 && compareFileNames(b, c) < 0) {
                    EXPECT_TRUE(compareFileNames(a, c) < 0) << a << " < " << b << " < " << c;
                }
            }
        }
    }
}

// An entry with the two fields the sort is checked on: the name's bytes and the caption shown for
// it.
struct Shown {
    std::string name;
    std::string caption;
};

// The two café entries have the same caption, so their bytes decide: \xe8 < \xe9. The CP949 "사진 2"
// comes before "사진 10" by the natural order of the captions.
TEST(ShownOrder, SortsByTheTextShownThenByTheBytes) {
    // The CP949 name shows as 사진 and so sorts beside the UTF-8 사진, not among the bytes above 0xB0.
    std::vector<Shown> entries = {{"\xbb\xe7\xc1\xf8 2", "사진 2"},
                                  {"사진 10", "사진 10"},
                                  {"b", "b"},
                                  {"caf\xe9", "caf" + kBad},
                                  {"caf\xe8", "caf" + kBad}};
    // Sorts the vector in place; the names are collected afterwards so the expected order can be
    // compared as one list.
    sortByShownName(entries);
    std::vector<std::string> names;
    for (const Shown& e : entries) {
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "caf\xe8", "caf\xe9", "\xbb\xe7\xc1\xf8 2", "사진 10"}));
}

}  // namespace
}  // namespace tessaly::browse
