/*
 * Tests the photo listing. matchesPhotoPattern checks a name's final extension against the photo
 * formats, ignoring case, and joinFolderPath builds a path from a folder and a name.
 * listPhotoFiles reads a folder and returns the matching regular files, links followed, in natural
 * order of their shown text. Hidden entries, folders, pipes and dangling links are left out. Each
 * result keeps the raw bytes for its name and path and gives text for its caption. A non-folder, a
 * missing, empty or unreadable folder, or an empty path gives an empty list.
 */
#include "browse/photo_listing.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::browse {
namespace {

namespace fs = std::filesystem;

// Makes a one-byte regular file, enough for a name to count as a file.
void touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

std::vector<std::string> names(const std::vector<ListedFile>& files) {
    std::vector<std::string> out;
    for (const ListedFile& f : files) {
        out.push_back(f.name);
    }
    return out;
}

struct PatternCase {
    const char* name;
    bool matches;
};

class PhotoPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PhotoPattern, MatchesThePhotoExtensionsIgnoringCase) {
    EXPECT_EQ(matchesPhotoPattern(GetParam().name), GetParam().matches) << GetParam().name;
}

// The listed extensions are jpg, jpeg, heic, heif, avif, png and webp, each as the whole last
// extension after a dot: "photojpg", "jpg" alone, "a.jpgx", "a.heics" and "a.webp.part" are
// refused.
INSTANTIATE_TEST_SUITE_P(Names,
                         PhotoPattern,
                         ::testing::Values(PatternCase{"a.jpg", true},
                                           PatternCase{"A.JPG", true},
                                           PatternCase{"b.Jpg", true},
                                           PatternCase{"x.jPG", true},
                                           PatternCase{"photo.jpeg", true},
                                           PatternCase{"PHOTO.JPEG", true},
                                           PatternCase{"IMG_0001.HEIC", true},
                                           PatternCase{"img.heif", true},
                                           PatternCase{"img.Avif", true},
                                           PatternCase{"Screenshot.png", true},
                                           PatternCase{"saved.WebP", true},
                                           PatternCase{"photo.jpg.txt", false},
                                           PatternCase{"photojpg", false},
                                           PatternCase{"photoheic", false},
                                           PatternCase{"jpg", false},
                                           PatternCase{"a.jpgx", false},
                                           PatternCase{"a.jpe", false},
                                           PatternCase{"a.hei", false},
                                           PatternCase{"a.gif", false},
                                           PatternCase{"a.tif", false},
                                           PatternCase{"a.heics", false},
                                           PatternCase{"a.webp.part", false},
                                           PatternCase{"", false},
                                           PatternCase{"사진 1.JPG", true},
                                           PatternCase{"사진 2.heic", true}));

struct JoinCase {
    const char* folder;
    const char* name;
    const char* path;
};

class FolderJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(FolderJoin, AddsOneSeparatorOnlyWhenMissing) {
    EXPECT_EQ(joinFolderPath(GetParam().folder, GetParam().name), GetParam().path);
}

// A '/' is added only when the folder does not end in one, so "/" joins to "/a.jpg" and never
// "//a.jpg".
INSTANTIATE_TEST_SUITE_P(Paths,
                         FolderJoin,
                         ::testing::Values(JoinCase{"/home/kim/Pictures", "a.jpg", "/home/kim/Pictures/a.jpg"},
                                           JoinCase{"/home/kim/Pictures/", "a.jpg", "/home/kim/Pictures/a.jpg"},
                                           JoinCase{"/", "a.jpg", "/a.jpg"},
                                           JoinCase{"relative", "b.JPG", "relative/b.JPG"}));

class PhotoListing : public ::testing::Test {
   protected:
    testing::TempDir mDir;
};

TEST_F(PhotoListing, ListsMatchingFilesAndLeavesOutTheRest) {
    struct Entry {
        const char* name;
        enum { File, Folder } kind;
        bool listed;
    };
    const Entry entries[] = {
        {"one.jpg", Entry::File, true},
        {"TWO.JPG", Entry::File, true},
        {"three.Jpg", Entry::File, true},
        {"with space.jpg", Entry::File, true},
        {"사진 한장.jpg", Entry::File, true},
        {".hidden.jpg", Entry::File, false},
        {"folder.jpg", Entry::Folder, false},
        {"notes.txt", Entry::File, false},
        {"photo.jpeg", Entry::File, true},
        {"clip.mov", Entry::File, false},
        {"folder.heic", Entry::Folder, false},
        {"sub", Entry::Folder, false},
        {".hiddenfolder.jpg", Entry::Folder, false},
    };
    for (const Entry& e : entries) {
        if (e.kind == Entry::File) {
            touch(mDir / e.name);
        } else {
            fs::create_directory(mDir / e.name);
        }
    }

    // Only the seven regular files with photo extensions and no leading dot are listed;
    // "folder.jpg", "folder.heic" and ".hiddenfolder.jpg" are folders, so they stay out despite
    // their names.
    const std::vector<ListedFile> files = listPhotoFiles(mDir.path().string());
    // In the order shown, whatever order the directory read gives.
    EXPECT_EQ(
        names(files),
        (std::vector<std::string>{"one.jpg", "photo.jpeg", "three.Jpg", "TWO.JPG", "with space.jpg", "사진 한장.jpg"}));
    for (const ListedFile& f : files) {
        EXPECT_EQ(f.path, mDir.path().string() + "/" + f.name);
        EXPECT_EQ(f.caption, f.name);
    }
}

// Every format the decoder reads is offered, in one name order; other pictures and files stay out.
TEST_F(PhotoListing, ListsEveryPhotoFormatInOneNameOrder) {
    for (const char* name : {"f.txt",
                             "e.gif",
                             "d.webp",
                             "c.png",
                             "b.heic",
                             "a.JPEG",
                             "g.HEIF",
                             "IMG_10.heic",
                             "IMG_9.jpg",
                             "shot.PNG.bak"}) {
        touch(mDir / name);
    }
    // Ignoring case, "a.JPEG" sorts first and "g.HEIF" before "IMG_9.jpg", which precedes
    // "IMG_10.heic" by value. gif, txt and "shot.PNG.bak" are left out.
    EXPECT_EQ(names(listPhotoFiles(mDir.path().string())),
              (std::vector<std::string>{"a.JPEG", "b.heic", "c.png", "d.webp", "g.HEIF", "IMG_9.jpg", "IMG_10.heic"}));
}

TEST_F(PhotoListing, ListsInNaturalOrderWithTheCaseIgnored) {
    for (const char* name :
         {"p4.jpg", "p3.jpg", "p2.jpg", "UPPER.jpg", "p1.jpg", "IMG_10.jpg", "IMG_2.jpg", "img_1.JPG", "IMG_002.jpg"}) {
        touch(mDir / name);
    }
    // "IMG_002" and "IMG_2" are equal by value, so the bytes decide: '0' < '2'.
    EXPECT_EQ(names(listPhotoFiles(mDir.path().string())),
              (std::vector<std::string>{"img_1.JPG",
                                        "IMG_002.jpg",
                                        "IMG_2.jpg",
                                        "IMG_10.jpg",
                                        "p1.jpg",
                                        "p2.jpg",
                                        "p3.jpg",
                                        "p4.jpg",
                                        "UPPER.jpg"}));
}

// Names as Windows media and old cameras write them: the bytes are kept for opening, the caption is text.
TEST_F(PhotoListing, NamesThatAreNotUtf8AreListedByTheirBytes) {
    const std::string cp949 = "\xbb\xe7\xc1\xf8.jpg";  // 사진.jpg
    const std::string latin1 = "caf\xe9.jpg";          // café.jpg
    touch(mDir / cp949);
    touch(mDir / latin1);
    touch(mDir / "사과.jpg");

    const std::vector<ListedFile> files = listPhotoFiles(mDir.path().string());

    // By caption: "caf…" comes before the Korean names, and the CP949 file, shown as 사진, sorts
    // after 사과.
    ASSERT_EQ(names(files), (std::vector<std::string>{latin1, "사과.jpg", cp949}));
    EXPECT_EQ(files[2].caption, "사진.jpg");
    EXPECT_EQ(files[2].path, mDir.path().string() + "/" + cp949);
    // The Latin-1 caption depends on the locale the tests run in, so both texts are accepted.
    EXPECT_TRUE(files[0].caption == "café.jpg" || files[0].caption == "caf\xEF\xBF\xBD.jpg") << files[0].caption;
    for (const ListedFile& f : files) {
        // Each listed path, built from the raw bytes, must open as the same regular file.
        EXPECT_TRUE(fs::is_regular_file(f.path)) << f.caption;
    }
}

TEST_F(PhotoListing, FolderWithTrailingSeparatorGivesNoDoubledSeparator) {
    touch(mDir / "a.jpg");
    const std::vector<ListedFile> files = listPhotoFiles(mDir.path().string() + "/");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, mDir.path().string() + "/a.jpg");
}

TEST_F(PhotoListing, LinksCountByWhatTheyPointAt) {
    touch(mDir / "target.txt");
    fs::create_directory(mDir / "realdir");
    fs::create_symlink(mDir / "target.txt", mDir / "link.jpg");
    fs::create_symlink(mDir / "realdir", mDir / "dirlink.jpg");
    fs::create_symlink(mDir / "missing", mDir / "dangling.jpg");
    ASSERT_EQ(::mkfifo((mDir / "pipe.jpg").c_str(), 0600), 0);
    // Only the link's own name is matched, and the link counts because it points at a regular
    // file; the link to a folder, the dangling link and the pipe stay out.
    EXPECT_EQ(names(listPhotoFiles(mDir.path().string())), std::vector<std::string>{"link.jpg"});
}

TEST_F(PhotoListing, VeryLongNameIsListedWhole) {
    const std::string longName = std::string(200, 'n') + "사진.jpg";  // 210 bytes: near the 255-byte limit
    touch(mDir / longName);
    const std::vector<ListedFile> files = listPhotoFiles(mDir.path().string());
    ASSERT_EQ(files.size(), 1u);
    // The name comes back whole, with nothing cut at its length.
    EXPECT_EQ(files[0].name, longName);
}

TEST_F(PhotoListing, NotAFolderGivesAnEmptyList) {
    touch(mDir / "file.jpg");
    EXPECT_TRUE(listPhotoFiles((mDir / "file.jpg").string()).empty()) << "a file is not a folder";
    EXPECT_TRUE(listPhotoFiles((mDir / "missing").string()).empty());
    EXPECT_TRUE(listPhotoFiles("").empty());
    // A name like this is just a path that does not exist here.
    EXPECT_TRUE(listPhotoFiles("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}").empty()) << "a virtual folder's name";
}

// Runs in a child process: as root it first becomes an ordinary user, for whom permissions count.
int listsOnlyTheReadableFolder(const fs::path& readable, const fs::path& locked) {
    // As root, permissions would not stop the read, so the child first drops to group and user
    // 65534. The group is set first, since after setuid a non-root process can no longer change
    // it. Exit code 2 marks a failed drop, apart from the listing's failure, 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 2;
    }
    const bool readableListed = listPhotoFiles(readable.string()).size() == 1;
    const bool lockedEmpty = listPhotoFiles(locked.string()).empty();
    return readableListed && lockedEmpty ? 0 : 1;
}

TEST_F(PhotoListing, UnreadableFolderGivesAnEmptyList) {
    // Opens the temporary folder to all, so the child, once no longer root, can reach its entries.
    fs::permissions(mDir.path(), fs::perms::all);  // others may pass through, so only "locked" is refused
    touch(mDir / "file.jpg");
    fs::create_directory(mDir / "locked");
    touch(mDir / "locked" / "inside.jpg");
    fs::permissions(mDir / "locked", fs::perms::none);
    // With the "threadsafe" style the child re-runs the test binary instead of forking the current
    // state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is 0 only when the readable folder lists its one photo and the locked one
    // lists nothing.
    EXPECT_EXIT(std::exit(listsOnlyTheReadableFolder(mDir.path(), mDir / "locked")), ::testing::ExitedWithCode(0), "");
    // Gives the owner access again, so the locked folder and its file can be read and removed
    // afterwards.
    fs::permissions(mDir / "locked", fs::perms::owner_all);
}

TEST_F(PhotoListing, EmptyFolderGivesAnEmptyList) {
    EXPECT_TRUE(listPhotoFiles(mDir.path().string()).empty());
}

}  // namespace
}  // namespace tessaly::browse
