/*
 * Tests listSubfolders and listEntryNames on a temporary folder. listSubfolders returns folders
 * and links to folders, leaving out files, hidden entries, links to files, dangling links and
 * pipes. Results come in natural order of their shown text; each keeps the raw name bytes and a
 * path built from them, while its caption is text. Anything that is not a readable folder gives an
 * empty list. listEntryNames filters names with a predicate and a kind of entry.
 */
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

// Collects the names in the order the listing returned them.
std::vector<std::string> namesOf(const std::vector<ListedFolder>& folders) {
    std::vector<std::string> names;
    for (const ListedFolder& f : folders) {
        names.push_back(f.name);
    }
    return names;
}

class SubfolderListing : public ::testing::Test {
   protected:
    testing::TempDir mDir;
};

TEST_F(SubfolderListing, ListsFoldersAndLinksToThemInNaturalOrder) {
    for (const char* name : {"p10", "p2", "UPPER", "p1", "img_9", "IMG_10", ".hidden", "empty"}) {
        fs::create_directory(mDir / name);
    }
    std::ofstream(mDir / "file") << "x";
    std::ofstream(mDir / "photo.jpg") << "x";
    fs::create_directory_symlink(mDir / "p1", mDir / "link");
    fs::create_symlink(mDir / "file", mDir / "file-link");
    fs::create_symlink(mDir / "missing", mDir / "dangling");
    ASSERT_EQ(::mkfifo((mDir / "pipe").c_str(), 0600), 0);

    // Links are followed: "link" to p1 is listed as a folder, while "file-link", "dangling" and
    // "pipe" are not.
    const std::vector<ListedFolder> folders = listSubfolders(mDir.path().string());

    // ".hidden" is left out; img_9 precedes IMG_10 with case ignored and digit runs compared by
    // value.
    EXPECT_EQ(namesOf(folders),
              (std::vector<std::string>{"empty", "img_9", "IMG_10", "link", "p1", "p2", "p10", "UPPER"}));
    for (const ListedFolder& f : folders) {
        EXPECT_EQ(f.path, mDir.path().string() + "/" + f.name);
        EXPECT_EQ(f.caption, f.name) << "a UTF-8 name shows as it is";
    }
}

TEST_F(SubfolderListing, NamesThatAreNotUtf8KeepTheirBytesAndShowAsText) {
    fs::create_directory(mDir / kCp949Photos);
    fs::create_directory(mDir / kLatin1Cafe);
    fs::create_directory(mDir / "사과");
    fs::create_directory(mDir / "b");

    // The trailing '/' must not double the separator in the paths built from it, as the path check
    // below shows.
    const std::vector<ListedFolder> folders = listSubfolders(mDir.path().string() + "/");

    ASSERT_EQ(folders.size(), 4u);
    // Shown order: b, caf?, 사과, 사진: the CP949 name sorts by its text, beside the UTF-8 Korean one.
    EXPECT_EQ(namesOf(folders), (std::vector<std::string>{"b", kLatin1Cafe, "사과", kCp949Photos}));
    EXPECT_EQ(folders[3].caption, "사진");
    EXPECT_EQ(folders[3].path, mDir.path().string() + "/" + kCp949Photos);
    EXPECT_TRUE(fs::is_directory(folders[3].path));
    // The Latin-1 caption depends on the locale the tests run in: café in a Latin-1 locale, a
    // replacement character otherwise.
    EXPECT_TRUE(folders[1].caption == "café" || folders[1].caption == "caf\xEF\xBF\xBD") << folders[1].caption;
}

TEST_F(SubfolderListing, NotAFolderGivesAnEmptyList) {
    std::ofstream(mDir / "file") << "x";
    EXPECT_TRUE(listSubfolders((mDir / "file").string()).empty());
    EXPECT_TRUE(listSubfolders((mDir / "missing").string()).empty());
    EXPECT_TRUE(listSubfolders("").empty());
}

TEST_F(SubfolderListing, EntryNamesFollowTheFilterAndTheKind) {
    fs::create_directory(mDir / "a.jpg");
    std::ofstream(mDir / "b.jpg") << "x";
    std::ofstream(mDir / "c.txt") << "x";
    const auto jpg = [](std::string_view name) { return name.ends_with(".jpg"); };
    // The predicate sees only the name; the kind decides by the entry's type, so the folder
    // "a.jpg" appears only under Folder.
    EXPECT_EQ(listEntryNames(mDir.path().string(), EntryKind::RegularFile, jpg), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(listEntryNames(mDir.path().string(), EntryKind::Folder, jpg), std::vector<std::string>{"a.jpg"});
}

}  // namespace
}  // namespace tessaly::browse
