#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessaly::browse::ui {

// The items of the thumbnail list: picture, caption and file path, in the order they were added. The path is
// the file system's bytes, the one the decoder opens; the caption and the path's display text are what the list
// shows. Only reduced pictures are held, never a whole photo, and a picture may come later than its item, or be
// let go again while the item is far off screen.
class ThumbnailListModel : public QAbstractListModel {
    Q_OBJECT
   public:
    enum Role {
        FilePathRole = Qt::UserRole + 1,  // QByteArray
        CaptionPointSizeRole,
        HasPictureRole,
        PictureStateRole,  // PictureState as int
    };

    // Where an item's picture stands. The list shows a light placeholder for the first two and a question mark
    // for a photo that gave no picture.
    enum class PictureState { Pending, Released, Shown, Failed };

    struct Item {
        QImage picture;
        QString caption;
        QByteArray filePath;
        QString filePathText;  // filePath's display text
        int captionPointSize = 9;
        PictureState state = PictureState::Shown;  // appended items come with their picture (or its absence)
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // Items can be dragged out as files (text/uri-list of their file URIs, from the path's bytes).
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;

    void clear();
    // Returns the new item's row.
    int append(Item item);
    // Replaces every item at once (one reset, however many items: a folder of thousands shows at once).
    void setItems(std::vector<Item> items);
    // A picture arrived (Shown, or Failed with a null picture) or was let go (Released).
    void setPicture(int row, QImage picture, PictureState state);
    void setCaption(int row, const QString& caption);
    void setCaptionPointSize(int row, int pointSize);
    void setFilePath(int row, const QByteArray& filePath);
    [[nodiscard]] const Item& item(int row) const { return mItems.at(static_cast<std::size_t>(row)); }

   private:
    void changed(int row);
    std::vector<Item> mItems;
};

}  // namespace tessaly::browse::ui
