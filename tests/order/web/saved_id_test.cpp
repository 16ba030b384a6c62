/*
 * Tests reading and writing the saved user id at several levels. Table-driven suites cover text
 * parsing and rewriting, other tests cover load and save against a temporary directory, the choice
 * of file location, and the permissions of folders the first save creates. The tables fix the
 * format. The first line whose name is UserID in any case, with '=' directly after it, wins. Any
 * of \r\n, \n or \r ends a line. A rewrite ends every line with \r\n and either replaces that
 * first line or appends one. Tests that depend on the environment change XDG_CONFIG_HOME and HOME
 * through a scoped guard that puts the old values back.
 */
#include "order/web/saved_id.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::order::web {
namespace {

// A row of the read table: name becomes the gtest case name, text is the file content, and id is
// the expected result.
struct ReadCase {
    const char* name;
    std::string text;
    std::string id;
};

class SavedIdReading : public ::testing::TestWithParam<ReadCase> {};

// Each row runs as its own case, named by the row's name through the generator lambda below.
TEST_P(SavedIdReading, FirstUserIdLineWins) {
    EXPECT_EQ(savedIdFromText(GetParam().text), GetParam().id);
}

// Example: "UserID =kim" gives "" because the blank before '=' stops the name matching.
// "UserID=a=b" gives "a=b" because only the first '=' splits. "UserID=\r\nUserID=kim" gives ""
// because an empty first value still wins. The explicit lengths keep embedded NULs from cutting
// the strings short.
INSTANTIATE_TEST_SUITE_P(
    Table,
    SavedIdReading,
    ::testing::Values(ReadCase{"Empty", "", ""},
                      ReadCase{"Plain", "UserID=kim\r\n", "kim"},
                      ReadCase{"LowerCaseName", "userid=kim", "kim"},
                      ReadCase{"MixedCaseName", "uSeRiD=kim\n", "kim"},
                      ReadCase{"BlankBeforeEqualsDoesNotCount", "UserID =kim\r\n", ""},
                      ReadCase{"NoEqualsDoesNotCount", "UserID\r\nUserIDkim\r\n", ""},
                      ReadCase{"ValueUntrimmed", "UserID= kim \r\n", " kim "},
                      ReadCase{"ValueKeepsLaterEquals", "UserID=a=b\r\n", "a=b"},
                      ReadCase{"EmptyValue", "UserID=\r\nUserID=kim\r\n", ""},
                      ReadCase{"FirstOfTwo", "Other=1\nUserID=first\nUserID=second\n", "first"},
                      ReadCase{"CrOnlyLineEnds", "A=1\rUserID=kim\rB=2", "kim"},
                      ReadCase{"MixedLineEnds", "A=1\r\n\nB=2\rUserID=lee\r\n", "lee"},
                      ReadCase{"OnlyCrs", "\r\r\r\r", ""},
                      ReadCase{"NulInValue", std::string("UserID=k\0m\r\n", 12), std::string("k\0m", 3)},
                      ReadCase{"NulBeforeLine", std::string("\0\0\r\nUserID=kim", 14), "kim"},
                      ReadCase{"InvalidUtf8", "UserID=\xff\xfe\xc3\r\n", "\xff\xfe\xc3"},
                      ReadCase{"Cp949Value", "UserID=\xb1\xe8\r\n", "\xb1\xe8"}),
    [](const auto& param) { return std::string(param.param.name); });

// A row of the write table: an existing value of nullopt stands for no file at all, and written is
// the exact expected output.
struct WriteCase {
    const char* name;
    std::optional<std::string> existing;
    std::string id;
    std::string written;
};

class SavedIdWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SavedIdWriting, ReplacesFirstUserIdLineAndKeepsTheRest) {
    const WriteCase& c = GetParam();
    // Converts to an optional view into the row's string, which lives as long as the test
    // parameter.
    const std::optional<std::string_view> existing =
        c.existing ? std::optional<std::string_view>(*c.existing) : std::nullopt;
    EXPECT_EQ(textWithSavedId(existing, c.id), c.written);
}

// Example: "A=1\nuserid=old\nB=2" becomes "A=1\r\nUserID=kim\r\nB=2\r\n". Line order is kept, the
// name is rewritten as UserID, and even the unterminated last line gains \r\n. "\r\r" counts as
// two empty lines, giving "\r\n\r\nUserID=kim\r\n".
INSTANTIATE_TEST_SUITE_P(
    Table,
    SavedIdWriting,
    ::testing::Values(WriteCase{"NoFile", std::nullopt, "kim", "UserID=kim\r\n"},
                      WriteCase{"EmptyFile", "", "kim", "UserID=kim\r\n"},
                      WriteCase{"ReplaceKeepsOrder", "A=1\nuserid=old\nB=2", "kim", "A=1\r\nUserID=kim\r\nB=2\r\n"},
                      WriteCase{"OnlyFirstReplaced", "UserID=a\rUserID=b\r", "kim", "UserID=kim\r\nUserID=b\r\n"},
                      WriteCase{
                          "AppendWhenMissing", "A=1\r\nUserID =x\r\n", "kim", "A=1\r\nUserID =x\r\nUserID=kim\r\n"},
                      WriteCase{"BlankLinesKept", "\n\nA=1\n", "kim", "\r\n\r\nA=1\r\nUserID=kim\r\n"},
                      WriteCase{"OnlyCrs", "\r\r", "kim", "\r\n\r\nUserID=kim\r\n"},
                      WriteCase{"BinaryLinesKept",
                                std::string("X=\0\xff\r\nUserID=a", 14),
                                "b",
                                std::string("X=\0\xff\r\nUserID=b\r\n", 16)},
                      WriteCase{"EmptyId", "UserID=kim\r\n", "", "UserID=\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// An id with CR, LF or NUL would break the line format, so it is refused even when there is no
// existing text.
TEST(SavedIdWritingErrors, IdWithLineBreakOrNulIsRefused) {
    for (const std::string& id :
         {std::string("a\r\nB=1"), std::string("a\n"), std::string("\r"), std::string("a\0", 2)}) {
        EXPECT_THROW((void)textWithSavedId(std::nullopt, id), std::invalid_argument);
    }
}

// Binary mode keeps \r\n and NUL bytes exact for comparison.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk before the next line runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SavedIdFile, MissingFileGivesEmptyIdAndSaveCreatesIt) {
    testing::TempDir dir;
    const auto file = dir / kSavedIdFileName;
    // A missing file is not an error on load; it just gives no id.
    EXPECT_EQ(loadSavedId(file), "");
    saveId(file, "kim");
    EXPECT_EQ(readAll(file), "UserID=kim\r\n");
    EXPECT_EQ(loadSavedId(file), "kim");
}

TEST(SavedIdFile, SaveKeepsOtherLinesOfAnExistingFile) {
    testing::TempDir dir;
    const auto file = dir / kSavedIdFileName;
    writeAll(file, "Skin=Blue\nuserid=old\nLast=1");
    saveId(file, "lee");
    EXPECT_EQ(readAll(file), "Skin=Blue\r\nUserID=lee\r\nLast=1\r\n");
    // After the save, only the saved file is left in the folder, so any scratch file used while
    // writing was renamed or removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(SavedIdFile, HostileFilesNeitherCrashNorGetCorrupted) {
    testing::TempDir dir;
    const auto file = dir / kSavedIdFileName;
    // A 10 MiB line with no line break.
    const std::string longLine = "Note=" + std::string(10 * 1024 * 1024, 'x');
    const struct {
        std::string content;
        std::string loaded;
    } cases[] = {
        {std::string("UserID=\0kim\r\nA=\0", 16), std::string("\0kim", 4)},
        {longLine + "\r\nUserID=kim", "kim"},
        {longLine, ""},
        {std::string(100000, '\r'), ""},
        {"UserID=\xc3\x28\xa0\xa1", "\xc3\x28\xa0\xa1"},
    };
    // For each content, load must give the expected id, and save followed by load must give "kim".
    // The file must also equal textWithSavedId applied to the old content, which ties the file
    // functions to the text functions.
    for (const auto& c : cases) {
        writeAll(file, c.content);
        EXPECT_EQ(loadSavedId(file), c.loaded);
        saveId(file, "kim");
        const std::string rewritten = readAll(file);
        EXPECT_EQ(loadSavedId(file), "kim");
        // Every other line survives byte for byte.
        const std::string expected = textWithSavedId(std::optional<std::string_view>(c.content), "kim");
        EXPECT_EQ(rewritten, expected);
    }
}

TEST(SavedIdFile, FailedWriteLeavesTheOldFileWhole) {
    testing::TempDir dir;
    const auto blocker = dir / "not-a-folder";
    writeAll(blocker, "x");
    // The parent path is a regular file, so the save cannot create the file and throws
    // runtime_error.
    EXPECT_THROW(saveId(blocker / kSavedIdFileName, "kim"), std::runtime_error);

    const auto file = dir / kSavedIdFileName;
    writeAll(file, "A=1\r\nUserID=old\r\n");
    // The bad id is refused with the old bytes untouched.
    EXPECT_THROW(saveId(file, "bad\nid"), std::invalid_argument);
    EXPECT_EQ(readAll(file), "A=1\r\nUserID=old\r\n");
}

TEST(SavedIdFile, UnreadableFileIsAnError) {
    testing::TempDir dir;
    const auto folder = dir / kSavedIdFileName;
    // A directory stands where the file should be, so both load and save must throw rather than
    // treat it as missing.
    std::filesystem::create_directory(folder);  // exists but cannot be read as a file
    EXPECT_THROW((void)loadSavedId(folder), std::runtime_error);
    EXPECT_THROW(saveId(folder, "kim"), std::runtime_error);
}

// Where the file lives. Program folder /opt/t/bin, XDG_CONFIG_HOME and HOME as given (nullopt: unset).
struct LocationCase {
    // place is how the program folder is classed, environment holds XDG_CONFIG_HOME and HOME, and
    // location is the expected path, with "" meaning none.
    const char* name;
    ProgramPlace place;
    ConfigEnvironment environment;
    std::string location;
};

class SavedIdLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SavedIdLocation, InstalledInTheUserConfigFolderElseBesideAWritableProgram) {
    const LocationCase& c = GetParam();
    // Comparing the string form lets "" match an empty path.
    EXPECT_EQ(savedIdFileLocation("/opt/t/bin", c.place, c.environment).string(), c.location);
}

// Short aliases keep each table row readable.
constexpr ProgramPlace kInstalled = ProgramPlace::Installed;
constexpr ProgramPlace kWritable = ProgramPlace::WritableFolder;
constexpr ProgramPlace kReadOnly = ProgramPlace::ReadOnlyFolder;

// Installed and read-only places use XDG_CONFIG_HOME/tessaly when that value is absolute, else
// HOME/.config/tessaly when HOME is absolute; relative or empty values are skipped. Example:
// "./cfg" with HOME /srv/kim gives /srv/kim/.config/tessaly/Tessaly.cfg, and "/cfg/" gives
// /cfg/tessaly/Tessaly.cfg with no doubled slash. When neither value is usable, Installed gives ""
// while read-only falls back to beside the program.
INSTANTIATE_TEST_SUITE_P(
    Table,
    SavedIdLocation,
    ::testing::Values(
        // Installed: never beside the program, also where it could write there (as root).
        LocationCase{"Installed", kInstalled, {"/srv/kim/cfg", "/srv/kim"}, "/srv/kim/cfg/tessaly/Tessaly.cfg"},
        LocationCase{
            "InstalledXdgConfigHomeUnset", kInstalled, {std::nullopt, "/root"}, "/root/.config/tessaly/Tessaly.cfg"},
        LocationCase{"InstalledNoHomeAtAll", kInstalled, {std::nullopt, std::nullopt}, ""},
        LocationCase{"InstalledRelativeHome", kInstalled, {"cfg", "kim"}, ""},
        // Elsewhere: beside a program in a writable folder, else as installed.
        LocationCase{"WritableProgramFolder", kWritable, {"/srv/kim/cfg", "/srv/kim"}, "/opt/t/bin/Tessaly.cfg"},
        LocationCase{"WritableProgramFolderWithoutEnvironment", kWritable, {}, "/opt/t/bin/Tessaly.cfg"},
        LocationCase{"XdgConfigHome", kReadOnly, {"/srv/kim/cfg", "/srv/kim"}, "/srv/kim/cfg/tessaly/Tessaly.cfg"},
        LocationCase{"XdgConfigHomeTrailingSlash", kReadOnly, {"/cfg/", "/srv/kim"}, "/cfg/tessaly/Tessaly.cfg"},
        LocationCase{"XdgConfigHomeWithoutHome", kReadOnly, {"/cfg", std::nullopt}, "/cfg/tessaly/Tessaly.cfg"},
        LocationCase{
            "XdgConfigHomeUnset", kReadOnly, {std::nullopt, "/srv/kim"}, "/srv/kim/.config/tessaly/Tessaly.cfg"},
        LocationCase{"XdgConfigHomeEmpty", kReadOnly, {"", "/srv/kim"}, "/srv/kim/.config/tessaly/Tessaly.cfg"},
        LocationCase{"XdgConfigHomeRelative", kReadOnly, {"cfg", "/srv/kim"}, "/srv/kim/.config/tessaly/Tessaly.cfg"},
        LocationCase{
            "XdgConfigHomeDotRelative", kReadOnly, {"./cfg", "/srv/kim"}, "/srv/kim/.config/tessaly/Tessaly.cfg"},
        LocationCase{"NoHomeAtAll", kReadOnly, {std::nullopt, std::nullopt}, "/opt/t/bin/Tessaly.cfg"},
        LocationCase{"RelativeHome", kReadOnly, {"", "kim"}, "/opt/t/bin/Tessaly.cfg"}),
    [](const auto& param) { return std::string(param.param.name); });

// Sets (or unsets, with nullopt) an environment variable for the scope, then puts the old value back.
class EnvironmentVariable {
   public:
    // The old value is copied before set runs, because setenv may invalidate the pointer getenv
    // returned.
    EnvironmentVariable(const char* name, std::optional<std::string> value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        set(value);
    }
    // Guards declared later are destroyed first, so noXdg puts back dir/cfg before xdg puts back
    // the original value.
    ~EnvironmentVariable() { set(mOld); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

   private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(mName, value->c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }
    // The name pointer must outlive the guard; every use here passes a string literal.
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(SavedIdLocationOfProgram, ReadsTheFolderAndTheProcessEnvironment) {
    testing::TempDir dir;
    // The temporary folder exists and is writable, so the file goes beside the program.
    EnvironmentVariable xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
    EnvironmentVariable home("HOME", (dir / "home").string());
    EXPECT_EQ(savedIdFileOfProgram(dir.path()), dir / kSavedIdFileName);
    // A folder that is not there cannot be written, not even by root.
    EXPECT_EQ(savedIdFileOfProgram(dir / "gone"), dir / "cfg" / kConfigFolderName / kSavedIdFileName);
    // With XDG_CONFIG_HOME unset, the lookup falls back to HOME/.config.
    EnvironmentVariable noXdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(savedIdFileOfProgram(dir / "gone"), dir / "home" / ".config" / kConfigFolderName / kSavedIdFileName);
}

// The bin folders the build installs into (cmake --install, the Debian package) are told apart from every other
// folder, also through a link to them, and keep the file in the user's configuration folder though root may
// write there.
TEST(SavedIdLocationOfProgram, AnInstalledProgramNeverKeepsItBesideItself) {
    // Exactly the two build-time folders, in this order.
    EXPECT_EQ(installedProgramFolders(),
              (std::vector<std::filesystem::path>{TESSALY_TEST_INSTALL_BINDIR, TESSALY_TEST_PACKAGE_BINDIR}));
    testing::TempDir dir;
    EnvironmentVariable xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
    const auto inConfig = dir / "cfg" / kConfigFolderName / kSavedIdFileName;
    int links = 0;
    for (const std::filesystem::path& folder : installedProgramFolders()) {
        EXPECT_EQ(savedIdFileOfProgram(folder), inConfig) << folder;
        const auto link = dir / ("link" + std::to_string(++links));
        // A symlink to an installed folder must still count as installed.
        std::filesystem::create_directory_symlink(folder, link);
        EXPECT_EQ(savedIdFileOfProgram(link), inConfig) << link;
    }
    EnvironmentVariable noXdg("XDG_CONFIG_HOME", std::nullopt);
    EnvironmentVariable noHome("HOME", std::nullopt);
    // Installed with neither variable set gives an empty path; loading from it gives "" and saving
    // to it throws.
    EXPECT_EQ(savedIdFileOfProgram(installedProgramFolders().front()), std::filesystem::path());
    EXPECT_EQ(loadSavedId({}), "");
    EXPECT_THROW(saveId({}, "kim"), std::runtime_error);
}

// Keeps the permission bits and the setuid, setgid and sticky bits (07777) and drops the file-type
// bits. If stat fails, the failure is recorded and info stays zero.
mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(SavedIdFolder, LoadingMakesNoFolderAndTheFirstSaveMakesThemPrivate) {
    testing::TempDir dir;
    const auto file = dir / "home" / ".config" / kConfigFolderName / kSavedIdFileName;
    EXPECT_EQ(loadSavedId(file), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));

    // Under umask 022, folders made with the default mode would be 0755, so 0700 shows that the
    // save asks for owner-only folders itself. The old mask is restored right after.
    const mode_t oldMask = ::umask(022);
    saveId(file, "kim");
    ::umask(oldMask);
    EXPECT_EQ(readAll(file), "UserID=kim\r\n");
    for (const auto& folder : {dir / "home", dir / "home" / ".config", dir / "home" / ".config" / kConfigFolderName}) {
        EXPECT_EQ(permissionsOf(folder), 0700) << folder;
    }
}

TEST(SavedIdFolder, AnExistingFolderKeepsItsPermissions) {
    testing::TempDir dir;
    const auto folder = dir / kConfigFolderName;
    // chmod after creation fixes a known 0755 whatever the process umask is.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    saveId(folder / kSavedIdFileName, "kim");
    EXPECT_EQ(permissionsOf(folder), 0755);
    EXPECT_EQ(loadSavedId(folder / kSavedIdFileName), "kim");
}

TEST(SavedIdFolder, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    testing::TempDir dir;
    writeAll(dir / "blocker", "x");
    // "sub" cannot be made under a regular file, so the error must name that first folder it could
    // not make.
    const auto folder = dir / "blocker" / "sub" / kConfigFolderName;
    try {
        saveId(folder / kSavedIdFileName, "kim");
        ADD_FAILURE() << "saved under a file";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find((dir / "blocker" / "sub").string()), std::string::npos)
            << error.what();
    }
    // The blocking file keeps its content.
    EXPECT_EQ(readAll(dir / "blocker"), "x");
}

TEST(SavedIdFolder, AnUnsafeIdMakesNoFolder) {
    testing::TempDir dir;
    // The id is checked before any folder is created.
    EXPECT_THROW(saveId(dir / "cfg" / kSavedIdFileName, "bad\nid"), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir / "cfg"));
}

}  // namespace
}  // namespace tessaly::order::web
