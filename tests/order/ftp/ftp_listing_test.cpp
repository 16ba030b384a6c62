/*
 * Checks detectListingLayout and parseListingNames against a table of raw directory listings, one
 * parameterised case per layout quirk. Each ListingCase carries the listing text, the layout it
 * should be recognised as and the names it should yield, and the same case feeds both calls.
 */
#include "order/ftp/ftp_listing.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::order::ftp {
namespace {

using Names = std::vector<std::string>;

// name doubles as the test name and as what PrintTo prints; listing is a std::string so a case
// built with an explicit length can hold NUL bytes.
struct ListingCase {
    const char* name;
    std::string listing;
    ListingLayout layout;
    Names names;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ListingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FtpListingCases : public ::testing::TestWithParam<ListingCase> {};

// Both calls see the same text; in the garbage case, Unix lines lacking a date or a name are
// dropped while the layout stays Unix, and a last line without a line break still counts.
TEST_P(FtpListingCases, RecognisesTheLayoutAndReadsTheNames) {
    EXPECT_EQ(detectListingLayout(GetParam().listing), GetParam().layout);
    EXPECT_EQ(parseListingNames(GetParam().listing), GetParam().names);
}

// The cases pin these rules: blank and total lines are skipped, a link entry (type l) loses its ->
// target while a plain file keeps the arrow in its name, one blank after the date separates and
// any further blanks belong to the name, and MS-DOS names lose trailing blanks. A first real line
// in no known layout makes the whole listing Unknown with no names. The last argument makes each
// case name the test name, so names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts,
    FtpListingCases,
    ::testing::Values(
        // As pyftpdlib and vsftpd write it.
        ListingCase{"UnixWithTotalLine",
                    "total 12\r\n"
                    "drwxr-xr-x   3 ftp      ftp          4096 Dec 11 14:55 images\r\n"
                    "-rw-r--r--   1 ftp      ftp        123456 Jan  3  2025 old file.jpg\r\n"
                    "drwxrwxr-x   2 1001     1001         4096 Dec 11 09:05 test_images\r\n",
                    ListingLayout::Unix,
                    {"images", "old file.jpg", "test_images"}},
        ListingCase{"UnixSymbolicLinkKeepsOnlyTheLinkName",
                    "lrwxrwxrwx   1 ftp ftp 11 Dec 11 14:55 thumbs -> /srv/thumbs\r\n"
                    "-rw-r--r--   1 ftp ftp  5 Dec 11 14:55 a -> b.txt\r\n",
                    ListingLayout::Unix,
                    {"thumbs", "a -> b.txt"}},
        ListingCase{"UnixWithoutGroupAclMarkAndDayBeforeMonth",
                    "drwxr-xr-x+  2 owner 4096 11 Dec 14:55 images\n"
                    "-rw-r--r--.  1 owner group 10 Dec 1 2024  two blanks kept\n",
                    ListingLayout::Unix,
                    {"images", " two blanks kept"}},
        ListingCase{"UnixNamesKeepBlanksCaseAndMultiByteCharacters",
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55 kim lee\r\n"
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55 Images\r\n"
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55 \xEA\xB9\x80\xEC\x94\xA8\r\n",
                    ListingLayout::Unix,
                    {"kim lee", "Images", "\xEA\xB9\x80\xEC\x94\xA8"}},
        ListingCase{"UnixGarbageLinesAreSkipped",
                    "\r\n   \r\n"
                    "total 3\r\n"
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55 good\r\n"
                    "\x01\xff garbage \x7f\r\n"
                    "drwxr-xr-x no date here\r\n"
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55\r\n"
                    "-rw-r--r-- 1 u g 1 Dec 11 14:55 last",
                    ListingLayout::Unix,
                    {"good", "last"}},
        ListingCase{"MsDosWithAmPmAndFourDigitYears",
                    "12-11-26  02:55PM       <DIR>          images\r\n"
                    "12-11-2026  14:55               1,234 photo one.jpg   \r\n"
                    "01/03/25  09:05 AM      <DIR>          test_images\r\n",
                    ListingLayout::MsDos,
                    {"images", "photo one.jpg", "test_images"}},
        ListingCase{"EmptyListing", "", ListingLayout::Unknown, {}},
        ListingCase{"TotalOnly", "total 0\r\n", ListingLayout::Unix, {}},
        // Bare names (as NLST gives them) and other layouts yield nothing, even where a later line would fit.
        ListingCase{"BareNames", "images\r\ntest_images\r\n", ListingLayout::Unknown, {}},
        ListingCase{"UnknownFirstLineHidesUnixLines",
                    "+i8388621.29609,m824255902,/,\timages\r\n"
                    "drwxr-xr-x 2 u g 4096 Dec 11 14:55 images\r\n",
                    ListingLayout::Unknown,
                    {}},
        ListingCase{"BinaryGarbage", std::string("\x00\x01\x02\xfe\xff\r\n\x89PNG", 10), ListingLayout::Unknown, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tessaly::order::ftp
