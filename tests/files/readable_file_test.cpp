#include "files/readable_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "files/file_error.h"
#include "support/temp_dir.h"

namespace tessaly::files {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// What a reader meets in a file's place, by the rules it reads with: the bytes, or the step it fails at.
struct ReadCase {
    const char* label;
    const char* name;  // in the fixture's folder: photo (10 bytes), folder, pipe, link (to photo), missing
    ReadRules rules;
    std::optional<std::string> bytes;  // nullopt: refused
    FileError::Step step = FileError::Step::Open;
    int systemError = 0;
};

class ReadRulesTable : public ::testing::TestWithParam<ReadCase> {
   protected:
    void SetUp() override {
        writeText(mDir / "photo", "0123456789");
        fs::create_directory(mDir / "folder");
        ASSERT_EQ(::mkfifo((mDir / "pipe").c_str(), 0600), 0);
        fs::create_symlink(mDir / "photo", mDir / "link");
    }
    testing::TempDir mDir;
};

// A pipe is refused at once where regular files only are read: were the open to wait for a writer, this test
// would never end.
TEST_P(ReadRulesTable, ReadsOrRefusesBeforeReadingAnything) {
    const ReadCase& c = GetParam();
    const fs::path path = mDir / c.name;
    try {
        const Bytes bytes = readFileBytes(path, c.rules);
        ASSERT_TRUE(c.bytes) << "read " << bytes.size() << " bytes";
        EXPECT_EQ(bytes, bytesOf(*c.bytes));
    } catch (const FileError& error) {
        ASSERT_FALSE(c.bytes) << error.what();
        EXPECT_EQ(error.step(), c.step);
        EXPECT_EQ(error.systemError(), c.systemError);
        EXPECT_EQ(error.path(), path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    ReadRulesTable,
    ::testing::Values(
        ReadCase{"Whole", "photo", {}, "0123456789"},
        ReadCase{"AtTheLimit", "photo", {.maxBytes = 10}, "0123456789"},
        ReadCase{"PastTheLimit", "photo", {.maxBytes = 9}, std::nullopt, FileError::Step::TooLarge},
        ReadCase{"FolderNever", "folder", {}, std::nullopt, FileError::Step::NotAFile, EISDIR},
        ReadCase{"FolderNeverRegularOnly",
                 "folder",
                 {.regularFileOnly = true},
                 std::nullopt,
                 FileError::Step::NotAFile,
                 EISDIR},
        ReadCase{"PipeRegularOnly", "pipe", {.regularFileOnly = true}, std::nullopt, FileError::Step::NotAFile},
        ReadCase{"LinkFollowed", "link", {}, "0123456789"},
        ReadCase{"LinkNotFollowed", "link", {.followLinks = false}, std::nullopt, FileError::Step::Open, ELOOP},
        ReadCase{"Missing", "missing", {}, std::nullopt, FileError::Step::Open, ENOENT}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ReadableFile, SaysWhatFailedInTheUsersLanguage) {
    testing::TempDir dir;
    const fs::path missing = dir / "missing.tessaly";
    try {
        (void)readFileBytes(missing);
        ADD_FAILURE() << "read";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "파일 \"" + missing.string() + "\"을(를) 열 수 없습니다: " + std::strerror(ENOENT));
    }
}

TEST(ReadableFile, TheHeadLeavesTheWholeToRead) {
    testing::TempDir dir;
    writeText(dir / "photo", "0123456789");
    const ReadableFile file(dir / "photo");
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(file.readHead(4), bytesOf("0123"));
    EXPECT_EQ(file.readHead(40), bytesOf("0123456789"));
    EXPECT_EQ(file.readAll(), bytesOf("0123456789"));
}

// A file that grows past the limit after it was opened is refused, and what lies past the limit is never kept.
TEST(ReadableFile, AFileGrownPastTheLimitIsRefused) {
    testing::TempDir dir;
    writeText(dir / "photo", "0123456789");
    const ReadableFile file(dir / "photo", {.maxBytes = 15});
    std::ofstream(dir / "photo", std::ios::binary | std::ios::app) << "0123456789";
    try {
        (void)file.readAll(15);
        ADD_FAILURE() << "read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.step(), FileError::Step::TooLarge);
        EXPECT_EQ(error.size(), 20u);
    }
    const ReadableFile grown(dir / "photo");
    EXPECT_EQ(grown.readAll(20), bytesOf("01234567890123456789"));
}

}  // namespace
}  // namespace tessaly::files
