/*
 * Shows a folder tree above a photo list and a progress label, and fills the list with thumbnails
 * made in the background as folders are chosen. listFolder puts every file in as Pending and
 * starts a new ThumbnailQueue generation. Workers turn each result into a QImage, and pictureMade
 * takes it on this object's thread, dropping any result of an older generation. followScreen asks
 * the queue for the visible items and their neighbours first, and releaseFarPictures lets far
 * pictures go once more are shown than the window around the screen holds. The label counts
 * finished thumbnails and updates at most every 100 ms until the last one.
 */
#include "photo_browser.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "browse/list_thumbnail.h"
#include "browse/photo_listing.h"
#include "browse/thumbnail.h"
#include "browse/ui/folder_tree.h"
#include "browse/ui/photo_list.h"
#include "widgets/bitmap_image.h"

namespace tessaly::browse::ui {

namespace {

constexpr int kPaneWidth = 170;
constexpr int kTreeHeight = 142;
constexpr int kSplitterHandle = 6;
constexpr int kCaptionPointSize = 9;
// Pictures this many items before and after the screen are kept; the rest are let go and made again (from the
// cache) if they come back. A few hundred small pictures: memory does not follow the folder's size.
constexpr int kKeptAroundScreen = 150;

}  // namespace

PhotoBrowser::PhotoBrowser(QWidget* parent, const QByteArray& startFolder, std::shared_ptr<const ThumbnailCache> cache)
    : QFrame(parent),
      mFolderTree(new FolderTree),
      mSplitter(new QSplitter(Qt::Vertical)),
      mPhotoList(new PhotoList),
      mProgress(new QLabel),
      mCache(cache ? std::move(cache) : std::make_shared<const ThumbnailCache>(ThumbnailCache::defaultRoot())) {
    setObjectName(QStringLiteral("photoBrowser"));
    setAccessibleName(QStringLiteral("사진 선택"));
    setMinimumWidth(kPaneWidth);
    resize(kPaneWidth, height());

    mSplitter->setObjectName(QStringLiteral("folderSplitter"));
    mSplitter->setAccessibleName(QStringLiteral("폴더와 사진 목록 경계"));
    mSplitter->setHandleWidth(kSplitterHandle);
    mSplitter->setChildrenCollapsible(false);
    mSplitter->addWidget(mFolderTree);
    mSplitter->addWidget(mPhotoList);
    mSplitter->setStretchFactor(0, 0);
    mSplitter->setStretchFactor(1, 1);
    mSplitter->setSizes({kTreeHeight, 10000});

    mProgress->setObjectName(QStringLiteral("thumbnailProgress"));
    mProgress->setAccessibleName(QStringLiteral("미리보기 만드는 중"));
    mProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mProgress->hide();
    mProgressTimer.setSingleShot(true);
    // Single shot and started by a result only when idle, so during a listing the count updates
    // about ten times a second.
    mProgressTimer.setInterval(100);
    connect(&mProgressTimer, &QTimer::timeout, this, &PhotoBrowser::showProgress);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);  // the pane's border width
    layout->setSpacing(0);
    layout->addWidget(mSplitter);
    layout->addWidget(mProgress);

    connect(mFolderTree, &FolderTree::nodeChosen, this, &PhotoBrowser::onFolderNodeChosen);
    connect(mPhotoList, &PhotoList::photoActivated, this, &PhotoBrowser::onPhotoActivated);
    connect(mPhotoList, &PhotoList::mouseEntered, this, &PhotoBrowser::onListEntered);
    connect(mPhotoList, &PhotoList::visibleRangeChanged, this, &PhotoBrowser::followScreen);

    // Results come on the workers; they are turned into images there and shown here.
    mQueue = std::make_unique<ThumbnailQueue>(
        [this](std::uint64_t generation, std::size_t index, std::optional<imaging::Bitmap> picture) {
            // A failed thumbnail arrives as a null QImage.
            QImage image = picture ? widgets::toQImage(std::move(*picture)) : QImage();
            // Queued to this object's thread, where the list may be touched; the worker only
            // converts.
            QMetaObject::invokeMethod(
                this,
                [this, generation, index, image = std::move(image)] {
                    pictureMade(generation, static_cast<int>(index), image);
                },
                Qt::QueuedConnection);
        });

    mStartFolder = startFolder.isEmpty() ? FolderTree::startFolder() : startFolder;
}

PhotoBrowser::~PhotoBrowser() = default;

QByteArray PhotoBrowser::splitState() const {
    return mSplitter->saveState();
}

bool PhotoBrowser::restoreSplitState(const QByteArray& state) {
    return mSplitter->restoreState(state);
}

void PhotoBrowser::startBrowsing() {
    if (mStartPending) {
        setFolder(mStartFolder);
    }
}

void PhotoBrowser::setFolder(const QByteArray& folder) {
    mStartPending = false;
    const QModelIndex node = mFolderTree->nodeOf(folder);
    if (!node.isValid()) {
        listFolder(folder);
    } else if (node == mFolderTree->currentIndex()) {
        onFolderNodeChosen(node);
    } else {
        mFolderTree->selectNode(node);
    }
}

void PhotoBrowser::onFolderNodeChosen(const QModelIndex& node) {
    if (!node.isValid()) {
        return;  // no node: the list keeps its items
    }
    listFolder(mFolderTree->folderPath(node));
}

void PhotoBrowser::listFolder(const QByteArray& folder) {
    mStartPending = false;
    const std::vector<ListedFile> files = listPhotoFiles(folder.toStdString());
    std::vector<std::string> paths;
    std::vector<ThumbnailListModel::Item> items;
    paths.reserve(files.size());
    items.reserve(files.size());
    for (const ListedFile& file : files) {
        paths.push_back(file.path);
        ThumbnailListModel::Item item;
        item.caption = QString::fromStdString(file.caption);
        item.filePath = QByteArray::fromStdString(file.path);
        item.captionPointSize = kCaptionPointSize;
        item.state = ThumbnailListModel::PictureState::Pending;
        items.push_back(std::move(item));
    }
    // The counters restart with the new folder; mScreen {0, -1} is an empty range until
    // followScreen reads the real one.
    mMadeCount = 0;
    mShownCount = 0;
    mScreen = {0, -1};
    // Made for this screen's density, so a thumbnail is sharp at 200 % too.
    const qreal ratio = devicePixelRatioF();
    // The bound scales with the screen's ratio, so a ratio of 2 doubles it.
    const int bound = static_cast<int>(std::lround(kThumbnailSize * ratio));
    // A new generation: results for the previous folder that are still coming are dropped by
    // pictureMade.
    mGeneration = mQueue->start(std::move(paths), [bound, cache = mCache](const std::string& path) {
        std::optional<imaging::Bitmap> picture = makeListThumbnail(path, bound, cache.get());
        return picture;
    });
    // Set after the queue starts and before followScreen, which needs the new count and visible
    // range.
    mPhotoList->setItems(std::move(items));
    followScreen();
    // Shows "0 / n" at once, or hides the label for a folder without photos.
    showProgress();
}

void PhotoBrowser::pictureMade(std::uint64_t generation, int index, const QImage& picture) {
    if (generation != mGeneration || index < 0 || index >= mPhotoList->count()) {
        return;  // an earlier folder's
    }
    // Every item leaves Pending with its first result and never returns to it: counted once.
    bool lastOne = false;
    if (mPhotoList->pictureState(index) == ThumbnailListModel::PictureState::Pending) {
        ++mMadeCount;
        // Decided from the state before this result is applied: lastOne is true when this result
        // completes the count, as the 40th of 40.
        lastOne = mMadeCount == mPhotoList->count();
    }
    if (picture.isNull()) {
        mPhotoList->setPicture(index, QImage());
    } else if (isNearScreen(index)) {
        QImage shown = picture;
        shown.setDevicePixelRatio(devicePixelRatioF());
        // Counted only on entering Shown, so a replaced picture is not counted twice.
        if (mPhotoList->pictureState(index) != ThumbnailListModel::PictureState::Shown) {
            ++mShownCount;
        }
        mPhotoList->setPicture(index, shown);
        releaseFarPictures();  // the screen moved on since the far ones came
    } else if (mPhotoList->pictureState(index) == ThumbnailListModel::PictureState::Pending) {
        // Made (and cached) while far off screen: its picture is made again, from the cache, when it comes back.
        letPictureGo(index);
    }
    // The count follows at a pace the eye can read; setting the label for every picture costs the window a
    // layout pass each time.
    if (lastOne) {
        // The last result updates the label at once, which hides it, instead of waiting for the
        // timer.
        showProgress();
    } else if (!mProgressTimer.isActive()) {
        mProgressTimer.start();
    }
    if (lastOne) {
        // Emitted after the label is already up to date.
        emit thumbnailsDone();
    }
}

void PhotoBrowser::releaseFarPictures() {
    // Nothing goes while the shown count fits the kept window: with screen rows 0 to 19, up to 150
    // + 150 + 20 = 320 pictures stay.
    if (mShownCount <= 2 * kKeptAroundScreen + (mScreen.second - mScreen.first + 1)) {
        return;
    }
    // Scans every item and lets go of each shown one outside the window.
    for (int i = 0; i < mPhotoList->count(); ++i) {
        if (!isNearScreen(i) && mPhotoList->pictureState(i) == ThumbnailListModel::PictureState::Shown) {
            letPictureGo(i);
            --mShownCount;
        }
    }
}

void PhotoBrowser::letPictureGo(int index) {
    // The picture leaves the list and the queue is told too, so the item can be made again when it
    // comes back near the screen.
    mPhotoList->releasePicture(index);
    mQueue->letGo(mGeneration, static_cast<std::size_t>(index));
}

bool PhotoBrowser::isNearScreen(int index) const {
    // With screen rows 200 to 230 the window is 50 to 380; with the empty range 0 to -1 it is -150
    // to 149.
    return index >= mScreen.first - kKeptAroundScreen && index <= mScreen.second + kKeptAroundScreen;
}

void PhotoBrowser::followScreen() {
    const int count = mPhotoList->count();
    // An empty list has no screen to follow.
    if (count == 0) {
        return;
    }
    mScreen = mPhotoList->visibleRange();
    // Pictures are let go against the new screen before any are asked for.
    releaseFarPictures();
    // What is on screen and has no picture comes first, then its neighbours below and above.
    std::vector<std::size_t> first;
    const auto wanted = [&](int i) {
        const ThumbnailListModel::PictureState state = mPhotoList->pictureState(i);
        // Released items are asked for again, along with those still pending.
        const bool released = state == ThumbnailListModel::PictureState::Released;
        const bool pending = state == ThumbnailListModel::PictureState::Pending;
        if (released || pending) {
            first.push_back(static_cast<std::size_t>(i));
        }
    };
    // Clamped, as the visible range may run past the list.
    const int from = std::max(0, mScreen.first);
    const int to = std::min(count - 1, mScreen.second);
    for (int i = from; i <= to; ++i) {
        wanted(i);
    }
    // Neighbours alternate below and above, one step at a time: for screen rows 10 to 19 the order
    // is 20, 9, 21, 8 and so on, up to 150 each way.
    for (int step = 1; step <= kKeptAroundScreen; ++step) {
        if (to + step < count) {
            wanted(to + step);
        }
        if (from - step >= 0) {
            wanted(from - step);
        }
    }
    // Tagged with the current generation; first gives the order.
    mQueue->prioritize(mGeneration, first);
}

int PhotoBrowser::thumbnailsToCome() const {
    // Items that have no first result yet.
    return mPhotoList->count() - mMadeCount;
}

void PhotoBrowser::showProgress() {
    const int total = mPhotoList->count();
    // Hidden once every item has its first result, and also for an empty list.
    if (mMadeCount < total) {
        mProgress->setText(QStringLiteral("%1 / %2").arg(mMadeCount).arg(total));
        mProgress->setAccessibleDescription(QStringLiteral("미리보기 %1개 중 %2개 완료").arg(total).arg(mMadeCount));
        mProgress->show();
        return;
    }
    mProgress->hide();
}

void PhotoBrowser::onPhotoActivated(int index) {
    // Stale or out-of-range indexes are ignored.
    if (index < 0 || index >= mPhotoList->count()) {
        return;
    }
    emit photoChosen(mPhotoList->filePath(index));
}

void PhotoBrowser::onListEntered() {
    // Focus follows the mouse into the list, so its keys work without a click.
    mPhotoList->setFocus(Qt::MouseFocusReason);
}

}  // namespace tessaly::browse::ui
