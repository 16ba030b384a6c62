/*
 * Presents the order history as a Qt list model that fills itself lazily. The constructor reads
 * every entry name, and fetchMore turns names into rows in batches as the view scrolls; data then
 * serves each row's text, thumbnail and raw fields by role. mNextName marks how far the names have
 * been read, and mRows only grows at its end, so a row number stays tied to its entry. A record
 * that fails to read goes to mSkipped instead of becoming a row. Thumbnails are decoded on first
 * request and held in a bounded cache keyed by row.
 */
#include "order/ui/order_history_model.h"

#include <exception>
#include <utility>

#include <QColor>
#include <QDateTime>
#include <QPainter>

#include "compose/layout_catalogue.h"
#include "imaging/jpeg_decoder.h"
#include "order/order_thumbnail.h"
#include "widgets/bitmap_image.h"

namespace tessaly::order::ui {

namespace {

// Text that does not parse gives an invalid QDateTime; rowText checks for that and shows the
// stored text instead.
QDateTime localTimeOf(const std::string& utcText) {
    return QDateTime::fromString(QString::fromStdString(utcText), Qt::ISODateWithMs).toLocalTime();
}

// What a row shows when its thumbnail cannot be read: a grey square with a question mark.
QPixmap missingThumbnail() {
    // Drawn at kThumbnailSize so it fills the same icon area as a decoded thumbnail.
    QPixmap picture(kThumbnailSize, kThumbnailSize);
    picture.fill(QColor(200, 200, 200));
    QPainter painter(&picture);
    painter.setPen(QColor(120, 120, 120));
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return picture;
}

}  // namespace

OrderHistoryModel::OrderHistoryModel(history::OrderHistory history, QObject* parent)
    : QAbstractListModel(parent), mHistory(std::move(history)) {
    // If even the name list cannot be read, the folder itself is recorded as skipped and the list
    // stays empty. No signal is emitted, since nothing can be connected yet.
    try {
        mNames = mHistory.entryNames();
    } catch (const std::exception& error) {
        mSkipped.emplace_back(mHistory.folder().string(), error.what());
    }
    // The first batch is read at once, so rowCount is already settled when the window checks it
    // for emptiness.
    fetchMore(QModelIndex());
}

int OrderHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

bool OrderHistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && mNextName < mNames.size();
}

void OrderHistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) {
        return;
    }
    std::vector<Row> read;
    const std::size_t skippedBefore = mSkipped.size();
    // A batch of rows that can be shown (damaged entries do not count), or the rest of the names.
    while (mNextName < mNames.size() && read.size() < static_cast<std::size_t>(kBatch)) {
        const std::string& name = mNames[mNextName++];
        try {
            read.push_back({name, mHistory.readRecord(name)});
        } catch (const history::HistoryEntryError& error) {
            mSkipped.push_back(error);
        }
    }
    if (!read.empty()) {
        const int first = static_cast<int>(mRows.size());
        // The batch goes in as one insertion of rows first to first+n-1, e.g. rows 64..127 for a
        // second full batch.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(read.size()) - 1);
        std::move(read.begin(), read.end(), std::back_inserter(mRows));
        endInsertRows();
    }
    // Comparing with the count taken before the loop signals only when this call added skipped
    // entries.
    if (mSkipped.size() != skippedBefore) {
        emit skippedEntriesChanged();
    }
}

QString OrderHistoryModel::rowText(const history::OrderRecord& record) {
    const QDateTime when = localTimeOf(record.orderedAt);
    const QString date =
        when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString::fromStdString(record.orderedAt);
    QString layout;
    // A photo count with no matching layout leaves the caption empty, and then the separator
    // before the quantity is dropped too.
    if (const compose::Layout* found = compose::layoutForPhotoCount(record.layout)) {
        layout = QString::fromUtf8(found->buttonCaption.data(), static_cast<int>(found->buttonCaption.size()));
    }
    return date + QStringLiteral("\n") + layout + (layout.isEmpty() ? QString() : QStringLiteral(" · ")) +
           QStringLiteral("수량 %1").arg(record.quantity);
}

QPixmap OrderHistoryModel::thumbnail(int row) const {
    // The cache owns its pixmaps and a hit returns a copy. A failed read is cached as the
    // placeholder as well, so a broken file is not read again on every repaint.
    if (const QPixmap* kept = mThumbnails.object(row)) {
        return *kept;
    }
    QPixmap picture;
    try {
        const std::vector<std::uint8_t> bytes = mHistory.readThumbnail(entryName(row));
        picture = QPixmap::fromImage(widgets::toQImage(imaging::decodeJpeg(bytes)));
    } catch (const std::exception&) {
        picture = missingThumbnail();  // the rest of the entry is still of use
    }
    mThumbnails.insert(row, new QPixmap(picture));
    return picture;
}

QVariant OrderHistoryModel::data(const QModelIndex& index, int role) const {
    // The row check keeps mRows from being indexed past its end.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = mRows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return rowText(row.record);
        case Qt::DecorationRole:
            return thumbnail(index.row());
        case Qt::ToolTipRole:
            return QString::fromStdString(row.record.cartPageAddress);
        case EntryNameRole:
            return QString::fromStdString(row.name);
        case CartPageAddressRole:
            return QString::fromStdString(row.record.cartPageAddress);
        case OrderedAtRole:
            return localTimeOf(row.record.orderedAt);
        case QuantityRole:
            return row.record.quantity;
        case LayoutRole:
            return row.record.layout;
        default:
            return {};
    }
}

}  // namespace tessaly::order::ui
