/*
 * Works out, for one address, the commands that may open it in a web browser, from four sources
 * the caller asks for one at a time: $BROWSER, the desktop's default entry named by xdg-settings,
 * x-www-browser and xdg-open. BrowserChoice keeps its own copy of the environment and reads a
 * source only when asked. The desktop source goes through a chain of steps: xdg-settings output, a
 * checked desktop id, a file under some applications/ folder, its [Desktop Entry] keys, and an
 * Exec line parsed into argv without any shell. Every program is resolved against PATH, and a
 * command is dropped when that fails; inNewWindow then adds window switches by source.
 */
#include "desktop/browser_choice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tessaly::desktop {

namespace {

// A desktop entry larger than this is not one.
constexpr std::size_t kMaxDesktopEntryBytes = 64 * 1024;
// Deeper than this, an id's dashes are not subfolders any more.
constexpr int kMaxDesktopIdFolders = 8;

// Copies the value at once; an unset variable gives nothing, while a set but empty one gives an
// empty string.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// An unset, empty or relative value counts as no folder, so XDG_DATA_HOME=data falls back to
// $HOME/.local/share.
bool isAbsoluteFolder(const std::optional<std::string>& folder) {
    return folder && !folder->empty() && folder->front() == '/';
}

// Splits at any of the separators and drops empty parts: "a::b:" with ":" gives {"a", "b"}, and an
// empty text gives none. The parts are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) {
            parts.push_back(text.substr(start, stop - start));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Strips blanks, tabs and line ends from both sides, e.g. the newline after the id that
// xdg-settings prints.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// "%s" becomes the address and "%%" a "%", as printf would make of a $BROWSER command; other text stays.
std::string withAddress(std::string_view word, std::string_view address) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
            if (word[i + 1] == 's') {
                out.append(address);
            } else {
                out.push_back('%');
            }
            // Skips the code letter, so "%%s" gives the text "%s" rather than the address.
            ++i;
        } else {
            out.push_back(word[i]);
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, values as written (escapes still in), the first of each key.
std::vector<std::pair<std::string, std::string>> desktopEntryKeys(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> keys;
    bool inGroup = false;
    for (std::string_view line : split(text, "\n")) {
        // A CR left by CRLF files is removed before any other test on the line.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Each group header sets inGroup afresh, so keys count only until the next group.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        // Blanks around the key are trimmed but only leading spaces of the value, so "Exec = x "
        // gives key "Exec" and value "x ". Localised keys such as Name[fr] stay keys of their own.
        const std::string key(trimmed(line.substr(0, equals)));
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        // The first value of a key wins; later duplicates are ignored.
        const bool known = std::any_of(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key; });
        if (!known) {
            keys.emplace_back(key, std::string(value));
        }
    }
    return keys;
}

std::optional<std::string> keyValue(const std::vector<std::pair<std::string, std::string>>& keys,
                                    std::string_view key) {
    for (const auto& [name, value] : keys) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// The string escapes of a desktop entry value: \s \n \t \r \\. Any other backslash stays for the Exec quoting.
std::string unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A trailing backslash, or one before any other character, is copied as is; a backslash
        // before a double quote stays both characters for quotedArgument to read.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            // Example: a\sb\\c becomes "a b\c"; a doubled backslash is undone once here, so the
            // Exec quoting sees a single one.
            const char* const replacement = next == 's'    ? " "
                                            : next == 'n'  ? "\n"
                                            : next == 't'  ? "\t"
                                            : next == 'r'  ? "\r"
                                            : next == '\\' ? "\\"
                                                           : nullptr;
            if (replacement != nullptr) {
                out.append(replacement);
                ++i;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

// Characters that may appear in an Exec argument only inside double quotes.
bool isReservedUnquoted(char c) {
    // Blank is not in the list because words are already split at it; % is handled by the
    // field-code parsing.
    return std::string_view("\t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// What field codes expand to: the address for %u and %U, Icon for %i, Name for %c (each absent
// when the entry lacks the key), the entry file's path for %k. The views must outlive the parse.
struct ExecFields {
    std::string_view address;
    std::optional<std::string> icon;
    std::optional<std::string> name;
    std::string_view entryPath;
};

// One unquoted Exec word with its field codes expanded, appended to argv; false when it cannot be taken.
bool expandWord(std::string_view word, const ExecFields& fields, int& addressCodes, std::vector<std::string>& argv) {
    // %i must be a whole word; it yields two arguments, or none when there is no non-empty Icon.
    if (word == "%i") {
        if (fields.icon && !fields.icon->empty()) {
            argv.emplace_back("--icon");
            argv.push_back(*fields.icon);
        }
        return true;
    }
    std::string out;
    // Stays true while the word holds only deprecated codes, so "%d" or "%d%n" adds no argument,
    // while "x%d" gives "x".
    bool onlyDropped = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (isReservedUnquoted(c)) {
            return false;
        }
        if (c != '%') {
            out.push_back(c);
            onlyDropped = false;
            continue;
        }
        // Steps onto the code letter; the loop's own increment then moves past it.
        if (++i == word.size()) {
            return false;  // a lone "%" at the end
        }
        switch (word[i]) {
            case '%':
                out.push_back('%');
                onlyDropped = false;
                break;
            case 'u':
                out.append(fields.address);
                // Counted so desktopEntryCommand can refuse two address codes and knows whether to
                // append the address; "--url=%u" gives "--url=" followed by the address.
                ++addressCodes;
                onlyDropped = false;
                break;
            case 'U':
                // %U only as a whole word; "x%U" refuses the entry, while %u may sit inside a
                // word.
                if (word != "%U") {
                    return false;  // a list stands on its own
                }
                out.append(fields.address);
                ++addressCodes;
                onlyDropped = false;
                break;
            case 'c':
                // A missing Name still yields an argument, an empty one, because onlyDropped is
                // cleared.
                out.append(fields.name.value_or(std::string()));
                onlyDropped = false;
                break;
            case 'k':
                out.append(fields.entryPath);
                onlyDropped = false;
                break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                break;  // deprecated: dropped
            default:
                return false;  // %f, %F (files, not addresses), %i inside a word, or no field code at all
        }
    }
    if (!(onlyDropped && out.empty())) {
        argv.push_back(std::move(out));
    }
    return true;
}

// A double-quoted Exec argument from its opening quote; the position after it, or nothing when it is not one.
std::optional<std::size_t> quotedArgument(std::string_view exec, std::size_t at, std::string& argument) {
    // Reads from just after the opening quote at at, appending to argument; the caller passes a
    // fresh string.
    for (std::size_t i = at + 1; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '"') {
            return i + 1;
        }
        if (c == '\\') {
            // Inside quotes a backslash may escape only a double quote, `, $ or \; any other
            // escape or a trailing backslash refuses the argument.
            if (i + 1 == exec.size() || std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos) {
                return std::nullopt;
            }
            argument.push_back(exec[++i]);
        } else if (c == '%') {
            // Only %% is allowed inside quotes, giving "%"; a %u here refuses the entry rather
            // than placing the address.
            if (i + 1 == exec.size() || exec[i + 1] != '%') {
                return std::nullopt;  // no field codes inside quotes
            }
            argument.push_back('%');
            ++i;
        } else {
            argument.push_back(c);
        }
    }
    // Reaching the end without a closing quote gives nothing.
    return std::nullopt;  // unbalanced
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    // One byte more than the limit is requested, so a file of exactly 64 KiB is accepted and a
    // bigger one shows itself by filling the extra byte.
    text.resize(kMaxDesktopEntryBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Reaching end of file sets failbit, which is expected for any file below the limit; only
    // bad() counts as a read failure.
    if (got > kMaxDesktopEntryBytes || in.bad()) {
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

std::optional<std::filesystem::path> lookInFolder(const std::filesystem::path& folder,
                                                  std::string_view name,
                                                  int depth) {
    std::error_code error;
    // First the id as one file name, e.g. applications/kde-konqueror.desktop.
    const std::filesystem::path candidate = folder / std::string(name);
    if (std::filesystem::is_regular_file(candidate, error)) {
        return candidate;
    }
    // Recursion stops after eight folder levels, bounding the work for ids with many dashes.
    if (depth >= kMaxDesktopIdFolders) {
        return std::nullopt;
    }
    // Then each dash in turn may be a folder break: for "kde-konqueror.desktop" the dash after
    // "kde" leads to applications/kde/ and a search there for "konqueror.desktop", which may split
    // again.
    for (std::size_t dash = name.find('-'); dash != std::string_view::npos; dash = name.find('-', dash + 1)) {
        const std::string_view prefix = name.substr(0, dash);
        if (prefix.empty() || prefix.front() == '.') {
            continue;  // never "." or "..": the search stays inside applications/
        }
        const std::filesystem::path subfolder = folder / std::string(prefix);
        // An error, such as missing permission, counts as no folder.
        if (std::filesystem::is_directory(subfolder, error)) {
            if (auto found = lookInFolder(subfolder, name.substr(dash + 1), depth + 1)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

BrowserEnvironment BrowserEnvironment::ofProcess() {
    BrowserEnvironment environment;
    environment.browser = environmentVariable("BROWSER");
    // An unset PATH becomes an empty search path rather than nothing.
    environment.searchPath = environmentVariable("PATH").value_or(std::string());
    environment.home = environmentVariable("HOME");
    environment.xdgDataHome = environmentVariable("XDG_DATA_HOME");
    environment.xdgDataDirs = environmentVariable("XDG_DATA_DIRS");
    return environment;
}

std::vector<BrowserCommand> userBrowserCommands(std::string_view browserVariable,
                                                std::string_view address,
                                                std::string_view searchPath) {
    std::vector<BrowserCommand> commands;
    for (std::string_view entry : split(browserVariable, ":")) {
        const std::vector<std::string_view> words = split(entry, " \t");
        if (words.empty()) {
            continue;
        }
        const std::string program = resolveProgram(words.front(), searchPath);
        // An empty result means not found; that entry is dropped while later entries are still
        // tried.
        if (program.empty()) {
            continue;
        }
        // The %s test covers the whole entry; without it no word is rewritten, so "%%" stays "%%",
        // and the address goes last. BROWSER="firefox -new-tab %s:lynx" gives {firefox's path,
        // -new-tab, address} and {lynx's path, address}.
        const bool placesAddress = entry.find("%s") != std::string_view::npos;
        BrowserCommand command{BrowserSource::UserCommand, {program}};
        for (std::size_t i = 1; i < words.size(); ++i) {
            command.argv.push_back(placesAddress ? withAddress(words[i], address) : std::string(words[i]));
        }
        if (!placesAddress) {
            command.argv.emplace_back(address);
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

bool isDesktopEntryId(std::string_view text) {
    constexpr std::string_view kSuffix = ".desktop";
    // The length must exceed that of ".desktop" and stay within 255, so ".desktop" alone fails.
    if (text.size() <= kSuffix.size() || text.size() > 255 || text.substr(text.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    if (text.front() == '.' || text.front() == '-') {
        return false;
    }
    // Slashes, backslashes and control bytes are refused, so the id cannot itself name a folder
    // path; bytes from 0x80 up pass.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

std::vector<std::filesystem::path> desktopEntryFolders(const BrowserEnvironment& environment) {
    std::vector<std::filesystem::path> folders;
    // One user folder at most: XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is
    // absolute, else none.
    if (isAbsoluteFolder(environment.xdgDataHome)) {
        folders.emplace_back(*environment.xdgDataHome);
    } else if (isAbsoluteFolder(environment.home)) {
        folders.push_back(std::filesystem::path(*environment.home) / ".local" / "share");
    }
    // An unset or empty XDG_DATA_DIRS takes the default list; a set one replaces it entirely.
    const std::string dataDirs = environment.xdgDataDirs && !environment.xdgDataDirs->empty()
                                     ? *environment.xdgDataDirs
                                     : std::string("/usr/local/share/:/usr/share/");
    for (std::string_view folder : split(dataDirs, ":")) {
        // split never yields an empty part, so front() is defined; relative entries are skipped.
        if (folder.front() == '/') {
            folders.emplace_back(folder);
        }
    }
    return folders;
}

std::optional<std::filesystem::path> findDesktopEntry(std::string_view desktopId,
                                                      const BrowserEnvironment& environment) {
    if (!isDesktopEntryId(desktopId)) {
        return std::nullopt;
    }
    // Folders are tried most important first and the first file found wins, so a user entry hides
    // a system one with the same id.
    for (const std::filesystem::path& folder : desktopEntryFolders(environment)) {
        if (auto found = lookInFolder(folder / "applications", desktopId, 0)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> desktopEntryCommand(std::string_view entryText,
                                                            std::string_view entryPath,
                                                            std::string_view address) {
    const auto keys = desktopEntryKeys(entryText);
    const std::optional<std::string> exec = keyValue(keys, "Exec");
    // A missing key gives nothing, which never equals "Application", so an entry without Type is
    // refused; Hidden and Terminal refuse only on exactly "true".
    if (keyValue(keys, "Type") != "Application" || keyValue(keys, "Hidden") == "true" ||
        keyValue(keys, "Terminal") == "true" || !exec) {
        return std::nullopt;
    }
    // String escapes are undone first, then the line is split into arguments; the order matters
    // for backslashes.
    const std::string line = unescapedValue(*exec);
    ExecFields fields{address, std::nullopt, std::nullopt, entryPath};
    if (const auto icon = keyValue(keys, "Icon")) {
        fields.icon = unescapedValue(*icon);
    }
    if (const auto name = keyValue(keys, "Name")) {
        fields.name = unescapedValue(*name);
    }
    std::vector<std::string> argv;
    int addressCodes = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        // Only blanks separate arguments and runs of them are skipped; a tab is reserved and
        // refuses the word instead.
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::string argument;
            const std::optional<std::size_t> after = quotedArgument(line, i, argument);
            // The closing quote must end the line or be followed by a blank, so a quoted part
            // glued to more text is refused rather than joined.
            if (!after || (*after < line.size() && line[*after] != ' ')) {
                return std::nullopt;
            }
            // Pushed even when empty; its content never passes through expandWord, so it may hold
            // reserved characters.
            argv.push_back(std::move(argument));
            i = *after;
            continue;
        }
        // find gives npos for the last word, which min turns into the line's end.
        const std::size_t end = std::min(line.find(' ', i), line.size());
        if (!expandWord(std::string_view(line).substr(i, end - i), fields, addressCodes, argv)) {
            return std::nullopt;
        }
        i = end;
    }
    // Refused for two address codes ("%u %u"), for no arguments at all (only dropped codes, or %i
    // without Icon), or for an empty program, e.g. from a quoted "" or %c without Name.
    if (addressCodes > 1 || argv.empty() || argv.front().empty()) {
        return std::nullopt;
    }
    // With no %u or %U the address becomes the last argument, as userBrowserCommands does.
    if (addressCodes == 0) {
        argv.emplace_back(address);
    }
    return argv;
}

bool isChromiumKin(const std::string& program) {
    std::error_code error;
    // Symlinks are followed, so a link to a chromium binary counts; when canonical fails, the name
    // as given is used.
    std::filesystem::path resolved = std::filesystem::canonical(program, error);
    if (error) {
        resolved = program;
    }
    std::string name = resolved.filename().string();
    // ASCII lower-casing only; the match is by substring, so "Google-Chrome-Stable" and
    // "brave-browser" both match.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    static constexpr std::string_view kChromiumKin[] = {
        "chromium", "chrome", "brave", "vivaldi", "opera", "microsoft-edge"};
    return std::any_of(std::begin(kChromiumKin), std::end(kChromiumKin), [&](std::string_view kin) {
        return name.find(kin) != std::string::npos;
    });
}

BrowserCommand inNewWindow(BrowserCommand command) {
    if (command.argv.empty()) {
        return command;
    }
    std::vector<std::string> switches;
    // Only x-www-browser gets --new-window; the desktop default's Exec command is left without it.
    if (command.source == BrowserSource::SystemDefault) {
        switches.emplace_back("--new-window");
    }
    if ((command.source == BrowserSource::SystemDefault || command.source == BrowserSource::DesktopDefault) &&
        isChromiumKin(command.argv.front())) {
        switches.emplace_back("--start-maximized");
    }
    // Switches go right after argv[0], before the address: {program, --new-window,
    // --start-maximized, address}. An empty command was returned unchanged above, as there is
    // nothing to insert after.
    command.argv.insert(command.argv.begin() + 1, switches.begin(), switches.end());
    return command;
}

BrowserChoice::BrowserChoice(BrowserEnvironment environment, ProgramStarter& starter)
    : mEnvironment(std::move(environment)), mStarter(starter) {}

std::vector<BrowserCommand> BrowserChoice::commands(BrowserSource source, std::string_view address) {
    const std::string_view searchPath = mEnvironment.searchPath;
    switch (source) {
        case BrowserSource::UserCommand:
            return mEnvironment.browser ? userBrowserCommands(*mEnvironment.browser, address, searchPath)
                                        : std::vector<BrowserCommand>{};
        case BrowserSource::DesktopDefault: {
            const std::string settings = resolveProgram("xdg-settings", searchPath);
            if (settings.empty()) {
                return {};
            }
            // No answer ends this source; an empty one fails the id check in findDesktopEntry.
            const std::optional<std::string> answer = mStarter.outputOf({settings, "get", "default-web-browser"});
            if (!answer) {
                return {};
            }
            // Trimmed first, e.g. "firefox.desktop\n" to "firefox.desktop".
            const std::optional<std::filesystem::path> entry = findDesktopEntry(trimmed(*answer), mEnvironment);
            const std::optional<std::string> text = entry ? readSmallFile(*entry) : std::nullopt;
            if (!text) {
                return {};
            }
            // The entry's own path becomes the %k value.
            std::optional<std::vector<std::string>> argv = desktopEntryCommand(*text, entry->string(), address);
            if (!argv) {
                return {};
            }
            const std::string program = resolveProgram(argv->front(), searchPath);
            if (program.empty()) {
                return {};
            }
            // The Exec program is swapped for its resolved path, so argv[0] is the PATH-resolved
            // program BrowserCommand describes.
            argv->front() = program;
            return {BrowserCommand{BrowserSource::DesktopDefault, std::move(*argv)}};
        }
        case BrowserSource::SystemDefault:
        case BrowserSource::Opener: {
            // Both give one command, {program, address}, with no parsing; the source tag lets
            // inNewWindow treat them differently.
            const std::string program =
                resolveProgram(source == BrowserSource::SystemDefault ? "x-www-browser" : "xdg-open", searchPath);
            if (program.empty()) {
                return {};
            }
            return {BrowserCommand{source, {program, std::string(address)}}};
        }
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

}  // namespace tessaly::desktop
