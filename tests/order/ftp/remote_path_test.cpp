/*
 * Checks remote path handling against fixed expectations. splitRemotePath is tested as a pure
 * function over a table of cases. ensureRemotePath is driven through a real FtpClient against an
 * FtpScriptPeer on the loopback address; the peer plays the server's replies step by step and
 * reports any command that departs from its script. Each script shows the walk expected: CWD / for
 * an absolute path, then for each component a LIST over a PORT data connection, an MKD only when
 * the name is missing from that listing, and a CWD into it.
 */
#include "order/ftp/remote_path.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_script_peer.h"

namespace tessaly::order::ftp {
namespace {

using testing::exchange;
using testing::FtpScriptPeer;
using testing::FtpScriptStep;
using testing::greeting;
using testing::listing;
using Names = std::vector<std::string>;

// One input path and the exact component list expected for it; name becomes the test's suffix, so
// it must be a unique identifier.
struct SplitCase {
    const char* name;
    std::string path;
    Names components;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SplitCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SplitRemotePath : public ::testing::TestWithParam<SplitCase> {};

// Whole vectors are compared, so the count, the order and any empty components must all match.
TEST_P(SplitRemotePath, SplitsIntoComponents) {
    EXPECT_EQ(splitRemotePath(GetParam().path), GetParam().components);
}

// The cases show the rules. A leading slash yields an empty first component, and a plain trailing
// slash an empty last one. Blanks, tabs and bytes below 0x20 separate like a slash and merge with
// a neighbouring slash, so "a/ " gives only {"a"} while "/a/b/" gives {"", "a", "b", ""}. Double
// quotes group blanks and slashes into one component, a doubled quote inside stands for one quote,
// and an unclosed quote runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Rule,
    SplitRemotePath,
    ::testing::Values(
        SplitCase{"OrderFolder", "/test_images/20261211/kim", {"", "test_images", "20261211", "kim"}},
        SplitCase{"BlankInUserIdMakesTwoFolders", "/test_images/D/kim lee", {"", "test_images", "D", "kim", "lee"}},
        SplitCase{"RelativePath", "a/b", {"a", "b"}},
        SplitCase{"DoubleSlashEnclosesEmpty", "a//b", {"a", "", "b"}},
        SplitCase{"TrailingSlashGivesEmptyLast", "/a/b/", {"", "a", "b", ""}},
        SplitCase{"SlashThenBlankAtTheEnd", "a/ ", {"a"}},
        SplitCase{"RootOnly", "/", {"", ""}},
        SplitCase{"LeadingBlanksSkipped", "  \t/a", {"", "a"}},
        SplitCase{"BlanksNextToSlashMerge", "a \t/ b", {"a", "b"}},
        SplitCase{"ControlCharactersSeparate", std::string("a\x01") + "b\r\nc\x1f" + "d", {"a", "b", "c", "d"}},
        SplitCase{"DelAndHighBytesAreNameBytes",
                  "\x7f"
                  "x/\xEA\xB9\x80 \xEC\x94\xA8",
                  {"\x7fx", "\xEA\xB9\x80", "\xEC\x94\xA8"}},
        SplitCase{"QuotedComponentKeepsBlanksAndSlashes", "/\"my folder/x\"/y", {"", "my folder/x", "y"}},
        SplitCase{"DoubledQuoteStandsForOne", "\"say \"\"hi\"\"\"/z", {"say \"hi\"", "z"}},
        SplitCase{"EmptyQuotedComponent", "\"\"/a", {"", "a"}},
        SplitCase{"TextRightAfterClosingQuoteIsNextComponent", "\"ab\"cd/e", {"ab", "cd", "e"}},
        SplitCase{"UnterminatedQuoteRunsToTheEnd", "a/\"open end", {"a", "open end"}},
        SplitCase{"Empty", "", {}},
        SplitCase{"BlanksOnly", " \t ", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// One line of a Unix-style long listing for a folder; the walk is expected to find the name at the
// end of the line.
std::string dir(const std::string& name) {
    return "drwxr-xr-x   2 ftp      ftp          4096 Dec 11 14:55 " + name + "\r\n";
}
// Same layout as dir() but marked as a plain file; the FileInTheWay case shows the walk still
// counts such a name as found.
std::string file(const std::string& name) {
    return "-rw-r--r--   1 ftp      ftp           512 Dec 11 14:55 " + name + "\r\n";
}

// A CWD that the peer accepts with 250.
FtpScriptStep cwd(const std::string& name) {
    return exchange("CWD " + name, "250 Directory changed\r\n");
}
// An MKD that the peer accepts with a 257 reply quoting the name.
FtpScriptStep mkd(const std::string& name) {
    return exchange("MKD " + name, "257 \"" + name + "\" created\r\n");
}

// One server state: the path to ensure, the exact command sequence the peer expects, and the
// FtpError text expected when a reply is refused.
struct WalkCase {
    const char* name;
    std::string path;
    std::vector<FtpScriptStep> script;  // after the greeting
    std::string error;                  // the failure text expected, empty when the walk succeeds
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const WalkCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class EnsureRemotePathWalk : public ::testing::TestWithParam<WalkCase> {};

// The peer plays the server's side exactly; any command out of order, missing or extra is reported by it.
TEST_P(EnsureRemotePathWalk, SendsExactlyTheScriptedCommands) {
    // The greeting comes first because the peer sends it as soon as the client connects, before
    // ensureRemotePath issues any command.
    std::vector<FtpScriptStep> script{greeting()};
    script.insert(script.end(), GetParam().script.begin(), GetParam().script.end());
    FtpScriptPeer peer(script);
    {
        // The client lives in an inner scope so that its destructor closes the control connection
        // before peer.finish(), which waits for that close.
        FtpClient client(FtpClientOptions{.inactivityTimeout = std::chrono::seconds(5)});
        client.connect("127.0.0.1", peer.port());
        if (GetParam().error.empty()) {
            EXPECT_NO_THROW(ensureRemotePath(client, GetParam().path));
        } else {
            try {
                ensureRemotePath(client, GetParam().path);
                ADD_FAILURE() << "the walk should have failed";
            } catch (const FtpError& e) {
                EXPECT_EQ(std::string(e.what()), GetParam().error);
                // A refusal from the server ends the walk with an exception but leaves the control
                // connection usable.
                EXPECT_TRUE(client.connected()) << "a refused command leaves the connection open";
            }
        }
    }
    // Only after finish() are commands and problems final; an empty problem list means every
    // scripted command arrived, in order, with nothing extra.
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
}

const std::string kD = "20261211";

// Listing names are compared exactly: "Images" does not match "images", bare-name listings match
// nothing, and MS-DOS <DIR> lines are understood. Empty components are skipped, and an unquoted
// blank splits "kim lee" into two nested folders, so the listed "kim lee" folder is not used. For
// OnlyTheFirstExists, "images" is found and entered, then "thumbs", "D" and "kim" are each
// missing, so each gets MKD followed by CWD. A relative path skips the initial CWD /.
INSTANTIATE_TEST_SUITE_P(
    ServerStates,
    EnsureRemotePathWalk,
    ::testing::Values(
        WalkCase{"AllExist",
                 "/images/thumbs/" + kD + "/kim",
                 std::vector{cwd("/")} + listing("total 8\r\n" + dir("images") + dir("test_images")) + cwd("images") +
                     listing(dir("thumbs")) + cwd("thumbs") + listing(dir(kD) + dir("20261210")) + cwd(kD) +
                     listing(dir("lee") + dir("kim")) + cwd("kim"),
                 ""},
        WalkCase{"NoneExist",
                 "/images/thumbs/" + kD + "/kim",
                 std::vector{cwd("/")} + listing("total 0\r\n") + mkd("images") + cwd("images") + listing("") +
                     mkd("thumbs") + cwd("thumbs") + listing("total 0\r\n") + mkd(kD) + cwd(kD) +
                     listing("total 0\r\n") + mkd("kim") + cwd("kim"),
                 ""},
        WalkCase{"OnlyTheFirstExists",
                 "/images/thumbs/D/kim",
                 std::vector{cwd("/")} + listing(dir("images")) + cwd("images") + listing("total 0\r\n") +
                     mkd("thumbs") + cwd("thumbs") + listing("total 0\r\n") + mkd("D") + cwd("D") +
                     listing("total 0\r\n") + mkd("kim") + cwd("kim"),
                 ""},
        WalkCase{"MsDosListing",
                 "/test_images/" + kD,
                 std::vector{cwd("/")} + listing("12-11-26  02:55PM       <DIR>          test_images\r\n") +
                     cwd("test_images") + listing("12-10-26  09:00AM       <DIR>          20261210\r\n") + mkd(kD) +
                     cwd(kD),
                 ""},
        // The existing folder is not recognised, so it is made again; the server refuses that.
        WalkCase{"UnknownListingLayout",
                 "/images/thumbs",
                 std::vector{cwd("/")} + listing("images\r\ntest_images\r\n") +
                     exchange("MKD images", "550 images: File exists.\r\n"),
                 "images: File exists."},
        // A file of the folder's name counts as found: no MKD, and the CWD into it is refused.
        WalkCase{"FileInTheWay",
                 "/test_images/" + kD,
                 std::vector{cwd("/")} + listing(dir("test_images")) + cwd("test_images") + listing(file(kD)) +
                     exchange("CWD " + kD, "550 Not a directory.\r\n"),
                 "Not a directory."},
        WalkCase{"MkdRefused",
                 "/test_images/kim",
                 std::vector{cwd("/")} + listing(dir("test_images")) + cwd("test_images") + listing("total 0\r\n") +
                     exchange("MKD kim", "550 Permission denied.\r\n"),
                 "Permission denied."},
        WalkCase{"RelativePathStartsInTheCurrentFolder",
                 "kim/2",
                 listing(dir("kim")) + cwd("kim") + listing("total 0\r\n") + mkd("2") + cwd("2"),
                 ""},
        WalkCase{
            "EmptyComponentsSkipped",
            "/test_images//kim/",
            std::vector{cwd("/")} + listing(dir("test_images")) + cwd("test_images") + listing(dir("kim")) + cwd("kim"),
            ""},
        WalkCase{"BlankInUserIdNestsTwoFolders",
                 "/test_images/D/kim lee",
                 std::vector{cwd("/")} + listing(dir("test_images")) + cwd("test_images") + listing(dir("D")) +
                     cwd("D") + listing(dir("kim lee")) + mkd("kim") + cwd("kim") + listing("total 0\r\n") +
                     mkd("lee") + cwd("lee"),
                 ""},
        WalkCase{"LetterCaseCounts",
                 "/images",
                 std::vector{cwd("/")} + listing(dir("Images")) + mkd("images") + cwd("images"),
                 ""},
        WalkCase{"QuotedComponentWithBlank",
                 "/\"kim lee\"",
                 std::vector{cwd("/")} + listing(dir("kim lee")) + cwd("kim lee"),
                 ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A NUL anywhere, or a line break kept inside a quoted component, would break the command line
// sent to the server, so ensureRemotePath must throw FtpUnsafeArgument before it sends anything.
// The second path is built with length 5 so that it keeps its NUL.
TEST(ensureRemotePath, RefusesLineBreaksAndNulBeforeSendingAnything) {
    // Blanks and line breaks separate components, but a quoted component keeps them.
    for (const std::string& path :
         {std::string("/test_images/\"a\r\nDELE x\"/b"), std::string("/a\0/b", 5), std::string("/ok/\"x\ny\"")}) {
        // A script holding only the greeting: any command would show up in commands().
        FtpScriptPeer peer({greeting()});
        {
            FtpClient client(FtpClientOptions{.inactivityTimeout = std::chrono::seconds(5)});
            client.connect("127.0.0.1", peer.port());
            EXPECT_THROW(ensureRemotePath(client, path), FtpUnsafeArgument);
            EXPECT_TRUE(client.connected());
        }
        peer.finish();
        // No commands at all, not even CWD /, shows the check runs over the whole path before the
        // walk starts.
        EXPECT_EQ(peer.commands(), Names{}) << "nothing may reach the server";
    }
}

// Each LIST is reported as a separate transfer: workBegin with size 0, because the listing's
// length is not known in advance, then work with the count of bytes received so far.
TEST(ensureRemotePath, ReportsEachListingAsATransferOfItsOwn) {
    FtpScriptPeer peer(std::vector{greeting(), cwd("/")} + listing(dir("a")) + cwd("a") + listing(dir("b") + dir("c")) +
                       cwd("b"));
    std::vector<std::string> events;
    {
        FtpClient client(FtpClientOptions{
            .inactivityTimeout = std::chrono::seconds(5),
            .progress = {.workBegin = [&](std::uint64_t size) { events.push_back("begin " + std::to_string(size)); },
                         .work = [&](std::uint64_t done) { events.push_back("work " + std::to_string(done)); }}});
        client.connect("127.0.0.1", peer.port());
        ensureRemotePath(client, "/a/b");
    }
    peer.finish();
    EXPECT_EQ(peer.problems(), Names{});
    // The first listing holds one folder line.
    const auto firstSize = std::to_string(dir("a").size());
    // The second listing holds two folder lines; "b" and "c" have the same length, so its total is
    // twice the length of one line.
    const auto secondSize = std::to_string(dir("b").size() * 2);
    // Two listings need at least one begin event and one work event each.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "begin 0");
    EXPECT_EQ(events.back(), "work " + secondSize);
    EXPECT_NE(std::find(events.begin(), events.end(), "work " + firstSize), events.end());
    // Exactly two begin events: one for each LIST, and none for the CWD commands.
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin 0"), 2);
}

}  // namespace
}  // namespace tessaly::order::ftp
