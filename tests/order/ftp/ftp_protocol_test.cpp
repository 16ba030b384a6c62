/*
 * Tests the protocol pieces below FtpClient: FtpReplyReader, which is fed raw bytes and hands out
 * complete replies, and the helpers that build command lines and the PORT argument. Reply cases
 * are replayed at several split sizes to show that the reader keeps partial lines across feeds.
 * Malformed input must put the reader into a failed state that later good input cannot leave.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "order/ftp/ftp_command.h"
#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_reply.h"

namespace tessaly::order::ftp {
namespace {

// Feeds bytes in slices of pieceSize, the last possibly shorter since substr clamps (17 bytes in
// pieces of 7 go as 7, 7, 3), then drains every finished reply; pieceSize must not be zero for
// non-empty bytes, or i never advances.
std::vector<FtpReply> readAll(FtpReplyReader& reader, const std::string& bytes, std::size_t pieceSize) {
    for (std::size_t i = 0; i < bytes.size(); i += pieceSize) {
        reader.feed(std::string_view(bytes).substr(i, pieceSize));
    }
    std::vector<FtpReply> replies;
    while (reader.hasReply()) {
        replies.push_back(reader.takeReply());
    }
    return replies;
}

struct ReplyCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, std::string>> expected;  // code and text of each complete reply
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReplyCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FtpReplyReaderCases : public ::testing::TestWithParam<ReplyCase> {};

// Every case is fed whole, in single bytes and in pieces of 7 bytes: packet boundaries must not matter.
TEST_P(FtpReplyReaderCases, ReadsRepliesHoweverTheBytesAreSplit) {
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, GetParam().bytes.size()}) {
        FtpReplyReader reader;
        const auto replies = readAll(reader, GetParam().bytes, pieceSize);
        // ASSERT rather than EXPECT: with a count mismatch, the loop below could index past the
        // end of expected.
        ASSERT_EQ(replies.size(), GetParam().expected.size()) << "piece size " << pieceSize;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].code, GetParam().expected[i].first) << "reply " << i;
            EXPECT_EQ(replies[i].text(), GetParam().expected[i].second) << "reply " << i;
        }
    }
}

// text() joins lines with a newline and drops the code and its separator from lines that carry
// this reply's code, so a closing line of just the code adds an empty last line and the text ends
// in a newline; bytes after the last complete reply stay in the reader.
INSTANTIATE_TEST_SUITE_P(
    Replies,
    FtpReplyReaderCases,
    ::testing::Values(
        ReplyCase{"SingleLine", "220 Service ready\r\n", {{220, "Service ready"}}},
        ReplyCase{"CodeOnly", "200\r\n", {{200, ""}}},
        ReplyCase{"BareLineFeed", "250 OK\n", {{250, "OK"}}},
        ReplyCase{"TwoInOnePacket", "150 Opening\r\n226 Done\r\n", {{150, "Opening"}, {226, "Done"}}},
        ReplyCase{"MultiLine",
                  "230-Welcome\r\n230-Second line\r\n230 Logged in.\r\n",
                  {{230, "Welcome\nSecond line\nLogged in."}}},
        // Inner lines may be plain text or start with other codes; only "230 " ends the reply.
        ReplyCase{"MultiLineInnerLinesWithOtherCodes",
                  "230-Welcome\r\n 220 not the end\r\n226 not the end either\r\n230-still going\r\n230 End\r\n",
                  {{230, "Welcome\n 220 not the end\n226 not the end either\nstill going\nEnd"}}},
        ReplyCase{"MultiLineEndingWithCodeOnly", "211-Features\r\n MDTM\r\n211\r\n", {{211, "Features\n MDTM\n"}}},
        ReplyCase{"IncompleteReplyIsHeldBack", "220 Ready\r\n331 Pass", {{220, "Ready"}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The endless reply is about 7 KB of short lines, so the reader must bound a reply by more than
// line length; the over-long line must be refused before its line break arrives.
TEST(FtpReplyReader, RefusesMalformedRepliesAndStaysFailed) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no code", "hello\r\n"},
        {"two digits", "22 Ready\r\n"},
        {"code 600", "600 What\r\n"},
        {"code 099", "099 What\r\n"},
        {"letter after code", "220x Ready\r\n"},
        {"empty line", "\r\n"},
        {"line longer than 8 KB", "220 " + std::string(8200, 'x') + "\r\n"},
        {"over-long line still arriving", "220 " + std::string(9000, 'x')},
        {"endless multi-line reply",
         "220-a\r\n" +
             [] {
                 std::string lines;
                 for (int i = 0; i < 1200; ++i) {
                     lines += "more\r\n";
                 }
                 return lines;
             }()},
    };
    for (const auto& [name, bytes] : cases) {
        FtpReplyReader reader;
        EXPECT_THROW(reader.feed(bytes), FtpError) << name;
        // Once out of step, always out of step: a later good reply must not be taken for the answer.
        EXPECT_THROW(reader.feed("200 OK\r\n"), FtpError) << name;
        EXPECT_FALSE(reader.hasReply()) << name;
    }
}

TEST(FtpReplyReader, AcceptsALineOfExactly8KB) {
    FtpReplyReader reader;
    // kMaxLineLength counts the code and text but not the CRLF, and the stored line keeps its
    // code, so its size equals the limit.
    const std::string line = "220 " + std::string(FtpReplyReader::kMaxLineLength - 4, 'x');
    reader.feed(line + "\r\n");
    ASSERT_TRUE(reader.hasReply());
    EXPECT_EQ(reader.takeReply().lines.front().size(), FtpReplyReader::kMaxLineLength);
}

TEST(FtpCommand, FormatsCommandLinesWithTheArgumentUnchanged) {
    EXPECT_EQ(formatFtpCommand("SYST"), "SYST\r\n");
    EXPECT_EQ(formatFtpCommand("TYPE", "I"), "TYPE I\r\n");
    EXPECT_EQ(formatFtpCommand("CWD", "/"), "CWD /\r\n");
    EXPECT_EQ(formatFtpCommand("STOR", "20261211 1_kim lee_Collect.jpg"), "STOR 20261211 1_kim lee_Collect.jpg\r\n");
    EXPECT_EQ(formatFtpCommand("MKD", "\xEA\xB9\x80"), "MKD \xEA\xB9\x80\r\n");  // UTF-8 bytes pass as they are
}

// Without the check, the first argument would end the CWD line and start a second command; tab and
// punctuation stay allowed.
TEST(FtpCommand, RefusesLineBreaksAndNul) {
    for (const std::string& argument :
         {std::string("a\r\nDELE x"), std::string("a\n"), std::string("\rb"), std::string("a\0b", 3)}) {
        EXPECT_TRUE(hasUnsafeFtpCharacter(argument));
        EXPECT_THROW((void)formatFtpCommand("CWD", argument), FtpUnsafeArgument);
    }
    EXPECT_FALSE(hasUnsafeFtpCharacter("kim lee\t~!"));
}

TEST(FtpCommand, PortArgumentNamesAddressAndPortBytes) {
    // The port is split into high and low bytes: 0x1234 gives 18 and 52, 65535 gives 255 and 255,
    // and 255 gives 0 and 255.
    EXPECT_EQ(formatPortArgument({127, 0, 0, 1}, 0x1234), "127,0,0,1,18,52");
    EXPECT_EQ(formatPortArgument({192, 168, 10, 255}, 65535), "192,168,10,255,255,255");
    EXPECT_EQ(formatPortArgument({10, 0, 0, 2}, 255), "10,0,0,2,0,255");
}

}  // namespace
}  // namespace tessaly::order::ftp
