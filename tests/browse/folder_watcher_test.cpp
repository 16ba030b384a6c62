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
    pollfd ready{watcher.fd(), POLLIN, 0};
    ::poll(&ready, 1, 1000);
    std::vector<std::string> changed = watcher.takeChangedFolders();
    std::sort(changed.begin(), changed.end());
    return changed;
}

class FolderWatching : public ::testing::Test {
   protected:
    void SetUp() override {
        fs::create_directories(dir / "a" / "inner");
        fs::create_directories(dir / kCp949Photos);
        a = (dir / "a").string();
        korean = (dir / kCp949Photos).string();
        ASSERT_TRUE(watcher.watch(a));
        ASSERT_TRUE(watcher.watch(korean));
    }

    testing::TempDir dir;
    FolderWatcher watcher;
    std::string a;
    std::string korean;
};

TEST_F(FolderWatching, NothingPendingIsNothingReported) {
    EXPECT_TRUE(watcher.takeChangedFolders().empty());
}

TEST_F(FolderWatching, ReportsEachChangedFolderOnceByItsBytes) {
    fs::create_directory(dir / kCp949Photos / "new");
    fs::create_directory(dir / "a" / "one");
    fs::create_directory(dir / "a" / "two");
    fs::rename(dir / "a" / "one", dir / "a" / "uno");
    EXPECT_EQ(changesAfterWaiting(watcher), (std::vector<std::string>{a, korean}));
    EXPECT_TRUE(watcher.takeChangedFolders().empty());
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
    for (const Step& step : steps) {
        step.act(dir / "a");
        EXPECT_EQ(changesAfterWaiting(watcher), std::vector<std::string>{a}) << step.label;
    }
}

TEST_F(FolderWatching, FilesHiddenEntriesAndOtherFoldersAreNoChange) {
    fs::create_directory(dir / "a" / ".cache");
    std::ofstream(dir / "a" / ".partial") << "x";
    std::ofstream(dir / "a" / "photo.jpg") << "x";
    fs::create_symlink(dir / "a" / "photo.jpg", dir / "a" / "file-link");
    fs::create_directory(dir / "unwatched-child");
    fs::create_directory(dir / "a" / "inner" / "deeper");  // inner is not watched
    EXPECT_TRUE(changesAfterWaiting(watcher).empty());
}

TEST_F(FolderWatching, AFolderThatGoesAwayIsReportedAndNoLongerWatched) {
    fs::remove_all(dir / kCp949Photos);
    EXPECT_EQ(changesAfterWaiting(watcher), std::vector<std::string>{korean});
    EXPECT_FALSE(watcher.isWatching(korean));
    // Made anew, it can be watched again.
    fs::create_directory(dir / kCp949Photos);
    EXPECT_TRUE(watcher.watch(korean));
    fs::create_directory(dir / kCp949Photos / "x");
    EXPECT_EQ(changesAfterWaiting(watcher), std::vector<std::string>{korean});
}

TEST_F(FolderWatching, UnwatchedFolderIsNoLongerReported) {
    watcher.unwatch(a);
    watcher.unwatch(a);  // again: ignored
    EXPECT_FALSE(watcher.isWatching(a));
    fs::create_directory(dir / "a" / "x");
    EXPECT_TRUE(changesAfterWaiting(watcher).empty());
}

TEST_F(FolderWatching, OneFolderByTwoPathsStaysWatchedUnderTheOtherPath) {
    fs::create_directory_symlink(dir / "a", dir / "via-link");
    const std::string viaLink = (dir / "via-link").string();
    ASSERT_TRUE(watcher.watch(viaLink));
    fs::create_directory(dir / "a" / "x");
    EXPECT_EQ(changesAfterWaiting(watcher), (std::vector<std::string>{a, viaLink}));

    watcher.unwatch(a);
    EXPECT_TRUE(watcher.isWatching(viaLink));
    fs::create_directory(dir / "a" / "y");
    EXPECT_EQ(changesAfterWaiting(watcher), std::vector<std::string>{viaLink});
}

TEST_F(FolderWatching, WhatIsNoFolderIsRefused) {
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(watcher.watch((dir / "file").string()));
    EXPECT_FALSE(watcher.watch((dir / "missing").string()));
    EXPECT_FALSE(watcher.watch(""));
    EXPECT_TRUE(watcher.watch(a)) << "watching twice is harmless";
}

}  // namespace
}  // namespace tessaly::browse
