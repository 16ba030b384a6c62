#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>

#include "order/history/order_history.h"

namespace tessaly::order::ui {

// The order history as a list, newest first. Only the folder's names are read at first; records are read in
// batches as the view asks for more (canFetchMore / fetchMore), and a thumbnail when its row is first shown, so a
// long history shows its first screen at once. An entry that cannot be read is skipped and named
// (skippedEntries, skippedEntriesChanged).
class OrderHistoryModel : public QAbstractListModel {
    Q_OBJECT
   public:
    enum Role {
        EntryNameRole = Qt::UserRole + 1,
        CartPageAddressRole,
        OrderedAtRole,  // local time, QDateTime
        QuantityRole,
        LayoutRole,  // photo count
    };
    static constexpr int kBatch = 64;
    static constexpr int kThumbnailsKept = 256;

    explicit OrderHistoryModel(history::OrderHistory history, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    [[nodiscard]] const history::OrderHistory& history() const { return mHistory; }
    [[nodiscard]] const std::string& entryName(int row) const { return mRows.at(static_cast<std::size_t>(row)).name; }
    [[nodiscard]] const std::vector<history::HistoryEntryError>& skippedEntries() const { return mSkipped; }
    // The text a row shows: its local date and time, the layout and the quantity.
    [[nodiscard]] static QString rowText(const history::OrderRecord& record);

   signals:
    void skippedEntriesChanged();

   private:
    struct Row {
        std::string name;
        history::OrderRecord record;
    };
    [[nodiscard]] QPixmap thumbnail(int row) const;

    history::OrderHistory mHistory;
    std::vector<std::string> mNames;  // every entry name, newest first
    std::size_t mNextName = 0;        // the first not yet read
    std::vector<Row> mRows;
    std::vector<history::HistoryEntryError> mSkipped;
    // The thumbnails of the rows last shown, by row: a few screens' worth, however far the list is scrolled.
    mutable QCache<int, QPixmap> mThumbnails{kThumbnailsKept};
};

}  // namespace tessaly::order::ui
