/*
 * Checks which order endings are written to the order history, and that a history which cannot be
 * written gives a message instead of an exception. Two helpers build a fixed receipt and a start
 * result that carries a cart page address and that receipt only when asked. Each case therefore
 * differs only in its outcome and whether a record exists. Each case gets a fresh temporary
 * folder, so an entry from one case cannot count for another.
 */
#include "order/order_keeping.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::order {
namespace {

OrderReceipt receipt() {
    return {"20261211153012",
            "20261211153012_kim_Collect.jpg",
            "kim[20261211153012]_CartInfo.txt",
            "20261211153012_kim_Collect.jpg:0:0:0:0:0:0:002:0:0:0:Y:N:N:Y:N:N:N",
            {0xFF, 0xD8, 0xFF, 0xD9}};
}

StartResult started(StartOutcome outcome, bool withRecord) {
    StartResult result;
    result.outcome = outcome;
    if (withRecord) {
        result.cartPageAddress = "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim";
        result.receipt = receipt();
    }
    return result;
}

// Only a start that stored its cart record is kept; every other ending keeps nothing.
TEST(OrderKeeping, OnlyAnOrderWhoseRecordWasStoredIsKept) {
    struct Case {
        const char* what;
        StartResult result;
        bool kept;
    };
    // The last row shows that a stored record is not enough: an upload failure after the record
    // was stored still keeps nothing.
    const Case cases[] = {
        {"done", started(StartOutcome::Done, true), true},
        {"connection closed before the record", started(StartOutcome::Done, false), false},
        {"no quantity", started(StartOutcome::NoQuantity, false), false},
        {"unusable id", started(StartOutcome::InvalidInput, false), false},
        {"FTP error", started(StartOutcome::FtpError, false), false},
        {"network error", started(StartOutcome::NetworkError, false), false},
        {"upload failed", started(StartOutcome::UploadFailed, false), false},
        {"upload failed after the record", started(StartOutcome::UploadFailed, true), false},
    };
    OrderRequest request;
    request.userId = "kim";
    // Leading zeros are kept in the text; the stored record must hold the number 2.
    request.quantityText = "002";
    request.layout = 5;
    request.compositionDocument = "{\"format\":1}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const history::OrderHistory history(dir / "orders");
        // No message comes back whether the order is kept or skipped; a message appears only when
        // writing fails.
        EXPECT_EQ(keepOrderInHistory(history, request, c.result), std::nullopt);
        const std::vector<std::string> names = history.entryNames();
        ASSERT_EQ(names.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            const history::OrderRecord record = history.readRecord(names[0]);
            EXPECT_EQ(record.userId, "kim");
            EXPECT_EQ(record.quantity, 2);
            EXPECT_EQ(record.layout, 5);
            EXPECT_EQ(record.cartPageAddress, *c.result.cartPageAddress);
            EXPECT_EQ(record.cartRecord, receipt().cartRecord);
            EXPECT_EQ(record.cartRecordFile, receipt().cartRecordFile);
            EXPECT_EQ(record.imageFileName, receipt().imageFileName);
            EXPECT_EQ(record.serverTime, receipt().serverTime);
            EXPECT_EQ(history.readThumbnail(names[0]), receipt().thumbnailJpeg);
            EXPECT_EQ(history.readDocument(names[0]), request.compositionDocument);
        }
    }
}

TEST(OrderKeeping, AHistoryThatCannotBeWrittenIsReportedNotThrown) {
    testing::TempDir dir;
    // A plain file sits where a folder must be created, so the history cannot be written there,
    // and the message is expected to name that path.
    std::ofstream(dir / "file") << "in the way";
    OrderRequest request;
    request.userId = "kim";
    request.quantityText = "1";
    request.layout = 2;
    const std::optional<std::string> notKept =
        keepOrderInHistory(history::OrderHistory(dir / "file" / "orders"), request, started(StartOutcome::Done, true));
    ASSERT_TRUE(notKept.has_value());
    EXPECT_NE(notKept->find("file"), std::string::npos) << *notKept;
}

}  // namespace
}  // namespace tessaly::order
