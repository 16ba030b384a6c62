#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace tessaly::browse::ui {

// The items of the thumbnail list: picture (null for the placeholder), caption and file path, in the order
// they were appended. The path is the file system's bytes, the one the decoder opens; the caption and the
// path's display text are what the list shows. Only reduced pictures are held, never a whole photo.
class ThumbnailListModel : public QAbstractListModel {
    Q_OBJECT
   public:
    enum Role {
        FilePathRole = Qt::UserRole + 1,  // QByteArray
        CaptionPointSizeRole,
        HasPictureRole,
    };

    struct Item {
        QImage picture;
        QString caption;
        QByteArray filePath;
        QString filePathText;  // filePath's display text
        int captionPointSize = 9;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    void clear();
    // Returns the new item's row.
    int append(Item item);
    void setCaption(int row, const QString& caption);
    void setCaptionPointSize(int row, int pointSize);
    void setFilePath(int row, const QByteArray& filePath);
    [[nodiscard]] const Item& item(int row) const { return mItems.at(static_cast<std::size_t>(row)); }

   private:
    void changed(int row);
    std::vector<Item> mItems;
};

}  // namespace tessaly::browse::ui
