/*
 * Holds the thumbnail items in a vector and serves them to views through the roles data answers:
 * caption, file path, its display text, picture, caption point size and picture state. Single-row
 * setters reach the row with at(), which throws for a row out of range, then update the item and
 * emit dataChanged for that row alone. setItems and clear reset the whole model, and append
 * inserts one row. The display text of a path is worked out again whenever the path is set. For a
 * drag, items become a text/uri-list of file URIs.
 */
#include "thumbnail_list_model.h"

#include <QMimeData>

#include "browse/file_names.h"
#include "browse/file_uri.h"

namespace tessaly::browse::ui {

// A flat list: any valid parent has no children.
int ThumbnailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mItems.size());
}

QVariant ThumbnailListModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows out of range answer an empty QVariant for every role.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Item& it = item(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return it.caption;
        case Qt::ToolTipRole:
            return it.filePathText;
        case FilePathRole:
            return it.filePath;
        case Qt::AccessibleDescriptionRole:
            // Tells screen readers whether the picture is still being made, missing or shown; a
            // Shown state with a null picture counts as missing.
            switch (it.state) {
                case PictureState::Pending:
                case PictureState::Released:
                    return QStringLiteral("미리보기 만드는 중");
                case PictureState::Shown:
                    return it.picture.isNull() ? QStringLiteral("미리보기 없음") : it.filePathText;
                case PictureState::Failed:
                    return QStringLiteral("미리보기 없음");
            }
            return {};
        case Qt::DecorationRole:
            // A null picture gives no decoration at all, so the delegate gets a null image and
            // draws according to the state.
            return it.picture.isNull() ? QVariant() : QVariant(it.picture);
        case CaptionPointSizeRole:
            return it.captionPointSize;
        case HasPictureRole:
            return !it.picture.isNull();
        case PictureStateRole:
            return static_cast<int>(it.state);
        default:
            return {};
    }
}

Qt::ItemFlags ThumbnailListModel::flags(const QModelIndex& index) const {
    // Only valid items can be dragged.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList ThumbnailListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

// Only absolute paths, those starting with '/', become URIs, each followed by CRLF as
// text/uri-list requires. Invalid indexes, rows past the end and other paths are skipped, so the
// data can be empty. The caller owns the returned QMimeData.
QMimeData* ThumbnailListModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray uris;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.row() >= rowCount()) {
            continue;
        }
        const std::string path = item(index.row()).filePath.toStdString();
        if (!path.empty() && path.front() == '/') {
            uris += QByteArray::fromStdString(fileUri(path)) + "\r\n";
        }
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/uri-list"), uris);
    return mime;
}

void ThumbnailListModel::clear() {
    // Clearing an empty model emits no reset, so views keep their state.
    if (mItems.empty()) {
        return;
    }
    beginResetModel();
    mItems.clear();
    // Asks the vector to give back its storage, so a cleared large folder does not keep its
    // capacity.
    mItems.shrink_to_fit();
    endResetModel();
}

int ThumbnailListModel::append(Item item) {
    // The display text is always made here from the path's bytes, replacing any the caller put in.
    item.filePathText = QString::fromStdString(displayFileName(item.filePath.toStdString()));
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    mItems.push_back(std::move(item));
    endInsertRows();
    return row;
}

void ThumbnailListModel::setItems(std::vector<Item> items) {
    // One reset rather than a run of inserts: views read the new items once, however many there
    // are.
    beginResetModel();
    mItems = std::move(items);
    for (Item& it : mItems) {
        it.filePathText = QString::fromStdString(displayFileName(it.filePath.toStdString()));
    }
    endResetModel();
}

// Picture and state change together in one dataChanged, so a view never sees a new picture with an
// old state.
void ThumbnailListModel::setPicture(int row, QImage picture, PictureState state) {
    Item& it = mItems.at(static_cast<std::size_t>(row));
    it.picture = std::move(picture);
    it.state = state;
    changed(row);
}

void ThumbnailListModel::setCaption(int row, const QString& caption) {
    mItems.at(static_cast<std::size_t>(row)).caption = caption;
    changed(row);
}

void ThumbnailListModel::setCaptionPointSize(int row, int pointSize) {
    mItems.at(static_cast<std::size_t>(row)).captionPointSize = pointSize;
    changed(row);
}

void ThumbnailListModel::setFilePath(int row, const QByteArray& filePath) {
    Item& it = mItems.at(static_cast<std::size_t>(row));
    it.filePath = filePath;
    it.filePathText = QString::fromStdString(displayFileName(filePath.toStdString()));
    changed(row);
}

// Reports every role of that one row as changed.
void ThumbnailListModel::changed(int row) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

}  // namespace tessaly::browse::ui
