#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QListView>

#include "browse/ui/thumbnail_list_model.h"

namespace tessaly::browse::ui {

// The thumbnail list: 130 x 130 cells 4 pixels apart, as many columns as the width holds, vertical scrolling
// only. It reports a choice (photoActivated) only for the user's own actions: a click on an item, also the
// selected one; a movement key that changes the selection; Enter or Space on the selected item. A double click
// is one choice: its second press is not reported again. Appending and clearing never report. File paths are
// the file system's bytes.
class PhotoList : public QListView {
    Q_OBJECT
   public:
    explicit PhotoList(QWidget* parent = nullptr);

    void clear();
    // Appends an item and makes it the selected one, without reporting. A null picture shows the placeholder.
    int appendItem(const QByteArray& filePath, const QString& caption, const QImage& picture);
    // Shows a whole folder's items at once, their pictures still to come, from the top of the list, with the first
    // one the current and selected one, without reporting.
    void setItems(std::vector<ThumbnailListModel::Item> items);
    // A picture arrived for an item (null: the photo gave none), or was let go (released) far off screen.
    void setPicture(int index, const QImage& picture);
    void releasePicture(int index);
    [[nodiscard]] ThumbnailListModel::PictureState pictureState(int index) const;
    // The items on screen now, first to last (empty when none is).
    [[nodiscard]] std::pair<int, int> visibleRange() const;
    void setCaption(int index, const QString& caption);
    void setCaptionPointSize(int index, int pointSize);
    void setFilePath(int index, const QByteArray& filePath);
    [[nodiscard]] QByteArray filePath(int index) const;
    [[nodiscard]] QString caption(int index) const;
    [[nodiscard]] bool hasPicture(int index) const;
    [[nodiscard]] int count() const;
    // -1 when nothing is selected.
    [[nodiscard]] int selectedIndex() const;

    // The width the cells are laid out in.
    [[nodiscard]] int clientWidth() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] int visibleRows() const;

   signals:
    void photoActivated(int index);
    void mouseEntered();
    // The items on screen may have changed (scrolled, resized, refilled).
    void visibleRangeChanged();

   protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString& search) override;

    // Starts dragging the photo of row out as a file; a separate step so tests can stand in for it.
    virtual void startPhotoDrag(int row);

   private:
    void selectRow(int row);
    void chooseAt(const QPoint& position);
    ThumbnailListModel* mModel;
    int mPressedRow = -1;  // the item a left press landed on: chosen at the release, unless dragged
    QPoint mPressPosition;
    bool mIgnoreRelease = false;  // the release ending a double click, whose first click chose already
};

}  // namespace tessaly::browse::ui
