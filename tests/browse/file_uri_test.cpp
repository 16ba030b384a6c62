/*
 * Tests the path-to-URI side of browsing. fileUri percent-escapes path bytes into a file URI, and
 * md5Hex of that URI is the thumbnail name the tests match to file managers. canonicalFilePath
 * resolves paths lexically against a given current folder. pathsFromUriList reads a dragged URI
 * list back into path bytes. GLib and Gio output serve as the expected values, and a round trip
 * over every byte checks that pathsFromUriList undoes fileUri.
 */
#include "browse/file_uri.h"

#include <string>

#include <gtest/gtest.h>

#include "browse/md5.h"

namespace tessaly::browse {
namespace {

// One row: instance name, raw path bytes, the URI expected from fileUri, and the hex MD5 of that
// URI.
struct NamingCase {
    const char* name;
    std::string path;
    const char* uri;
    const char* md5;
};

class ThumbnailNaming : public ::testing::TestWithParam<NamingCase> {};

// The digest is taken of the URI, so any difference in escaping also changes the thumbnail name.
TEST_P(ThumbnailNaming, MatchesTheNamesFileManagersUse) {
    const NamingCase& c = GetParam();
    const std::string uri = fileUri(c.path);
    EXPECT_EQ(uri, c.uri);
    EXPECT_EQ(md5Hex(uri), c.md5);
}

// The URIs are GLib 2.74's (python3 with gi: GLib.filename_to_uri(path_bytes, None)), the digests
// hashlib.md5(uri.encode()).hexdigest() in python3.
INSTANTIATE_TEST_SUITE_P(
    GLibOracle,
    ThumbnailNaming,
    ::testing::Values(
        NamingCase{"Blank", "/srv/photos/a b.jpg", "file:///srv/photos/a%20b.jpg", "774a835576098727988f72ff962b468a"},
        NamingCase{"Utf8Hangul",
                   "/srv/photos/\xec\x82\xac\xec\xa7\x84/\xec\x97\xac\xeb\xa6\x84 \xeb\xb0\x94\xeb\x8b\xa4.jpg",
                   "file:///srv/photos/%EC%82%AC%EC%A7%84/%EC%97%AC%EB%A6%84%20%EB%B0%94%EB%8B%A4.jpg",
                   "ac414e35bf159a89f6e54325830ff51d"},
        NamingCase{"Cp949Bytes",
                   "/srv/photos/\xbb\xe7\xc1\xf8.jpg",
                   "file:///srv/photos/%BB%E7%C1%F8.jpg",
                   "5cfc4a5d6373773c2a07a8bad00e06a6"},
        NamingCase{"ReservedAndMarks",
                   "/tmp/;x#?%[]{}|\\^`\"<>~!$&'()*+,=:@_-.jpg",
                   "file:///tmp/%3Bx%23%3F%25%5B%5D%7B%7D%7C%5C%5E%60%22%3C%3E~!$&'()*+,=:@_-.jpg",
                   "9064e7b9e459b3e5ebee8e7d35fd3ce4"},
        NamingCase{"ControlBytes",
                   "/tmp/tab\there\x7f\x01.JPG",
                   "file:///tmp/tab%09here%7F%01.JPG",
                   "7d3a15c2d3fd9a645f9db3e4042e2940"},
        NamingCase{"Root", "/", "file:///", "03f0716f0d219f8b767d0e5ac6c3da37"}),
    [](const auto& row) { return std::string(row.param.name); });

// Checks escaping one byte at a time, each placed after a leading '/'.
TEST(FileUri, EscapesEveryByteGLibEscapes) {
    // python3 with gi: the bytes b that GLib.filename_to_uri(b'/' + bytes([b]), None) leaves as they are.
    const std::string kept = "!$&'()*+,-./0123456789:=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    // Byte 0 is skipped, since it cannot occur in a path.
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string uri = fileUri(std::string("/") + c);
        if (kept.find(c) != std::string::npos) {
            EXPECT_EQ(uri, std::string("file:///") + c) << "byte " << b;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Escapes use upper-case hex: for a space, b = 32, b >> 4 = 2 and b & 0xF = 0, giving
            // "%20".
            EXPECT_EQ(uri, std::string("file:///%") + kHex[b >> 4] + kHex[b & 0xF]) << "byte " << b;
        }
    }
}

struct CanonicalCase {
    const char* name;
    const char* path;
    const char* expected;
};

class CanonicalPath : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalPath, ResolvesAsGLibDoes) {
    // "/tmp" is the folder relative paths resolve against: "x/../../y.jpg" becomes
    // "/tmp/x/../../y.jpg", and then "/y.jpg". Exactly two leading slashes are kept, while three
    // collapse to one.
    EXPECT_EQ(canonicalFilePath(GetParam().path, "/tmp"), GetParam().expected) << GetParam().path;
}

// python3 with gi, run in /tmp: Gio.File.new_for_path(path).get_path().
INSTANTIATE_TEST_SUITE_P(
    GioOracle,
    CanonicalPath,
    ::testing::Values(CanonicalCase{"DotsAndDoubleSlashes", "/tmp/./a//b/../c.jpg", "/tmp/a/c.jpg"},
                      CanonicalCase{"TwoLeadingSlashesStay", "//tmp/x.jpg", "//tmp/x.jpg"},
                      CanonicalCase{"ThreeLeadingSlashesGo", "///tmp/x.jpg", "/tmp/x.jpg"},
                      CanonicalCase{"TrailingSlash", "/tmp/a/", "/tmp/a"},
                      CanonicalCase{"NothingAboveRoot", "/../x.jpg", "/x.jpg"},
                      CanonicalCase{"UpToRoot", "/a/b/../../..", "/"},
                      CanonicalCase{"DoubleRoot", "//..", "//"},
                      CanonicalCase{"TrailingDot", "/a/./b/.", "/a/b"},
                      CanonicalCase{"Relative", "x/../../y.jpg", "/y.jpg"},
                      CanonicalCase{"CurrentFolder", ".", "/tmp"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessaly::browse

namespace tessaly::browse {
namespace {

// A file manager's drag: the file URIs come back as the paths' bytes; what is not a local file is left out.
TEST(UriList, GivesTheLocalPathsBytes) {
    // Trace: the '#' line is skipped; "localhost" counts as local; a line ending in a bare LF and
    // a last line with no line break are both read. The http URI, the other host, the cut escape
    // "%2." and the escaped NUL are each left out.
    const std::string list =
        "# dragged from a file manager\r\n"
        "file:///home/kim/Pictures/a%20b.jpg\r\n"
        "file://localhost/photos/%BB%E7%C1%F8.jpg\r\n"
        "file:///photos/caf%C3%A9.jpg\n"
        "http://example.com/x.jpg\r\n"
        "file://otherhost/x.jpg\r\n"
        "file:///broken%2.jpg\r\n"
        "file:///with%00nul.jpg\r\n"
        "file:///last.jpg";
    EXPECT_EQ(
        pathsFromUriList(list),
        (std::vector<std::string>{
            "/home/kim/Pictures/a b.jpg", "/photos/\xbb\xe7\xc1\xf8.jpg", "/photos/caf\xc3\xa9.jpg", "/last.jpg"}));
    // An empty list gives no paths.
    EXPECT_TRUE(pathsFromUriList("").empty());
    // What fileUri writes, pathsFromUriList reads back, whatever the bytes.
    std::string every = "/";
    // One name holding every byte from 1 to 255 except '/', so a single round trip covers all
    // escapes.
    for (int c = 1; c < 256; ++c) {
        if (c != '/') {
            every.push_back(static_cast<char>(c));
        }
    }
    EXPECT_EQ(pathsFromUriList(fileUri(every)), std::vector<std::string>{every});
}

}  // namespace
}  // namespace tessaly::browse
