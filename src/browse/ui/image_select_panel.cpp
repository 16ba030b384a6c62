/*
 * Puts a folder tree above a thumbnail list in a splitter, and fills the list with a folder's
 * photo files when the tree's selection changes. listFolder lists the files and makes all their
 * thumbnails at once on worker threads through runWhileWaiting, then appends them in file order.
 * mListing and the pending folder turn a nested request into one listing that runs after the
 * current one. The first listing waits for startBrowsing, unless setFolder or a listing came
 * earlier.
 */
#include "image_select_panel.h"

#include <QImage>
#include <QSplitter>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

#include "browse/photo_listing.h"
#include "browse/thumbnail_batch.h"
#include "browse/ui/image_selector.h"
#include "browse/ui/shell_tree_view.h"
#include "widgets/bitmap_image.h"
#include "widgets/blocking_work.h"
#include "widgets/wait_indicator.h"

namespace tessaly::browse::ui {

namespace {

constexpr int kPaneWidth = 170;
constexpr int kTreeHeight = 142;
constexpr int kSplitterHandle = 6;
constexpr int kCaptionPointSize = 9;

// Runs on worker threads: every thumbnail, already in the form the list paints, each core bitmap dropped as
// soon as it is copied.
std::vector<QImage> makeThumbnailImages(const std::vector<std::string>& paths) {
    // One entry per path, empty where no thumbnail could be made; that slot stays a null QImage,
    // so images lines up with paths by index.
    std::vector<std::optional<imaging::Bitmap>> bitmaps = makeThumbnails(paths);
    std::vector<QImage> images(bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        if (bitmaps[i]) {
            images[i] = widgets::toQImage(std::move(*bitmaps[i]));
            // Each bitmap is freed right after its conversion, so a bitmap and its copy overlap
            // for one thumbnail at a time, not for the whole folder.
            bitmaps[i].reset();
        }
    }
    return images;
}

}  // namespace

ImageSelectPanel::ImageSelectPanel(widgets::WaitIndicator& wait, QWidget* parent, const QByteArray& startFolder)
    : QFrame(parent),
      mWait(wait),
      mShellTreeView(new ShellTreeView),
      mSplitter(new QSplitter(Qt::Vertical)),
      mImageSelector(new ImageSelector) {
    setObjectName(QStringLiteral("ImageSelectPanel"));
    setAccessibleName(QStringLiteral("사진 선택"));
    setMinimumWidth(kPaneWidth);
    resize(kPaneWidth, height());

    mSplitter->setObjectName(QStringLiteral("sSplitter2"));
    mSplitter->setAccessibleName(QStringLiteral("폴더와 사진 목록 경계"));
    mSplitter->setHandleWidth(kSplitterHandle);
    mSplitter->setChildrenCollapsible(false);
    mSplitter->addWidget(mShellTreeView);
    mSplitter->addWidget(mImageSelector);
    // The tree keeps its height when the pane is resized, and the list takes the change.
    mSplitter->setStretchFactor(0, 0);
    mSplitter->setStretchFactor(1, 1);
    mSplitter->setSizes({kTreeHeight, 10000});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);  // the pane's border width
    layout->setSpacing(0);
    layout->addWidget(mSplitter);

    connect(mShellTreeView, &ShellTreeView::Change, this, &ImageSelectPanel::ShellTreeViewChange);
    connect(mImageSelector, &ImageSelector::ImageSelect, this, &ImageSelectPanel::ImageSelectorImageSelect);
    connect(mImageSelector, &ImageSelector::MouseEnter, this, &ImageSelectPanel::ImageSelectorMouseEnter);

    // Kept until startBrowsing uses it.
    mStartFolder = startFolder.isEmpty() ? ShellTreeView::startFolder() : startFolder;
}

void ImageSelectPanel::startBrowsing() {
    if (mStartPending) {
        setFolder(mStartFolder);
    }
}

void ImageSelectPanel::setFolder(const QByteArray& folder) {
    // An explicit choice replaces the start folder, so a later startBrowsing does nothing.
    mStartPending = false;
    const QModelIndex node = mShellTreeView->nodeOf(folder);
    if (!node.isValid()) {
        listFolder(folder);
    } else if (node == mShellTreeView->currentIndex()) {
        ShellTreeViewChange(node);
    } else {
        // A different node: this relies on selectNode to report the change through the Change
        // connection made in the constructor.
        mShellTreeView->selectNode(node);
    }
}

void ImageSelectPanel::ShellTreeViewChange(const QModelIndex& node) {
    if (!node.isValid()) {
        return;  // no node: the list keeps its items
    }
    listFolder(mShellTreeView->folderPath(node));
}

void ImageSelectPanel::listFolder(const QByteArray& folder) {
    mStartPending = false;
    if (mListing) {
        // Reached again from inside a listing (the tree changed meanwhile): the newest folder follows it.
        mPendingFolder = folder;
        mHasPendingFolder = true;
        return;
    }
    mListing = true;
    // Cleared before the files are read, so the earlier folder's items are gone before the new
    // ones are appended.
    mImageSelector->clear();
    const std::vector<ListedFile> files = listPhotoFiles(folder.toStdString());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const ListedFile& file : files) {
        paths.push_back(file.path);
    }
    // The thumbnails are made on all cores while the window keeps painting; the listing is one step for the
    // user, whose input waits meanwhile.
    std::vector<QImage> images;
    try {
        images = widgets::runWhileWaiting(mWait, [paths = std::move(paths)] { return makeThumbnailImages(paths); });
    } catch (...) {
        // Reset before rethrowing, so the next listing is not taken for a nested one and merely
        // stored.
        mListing = false;
        throw;
    }
    // images holds one entry per path in the files' order, so images[i] belongs to files[i].
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int index = mImageSelector->appendItem(
            QByteArray::fromStdString(files[i].path), QString::fromStdString(files[i].caption), images[i]);
        mImageSelector->setCaptionPointSize(index, kCaptionPointSize);
    }
    mListing = false;
    if (mHasPendingFolder) {
        // Cleared before the call, so the pending listing can itself store a folder that arrives
        // while it runs.
        mHasPendingFolder = false;
        listFolder(mPendingFolder);
    }
}

void ImageSelectPanel::ImageSelectorImageSelect(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= mImageSelector->count()) {
        return;
    }
    emit photoChosen(mImageSelector->filePath(index));
}

void ImageSelectPanel::ImageSelectorMouseEnter() {
    // Focus follows the mouse into the list, so its keys work without a click.
    mImageSelector->setFocus(Qt::MouseFocusReason);
}

}  // namespace tessaly::browse::ui
