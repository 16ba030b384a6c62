#include "image_select_panel.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

#include "app/wait_indicator.h"
#include "app/worker_wait.h"
#include "browse/jpeg_listing.h"
#include "browse/thumbnail_batch.h"
#include "browse/ui/image_selector.h"
#include "browse/ui/shell_tree_view.h"

namespace tessaly::browse::ui {

namespace {

constexpr int kPaneWidth = 170;
constexpr int kTreeHeight = 142;
constexpr int kSplitterHandle = 6;
constexpr int kCaptionPointSize = 9;

// Ends the wait indication however the listing is left, unless dismissed because its owner is gone.
class WaitScope {
   public:
    explicit WaitScope(app::WaitIndicator& wait) : mWait(&wait) { mWait->BeginWait(); }
    ~WaitScope() {
        if (mWait != nullptr) {
            mWait->EndWait();
        }
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    void dismiss() { mWait = nullptr; }

   private:
    app::WaitIndicator* mWait;
};

QImage toImage(const imaging::Bitmap& bitmap) {
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::copy_n(bitmap.row(y), bitmap.width(), reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
    return image;
}

// Runs on worker threads: every thumbnail, already in the form the list paints, each core bitmap dropped as
// soon as it is copied.
std::vector<QImage> makeThumbnailImages(const std::vector<std::string>& paths) {
    std::vector<std::optional<imaging::Bitmap>> bitmaps = makeThumbnails(paths);
    std::vector<QImage> images(bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        if (bitmaps[i]) {
            images[i] = toImage(*bitmaps[i]);
            bitmaps[i].reset();
        }
    }
    return images;
}

}  // namespace

ImageSelectPanel::ImageSelectPanel(app::WaitIndicator& wait, QWidget* parent, const QString& startFolder)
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

    mStartFolder = startFolder.isEmpty() ? ShellTreeView::startFolder() : startFolder;
}

void ImageSelectPanel::startBrowsing() {
    if (mStartPending) {
        setFolder(mStartFolder);
    }
}

void ImageSelectPanel::setFolder(const QString& folder) {
    mStartPending = false;
    const QModelIndex node = mShellTreeView->nodeOf(folder);
    if (!node.isValid()) {
        listFolder(folder);
    } else if (node == mShellTreeView->currentIndex()) {
        ShellTreeViewChange(node);
    } else {
        mShellTreeView->selectNode(node);
    }
}

void ImageSelectPanel::ShellTreeViewChange(const QModelIndex& node) {
    if (!node.isValid()) {
        return;  // no node: the list keeps its items
    }
    listFolder(mShellTreeView->folderPath(node));
}

void ImageSelectPanel::listFolder(const QString& folder) {
    mStartPending = false;
    if (mListing) {
        // Reached again from inside a listing (the tree changed meanwhile): the newest folder follows it.
        mPendingFolder = folder;
        mHasPendingFolder = true;
        return;
    }
    mListing = true;
    QPointer<ImageSelectPanel> alive(this);
    {
        mImageSelector->clear();
        const std::vector<ListedFile> files = listJpegFiles(QFile::encodeName(folder).toStdString());
        WaitScope wait(mWait);

        std::vector<std::string> paths;
        paths.reserve(files.size());
        for (const ListedFile& file : files) {
            paths.push_back(file.path);
        }
        // The thumbnails are made on all cores; meanwhile the window keeps painting, but user input waits
        // until the list is complete, as the listing is one step for the user.
        std::vector<QImage> images =
            app::runOnWorkerAndWait([paths = std::move(paths)] { return makeThumbnailImages(paths); });
        if (!alive) {
            // The pane, and with it the window whose wait indication this is, was closed meanwhile.
            wait.dismiss();
            return;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int index = mImageSelector->appendItem(
                QFile::decodeName(files[i].path.c_str()), QFile::decodeName(files[i].name.c_str()), images[i]);
            mImageSelector->setCaptionPointSize(index, kCaptionPointSize);
        }
    }
    mListing = false;
    if (mHasPendingFolder) {
        mHasPendingFolder = false;
        listFolder(mPendingFolder);
    }
}

void ImageSelectPanel::ImageSelectorImageSelect(int index) {
    if (index < 0 || index >= mImageSelector->count()) {
        return;
    }
    emit photoChosen(mImageSelector->filePath(index));
}

void ImageSelectPanel::ImageSelectorMouseEnter() {
    mImageSelector->setFocus(Qt::MouseFocusReason);
}

}  // namespace tessaly::browse::ui
