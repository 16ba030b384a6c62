#include "photo_list.h"

#include <optional>

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include "browse/thumbnail_navigation.h"
#include "browse/ui/thumbnail_delegate.h"
#include "browse/ui/thumbnail_list_model.h"

namespace tessaly::browse::ui {

namespace {

constexpr int kLayoutSlack = 1;

std::optional<NavigationKey> navigationKeyOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return NavigationKey::Left;
        case Qt::Key_Right:
            return NavigationKey::Right;
        case Qt::Key_Up:
            return NavigationKey::Up;
        case Qt::Key_Down:
            return NavigationKey::Down;
        case Qt::Key_Home:
            return NavigationKey::Home;
        case Qt::Key_End:
            return NavigationKey::End;
        case Qt::Key_PageUp:
            return NavigationKey::PageUp;
        case Qt::Key_PageDown:
            return NavigationKey::PageDown;
        default:
            return std::nullopt;
    }
}

}  // namespace

PhotoList::PhotoList(QWidget* parent) : QListView(parent), mModel(new ThumbnailListModel(this)) {
    setObjectName(QStringLiteral("photoList"));
    setAccessibleName(QStringLiteral("사진 목록"));
    setModel(mModel);
    setItemDelegate(new ThumbnailDelegate(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSpacing(kCellSpacing);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionRectVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: with a scroll bar that comes and goes, Qt lays the cells out as if it were there anyway,
    // and the columns would not follow the client width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kCellSize / 4);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QFont listFont(QStringLiteral("MS Sans Serif"));
    listFont.setPointSize(9);
    setFont(listFont);
    // Qt wraps a row one pixel before the cells and their 4-pixel margin fill the width; one pixel more of
    // viewport (hidden under the scroll bar, where only the margin lies) makes the columns (width - 4) div 134.
    setViewportMargins(0, 0, -kLayoutSlack, 0);
}

void PhotoList::clear() {
    mModel->clear();
}

int PhotoList::appendItem(const QByteArray& filePath, const QString& caption, const QImage& picture) {
    const int row = mModel->append({picture, caption, filePath, QString(), 9});
    selectRow(row);
    return row;
}

void PhotoList::setCaption(int index, const QString& caption) {
    mModel->setCaption(index, caption);
}

void PhotoList::setCaptionPointSize(int index, int pointSize) {
    mModel->setCaptionPointSize(index, pointSize);
}

void PhotoList::setFilePath(int index, const QByteArray& filePath) {
    mModel->setFilePath(index, filePath);
}

void PhotoList::setItems(std::vector<ThumbnailListModel::Item> items) {
    const int count = static_cast<int>(items.size());
    mModel->setItems(std::move(items));
    // A folder is read from its beginning: the first photo is the current one, with the list at its top, so the
    // keyboard starts there too.
    if (count > 0) {
        selectRow(0);
    }
    scrollToTop();
    emit visibleRangeChanged();
}

void PhotoList::setPicture(int index, const QImage& picture) {
    mModel->setPicture(
        index,
        picture,
        picture.isNull() ? ThumbnailListModel::PictureState::Failed : ThumbnailListModel::PictureState::Shown);
}

void PhotoList::releasePicture(int index) {
    mModel->setPicture(index, QImage(), ThumbnailListModel::PictureState::Released);
}

ThumbnailListModel::PictureState PhotoList::pictureState(int index) const {
    return mModel->item(index).state;
}

std::pair<int, int> PhotoList::visibleRange() const {
    if (count() == 0) {
        return {0, -1};
    }
    // Uniform cells in rows: the first and the last cell that the viewport's corners touch.
    const QRect area = viewport()->rect();
    QModelIndex first = indexAt(QPoint(kCellSpacing + 1, kCellSpacing + 1));
    for (int y = 0; !first.isValid() && y < area.height(); y += kCellSize / 2) {
        first = indexAt(QPoint(kCellSpacing + 1, y));
    }
    if (!first.isValid()) {
        return {0, -1};
    }
    QModelIndex last;
    for (int y = area.bottom(); !last.isValid() && y >= 0; y -= kCellSize / 2) {
        for (int x = area.right(); !last.isValid() && x >= 0; x -= kCellSize / 2) {
            last = indexAt(QPoint(x, y));
        }
    }
    return {first.row(), last.isValid() ? last.row() : first.row()};
}

void PhotoList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    emit visibleRangeChanged();
}

void PhotoList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    emit visibleRangeChanged();
}

QByteArray PhotoList::filePath(int index) const {
    return mModel->item(index).filePath;
}

QString PhotoList::caption(int index) const {
    return mModel->item(index).caption;
}

bool PhotoList::hasPicture(int index) const {
    return !mModel->item(index).picture.isNull();
}

int PhotoList::count() const {
    return mModel->rowCount();
}

int PhotoList::selectedIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

int PhotoList::clientWidth() const {
    return viewport()->width() - kLayoutSlack;
}

int PhotoList::columns() const {
    return thumbnailColumns(clientWidth());
}

int PhotoList::visibleRows() const {
    return wholeVisibleRows(viewport()->height());
}

void PhotoList::selectRow(int row) {
    const QModelIndex at = mModel->index(row);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

void PhotoList::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<NavigationKey> key = navigationKeyOf(event->key())) {
        if (const std::optional<int> target =
                navigationTarget(*key, selectedIndex(), count(), columns(), visibleRows())) {
            selectRow(*target);
            emit photoActivated(*target);
        }
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The keyboard's click: choose the selected item again.
            if (const int selected = selectedIndex(); selected >= 0) {
                emit photoActivated(selected);
            }
            event->accept();
            return;
        default:
            // Other keys must not move the selection behind the user's back (the base class would, by typing).
            event->ignore();
            return;
    }
}

void PhotoList::chooseAt(const QPoint& position) {
    const QModelIndex at = indexAt(position);
    if (!at.isValid()) {
        return;
    }
    selectRow(at.row());
    emit photoActivated(at.row());
}

void PhotoList::mousePressEvent(QMouseEvent* event) {
    mPressedRow = -1;
    mIgnoreRelease = false;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        mPressedRow = at.isValid() ? at.row() : -1;
        mPressPosition = event->position().toPoint();
    }
    event->accept();
}

void PhotoList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: its first click chose the item already, and one gesture places one
    // photo. The base class would select and activate again; the release that ends it is no choice either.
    mPressedRow = -1;
    mIgnoreRelease = true;
    event->accept();
}

void PhotoList::mouseMoveEvent(QMouseEvent* event) {
    // Dragging over other items would select them without a choice being reported; dragging far enough from
    // the pressed item takes its photo out as a file instead.
    if (mPressedRow >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - mPressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = mPressedRow;
        mPressedRow = -1;
        startPhotoDrag(row);
    }
    event->accept();
}

void PhotoList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !mIgnoreRelease && mPressedRow >= 0) {
        chooseAt(event->position().toPoint());
    }
    mPressedRow = -1;
    mIgnoreRelease = false;
    event->accept();
}

void PhotoList::startPhotoDrag(int row) {
    auto* drag = new QDrag(this);
    drag->setMimeData(mModel->mimeData({mModel->index(row)}));
    const QImage picture = mModel->item(row).picture;
    if (!picture.isNull()) {
        drag->setPixmap(QPixmap::fromImage(picture));
    }
    drag->exec(Qt::CopyAction);
}

void PhotoList::enterEvent(QEnterEvent* event) {
    QListView::enterEvent(event);
    emit mouseEntered();
}

void PhotoList::keyboardSearch(const QString&) {}

}  // namespace tessaly::browse::ui
