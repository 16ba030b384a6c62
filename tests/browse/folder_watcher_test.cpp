/*
 * Tests FolderWatcher. It watches folders by path and exposes a descriptor that turns readable
 * once a watched folder changes; takeChangedFolders then returns the changed paths and clears
 * them. Creating, renaming, removing or moving away a subfolder counts as a change; files, hidden
 * entries and changes deeper down do not. A folder that disappears is reported and dropped.
 * Unwatching one of two paths to the same folder leaves the other watched. Paths that are not
 * folders are refused.
 */
#include "browse/folder_watcher.h"

#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::browse {
namespace {

namespace fs = std::filesystem;

const std::string kCp949Photos = "\xbb\xe7\xc1\xf8";  // 사진 in CP949

// What the watcher reports once its descriptor turns readable (or after a second, when it never does).
std::vector<std::string> changesAfterWaiting(FolderWatcher& watcher) {
    // Waits at most 1000 ms and ignores poll's result, so after a timeout whatever is pending is
    // still taken; the tests that expect no change finish this way.
    pollfd ready{watcher.fd(), POLLIN, 0};
    ::poll(&ready, 1, 1000);
    std::vector<std::string> changed = watcher.takeChangedFolders();
    // Sorted so the comparison does not depend on the order the watcher reports in.
    std::sort(changed.begin(), changed.end());
    return changed;
}

class FolderWatching : public ::testing::Test {
   protected:
    // Watches the folder "a" and the folder named in CP949; a failed watch here stops the test.
    void SetUp() override {
        fs::create_directories(mDir / "a" / "inner");
        fs::create_directories(mDir / kCp949Photos);
        mA = (mDir / "a").string();
        mKorean = (mDir / kCp949Photos).string();
        ASSERT_TRUE(mWatcher.watch(mA));
        ASSERT_TRUE(mWatcher.watch(mKorean));
    }

    testing::TempDir mDir;
    FolderWatcher mWatcher;
    std::string mA;
    std::string mKorean;
};

TEST_F(FolderWatching, NothingPendingIsNothingReported) {
    EXPECT_TRUE(mWatcher.takeChangedFolders().empty());
}

TEST_F(FolderWatching, ReportsEachChangedFolderOnceByItsBytes) {
    fs::create_directory(mDir / kCp949Photos / "new");
    fs::create_directory(mDir / "a" / "one");
    fs::create_directory(mDir / "a" / "two");
    fs::rename(mDir / "a" / "one", mDir / "a" / "uno");
    // Four changes in "a" and one in the CP949 folder give each path once, spelled in its original
    // bytes.
    EXPECT_EQ(changesAfterWaiting(mWatcher), (std::vector<std::string>{mA, mKorean}));
    // Taking clears the pending set, so a second take right away is empty.
    EXPECT_TRUE(mWatcher.takeChangedFolders().empty());
}

TEST_F(FolderWatching, EntriesCreatedRemovedOrMovedAwayCount) {
    struct Step {
        const char* label;
        void (*act)(const fs::path& folder);
    };
    const Step steps[] = {
        {"folder made", [](const fs::path& f) { fs::create_directory(f / "x"); }},
        {"folder renamed", [](const fs::path& f) { fs::rename(f / "x", f / "y"); }},
        {"folder removed", [](const fs::path& f) { fs::remove(f / "y"); }},
        {"link made", [](const fs::path& f) { fs::create_directory_symlink(f / "inner", f / "link"); }},
        {"moved out", [](const fs::path& f) { fs::rename(f / "inner", f.parent_path() / "moved"); }},
    };
    // The steps build on each other ("x" is renamed to "y", then "y" is removed), and each waits
    // for its report before the next runs, so every change is seen alone.
    for (const Step& step : steps) {
        step.act(mDir / "a");
        EXPECT_EQ(changesAfterWaiting(mWatcher), std::vector<std::string>{mA}) << step.label;
    }
}

TEST_F(FolderWatching, FilesHiddenEntriesAndOtherFoldersAreNoChange) {
    fs::create_directory(mDir / "a" / ".cache");
    std::ofstream(mDir / "a" / ".partial") << "x";
    std::ofstream(mDir / "a" / "photo.jpg") << "x";
    fs::create_symlink(mDir / "a" / "photo.jpg", mDir / "a" / "file-link");
    fs::create_directory(mDir / "unwatched-child");
    // Only "a" itself is watched, so a folder made inside "inner" is no change to it.
    fs::create_directory(mDir / "a" / "inner" / "deeper");  // inner is not watched
    EXPECT_TRUE(changesAfterWaiting(mWatcher).empty());
}

TEST_F(FolderWatching, AFolderThatGoesAwayIsReportedAndNoLongerWatched) {
    fs::remove_all(mDir / kCp949Photos);
    // Removing the watched folder is itself reported, and the watch ends.
    EXPECT_EQ(changesAfterWaiting(mWatcher), std::vector<std::string>{mKorean});
    EXPECT_FALSE(mWatcher.isWatching(mKorean));
    // Made anew, it can be watched again.
    fs::create_directory(mDir / kCp949Photos);
    // The watch is made anew on a new folder at the same path.
    EXPECT_TRUE(mWatcher.watch(mKorean));
    fs::create_directory(mDir / kCp949Photos / "x");
    EXPECT_EQ(changesAfterWaiting(mWatcher), std::vector<std::string>{mKorean});
}

TEST_F(FolderWatching, UnwatchedFolderIsNoLongerReported) {
    mWatcher.unwatch(mA);
    // Unwatching a path that is no longer watched changes nothing.
    mWatcher.unwatch(mA);  // again: ignored
    EXPECT_FALSE(mWatcher.isWatching(mA));
    fs::create_directory(mDir / "a" / "x");
    EXPECT_TRUE(changesAfterWaiting(mWatcher).empty());
}

TEST_F(FolderWatching, OneFolderByTwoPathsStaysWatchedUnderTheOtherPath) {
    fs::create_directory_symlink(mDir / "a", mDir / "via-link");
    const std::string viaLink = (mDir / "via-link").string();
    ASSERT_TRUE(mWatcher.watch(viaLink));
    fs::create_directory(mDir / "a" / "x");
    // One change to the folder is reported under both paths that were watched.
    EXPECT_EQ(changesAfterWaiting(mWatcher), (std::vector<std::string>{mA, viaLink}));

    mWatcher.unwatch(mA);
    EXPECT_TRUE(mWatcher.isWatching(viaLink));
    fs::create_directory(mDir / "a" / "y");
    EXPECT_EQ(changesAfterWaiting(mWatcher), std::vector<std::string>{viaLink});
}

TEST_F(FolderWatching, WhatIsNoFolderIsRefused) {
    std::ofstream(mDir / "file") << "x";
    EXPECT_FALSE(mWatcher.watch((mDir / "file").string()));
    EXPECT_FALSE(mWatcher.watch((mDir / "missing").string()));
    EXPECT_FALSE(mWatcher.watch(""));
    // Watching a path already watched still succeeds.
    EXPECT_TRUE(mWatcher.watch(mA)) << "watching twice is harmless";
}

}  // namespace
}  // namespace tessaly::browse
