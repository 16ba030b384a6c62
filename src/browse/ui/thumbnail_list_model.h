#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <vector>

namespace tessaly::browse::ui {

// The items of the thumbnail list: picture (null for the placeholder), caption and file path, in the order
// they were appended. Only reduced pictures are held, never a whole photo.
class ThumbnailListModel : public QAbstractListModel {
    Q_OBJECT
   public:
    enum Role {
        FilePathRole = Qt::UserRole + 1,
        CaptionPointSizeRole,
        HasPictureRole,
    };

    struct Item {
        QImage picture;
        QString caption;
        QString filePath;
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
    void setFilePath(int row, const QString& filePath);
    [[nodiscard]] const Item& item(int row) const { return mItems.at(static_cast<std::size_t>(row)); }

   private:
    void changed(int row);
    std::vector<Item> mItems;
};

}  // namespace tessaly::browse::ui
