/*
 * Tests how a command that opens one address in a browser is chosen and built. The cases cover
 * parsing a desktop entry's Exec line into an argument list with no shell, splitting the $BROWSER
 * variable into commands, searching folders for an executable program, checking desktop entry ids
 * and locating their files under the XDG data folders, and adding new-window switches according to
 * where a command came from. Every case uses the same address, so each expected argument vector
 * shows the address arriving as one untouched argument. Files a test needs are written into a
 * temporary folder that the test owns.
 */
#include "desktop/browser_choice.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::desktop {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// The address holds percent escapes and an ampersand; the expectations show it passed on as a
// single argument, with its % never read as a field code.
const std::string kAddress = "http://shop.example/cart?cartinfo=a%5B1%5D&id=kim";

// A shell script that exits at once, given owner read, write and execute bits so that program
// search accepts it as executable.
void writeProgram(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
}

// An Exec line of a desktop entry and what it gives for the address; nullopt: the entry is not used.
struct ExecCase {
    const char* name;
    std::string exec;
    // nullopt means the whole entry is refused, not that the address is left out of the command.
    std::optional<Argv> argv;
};

class DesktopEntryExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, ExpandsFieldCodesAndQuotingWithoutAShell) {
    // Besides the Exec line under test, the entry holds a comment, a localised name and a second
    // group with its own Exec line. Only the [Desktop Entry] group's Exec is expected to count.
    // Name=Web fills %c and Icon=web fills %i, as "--icon web" in IconNameAndEntry.
    const std::string entry =
        "# a comment\n[Desktop Entry]\nType=Application\nName=Web\nName[ko]=웹\nIcon=web\nExec=" + GetParam().exec +
        "\n[Desktop Action new]\nExec=other %u\n";
    EXPECT_EQ(desktopEntryCommand(entry, "/apps/web.desktop", kAddress), GetParam().argv);
}

// The last lambda names each instance after its case, so a failure reads as
// Table/DesktopEntryExec.QuotedEscapes/... Refused lines include shell syntax, codes for files
// rather than addresses, a code inside quotes, a list code glued to a word, two address codes, and
// a line that is empty once deprecated codes are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table,
    DesktopEntryExec,
    ::testing::Values(ExecCase{"SingleUrl", "firefox %u", Argv{"firefox", kAddress}},
                      ExecCase{"UrlList", "chromium %U", Argv{"chromium", kAddress}},
                      ExecCase{"UrlInsideAWord", "browser --url=%u", Argv{"browser", "--url=" + kAddress}},
                      ExecCase{"NoFieldCodeAppendsTheAddress", "/usr/bin/web", Argv{"/usr/bin/web", kAddress}},
                      ExecCase{"IconNameAndEntry",
                               "web %i --class=%c --from %k %u",
                               Argv{"web", "--icon", "web", "--class=Web", "--from", "/apps/web.desktop", kAddress}},
                      ExecCase{"DeprecatedCodesDropped", "web %d %m %u", Argv{"web", kAddress}},
                      ExecCase{"PercentEscaped", "web --zoom=100%% %u", Argv{"web", "--zoom=100%", kAddress}},
                      ExecCase{"QuotedProgram", "\"/opt/My Web/web\" %u", Argv{"/opt/My Web/web", kAddress}},
                      // Escaped for the string, then for the quotes: \\" is a quote, \\$ a dollar, \\\\ one backslash.
                      ExecCase{"QuotedEscapes", R"(web "a\\"b\\$c\\\\d" %u)", Argv{"web", "a\"b$c\\d", kAddress}},
                      ExecCase{"QuotedBlank", R"(web "--title=a b" %u)", Argv{"web", "--title=a b", kAddress}},
                      ExecCase{"StringEscapeBlankSeparates", R"(web\s--new %u)", Argv{"web", "--new", kAddress}},
                      ExecCase{"ExtraBlanks", "  web   %u  ", Argv{"web", kAddress}},
                      ExecCase{"FileCode", "viewer %f", std::nullopt},
                      ExecCase{"FileListCode", "viewer %F", std::nullopt},
                      ExecCase{"UnknownCode", "web %x", std::nullopt},
                      ExecCase{"LonePercent", "web 100%", std::nullopt},
                      ExecCase{"TwoAddressCodes", "web %u %U", std::nullopt},
                      ExecCase{"ListInsideAWord", "web --urls=%U", std::nullopt},
                      ExecCase{"CodeInsideQuotes", "web \"%u\"", std::nullopt},
                      ExecCase{"ShellPipe", "web %u | tee /tmp/x", std::nullopt},
                      ExecCase{"ShellCommandSubstitution", "web $(id) %u", std::nullopt},
                      ExecCase{"ShellSequence", "sh -c 'web' %u", std::nullopt},
                      ExecCase{"Semicolon", "web;rm %u", std::nullopt},
                      ExecCase{"UnbalancedQuote", "\"web %u", std::nullopt},
                      ExecCase{"GlueAfterQuote", "\"web\"x %u", std::nullopt},
                      ExecCase{"BadEscapeInQuotes", R"("we\b" %u)", std::nullopt},
                      ExecCase{"Empty", "", std::nullopt},
                      ExecCase{"OnlyDropped", "%d", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DesktopEntry, OnlyAVisibleApplicationWithAnExecLineIsUsed) {
    // Each text is paired with whether it yields a command. CRLF endings and blanks around "=" are
    // accepted. A Link type, Hidden=true, Terminal=true, a missing Exec line, another group name
    // and a missing group header are each refused.
    const std::pair<const char*, bool> entries[] = {
        {"[Desktop Entry]\nType=Application\nExec=web %u\n", true},
        {"[Desktop Entry]\r\nType = Application\r\nExec = web %u\r\n", true},
        {"[Desktop Entry]\nType=Link\nURL=http://x/\nExec=web %u\n", false},
        {"[Desktop Entry]\nType=Application\nHidden=true\nExec=web %u\n", false},
        {"[Desktop Entry]\nType=Application\nTerminal=true\nExec=w3m %u\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"[Other Group]\nType=Application\nExec=web %u\n", false},
        {"Type=Application\nExec=web %u\n", false},
        {"", false},
    };
    for (const auto& [text, used] : entries) {
        EXPECT_EQ(desktopEntryCommand(text, "/a.desktop", kAddress).has_value(), used) << text;
    }
}

// $BROWSER: commands separated by ":", each split at blanks, "%s" where the address goes, else the address last.
TEST(UserBrowser, CommandsInTheirOrderWithTheAddressInPlace) {
    testing::TempDir dir;
    writeProgram(dir / "firefox");
    writeProgram(dir / "links");
    // The search path begins with a relative folder. The cases show it is never searched:
    // "./firefox" resolves to nothing, and bare names are found only through the absolute folder.
    const std::string path = "relative:" + dir.path().string();
    const std::string firefox = (dir / "firefox").string();
    const std::string links = (dir / "links").string();
    // "%%" becomes "%" only in a command that also has %s. Without %s, "100%%" stays as written
    // and the address is appended last. Names not found, such as "missing", and empty pieces
    // between colons are skipped. A tab separates arguments as a blank does.
    const struct {
        std::string variable;
        std::vector<Argv> commands;
    } cases[] = {
        {"firefox", {{firefox, kAddress}}},
        {"firefox -new-tab %s", {{firefox, "-new-tab", kAddress}}},
        {"firefox --url=%s --zoom=100%%", {{firefox, "--url=" + kAddress, "--zoom=100%"}}},
        {"firefox --zoom=100%%", {{firefox, "--zoom=100%%", kAddress}}},
        {"missing:firefox::links -g", {{firefox, kAddress}, {links, "-g", kAddress}}},
        {firefox + "\t%s", {{firefox, kAddress}}},
        {"sh -c 'firefox'", {}},  // no sh in the folders searched: nothing, and never a shell of ours
        {"./firefox", {}},        // a relative name with a folder names nothing
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<Argv> commands;
        // Every command built from the variable is expected to carry the UserCommand source, which
        // later leaves it free of added switches.
        for (const BrowserCommand& command : userBrowserCommands(c.variable, kAddress, path)) {
            EXPECT_EQ(command.source, BrowserSource::UserCommand);
            commands.push_back(command.argv);
        }
        EXPECT_EQ(commands, c.commands) << c.variable;
    }
}

TEST(ProgramSearch, OnlyExecutableFilesInAbsoluteFolders) {
    testing::TempDir dir;
    writeProgram(dir / "web");
    std::ofstream(dir / "plain") << "not executable";
    fs::create_directory(dir / "folder");
    fs::permissions(dir / "folder", fs::perms::owner_all);
    // The search path holds an empty entry, "." and an absolute folder with a trailing slash. Only
    // the absolute folder is expected to be searched.
    const std::string path = ":.:" + dir.path().string() + "/";
    EXPECT_EQ(resolveProgram("web", path), (dir / "web").string());
    // An empty result means not found. A file without execute bits is refused, and so is a folder
    // even though it has them.
    EXPECT_EQ(resolveProgram("plain", path), "");
    EXPECT_EQ(resolveProgram("folder", path), "");
    // A name that is already an absolute path is returned as given, even with an empty search
    // path.
    EXPECT_EQ(resolveProgram((dir / "web").string(), ""), (dir / "web").string());
    EXPECT_EQ(resolveProgram("web", ""), "");
    EXPECT_EQ(resolveProgram("", path), "");
}

TEST(DesktopEntryId, NamesAnEntryAndNothingElse) {
    for (const char* id : {"firefox-esr.desktop", "org.gnome.Epiphany.desktop", "kde4-konqueror.desktop"}) {
        EXPECT_TRUE(isDesktopEntryId(id)) << id;
    }
    // Refused ids include an empty stem, a missing suffix, a path separator or backslash, a
    // leading dot or dash, and a newline anywhere in the id.
    for (const char* id : {"",
                           ".desktop",
                           "firefox",
                           "../firefox.desktop",
                           "a/b.desktop",
                           ".hidden.desktop",
                           "-x.desktop",
                           "fire\nfox.desktop",
                           "firefox.desktop\n",
                           "a\\b.desktop"}) {
        EXPECT_FALSE(isDesktopEntryId(id)) << id;
    }
}

// Entries are found in $XDG_DATA_HOME first, then each of $XDG_DATA_DIRS; a dash may stand for a subfolder, but
// never for a way out of applications/.
TEST(DesktopEntryFiles, FoundInTheirFoldersInOrder) {
    testing::TempDir dir;
    const fs::path home = dir / "home" / "applications";
    const fs::path system = dir / "system" / "applications";
    fs::create_directories(home);
    fs::create_directories(system / "kde4");
    std::ofstream(home / "web.desktop") << "x";
    std::ofstream(system / "web.desktop") << "x";
    std::ofstream(system / "only.desktop") << "x";
    std::ofstream(system / "kde4" / "konqueror.desktop") << "x";
    // This file sits one level above applications/, which the dashed id below tries to reach.
    std::ofstream(dir / "system" / "outside.desktop") << "x";
    // Because folder "a" exists, "a-..-..-outside.desktop" could map to a/../../outside.desktop if
    // dashes were turned into folders blindly, yet it is expected to find nothing.
    fs::create_directories(system / "a");
    BrowserEnvironment environment;
    environment.xdgDataHome = (dir / "home").string();
    environment.xdgDataDirs = "relative:" + (dir / "system").string();
    // The same id in both trees resolves to the one under the data home, which is searched first.
    EXPECT_EQ(findDesktopEntry("web.desktop", environment), home / "web.desktop");
    EXPECT_EQ(findDesktopEntry("only.desktop", environment), system / "only.desktop");
    // With no file named kde4-konqueror.desktop, the dash is read as a folder, leading to
    // kde4/konqueror.desktop.
    EXPECT_EQ(findDesktopEntry("kde4-konqueror.desktop", environment), system / "kde4" / "konqueror.desktop");
    EXPECT_EQ(findDesktopEntry("missing.desktop", environment), std::nullopt);
    EXPECT_EQ(findDesktopEntry("a-..-..-outside.desktop", environment), std::nullopt);
    EXPECT_EQ(findDesktopEntry("../outside.desktop", environment), std::nullopt);

    // With no data home set, the folder becomes $HOME/.local/share. The relative entry of the data
    // dirs is dropped from the list.
    environment.xdgDataHome.reset();
    environment.home = (dir / "user").string();
    EXPECT_EQ(desktopEntryFolders(environment),
              (std::vector<fs::path>{dir / "user" / ".local" / "share", dir / "system"}));
    // With the data dirs unset as well, the defaults /usr/local/share/ and /usr/share/ follow the
    // home folder, in that order.
    environment.xdgDataDirs.reset();
    EXPECT_EQ(desktopEntryFolders(environment),
              (std::vector<fs::path>{dir / "user" / ".local" / "share", "/usr/local/share/", "/usr/share/"}));
}

// A new window: the system's default browser is asked for one, Chromium's kin maximised; the user's own command
// and xdg-open are left as they are.
TEST(NewWindow, SwitchesOnlyWhereTheBrowserTakesThem) {
    // Kinship is judged by the file name alone. The paths need not exist, and capital letters
    // still match.
    EXPECT_TRUE(isChromiumKin("/nonexistent/chromium"));
    EXPECT_TRUE(isChromiumKin("/nonexistent/google-chrome-stable"));
    EXPECT_TRUE(isChromiumKin("/nonexistent/Brave-Browser"));
    EXPECT_FALSE(isChromiumKin("/nonexistent/firefox-esr"));
    const struct {
        BrowserSource source;
        std::string program;
        Argv argv;
    } cases[] = {
        {BrowserSource::SystemDefault, "/x/chromium", {"/x/chromium", "--new-window", "--start-maximized", kAddress}},
        {BrowserSource::SystemDefault, "/x/firefox-esr", {"/x/firefox-esr", "--new-window", kAddress}},
        {BrowserSource::DesktopDefault, "/x/chromium", {"/x/chromium", "--start-maximized", kAddress}},
        {BrowserSource::DesktopDefault, "/x/firefox", {"/x/firefox", kAddress}},
        {BrowserSource::UserCommand, "/x/chromium", {"/x/chromium", kAddress}},
        {BrowserSource::Opener, "/x/xdg-open", {"/x/xdg-open", kAddress}},
    };
    // A SystemDefault command gets --new-window, plus --start-maximized for Chromium kin. A
    // DesktopDefault command only gets the maximise switch. UserCommand and Opener commands come
    // back unchanged. Added switches always go between the program and the address.
    for (const auto& c : cases) {
        EXPECT_EQ(inNewWindow(BrowserCommand{c.source, {c.program, kAddress}}).argv, c.argv) << c.program;
    }
    // A link decides by the program it leads to, as x-www-browser is one.
    testing::TempDir dir;
    writeProgram(dir / "chromium");
    // The link's own name says nothing about its kind, so a true result shows the link is followed
    // to the chromium script it points at.
    fs::create_symlink(dir / "chromium", dir / "x-www-browser");
    EXPECT_TRUE(isChromiumKin((dir / "x-www-browser").string()));
}

}  // namespace
}  // namespace tessaly::desktop
