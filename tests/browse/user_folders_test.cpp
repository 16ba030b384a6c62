/*
 * Checks how the browser chooses where to start. desktopFolderFromUserDirs is given user-dirs text
 * together with a home passed in the call. The StartFolder fixture points HOME and XDG_CONFIG_HOME
 * at a fresh temporary home, so homeFolder, startFolder and startFolderAfter run against real
 * folders. SetUp saves both variables before overwriting them and TearDown puts them back. Each
 * test therefore only has to create the folders and the user-dirs file it needs before calling the
 * function it checks.
 */
#include "browse/user_folders.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::browse {
namespace {

namespace fs = std::filesystem;

// One parsing case: label names the generated test, text is the whole file content and folder is
// the expected result, where an empty string means no usable desktop entry was found.
struct UserDirsCase {
    const char* label;
    std::string text;
    std::string folder;  // with "H" for the home folder
};

class UserDirsFile : public ::testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsFile, GivesTheDesktopEntry) {
    std::string expected = GetParam().folder;
    // Only a leading H is swapped for the home passed below, so "H/Desk" becomes that home plus
    // "/Desk" and "H" alone becomes the home itself; absolute and empty expectations are compared
    // as written.
    if (expected.starts_with('H')) {
        expected.replace(0, 1, "/home/kim");
    }
    EXPECT_EQ(desktopFolderFromUserDirs(GetParam().text, "/home/kim"), expected);
}

// The last argument turns each row's label into the test's name, so labels have to stay unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    UserDirsFile,
    ::testing::Values(
        UserDirsCase{"empty", "", ""},
        UserDirsCase{"as_written_by_xdg_user_dirs",
                     "# This file is written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                     "XDG_DESKTOP_DIR=\"$HOME/바탕화면\"\n",
                     "H/바탕화면"},
        UserDirsCase{"absolute", "XDG_DESKTOP_DIR=\"/data/desk\"", "/data/desk"},
        UserDirsCase{"home_itself", "XDG_DESKTOP_DIR=\"$HOME\"", "H"},
        UserDirsCase{"escaped_quote", "XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\"\"", "H/a \"b\""},
        UserDirsCase{"bytes_kept", "XDG_DESKTOP_DIR=\"$HOME/\xb9\xd9\xc5\xc1\"", "H/\xb9\xd9\xc5\xc1"},
        UserDirsCase{"comment_after_value", "XDG_DESKTOP_DIR=\"$HOME/Desk\" # mine", "H/Desk"},
        UserDirsCase{"relative_is_refused", "XDG_DESKTOP_DIR=\"Desktop\"", ""},
        UserDirsCase{"other_variable_is_not_home", "XDG_DESKTOP_DIR=\"$HOMEWORK/x\"", ""},
        UserDirsCase{"commented_out", "#XDG_DESKTOP_DIR=\"/data/desk\"", ""},
        UserDirsCase{"last_entry_counts", "XDG_DESKTOP_DIR=\"/one\"\nXDG_DESKTOP_DIR=\"/two\"\n", "/two"}),
    [](const auto& row) { return std::string(row.param.label); });

// Runs startFolder under a home and configuration folder of its own.
class StartFolder : public ::testing::Test {
   protected:
    // Each variable is saved as nullopt when it is unset, so TearDown can tell an absent variable
    // from one that was set. The configuration folder is named here but not created; only
    // writeUserDirs makes it, so tests that never call it see no user-dirs file.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = ::getenv(name);
            mSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        mHome = mBase.path() / "\xb1\xe8\xc3\xb6\xbc\xf6";  // 김철수 in CP949
        fs::create_directory(mHome);
        ::setenv("HOME", mHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mHome / "config").c_str(), 1);
    }
    // Variables that were unset are removed again rather than set to an empty value, so later
    // tests in the same process see the environment as it was.
    void TearDown() override {
        for (const auto& [name, value] : mSaved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // create_directories tolerates an existing folder, so this can be called more than once; the
    // temporary stream writes the text and closes at the end of the statement, before anything
    // reads the file.
    void writeUserDirs(const std::string& text) {
        fs::create_directories(mHome / "config");
        std::ofstream(mHome / "config" / "user-dirs.dirs") << text;
    }

    testing::TempDir mBase;
    // A home whose name is not UTF-8: it must come back byte for byte.
    fs::path mHome;

   private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// The order matters: with no Desktop the start is home, then Desktop once it exists. Once a
// user-dirs entry names a folder, that entry is used instead of Desktop, and while the named
// folder is missing the start falls back to home, not to Desktop.
TEST_F(StartFolder, IsTheDesktopWhenThereIsOneElseHome) {
    EXPECT_EQ(homeFolder(), mHome.string());
    EXPECT_EQ(startFolder(), mHome.string()) << "no Desktop folder";
    fs::create_directory(mHome / "Desktop");
    EXPECT_EQ(startFolder(), (mHome / "Desktop").string());
    const std::string korean = "\xb9\xd9\xc5\xc1 \xc8\xad\xb8\xe9";  // 바탕 화면 in CP949
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/" + korean + "\"\n");
    EXPECT_EQ(startFolder(), mHome.string()) << "the named desktop does not exist";
    fs::create_directory(mHome / korean);
    EXPECT_EQ(startFolder(), (mHome / korean).string());
}

// Choosing photos starts where they were last chosen from while that folder is there; else where a first run starts.
TEST_F(StartFolder, AfterARunIsTheFolderPhotosWereLastChosenFrom) {
    fs::create_directory(mHome / "Desktop");
    const fs::path trip = mHome / "\xbf\xa9\xc7\xe0";  // 여행 in CP949: the bytes come back as they are
    fs::create_directory(trip);
    fs::create_directory(mHome / "given");
    std::ofstream(mHome / "photo.jpg") << "x";
    const struct {
        const char* label;
        std::string lastChosen;
        std::string firstRun;
        std::string expected;
    } cases[] = {
        {"first run", "", "", (mHome / "Desktop").string()},
        {"first run with a start given", "", (mHome / "given").string(), (mHome / "given").string()},
        {"last chosen", trip.string(), "", trip.string()},
        {"last chosen over the start given", trip.string(), (mHome / "given").string(), trip.string()},
        {"last chosen since removed", (mHome / "gone").string(), "", (mHome / "Desktop").string()},
        {"removed, with a start given",
         (mHome / "gone").string(),
         (mHome / "given").string(),
         (mHome / "given").string()},
        {"a file, not a folder", (mHome / "photo.jpg").string(), "", (mHome / "Desktop").string()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(startFolderAfter(row.lastChosen, row.firstRun), row.expected) << row.label;
    }
}

// A relative XDG_CONFIG_HOME is expected to be ignored in favour of HOME/.config, so the entry
// there naming Other wins over the Desktop folder.
TEST_F(StartFolder, ARelativeConfigurationFolderIsIgnored) {
    fs::create_directory(mHome / "Desktop");
    fs::create_directory(mHome / "Other");
    fs::create_directories(mHome / ".config");
    std::ofstream(mHome / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Other\"\n";
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(startFolder(), (mHome / "Other").string());
}

}  // namespace
}  // namespace tessaly::browse
