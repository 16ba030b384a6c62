/*
 * Checks the two ways of writing a file. writeFileAtomically replaces a file's whole content and
 * leaves no other file beside it; writeNewFile creates an owner-only file and fails rather than
 * replace one. Failures are checked through the step, system error and path that FileError
 * reports.
 */
#include "files/durable_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "files/file_error.h"
#include "support/temp_dir.h"

namespace tessaly::files {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Keeps the permission, setuid, setgid and sticky bits, not the file type.
    return info.st_mode & 07777u;
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNothingBeside) {
    testing::TempDir dir;
    const fs::path file = dir / "autosave.tessaly";
    // The empty text between two others checks that a write replacing a longer content leaves none
    // of it behind.
    for (const std::string text : {"a first, longer state of the document", "", "the next"}) {
        writeFileAtomically(file, text.data(), text.size());
        EXPECT_EQ(textOf(file), text);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"autosave.tessaly"});
        EXPECT_EQ(modeOf(file), 0644u);
    }
}

TEST(WriteFileAtomically, AFailureLeavesTheFolderAsItWas) {
    testing::TempDir dir;
    // The parent folder doesn't exist, so creating fails with ENOENT, and the test folder must
    // still be empty afterwards.
    const fs::path file = dir / "missing" / "print.jpg";
    try {
        writeFileAtomically(file, "x", 1);
        ADD_FAILURE() << "written";
    } catch (const FileError& error) {
        EXPECT_EQ(error.step(), FileError::Step::Create);
        EXPECT_EQ(error.systemError(), ENOENT);
        EXPECT_EQ(error.path(), file);
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(WriteNewFile, MakesAPrivateFileAndNeverReplacesOne) {
    testing::TempDir dir;
    const fs::path file = dir / "order.json";
    writeNewFile(file, "first", 5);
    EXPECT_EQ(textOf(file), "first");
    EXPECT_EQ(modeOf(file), 0600u);
    try {
        // A second write to an existing name fails with EEXIST, and the first content stays.
        writeNewFile(file, "second", 6);
        ADD_FAILURE() << "replaced";
    } catch (const FileError& error) {
        EXPECT_EQ(error.step(), FileError::Step::Create);
        EXPECT_EQ(error.systemError(), EEXIST);
    }
    EXPECT_EQ(textOf(file), "first");
}

}  // namespace
}  // namespace tessaly::files
