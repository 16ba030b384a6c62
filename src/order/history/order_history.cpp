/*
 * Keeps and reads the order history on disk. add() writes an entry's three files into a new
 * dot-named folder beside the entries, syncs them, then renames that folder to the first free
 * time-based name, and removes it again on any failure. entryNames() keeps only folder names that
 * pass isEntryName and sorts them newest first by time and then suffix number. The read methods
 * each read one file through a size-limited read that never follows links, and wrap every failure
 * in HistoryEntryError. readHistory and listingJson build the command line's listing from these.
 */
#include "order/history/order_history.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "files/json_text.h"
#include "files/private_folders.h"

namespace tessaly::order::history {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The time part is 8 digits, a dash, 6 digits, a dash and 3 digits; isEntryName and splitEntryName
// cut names at this length.
constexpr std::size_t kEntryTimeLength = 19;  // "20261213-075012-123"
// add tries the plain name and then "-2" up to "-1000", and isEntryName accepts exactly suffixes 2
// to 1000, so every name add can make is listed again.
constexpr int kMaxSuffix = 1000;              // names tried for orders kept within one millisecond

// Every parse failure becomes std::invalid_argument; readRecord catches that type and turns it
// into a HistoryEntryError.
[[noreturn]] void refuse(const std::string& reason) {
    throw std::invalid_argument(reason);
}

// A missing field is refused by name; when files::bytesOfJsonText rejects the value, its reason is
// kept after the quoted field name.
std::string textField(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) {
        refuse(std::string("no \"") + name + "\"");
    }
    try {
        return files::bytesOfJsonText(*found);
    } catch (const std::invalid_argument& error) {
        refuse(std::string("\"") + name + "\" " + error.what());
    }
}

// nlohmann stores non-negative numbers as unsigned, so that case is compared with `highest` before
// the cast; 18446744073709551615 is then refused as out of range instead of wrapping to -1.
// Floats, strings and other kinds are refused.
long long integerField(const Json& object, const char* name, long long lowest, long long highest) {
    const auto found = object.find(name);
    if (found == object.end()) {
        refuse(std::string("no \"") + name + "\"");
    }
    long long value = 0;
    if (found->is_number_unsigned()) {
        const auto unsignedValue = found->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(highest)) {
            refuse(std::string("\"") + name + "\" is out of range");
        }
        value = static_cast<long long>(unsignedValue);
    } else if (found->is_number_integer()) {
        value = found->get<std::int64_t>();
    } else {
        refuse(std::string("\"") + name + "\" is not a whole number");
    }
    if (value < lowest || value > highest) {
        refuse(std::string("\"") + name + "\" is out of range");
    }
    return value;
}

// ---- files ----

[[noreturn]] void throwSystemError(const std::string& what, const fs::path& path, int error) {
    throw std::runtime_error(what + " \"" + path.string() + "\": " + std::strerror(error));
}

// A file of the entry, as new and synced; failures in the history's own words.
void writeNewFile(const fs::path& path, const void* data, std::size_t size) {
    try {
        files::writeNewFile(path, data, size);
    } catch (const files::FileError& error) {
        throwSystemError(error.step() == files::FileError::Step::Create ? "cannot create" : "cannot write",
                         path,
                         error.systemError());
    }
}

// Renames the folder to the target unless something of that name exists; false when it does.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the name is taken, so an existing
    // entry is never overwritten and the caller can try the next suffix.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without RENAME_NOREPLACE: a folder is never renamed over a non-empty one, and an entry is
        // never empty.
        struct stat info {};
        // lstat counts any existing name as taken, even a symbolic link that points nowhere.
        if (::lstat(to.c_str(), &info) == 0) {
            return false;
        }
        if (::rename(from.c_str(), to.c_str()) == 0) {
            return true;
        }
        error = errno;
    }
    // EEXIST comes from RENAME_NOREPLACE and ENOTEMPTY from a plain rename onto a non-empty
    // folder; both mean the name is taken.
    if (error == EEXIST || error == ENOTEMPTY) {
        return false;
    }
    // Any other error is thrown with the temporary folder's path and the system's reason.
    throwSystemError("cannot rename into place", from, error);
}

// One file of an entry, whole: a regular file within the limit, never through a symbolic link. Failures name the
// file and the reason in the history's own words.
std::vector<std::uint8_t> readWholeFile(const fs::path& path, std::uintmax_t limit) {
    // Messages carry only the file name, because HistoryEntryError adds the entry's name in front
    // of them.
    try {
        return files::readFileBytes(path, {.maxBytes = limit, .regularFileOnly = true, .followLinks = false});
    } catch (const files::FileError& error) {
        const std::string name = path.filename().string();
        switch (error.step()) {
            case files::FileError::Step::NotAFile:
                throw std::runtime_error(name + ": not a file");
            case files::FileError::Step::TooLarge:
                throw std::runtime_error(name + ": larger than an entry's file can be");
            default:
                throw std::runtime_error(name + ": " + std::strerror(error.systemError()));
        }
    }
}

// An empty text is not all digits, so an empty field is rejected as well.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name's time part and its number: 1 without a suffix.
std::pair<std::string_view, int> splitEntryName(std::string_view name) {
    // Expects a name that passed isEntryName: "20261213-075012-123-12" gives the time part and 12,
    // skipping the dash at index 19.
    if (name.size() == kEntryTimeLength) {
        return {name, 1};
    }
    return {name.substr(0, kEntryTimeLength), std::atoi(std::string(name.substr(kEntryTimeLength + 1)).c_str())};
}

// A variable that is set but empty comes back as an empty string, not nullopt; orderHistoryFolder
// then passes it over because it is not absolute.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::tm utcParts(std::chrono::system_clock::time_point when, int& milliseconds) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Rounds toward negative infinity so the milliseconds stay within 0 to 999: -1 ms gives
    // seconds (-1 - 999) / 1000 = -1 and milliseconds -1 - (-1000) = 999.
    const long long seconds = sinceEpoch >= 0 ? sinceEpoch / 1000 : (sinceEpoch - 999) / 1000;
    milliseconds = static_cast<int>(sinceEpoch - seconds * 1000);
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    return parts;
}

}  // namespace

// Keeps the name and the reason apart for callers, while what() joins them as "name: reason".
HistoryEntryError::HistoryEntryError(const std::string& entryName, const std::string& reason)
    : std::runtime_error(entryName + ": " + reason), mEntryName(entryName), mReason(reason) {}

// Texts pass through files::jsonText so bytes that are not UTF-8 survive; the output is indented
// by 2 and ends with a newline.
std::string recordJson(const OrderRecord& record) {
    const Json object = {
        {"format", kEntryFormat},
        {"orderedAt", files::jsonText(record.orderedAt)},
        {"serverTime", files::jsonText(record.serverTime)},
        {"userId", files::jsonText(record.userId)},
        {"quantity", record.quantity},
        {"layout", record.layout},
        {"cartPageAddress", files::jsonText(record.cartPageAddress)},
        {"cartRecordFile", files::jsonText(record.cartRecordFile)},
        {"cartRecord", files::jsonText(record.cartRecord)},
        {"imageFileName", files::jsonText(record.imageFileName)},
    };
    return object.dump(2) + "\n";
}

OrderRecord parseRecordJson(std::string_view text) {
    // Parsing with exceptions turned off returns a discarded value for text that is not JSON,
    // which is refused here.
    const Json object = Json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded()) {
        refuse("not JSON");
    }
    if (!object.is_object()) {
        refuse("not a JSON object");
    }
    const auto format = object.find("format");
    // The format must be a whole number of at least 1; a format above kEntryFormat is refused
    // instead of being read as this one.
    if (format == object.end() || !format->is_number_integer() || format->get<std::int64_t>() < 1) {
        refuse("no format number");
    }
    if (format->get<std::int64_t>() > kEntryFormat) {
        refuse("a newer format (" + std::to_string(format->get<std::int64_t>()) + ")");
    }
    // Only the named fields are read; unknown keys in the object are ignored.
    OrderRecord record;
    record.orderedAt = textField(object, "orderedAt");
    record.serverTime = textField(object, "serverTime");
    record.userId = textField(object, "userId");
    record.quantity = integerField(object, "quantity", 1, std::numeric_limits<long long>::max());
    // The range check followed by the test for 1 leaves 0 and 2 to 8.
    record.layout = static_cast<int>(integerField(object, "layout", 0, 8));
    if (record.layout == 1) {
        refuse("\"layout\" is out of range");
    }
    record.cartPageAddress = textField(object, "cartPageAddress");
    record.cartRecordFile = textField(object, "cartRecordFile");
    record.cartRecord = textField(object, "cartRecord");
    record.imageFileName = textField(object, "imageFileName");
    return record;
}

namespace {

// `when` in UTC through a printf format of year, month, day, hour, minute, second and millisecond.
std::string formatUtc(std::chrono::system_clock::time_point when, const char* format) {
    int milliseconds = 0;
    const std::tm parts = utcParts(when, milliseconds);
    // 64 bytes is more than the longest output of either format, and snprintf truncates instead of
    // writing past the buffer.
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  format,
                  parts.tm_year + 1900,
                  parts.tm_mon + 1,
                  parts.tm_mday,
                  parts.tm_hour,
                  parts.tm_min,
                  parts.tm_sec,
                  milliseconds);
    return text;
}

}  // namespace

std::string utcTimeText(std::chrono::system_clock::time_point when) {
    // This and entryNameOf use the same UTC fields, so an entry's name and its orderedAt agree to
    // the millisecond for the same `when`.
    return formatUtc(when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ");
}

std::string entryNameOf(std::chrono::system_clock::time_point when) {
    return formatUtc(when, "%04d%02d%02d-%02d%02d%02d-%03d");
}

// Checks only the digit and dash layout, not whether the digits form a real date; a dot name fails
// because '.' is not a digit.
bool isEntryName(std::string_view name) {
    if (name.size() < kEntryTimeLength) {
        return false;
    }
    const std::string_view time = name.substr(0, kEntryTimeLength);
    if (!allDigits(time.substr(0, 8)) || time[8] != '-' || !allDigits(time.substr(9, 6)) || time[15] != '-' ||
        !allDigits(time.substr(16, 3))) {
        return false;
    }
    if (name.size() == kEntryTimeLength) {
        return true;
    }
    const std::string_view suffix = name.substr(kEntryTimeLength);
    // The suffix must be "-" and 1 to 4 digits without a leading zero, so "-1", "-02" and "-10000"
    // are refused.
    if (suffix.size() < 2 || suffix.size() > 5 || suffix[0] != '-' || !allDigits(suffix.substr(1)) ||
        suffix[1] == '0') {
        return false;
    }
    // At most four digits, so atoi cannot overflow; the range check then rejects "-1001" and
    // above.
    const int number = std::atoi(std::string(suffix.substr(1)).c_str());
    return number >= 2 && number <= kMaxSuffix;
}

fs::path orderHistoryFolder(const DataEnvironment& environment) {
    fs::path base;
    // An empty XDG_DATA_HOME is not absolute, so it falls through to HOME just like a relative
    // one.
    if (environment.xdgDataHome && fs::path(*environment.xdgDataHome).is_absolute()) {
        base = *environment.xdgDataHome;
    } else if (environment.home && fs::path(*environment.home).is_absolute()) {
        base = fs::path(*environment.home) / ".local" / "share";
    } else {
        // An empty path means there is no folder: add refuses it, and entryNames returns no names
        // for it.
        return {};
    }
    return base / "tessaly" / "orders";
}

fs::path orderHistoryFolderOfProcess() {
    return orderHistoryFolder({environmentVariable("XDG_DATA_HOME"), environmentVariable("HOME")});
}

std::string OrderHistory::add(const KeptOrder& order, std::chrono::system_clock::time_point when) const {
    if (mFolder.empty()) {
        throw std::runtime_error("no folder for the order history (neither XDG_DATA_HOME nor HOME is set)");
    }
    // makePrivateFolders returns an errno value, 0 on success.
    if (const int error = files::makePrivateFolders(mFolder); error != 0) {
        throwSystemError("cannot create the folder", mFolder, error);
    }
    const std::string base = entryNameOf(when);
    // The dot prefix keeps the folder out of isEntryName, and creating it inside mFolder keeps the
    // later rename within one file system. mkdtemp replaces the XXXXXX in place.
    std::string pattern = (mFolder / ("." + base + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throwSystemError("cannot create a folder in", mFolder, errno);
    }
    const fs::path temporary = pattern;
    try {
        // The copy gets orderedAt from `when`, and the caller's order is left unchanged.
        OrderRecord record = order.record;
        record.orderedAt = utcTimeText(when);
        const std::string json = recordJson(record);
        writeNewFile(temporary / kThumbnailFileName, order.thumbnailJpeg.data(), order.thumbnailJpeg.size());
        writeNewFile(temporary / kDocumentFileName, order.compositionDocument.data(), order.compositionDocument.size());
        writeNewFile(temporary / kRecordFileName, json.data(), json.size());
        // The files and their names are synced before the rename makes the entry visible, and
        // mFolder is synced after it so the rename itself is durable.
        files::syncFolder(temporary);
        // If "20261213-075012-123" is taken, "20261213-075012-123-2" is tried next, and so on up
        // to "-1000".
        for (int number = 1; number <= kMaxSuffix; ++number) {
            const std::string name = number == 1 ? base : base + "-" + std::to_string(number);
            if (renameWithoutReplacing(temporary, mFolder / name)) {
                files::syncFolder(mFolder);
                return name;
            }
        }
        throw std::runtime_error("too many orders kept at " + record.orderedAt);
    } catch (...) {
        // Errors while removing are ignored so that the original exception is the one rethrown.
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

std::vector<std::string> OrderHistory::entryNames() const {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(mFolder, error);
    if (error) {
        // A missing folder and an empty path both give an empty list; any other failure to open
        // the folder throws.
        if (error == std::errc::no_such_file_or_directory || mFolder.empty()) {
            return names;
        }
        throw std::runtime_error("cannot list \"" + mFolder.string() + "\": " + error.message());
    }
    // Any name that passes isEntryName is listed, whether it is a folder or not; dot folders left
    // by add are skipped.
    for (const fs::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        if (isEntryName(name)) {
            names.push_back(std::move(name));
        }
    }
    // Time parts are fixed-width digits, so comparing their text orders them by time, and suffixes
    // compare as numbers. In descending order "…-123-10" comes before "…-123-9", which comes
    // before "…-123".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return splitEntryName(a) > splitEntryName(b);
    });
    return names;
}

OrderRecord OrderHistory::readRecord(const std::string& name) const {
    std::vector<std::uint8_t> text;
    try {
        // Any failure to read, such as a missing file, a link or a file over kRecordFileLimit,
        // becomes a HistoryEntryError for this entry.
        text = readWholeFile(mFolder / name / kRecordFileName, kRecordFileLimit);
    } catch (const std::exception& error) {
        throw HistoryEntryError(name, error.what());
    }
    try {
        return parseRecordJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const std::invalid_argument& error) {
        // Parse reasons are prefixed with "order.json: " so the message says which file was bad.
        throw HistoryEntryError(name, std::string(kRecordFileName) + ": " + error.what());
    }
}

std::vector<std::uint8_t> OrderHistory::readThumbnail(const std::string& name) const {
    try {
        return readWholeFile(mFolder / name / kThumbnailFileName, kThumbnailFileLimit);
    } catch (const std::exception& error) {
        throw HistoryEntryError(name, error.what());
    }
}

std::string OrderHistory::readDocument(const std::string& name) const {
    try {
        const std::vector<std::uint8_t> text = readWholeFile(mFolder / name / kDocumentFileName, kDocumentFileLimit);
        // The bytes are copied unchanged; an empty document file gives an empty string.
        return std::string(text.begin(), text.end());
    } catch (const std::exception& error) {
        throw HistoryEntryError(name, error.what());
    }
}

HistoryListing readHistory(const OrderHistory& history) {
    HistoryListing listing;
    // A failure to list the folder propagates; only the record is read here, so a bad thumbnail or
    // document does not mark an entry as damaged.
    for (const std::string& name : history.entryNames()) {
        try {
            listing.entries.push_back({name, history.readRecord(name)});
        } catch (const HistoryEntryError& error) {
            listing.damaged.push_back(error);
        }
    }
    return listing;
}

std::string listingJson(const OrderHistory& history, const HistoryListing& listing) {
    Json array = Json::array();
    for (const HistoryListing::Entry& entry : listing.entries) {
        // Going through recordJson gives the same field encoding as order.json; "format" is
        // dropped and the entry name and file paths are added. The paths are built from the folder
        // and are not checked to exist.
        Json object = Json::parse(recordJson(entry.record));
        object.erase("format");
        object["entry"] = files::jsonText(entry.name);
        object["thumbnail"] = files::jsonText((history.folder() / entry.name / kThumbnailFileName).string());
        object["composition"] = files::jsonText((history.folder() / entry.name / kDocumentFileName).string());
        array.push_back(std::move(object));
    }
    return array.dump(2) + "\n";
}

}  // namespace tessaly::order::history
