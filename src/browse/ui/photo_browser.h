#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QFrame>
#include <QModelIndex>
#include <QTimer>

#include "browse/thumbnail_cache.h"
#include "browse/thumbnail_queue.h"

class QLabel;
class QSplitter;

namespace tessaly::browse::ui {

class PhotoList;
class FolderTree;

// The left pane of the main window: the folder tree above, the splitter, the thumbnail list below. Choosing a
// folder lists all its photos at once, in name order, with light placeholders; their thumbnails are made on
// worker threads (by way of the shared desktop thumbnail cache) and fill in as they come, the ones on screen
// first, while the window stays usable and a small count in the pane shows how many are still to come.
// Choosing another folder drops the old one's pending work. Pictures far off screen are let go and made again
// (from the cache) when they come back, so memory does not grow with the folder. Choosing a thumbnail emits
// photoChosen with its file's path, whether its picture is there yet or not. Folder and file paths are the file
// system's bytes, so names that are not UTF-8 open as they are listed.
class PhotoBrowser : public QFrame {
    Q_OBJECT
   public:
    // startFolder is the folder startBrowsing selects; empty means the user's desktop folder. cache: where
    // thumbnails are shared; by default the user's freedesktop.org cache.
    explicit PhotoBrowser(QWidget* parent = nullptr,
                          const QByteArray& startFolder = QByteArray(),
                          std::shared_ptr<const ThumbnailCache> cache = nullptr);
    ~PhotoBrowser() override;

    // Selects the start folder in the tree, and so lists it, unless a folder has been chosen before. The
    // window calls it once the user is known, so the first listing never runs under the login dialog.
    void startBrowsing();

    [[nodiscard]] FolderTree* folderTree() const { return mFolderTree; }
    // Where the user put the split between the folder tree and the list, to be kept between runs; restoring a state
    // that cannot be used (false) leaves the split where it is.
    [[nodiscard]] QByteArray splitState() const;
    bool restoreSplitState(const QByteArray& state);
    [[nodiscard]] PhotoList* photoList() const { return mPhotoList; }

    // Selects folder in the tree and lists it, also when it is already the selected node. A path the tree
    // does not hold (not a folder) is listed as it is, which empties the list.
    void setFolder(const QByteArray& folder);
    // Lists folder into the thumbnail list: the listing step of onFolderNodeChosen.
    void listFolder(const QByteArray& folder);

    // Thumbnails of the listed folder not made yet (0 when all are).
    [[nodiscard]] int thumbnailsToCome() const;

   signals:
    void photoChosen(const QByteArray& path);
    // Every thumbnail of the listed folder has been made.
    void thumbnailsDone();

   public slots:
    void onFolderNodeChosen(const QModelIndex& node);
    void onPhotoActivated(int index);
    void onListEntered();

   private:
    void pictureMade(std::uint64_t generation, int index, const QImage& picture);
    // Asks for the on-screen items' pictures first and lets go of those far off screen.
    void followScreen();
    // Lets go of the pictures far off screen once more are held than the screen and its surroundings need.
    void releaseFarPictures();
    // Drops a picture the list shows; the queue makes it again when it is asked for.
    void letPictureGo(int index);
    void showProgress();
    [[nodiscard]] bool isNearScreen(int index) const;

    FolderTree* mFolderTree;
    QSplitter* mSplitter;
    PhotoList* mPhotoList;
    QLabel* mProgress;
    QTimer mProgressTimer;
    QByteArray mStartFolder;
    bool mStartPending = true;

    std::shared_ptr<const ThumbnailCache> mCache;
    std::uint64_t mGeneration = 0;
    int mMadeCount = 0;   // items whose picture was made once
    int mShownCount = 0;  // pictures held now
    std::pair<int, int> mScreen{0, -1};
    std::unique_ptr<ThumbnailQueue> mQueue;  // declared last, so destroyed first: its workers stop before the rest
};

}  // namespace tessaly::browse::ui
