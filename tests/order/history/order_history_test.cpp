/*
 * Tests the order history store. It checks how an entry is named from a UTC moment, which folder
 * names count as entries, and how the history folder is chosen from the data environment. It also
 * checks that records, thumbnails and documents round-trip byte for byte, how entries are listed,
 * how readHistory reports damaged entries without failing, that a failed add leaves nothing
 * behind, and the file permissions. Every store test works in its own TempDir, and the store
 * creates the history folder on the first add.
 */
#include "order/history/order_history.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::order::history {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-12-13 07:50:12.123 UTC.
const system_clock::time_point kMoment = system_clock::time_point(milliseconds(1'797'148'212'123LL));

// A complete order whose user id is repeated in the cart file, cart record and image names. layout
// 4 and quantity 2 are inside the ranges the damaged cases probe. orderedAt is left unset because
// add() fills it in.
KeptOrder sampleOrder(const std::string& userId = "kim", long long quantity = 2) {
    KeptOrder order;
    order.record.serverTime = "20261213165012";
    order.record.userId = userId;
    order.record.quantity = quantity;
    order.record.layout = 4;
    order.record.cartPageAddress =
        "http://127.0.0.1:8080/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B20261213165012%5D_CartInfo.txt";
    order.record.cartRecordFile = userId + "[20261213165012]_CartInfo.txt";
    order.record.cartRecord = "20261213165012_" + userId + "_Collect.jpg|2|Collect\r\n";
    order.record.imageFileName = "20261213165012_" + userId + "_Collect.jpg";
    order.thumbnailJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0xFF, 0xD9};
    order.compositionDocument = "{\"format\":1,\"layout\":4}";
    return order;
}

// Binary and truncating, so the file holds exactly these bytes afterwards; the damage cases use it
// to overwrite order.json.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Whole file as raw bytes, with no newline translation.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OrderHistoryNames, TimeTextsAndEntryNamesAreUtc) {
    EXPECT_EQ(utcTimeText(kMoment), "2026-12-13T07:50:12.123Z");
    EXPECT_EQ(entryNameOf(kMoment), "20261213-075012-123");
    EXPECT_EQ(entryNameOf(kMoment + milliseconds(877)), "20261213-075013-000");
}

// An entry name is the base form, or the base form with a -N suffix where N runs from 2 to 1000
// without leading zeros. A leading dot marks a folder that is still being written and is never an
// entry.
TEST(OrderHistoryNames, OnlyOurFolderNamesAreEntries) {
    struct Case {
        const char* name;
        bool entry;
    };
    const Case cases[] = {
        {"20261213-075012-123", true},
        {"20261213-075012-123-2", true},
        {"20261213-075012-123-1000", true},
        {"20261213-075012-123-1", false},     // the first has no number
        {"20261213-075012-123-02", false},    // no leading zero
        {"20261213-075012-123-1001", false},  // beyond the names add() tries
        {"20261213-075012-123-", false},
        {"20261213-075012-12", false},
        {"20261213T075012-123", false},
        {".20261213-075012-123-Ab12Cd", false},  // a folder being written, or left by a crash
        {"2026121a-075012-123", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isEntryName(c.name), c.entry) << c.name;
    }
}

// Each case gives XDG_DATA_HOME and then the home folder. An absolute XDG_DATA_HOME has
// tessaly/orders appended. An unset, empty or relative one falls back to .local/share under the
// home folder. With no home, or a relative one, the result is an empty path.
TEST(OrderHistoryFolder, FollowsTheXdgDataHomeRules) {
    struct Case {
        const char* what;
        DataEnvironment environment;
        fs::path folder;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", {"/data/u", "/users/u"}, "/data/u/tessaly/orders"},
        {"unset", {std::nullopt, "/users/u"}, "/users/u/.local/share/tessaly/orders"},
        {"empty", {"", "/users/u"}, "/users/u/.local/share/tessaly/orders"},
        {"relative", {"data", "/users/u"}, "/users/u/.local/share/tessaly/orders"},
        {"no home", {std::nullopt, std::nullopt}, ""},
        {"relative home", {std::nullopt, "home/u"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderHistoryFolder(c.environment), c.folder) << c.what;
    }
}

// Texts that are not valid UTF-8, or that hold a NUL, quotes, backslashes or control characters,
// must survive the store and the JSON form unchanged; the damaged cases show that such texts may
// be written as {"bytes": hex}.
TEST(OrderHistoryStore, KeepsEveryPartAsGivenAndTextsAsBytes) {
    const std::string texts[] = {
        "kim",
        "김철수",
        std::string("\xB1\xE8\xC3\xB6", 4),  // CP949 bytes, not UTF-8
        "a\"b\\c\nd\te",
        std::string("x\0y", 3),
        std::string("\xED\xA0\x80", 3),  // an encoded surrogate is not UTF-8
    };
    testing::TempDir dir;
    OrderHistory history(dir / "orders");
    for (const std::string& text : texts) {
        KeptOrder order = sampleOrder(text);
        order.record.cartRecord = text + "|1|";
        const std::string name = history.add(order, kMoment);
        // add() stamps orderedAt with the UTC text of its moment, so the expected record needs the
        // same value before it is compared.
        order.record.orderedAt = "2026-12-13T07:50:12.123Z";
        EXPECT_EQ(history.readRecord(name), order.record) << name;
        EXPECT_EQ(history.readThumbnail(name), order.thumbnailJpeg);
        EXPECT_EQ(history.readDocument(name), order.compositionDocument);
        // The same round trip done only in memory, without the filesystem.
        EXPECT_EQ(parseRecordJson(recordJson(order.record)), order.record);
    }
}

// Moments are added out of order to show that the listing sorts by time, not by insertion order.
// The eleven orders that share one millisecond get the base name and then suffixes -2 to -11; they
// are listed from the highest suffix down, compared as numbers, so -11 comes before -10 and -9,
// and c10, the last one added, comes first.
TEST(OrderHistoryStore, ListsNewestFirstWithOrdersOfOneMillisecondInTheOrderKept) {
    testing::TempDir dir;
    OrderHistory history(dir / "orders");
    // A history folder that does not exist yet lists as empty, not as an error.
    EXPECT_TRUE(history.entryNames().empty()) << "no folder yet";
    std::vector<std::string> kept;
    kept.push_back(history.add(sampleOrder("a"), kMoment + milliseconds(5000)));
    kept.push_back(history.add(sampleOrder("b"), kMoment));
    for (int i = 0; i < 11; ++i) {
        kept.push_back(history.add(sampleOrder("c" + std::to_string(i)), kMoment + milliseconds(60'000)));
    }
    kept.push_back(history.add(sampleOrder("d"), kMoment + milliseconds(1)));
    const std::vector<std::string> expected = {
        "20261213-075112-123-11",
        "20261213-075112-123-10",
        "20261213-075112-123-9",
        "20261213-075112-123-8",
        "20261213-075112-123-7",
        "20261213-075112-123-6",
        "20261213-075112-123-5",
        "20261213-075112-123-4",
        "20261213-075112-123-3",
        "20261213-075112-123-2",
        "20261213-075112-123",
        "20261213-075017-123",
        "20261213-075012-124",
        "20261213-075012-123",
    };
    EXPECT_EQ(history.entryNames(), expected);
    EXPECT_EQ(history.readRecord("20261213-075112-123-11").userId, "c10");
    EXPECT_EQ(history.readRecord("20261213-075112-123").userId, "c0");
}

// Each case damages one of three entries in its own way; the other two are read, the damaged one is named.
TEST(OrderHistoryStore, ADamagedEntryIsSkippedAndNamed) {
    // The record exactly as add() writes it. replaced() looks for fragments such as "\"format\":
    // 1", so the cases depend on recordJson's spacing.
    const std::string good = recordJson([] {
        OrderRecord record = sampleOrder().record;
        record.orderedAt = "2026-12-13T07:50:12.123Z";
        return record;
    }());
    // If from is not found, find returns npos and std::string::replace throws std::out_of_range,
    // which would end the test.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& entry)> damage;
        const char* reason;  // a part of the reason given
    };
    // The text is captured by value, so each damage function keeps its own copy after the case
    // table is built.
    const auto writeRecord = [](std::string text) {
        return [text](const fs::path& entry) { writeText(entry / kRecordFileName, text); };
    };
    // Each reason is matched as a substring. The checks cover the record's file type and size,
    // JSON syntax including UTF-8, the format number, the presence and kind of each field, value
    // ranges, and the hex form of byte texts. A symlinked order.json is reported like a missing
    // one.
    const Case cases[] = {
        {"record missing", [](const fs::path& e) { fs::remove(e / kRecordFileName); }, "order.json"},
        {"record empty", writeRecord(""), "not JSON"},
        {"record truncated", writeRecord(good.substr(0, good.size() / 2)), "not JSON"},
        {"not an object", writeRecord("[1,2,3]"), "not a JSON object"},
        {"no format", writeRecord(replaced("\"format\": 1", "\"formats\": 1")), "format"},
        {"newer format", writeRecord(replaced("\"format\": 1", "\"format\": 2")), "newer format (2)"},
        {"field missing", writeRecord(replaced("\"userId\"", "\"user\"")), "no \"userId\""},
        {"field of another kind", writeRecord(replaced("\"kim\"", "17")), "\"userId\" is not a text"},
        {"layout out of range", writeRecord(replaced("\"layout\": 4", "\"layout\": 9")), "\"layout\" is out of range"},
        {"layout 1", writeRecord(replaced("\"layout\": 4", "\"layout\": 1")), "\"layout\" is out of range"},
        {"quantity 0", writeRecord(replaced("\"quantity\": 2", "\"quantity\": 0")), "\"quantity\" is out of range"},
        {"quantity a fraction", writeRecord(replaced("\"quantity\": 2", "\"quantity\": 2.5")), "whole number"},
        {"quantity beyond 64 bits",
         writeRecord(replaced("\"quantity\": 2", "\"quantity\": 18446744073709551615")),
         "out of range"},
        {"bytes not hex", writeRecord(replaced("\"kim\"", "{\"bytes\": \"zz\"}")), "hex digit"},
        {"bytes odd", writeRecord(replaced("\"kim\"", "{\"bytes\": \"6b6\"}")), "odd number"},
        {"invalid UTF-8 in the file", writeRecord(replaced("kim", "k\xFFm")), "not JSON"},
        {"record a folder",
         [](const fs::path& e) {
             fs::remove(e / kRecordFileName);
             fs::create_directory(e / kRecordFileName);
         },
         "not a file"},
        {"record too large",
         [](const fs::path& e) { fs::resize_file(e / kRecordFileName, kRecordFileLimit + 1); },
         "larger than"},
        {"record a link",
         [](const fs::path& e) {
             // The record's content still exists under another name, so only the link itself makes
             // the entry damaged.
             fs::rename(e / kRecordFileName, e / "elsewhere.json");
             fs::create_symlink(e / "elsewhere.json", e / kRecordFileName);
         },
         "order.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        OrderHistory history(dir / "orders");
        // Three consecutive milliseconds fix the listing order, newest first, with the damaged
        // entry in the middle.
        const std::string older = history.add(sampleOrder("older"), kMoment);
        const std::string damaged = history.add(sampleOrder(), kMoment + milliseconds(1));
        const std::string newer = history.add(sampleOrder("newer"), kMoment + milliseconds(2));
        // The damage is done after add(), directly to the files on disk.
        c.damage(history.folder() / damaged);
        // Neither of these is an entry, and neither is named.
        fs::create_directory(history.folder() / ".20261213-075012-999-AbCdEf");
        writeText(history.folder() / "notes.txt", "mine");

        // readHistory does not throw on a damaged entry; it keeps the good entries and collects
        // one error for each damaged one.
        const HistoryListing listing = readHistory(history);
        ASSERT_EQ(listing.entries.size(), 2u);
        EXPECT_EQ(listing.entries[0].name, newer);
        EXPECT_EQ(listing.entries[0].record.userId, "newer");
        EXPECT_EQ(listing.entries[1].name, older);
        ASSERT_EQ(listing.damaged.size(), 1u);
        EXPECT_EQ(listing.damaged[0].entryName(), damaged);
        // The error's message names the entry, so it can be shown on its own.
        EXPECT_NE(std::string(listing.damaged[0].what()).find(damaged), std::string::npos);
        EXPECT_NE(listing.damaged[0].reason().find(c.reason), std::string::npos) << listing.damaged[0].reason();
    }
}

// readRecord needs only order.json. Each other part is read separately and fails on its own with
// an error that carries the entry name.
TEST(OrderHistoryStore, MissingThumbnailOrDocumentIsAnErrorNamingTheEntry) {
    testing::TempDir dir;
    OrderHistory history(dir / "orders");
    const std::string name = history.add(sampleOrder(), kMoment);
    fs::remove(history.folder() / name / kThumbnailFileName);
    fs::remove(history.folder() / name / kDocumentFileName);
    EXPECT_NO_THROW((void)history.readRecord(name));
    try {
        (void)history.readThumbnail(name);
        ADD_FAILURE() << "a missing thumbnail was read";
    } catch (const HistoryEntryError& error) {
        EXPECT_EQ(error.entryName(), name);
    }
    EXPECT_THROW((void)history.readDocument(name), HistoryEntryError);
}

// A write that fails half way (a full disk, simulated by a file size limit, or a file where the folder should be)
// throws and leaves no entry and no half-written folder.
TEST(OrderHistoryStore, AFailedWriteLeavesNothing) {
    struct Case {
        const char* what;
        std::size_t documentSize;
        bool fileInTheWay;
    };
    // The 64 KiB document exceeds the 16 KiB file size limit set below. In the second case the
    // document is small, and the write fails because a parent of the history folder is a regular
    // file.
    const Case cases[] = {
        {"the disk fills up during the document", 64 * 1024, false},
        {"a file where the history folder should be", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        OrderHistory history(c.fileInTheWay ? dir / "file" / "orders" : dir / "orders");
        if (c.fileInTheWay) {
            writeText(dir / "file", "not a folder");
        }
        // When the parent is a file, no earlier entry can be kept, so nothing is added first.
        const std::string kept = c.fileInTheWay ? std::string() : history.add(sampleOrder("before"), kMoment);
        KeptOrder order = sampleOrder();
        order.compositionDocument.assign(c.documentSize, 'x');

        // The soft RLIMIT_FSIZE limit is lowered to 16 KiB for the whole process. SIGXFSZ is
        // ignored first, so a write past the limit fails with an error instead of killing the test
        // process.
        rlimit original{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit limited = original;
        limited.rlim_cur = 16 * 1024;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool threw = false;
        try {
            (void)history.add(order, kMoment + milliseconds(1));
        } catch (const std::runtime_error&) {
            threw = true;
        }
        // The limit and the handler are restored before any further file work, so later checks and
        // tests are not limited.
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_TRUE(threw);

        if (!c.fileInTheWay) {
            std::vector<std::string> left;
            // directory_iterator also returns names that begin with a dot, so any temporary folder
            // left by the failed add would show up here.
            for (const auto& entry : fs::directory_iterator(history.folder())) {
                left.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(left, std::vector<std::string>{kept}) << "a half-written folder was left";
            EXPECT_EQ(readHistory(history).entries.size(), 1u);
        }
    }
}

// The missing parent "new" is created by add(). Neither the history folder nor the record file may
// grant any group or other permission bits, which the 0077 mask checks.
TEST(OrderHistoryStore, EntriesAreTheUsersOwn) {
    testing::TempDir dir;
    OrderHistory history(dir / "new" / "orders");
    const std::string name = history.add(sampleOrder(), kMoment);
    for (const fs::path& path : {history.folder(), history.folder() / name / kRecordFileName}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u) << path << " is readable by others";
    }
    // The record file is plain JSON containing the cartRecord field.
    EXPECT_NE(readText(history.folder() / name / kRecordFileName).find("\"cartRecord\""), std::string::npos);
}

}  // namespace
}  // namespace tessaly::order::history
