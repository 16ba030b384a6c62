#include "browse/folder_listing.h"

#include <sys/stat.h>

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
const std::string kLatin1Cafe = "caf\xe9";            // café in Latin-1

std::vector<std::string> namesOf(const std::vector<ListedFolder>& folders) {
    std::vector<std::string> names;
    for (const ListedFolder& f : folders) {
        names.push_back(f.name);
    }
    return names;
}

class SubfolderListing : public ::testing::Test {
   protected:
    testing::TempDir dir;
};

TEST_F(SubfolderListing, ListsFoldersAndLinksToThemInNaturalOrder) {
    for (const char* name : {"p10", "p2", "UPPER", "p1", "img_9", "IMG_10", ".hidden", "empty"}) {
        fs::create_directory(dir / name);
    }
    std::ofstream(dir / "file") << "x";
    std::ofstream(dir / "photo.jpg") << "x";
    fs::create_directory_symlink(dir / "p1", dir / "link");
    fs::create_symlink(dir / "file", dir / "file-link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const std::vector<ListedFolder> folders = listSubfolders(dir.path().string());

    EXPECT_EQ(namesOf(folders),
              (std::vector<std::string>{"empty", "img_9", "IMG_10", "link", "p1", "p2", "p10", "UPPER"}));
    for (const ListedFolder& f : folders) {
        EXPECT_EQ(f.path, dir.path().string() + "/" + f.name);
        EXPECT_EQ(f.caption, f.name) << "a UTF-8 name shows as it is";
    }
}

TEST_F(SubfolderListing, NamesThatAreNotUtf8KeepTheirBytesAndShowAsText) {
    fs::create_directory(dir / kCp949Photos);
    fs::create_directory(dir / kLatin1Cafe);
    fs::create_directory(dir / "사과");
    fs::create_directory(dir / "b");

    const std::vector<ListedFolder> folders = listSubfolders(dir.path().string() + "/");

    ASSERT_EQ(folders.size(), 4u);
    // Shown order: b, caf?, 사과, 사진: the CP949 name sorts by its text, beside the UTF-8 Korean one.
    EXPECT_EQ(namesOf(folders), (std::vector<std::string>{"b", kLatin1Cafe, "사과", kCp949Photos}));
    EXPECT_EQ(folders[3].caption, "사진");
    EXPECT_EQ(folders[3].path, dir.path().string() + "/" + kCp949Photos);
    EXPECT_TRUE(fs::is_directory(folders[3].path));
    EXPECT_TRUE(folders[1].caption == "café" || folders[1].caption == "caf\xEF\xBF\xBD") << folders[1].caption;
}

TEST_F(SubfolderListing, NotAFolderGivesAnEmptyList) {
    std::ofstream(dir / "file") << "x";
    EXPECT_TRUE(listSubfolders((dir / "file").string()).empty());
    EXPECT_TRUE(listSubfolders((dir / "missing").string()).empty());
    EXPECT_TRUE(listSubfolders("").empty());
}

TEST_F(SubfolderListing, EntryNamesFollowTheFilterAndTheKind) {
    fs::create_directory(dir / "a.jpg");
    std::ofstream(dir / "b.jpg") << "x";
    std::ofstream(dir / "c.txt") << "x";
    const auto jpg = [](std::string_view name) { return name.ends_with(".jpg"); };
    EXPECT_EQ(listEntryNames(dir.path().string(), EntryKind::RegularFile, jpg), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(listEntryNames(dir.path().string(), EntryKind::Folder, jpg), std::vector<std::string>{"a.jpg"});
}

}  // namespace
}  // namespace tessaly::browse
