/*
 * Checks the names and texts formed for one order from the server time, user id, template code and
 * quantity. These are the date folder, the image and thumbnail names, the cart record file and its
 * record, and the percent-encoded cart page address. A parameterised table covers blanks, short
 * clocks, leading zeros, each template code and characters that need encoding. Separate tests pin
 * the record's shape, placeholder replacement and quantity parsing. Others check the rules that
 * refuse unusable user ids and clock texts, each with a message of its own.
 */
#include "order/order_naming.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::order {
namespace {

// One order's inputs and every name formed from them.
struct NamingCase {
    const char* label;
    std::string serverTime;
    std::string userId;
    std::string templateCode;
    std::string quantityText;
    // expected
    std::string dateFolder;
    std::string imageName;
    std::string storedThumbnailPath;
    std::string recordFile;
    std::string record;
    std::string address;
};

class OrderNaming : public ::testing::TestWithParam<NamingCase> {};

// Names are used as given, blanks and percent signs included; only the stored thumbnail path has
// its blanks turned into underscores, and only the address is percent-encoded, so one row checks
// both treatments side by side.
TEST_P(OrderNaming, FormsNamesAsTheyAreAndTheAddressPercentEncoded) {
    const NamingCase& c = GetParam();
    const net::ServerAddress web{"shop.example", 80};
    // In every row the date folder is the first eight characters of the server time, or the whole
    // text when it is shorter, as the four-character short_clock row shows.
    const std::string date = dateFolder(c.serverTime);
    EXPECT_EQ(date, c.dateFolder);
    const std::string name = imageFileName(c.serverTime, c.userId, "Collect");
    EXPECT_EQ(name, c.imageName);
    EXPECT_EQ(blanksToUnderscores(thumbnailPath(thumbnailFolder(date, c.userId), name)), c.storedThumbnailPath);
    EXPECT_EQ(imageFolder(date, c.userId), "/test_images/" + c.dateFolder + "/" + c.userId);
    const std::string file = cartRecordFile(c.userId, c.serverTime);
    EXPECT_EQ(file, c.recordFile);
    // cartTemplate picks the template by its code: code 6 puts the quantity in the seventh field
    // and code 7 in the eighth; any other code, such as 8, gives an empty template and so an empty
    // record.
    EXPECT_EQ(cartRecord(cartTemplate(c.templateCode), name, c.quantityText), c.record);
    // Port 80 is left out of the address. The record file name and user id are percent-encoded in
    // the query: a blank becomes %20, [ and ] become %5B and %5D, : becomes %3A, & becomes %26,
    // and a percent sign itself becomes %25.
    EXPECT_EQ(cartPageAddress(web, file, date, c.userId, "4"), c.address);
}

// Row fields follow NamingCase: label, server time, user id, template code, quantity, then the
// expected date folder, image name, stored thumbnail path, record file, record and address.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    OrderNaming,
    ::testing::Values(
        NamingCase{"plain",
                   "20261211153012",
                   "kim",
                   "6",
                   "2",
                   "20261211",
                   "20261211153012_kim_Collect.jpg",
                   "/images/thumbs/20261211/kim/20261211153012_kim_Collect.jpg",
                   "kim[20261211153012]_CartInfo.txt",
                   "20261211153012_kim_Collect.jpg:0:0:0:0:0:2:0:0:0:0:Y:N:N:Y:N:N:N",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt"
                   "&dir=20261211&id=kim&httpapp=4"},
        NamingCase{
            "blank_in_clock",
            "20261211 15:30",
            "kim",
            "6",
            "1",
            "20261211",
            "20261211 15:30_kim_Collect.jpg",
            "/images/thumbs/20261211/kim/20261211_15:30_kim_Collect.jpg",
            "kim[20261211 15:30]_CartInfo.txt",
            "20261211 15:30_kim_Collect.jpg:0:0:0:0:0:1:0:0:0:0:Y:N:N:Y:N:N:N",
            "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211%2015%3A30%5D_CartInfo.txt"
            "&dir=20261211&id=kim&httpapp=4"},
        NamingCase{
            "blank_in_user",
            "20261211153012",
            "kim lee",
            "6",
            "3",
            "20261211",
            "20261211153012_kim lee_Collect.jpg",
            "/images/thumbs/20261211/kim_lee/20261211153012_kim_lee_Collect.jpg",
            "kim lee[20261211153012]_CartInfo.txt",
            "20261211153012_kim lee_Collect.jpg:0:0:0:0:0:3:0:0:0:0:Y:N:N:Y:N:N:N",
            "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%20lee%5B20261211153012%5D_CartInfo.txt"
            "&dir=20261211&id=kim%20lee&httpapp=4"},
        NamingCase{"short_clock",
                   "2026",
                   "guest",
                   "6",
                   "1",
                   "2026",
                   "2026_guest_Collect.jpg",
                   "/images/thumbs/2026/guest/2026_guest_Collect.jpg",
                   "guest[2026]_CartInfo.txt",
                   "2026_guest_Collect.jpg:0:0:0:0:0:1:0:0:0:0:Y:N:N:Y:N:N:N",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=guest%5B2026%5D_CartInfo.txt"
                   "&dir=2026&id=guest&httpapp=4"},
        NamingCase{"leading_zeros_kept",
                   "20261211153012",
                   "kim",
                   "6",
                   "007",
                   "20261211",
                   "20261211153012_kim_Collect.jpg",
                   "/images/thumbs/20261211/kim/20261211153012_kim_Collect.jpg",
                   "kim[20261211153012]_CartInfo.txt",
                   "20261211153012_kim_Collect.jpg:0:0:0:0:0:007:0:0:0:0:Y:N:N:Y:N:N:N",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt"
                   "&dir=20261211&id=kim&httpapp=4"},
        NamingCase{"template_7_quantity_in_8th_field",
                   "20261211153012",
                   "kim",
                   "7",
                   "5",
                   "20261211",
                   "20261211153012_kim_Collect.jpg",
                   "/images/thumbs/20261211/kim/20261211153012_kim_Collect.jpg",
                   "kim[20261211153012]_CartInfo.txt",
                   "20261211153012_kim_Collect.jpg:0:0:0:0:0:0:5:0:0:0:Y:N:N:Y:N:N:N",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt"
                   "&dir=20261211&id=kim&httpapp=4"},
        NamingCase{"other_template_code_empty_record",
                   "20261211153012",
                   "kim",
                   "8",
                   "5",
                   "20261211",
                   "20261211153012_kim_Collect.jpg",
                   "/images/thumbs/20261211/kim/20261211153012_kim_Collect.jpg",
                   "kim[20261211153012]_CartInfo.txt",
                   "",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261211153012%5D_CartInfo.txt"
                   "&dir=20261211&id=kim&httpapp=4"},
        NamingCase{"percent_and_ampersand",
                   "20261211%20",
                   "a&b",
                   "6",
                   "1",
                   "20261211",
                   "20261211%20_a&b_Collect.jpg",
                   "/images/thumbs/20261211/a&b/20261211%20_a&b_Collect.jpg",
                   "a&b[20261211%20]_CartInfo.txt",
                   "20261211%20_a&b_Collect.jpg:0:0:0:0:0:1:0:0:0:0:Y:N:N:Y:N:N:N",
                   "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=a%26b%5B20261211%2520%5D_CartInfo.txt"
                   "&dir=20261211&id=a%26b&httpapp=4"}),
    [](const ::testing::TestParamInfo<NamingCase>& p) { return std::string(p.param.label); });

// Templates 6 and 7 each give eighteen colon-separated fields, hence 17 colons, and carry no CR or
// LF.
TEST(OrderNamingRecord, EighteenFieldsWithoutLineEnd) {
    for (const char* code : {"6", "7"}) {
        const std::string record = cartRecord(cartTemplate(code), "x.jpg", "1");
        EXPECT_EQ(std::count(record.begin(), record.end(), ':'), 17) << code;
        EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos);
    }
}

// Each placeholder is replaced once, at its first occurrence, so a second [FILENAME] or [QTY]
// stays as literal text.
TEST(OrderNamingRecord, OnlyTheFirstPlaceholdersAreReplaced) {
    EXPECT_EQ(cartRecord("[FILENAME]:[QTY]:[FILENAME]:[QTY]", "a.jpg", "2"), "a.jpg:2:[FILENAME]:[QTY]");
}

// Any port other than 80 is written after the host as host:port.
TEST(OrderNamingAddress, PortOtherThan80IsNamed) {
    EXPECT_EQ(cartPageAddress({"127.0.0.1", 8080}, "f", "d", "u", "4"),
              "http://127.0.0.1:8080/mymenu/newp_bsprocess_test.html?cartinfo=f&dir=d&id=u&httpapp=4");
}

// Only a whole text made of an optional sign and decimal digits counts, and its value must fit a
// 32-bit int: 2147483647 is taken, while 2147483648 and longer numbers give 0. Empty text, a lone
// sign, a leading blank, trailing letters or a decimal point also give 0, the same as a real 0, so
// the value alone cannot tell a bad text from zero.
TEST(OrderQuantity, ParsesWholeNumbersOnly) {
    const std::pair<const char*, long long> cases[] = {{"2", 2},
                                                       {"007", 7},
                                                       {"", 0},
                                                       {"0", 0},
                                                       {"-3", -3},
                                                       {"+4", 4},
                                                       {"2a", 0},
                                                       {" 2", 0},
                                                       {"-", 0},
                                                       {"1.5", 0},
                                                       {"2147483647", 2147483647},
                                                       {"2147483648", 0},
                                                       {"99999999999999999999999", 0}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parseQuantity(text), value) << '"' << text << '"';
    }
}

// Every id that would break a command or put the order into another folder on the server is refused with its
// own message; everything else, blanks, brackets, dots inside and Korean included, is an id.
TEST(OrderInput, UserIdsThatCannotNameTheOrdersFoldersAreRefused) {
    // Each refused id carries the text its refusal must contain: CR, LF and NUL share one text,
    // other separators and control characters share another, and ids made only of one or two dots
    // have a third.
    const struct {
        const char* label;
        std::string id;
        const char* message;
    } refused[] = {
        {"empty", "", kNoUserIdMessage},
        {"CR", "kim\r", kUserIdName},
        {"LF", "k\nim", kUserIdName},
        {"NUL", std::string("ki\0m", 4), kUserIdName},
        {"slash", "kim/../../images", kUserIdCharacterMessage},
        {"leading slash", "/kim", kUserIdCharacterMessage},
        {"backslash", "kim\\lee", kUserIdCharacterMessage},
        {"tab", "kim\tlee", kUserIdCharacterMessage},
        {"escape", "kim\x1b[0m", kUserIdCharacterMessage},
        {"DEL", "kim\x7f", kUserIdCharacterMessage},
        {"dot", ".", kUserIdDotsMessage},
        {"dot dot", "..", kUserIdDotsMessage},
    };
    // userIdRefusal gives the reason as text, and refuseUnusableUserId throws OrderInputError for
    // the same ids, so each row checks both.
    for (const auto& c : refused) {
        const std::optional<std::string> refusal = userIdRefusal(c.id);
        ASSERT_TRUE(refusal.has_value()) << c.label;
        EXPECT_NE(refusal->find(c.message), std::string::npos) << c.label << ": " << *refusal;
        EXPECT_THROW(refuseUnusableUserId(c.id), OrderInputError) << c.label;
    }
    // Three dots, a leading dot and a dot inside are all allowed, because only ids that are
    // exactly . or .. are refused for their dots. The last id consists of bytes above 0x7F, which
    // must not count as control characters the way DEL (0x7F) does.
    for (const std::string& id : {std::string("kim"),
                                  std::string("kim lee"),
                                  std::string("[1]"),
                                  std::string("..."),
                                  std::string(".kim"),
                                  std::string("kim.lee"),
                                  std::string("\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98")}) {
        EXPECT_EQ(userIdRefusal(id), std::nullopt) << id;
        EXPECT_NO_THROW(refuseUnusableUserId(id)) << id;
    }
}

// Web servers and editors end a one-line page with a line break; that is not part of the time. Anything else
// is kept; a line break inside would split the FTP commands the time goes into, and a "/" would name folders.
TEST(ServerClockText, TrailingLineBreaksGoAndInnerOnesAreRefused) {
    // Any run of trailing CR and LF is cut, even a doubled CRLF. Blanks and tabs are kept, whether
    // leading or trailing, and a body that is only a line break gives an empty time.
    const std::pair<std::string, std::string> kept[] = {
        {"20261211153012", "20261211153012"},
        {"20261211153012\r\n", "20261211153012"},
        {"20261211153012\n", "20261211153012"},
        {"20261211153012\r\n\r\n", "20261211153012"},
        {"20261211 153012 \r\n", "20261211 153012 "},
        {" 20261211\t", " 20261211\t"},
        {"\r\n", ""},
    };
    for (const auto& [body, time] : kept) {
        EXPECT_EQ(serverTimeFromClockPage(body), time);
    }
    // A CR, LF or NUL before the trailing line breaks, or a slash anywhere, is refused; the texts
    // holding NUL are built with explicit lengths so the NUL stays part of the string.
    for (const std::string& bad : {std::string("2026\r\n1211"),
                                   std::string("2026\n1211\n"),
                                   std::string("2026\0"
                                               "1211",
                                               9),
                                   std::string("20261211\0\r\n", 11),
                                   std::string("2026/12/11 15:30"),
                                   std::string("/20261211"),
                                   std::string("20261211/../..\r\n")}) {
        EXPECT_THROW((void)serverTimeFromClockPage(bad), OrderInputError) << bad;
    }
    // The slash case must report exactly kServerTimeSlashMessage, not just any OrderInputError.
    try {
        (void)serverTimeFromClockPage("2026/12/11");
        ADD_FAILURE() << "a clock text with / was taken";
    } catch (const OrderInputError& error) {
        EXPECT_STREQ(error.what(), kServerTimeSlashMessage);
    }
}

}  // namespace
}  // namespace tessaly::order
