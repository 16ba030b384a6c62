#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/program_launch.h"

namespace tessaly::desktop {

// The user's settings that choose a web browser.
struct BrowserEnvironment {
    std::optional<std::string> browser;      // BROWSER
    std::string searchPath;                  // PATH
    std::optional<std::string> home;         // HOME
    std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME
    std::optional<std::string> xdgDataDirs;  // XDG_DATA_DIRS
    [[nodiscard]] static BrowserEnvironment ofProcess();
};

// Where a way of opening an address comes from, in the order they are tried.
enum class BrowserSource {
    UserCommand,     // $BROWSER, the user's own command
    DesktopDefault,  // the desktop's default web browser (xdg-settings), from its desktop entry
    SystemDefault,   // x-www-browser, the system's default browser
    Opener,          // xdg-open, which asks the desktop to open the address
};

// One command that opens the address: argv[0] is the program (an absolute path, resolved from the user's PATH),
// the address is one argument of its own. Nothing of it ever goes through a shell.
struct BrowserCommand {
    BrowserSource source = BrowserSource::UserCommand;
    std::vector<std::string> argv;
};

// The commands of $BROWSER, in its order: a list of commands separated by ":". A command is split into words at
// blanks and tabs (no quoting, no expansion); where a word holds "%s" it is replaced by the address (and "%%" by
// "%"), otherwise the address is added as the last argument. A command whose program is not found is left out.
[[nodiscard]] std::vector<BrowserCommand> userBrowserCommands(std::string_view browserVariable,
                                                              std::string_view address,
                                                              std::string_view searchPath);

// Whether the text is a desktop entry id as the desktop names one: "name.desktop", no folder, no control
// character, no leading dot or dash.
[[nodiscard]] bool isDesktopEntryId(std::string_view text);

// The folders whose applications/ folders hold desktop entries, most important first: $XDG_DATA_HOME (by default
// $HOME/.local/share), then each of $XDG_DATA_DIRS (by default /usr/local/share and /usr/share). Relative folders
// are ignored, as the XDG base directory rules ask.
[[nodiscard]] std::vector<std::filesystem::path> desktopEntryFolders(const BrowserEnvironment& environment);

// The file of a desktop entry id: the first folder's applications/ folder that has it, where the id's dashes may
// also stand for subfolders ("kde-konqueror.desktop" may be kde/konqueror.desktop). Nothing for an invalid id.
[[nodiscard]] std::optional<std::filesystem::path> findDesktopEntry(std::string_view desktopId,
                                                                    const BrowserEnvironment& environment);

// The command a desktop entry's text gives for opening the address, read as the Desktop Entry Specification says
// and taken as text from elsewhere: the [Desktop Entry] group must be an application's, neither hidden nor run in
// a terminal, with an Exec line. Exec is unescaped as a string, then split into arguments at blanks, where double
// quotes group (with \", \`, \$ and \\ inside them). Field codes: %u and %U become the address, as one argument; %i
// becomes "--icon" and the Icon value, %c the Name, %k entryPath, %% a "%"; the deprecated %d %D %n %N %v %m are
// dropped. Without %u or %U the address is added as the last argument. Nothing (the entry is not used) for anything
// else: no Exec, %f or %F (files, not addresses), an unknown field code, two address codes, a field code inside
// quotes, a character the Desktop Entry format reserves for quoted arguments standing unquoted (the entry would expect
// a shell), an unbalanced quote, an empty command.
[[nodiscard]] std::optional<std::vector<std::string>> desktopEntryCommand(std::string_view entryText,
                                                                          std::string_view entryPath,
                                                                          std::string_view address);

// Whether the program is Chromium or one of the browsers built on it, which open a new window maximised when
// asked (--start-maximized); Firefox has no such switch. The program's own name decides, links followed.
[[nodiscard]] bool isChromiumKin(const std::string& program);

// The command as it opens a new window: the system's default browser is asked for a new window, and the desktop's
// and the system's default maximised where they are Chromium's kin. The user's own command and xdg-open stay as
// they are.
[[nodiscard]] BrowserCommand inNewWindow(BrowserCommand command);

// The user's browser choices for one address, source by source; each source is read only when asked for, so the
// desktop is asked for its default browser (by running xdg-settings) only when $BROWSER has not served.
class BrowserChoice {
   public:
    BrowserChoice(BrowserEnvironment environment, ProgramStarter& starter);
    [[nodiscard]] std::vector<BrowserCommand> commands(BrowserSource source, std::string_view address);

   private:
    BrowserEnvironment mEnvironment;
    ProgramStarter& mStarter;
};

}  // namespace tessaly::desktop
