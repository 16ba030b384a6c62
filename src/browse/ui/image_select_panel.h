#pragma once

#include <QByteArray>
#include <QFrame>
#include <QModelIndex>

class QSplitter;

namespace tessaly::widgets {
class WaitIndicator;
}

namespace tessaly::browse::ui {

class ImageSelector;
class ShellTreeView;

// The left pane of the main window: the folder tree above, the splitter, the thumbnail list below. Choosing a
// folder lists its JPEG files as thumbnails inside the wait indication; choosing a thumbnail emits
// photoChosen with its file's path, for the main window to load into the selected slot. Folder and file paths
// are the file system's bytes, so names that are not UTF-8 open as they are listed.
class ImageSelectPanel : public QFrame {
    Q_OBJECT
   public:
    // startFolder is the folder startBrowsing selects; empty means the user's desktop folder.
    explicit ImageSelectPanel(widgets::WaitIndicator& wait,
                              QWidget* parent = nullptr,
                              const QByteArray& startFolder = QByteArray());

    // Selects the start folder in the tree, and so lists it, unless a folder has been chosen before. The
    // window calls it once the user is known, so the first listing never runs under the login dialog.
    void startBrowsing();

    [[nodiscard]] ShellTreeView* shellTreeView() const { return mShellTreeView; }
    [[nodiscard]] ImageSelector* imageSelector() const { return mImageSelector; }
    [[nodiscard]] QSplitter* splitter() const { return mSplitter; }

    // Selects folder in the tree and lists it, also when it is already the selected node. A path the tree
    // does not hold (not a folder) is listed as it is, which empties the list.
    void setFolder(const QByteArray& folder);
    // Lists folder into the thumbnail list: the listing step of ShellTreeViewChange.
    void listFolder(const QByteArray& folder);

   signals:
    void photoChosen(const QByteArray& path);

   public slots:
    void ShellTreeViewChange(const QModelIndex& node);
    void ImageSelectorImageSelect(int index);
    void ImageSelectorMouseEnter();

   private:
    widgets::WaitIndicator& mWait;
    ShellTreeView* mShellTreeView;
    QSplitter* mSplitter;
    ImageSelector* mImageSelector;
    bool mListing = false;
    QByteArray mPendingFolder;
    bool mHasPendingFolder = false;
    QByteArray mStartFolder;
    bool mStartPending = true;
};

}  // namespace tessaly::browse::ui
