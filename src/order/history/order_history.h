#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order::history {

// The order history: each order that went through is kept as one folder under the user's data folder, named by
// the time it was kept (UTC, "20261213-075012-123", with "-2", "-3"... when that name is taken), holding
//   order.json           what was ordered (OrderRecord),
//   thumbnail.jpg        the 96 x 96 thumbnail as it was sent,
//   composition.tessaly  the composition's document (may be empty).
// A folder is written beside the others under a dot name and renamed into place when complete, so a reader sees
// a whole entry or none. Folders whose names are not of that form (a dot name left by a crash) are not entries.

inline constexpr int kEntryFormat = 1;
inline constexpr char kRecordFileName[] = "order.json";
inline constexpr char kThumbnailFileName[] = "thumbnail.jpg";
inline constexpr char kDocumentFileName[] = "composition.tessaly";
// Files larger than these are not read: an entry holds a few hundred bytes of record and a thumbnail of a few KB.
inline constexpr std::uintmax_t kRecordFileLimit = 1u << 20;
inline constexpr std::uintmax_t kThumbnailFileLimit = 4u << 20;
inline constexpr std::uintmax_t kDocumentFileLimit = 64u << 20;

// What an order was: its names on the server and the record line, as they were sent. Texts are bytes (a user
// id from the command line need not be UTF-8); order.json keeps a text that is not UTF-8 as {"bytes": hex}
// (files/json_text.h).
struct OrderRecord {
    std::string orderedAt;   // when it was kept, UTC, "2026-12-13T07:50:12.123Z"
    std::string serverTime;  // the service's clock text the order's names were made from
    std::string userId;
    long long quantity = 0;
    int layout = 0;  // the "N장 분할" layout, by its photo count (2 to 8); 0 when not known
    std::string cartPageAddress;
    std::string cartRecordFile;
    std::string cartRecord;  // the record line as sent
    std::string imageFileName;
    friend bool operator==(const OrderRecord&, const OrderRecord&) = default;
};

// One order to keep.
struct KeptOrder {
    OrderRecord record;  // orderedAt is set when it is kept
    std::vector<std::uint8_t> thumbnailJpeg;
    std::string compositionDocument;
};

// An entry that cannot be read: missing or unreadable files, a record that is not ours, of a newer format, or
// damaged. what() names the entry.
class HistoryEntryError : public std::runtime_error {
   public:
    HistoryEntryError(const std::string& entryName, const std::string& reason);
    [[nodiscard]] const std::string& entryName() const { return mEntryName; }
    [[nodiscard]] const std::string& reason() const { return mReason; }

   private:
    std::string mEntryName;
    std::string mReason;
};

// order.json's text for the record (orderedAt included).
[[nodiscard]] std::string recordJson(const OrderRecord& record);
// The record of an order.json text; throws std::invalid_argument with the reason when the text is not a record of
// ours: not JSON, a field missing or of the wrong kind, a layout or quantity out of range, or a newer format.
[[nodiscard]] OrderRecord parseRecordJson(std::string_view text);

// "2026-12-13T07:50:12.123Z" and the entry name "20261213-075012-123" of a moment.
[[nodiscard]] std::string utcTimeText(std::chrono::system_clock::time_point when);
[[nodiscard]] std::string entryNameOf(std::chrono::system_clock::time_point when);
// Whether the folder name is an entry's: the time form, optionally followed by "-" and a number from 2.
[[nodiscard]] bool isEntryName(std::string_view name);

// The environment variables that decide the user's data folder; nullopt for an unset one.
struct DataEnvironment {
    std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME
    std::optional<std::string> home;         // HOME
};
// $XDG_DATA_HOME/tessaly/orders, or $HOME/.local/share/tessaly/orders when XDG_DATA_HOME is unset, empty or
// relative (the XDG base directory rules ignore a relative one); empty without an absolute HOME either.
[[nodiscard]] std::filesystem::path orderHistoryFolder(const DataEnvironment& environment);
// orderHistoryFolder with this process's environment.
[[nodiscard]] std::filesystem::path orderHistoryFolderOfProcess();

// The entries of one history folder.
class OrderHistory {
   public:
    explicit OrderHistory(std::filesystem::path folder) : mFolder(std::move(folder)) {}

    [[nodiscard]] const std::filesystem::path& folder() const { return mFolder; }

    // Keeps the order as a new entry, stamped with `when`, and returns its name. Throws std::runtime_error with
    // the system's reason when it cannot be written (a full disk, no permission); nothing of it is left then.
    std::string add(const KeptOrder& order, std::chrono::system_clock::time_point when) const;

    // The entry names, newest first; none when the folder does not exist. Throws std::runtime_error when the
    // folder exists but cannot be listed.
    [[nodiscard]] std::vector<std::string> entryNames() const;

    // The parts of one entry; each throws HistoryEntryError naming the entry when it cannot be read.
    [[nodiscard]] OrderRecord readRecord(const std::string& name) const;
    [[nodiscard]] std::vector<std::uint8_t> readThumbnail(const std::string& name) const;
    [[nodiscard]] std::string readDocument(const std::string& name) const;

   private:
    std::filesystem::path mFolder;
};

// A whole history read at once (the command line's listing): the readable entries newest first, and the names and
// reasons of those that could not be read, which are skipped.
struct HistoryListing {
    struct Entry {
        std::string name;
        OrderRecord record;
    };
    std::vector<Entry> entries;
    std::vector<HistoryEntryError> damaged;
};
[[nodiscard]] HistoryListing readHistory(const OrderHistory& history);

// The listing as a JSON array, newest first: per entry its name ("entry"), the record's fields as order.json has
// them, and the paths of its thumbnail and composition document ("thumbnail", "composition").
[[nodiscard]] std::string listingJson(const OrderHistory& history, const HistoryListing& listing);

}  // namespace tessaly::order::history
