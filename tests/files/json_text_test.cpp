/*
 * Checks jsonText and bytesOfJsonText, which carry any bytes through JSON: valid UTF-8 as a plain
 * string, anything else as an object whose only member, bytes, holds lower-case hex. A table of
 * byte strings, from empty to every byte value, goes through dump and parse and must come back
 * unchanged. Malformed objects must be refused with exact messages.
 */
#include "files/json_text.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files/utf8.h"

namespace tessaly::files {
namespace {

// Lower-case hex of the bytes, two digits a byte, made another way than the code under test makes it.
std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char digits[3];
        // The cast to unsigned char keeps bytes from 0x80 up from printing as negative values;
        // three chars hold the two digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

std::string everyByte() {
    std::string bytes;
    // All 256 values, NUL included; taken as a whole they are not UTF-8, so they must take the hex
    // form.
    for (int byte = 0; byte < 256; ++byte) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

struct TextCase {
    const char* label;
    std::string bytes;
};

class JsonTextRoundTrip : public ::testing::TestWithParam<TextCase> {};

// Written, dumped as a file holds it, parsed and read back: the same bytes; a string exactly when they are UTF-8,
// otherwise {"bytes": hex} and nothing else.
TEST_P(JsonTextRoundTrip, GivesBackTheSameBytes) {
    const std::string& bytes = GetParam().bytes;
    // The dump and parse stand for writing the text to a file and reading it back.
    const std::string dumped = jsonText(bytes).dump();
    const nlohmann::json parsed = nlohmann::json::parse(dumped);
    EXPECT_EQ(bytesOfJsonText(parsed), bytes);
    if (isUtf8(bytes)) {
        EXPECT_TRUE(parsed.is_string()) << dumped;
    } else {
        // The non-UTF-8 form is checked character for character: no spaces and no other member.
        EXPECT_EQ(dumped, R"({"bytes":")" + hexOf(bytes) + R"("})");
    }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         JsonTextRoundTrip,
                         ::testing::Values(TextCase{"empty", ""},
                                           TextCase{"ascii", "kim"},
                                           TextCase{"korean", "김철수"},
                                           TextCase{"control_characters", "a\"b\\c\r\n\t"},
                                           TextCase{"nul_inside", std::string("a\0b", 3)},
                                           TextCase{"cp949_name", "/photos/\xBB\xE7\xC1\xF8.jpg"},
                                           TextCase{"cp949_id", "\xB1\xE8\xC3\xB6"},
                                           TextCase{"latin1", "caf\xE9"},
                                           TextCase{"lone_byte", "\x80"},
                                           TextCase{"utf8_then_cut", "사진\xEC\x82"},
                                           TextCase{"surrogate", "\xED\xA0\x80"},
                                           TextCase{"every_byte", everyByte()}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(JsonText, WritesTheFormsFilesHold) {
    EXPECT_EQ(jsonText("사진.jpg").dump(), "\"사진.jpg\"");
    EXPECT_EQ(jsonText("\xBB\xE7\xC1\xF8.jpg").dump(), R"({"bytes":"bbe7c1f82e6a7067"})");
}

// Wrong types, extra or differently named members, an odd number of hex digits, and upper-case or
// non-hex digits must all be refused.
TEST(JsonText, RefusesWhatIsNoText) {
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"7", "is not a text"},
        {"null", "is not a text"},
        {R"(["6b"])", "is not a text"},
        {R"({})", "is not a text"},
        {R"({"hex": "6b"})", "is not a text"},
        {R"({"bytes": 107})", "is not a text"},
        {R"({"bytes": "6b", "more": 1})", "is not a text"},
        {R"({"bytes": "6b6"})", "has an odd number of hex digits"},
        {R"({"bytes": "6B"})", "holds a character that is not a lower-case hex digit"},
        {R"({"bytes": "zz"})", "holds a character that is not a lower-case hex digit"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the JSON text being tried.
        SCOPED_TRACE(c.json);
        try {
            (void)bytesOfJsonText(nlohmann::json::parse(c.json));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // The message must match exactly; an exception of any other type leaves the loop and
            // fails the test.
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
}

}  // namespace
}  // namespace tessaly::files
