#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QTreeView>

namespace tessaly::browse::ui {

class FolderTreeModel;

// A folder-only tree of the whole file system that follows changes on disk by itself. Selecting a node expands
// it and collapses the branch selected before; every change of the selected node is reported (nodeChosen), also
// a change to no node. Folder paths are the file system's bytes, whatever their names' encoding.
class FolderTree : public QTreeView {
    Q_OBJECT
   public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The folder path of a node; empty for none.
    [[nodiscard]] QByteArray folderPath(const QModelIndex& node) const;
    // The node of a folder path, listing the folders on the way; invalid when the tree has no such folder.
    [[nodiscard]] QModelIndex nodeOf(const QByteArray& folderPath) const;
    // Opens the branches down to the node and selects it (which reports the change when it is a new node).
    void selectNode(const QModelIndex& node);
    [[nodiscard]] FolderTreeModel* folderModel() const { return mModel; }

    // The folder the tree starts at: the user's desktop folder, or the home folder where there is none.
    [[nodiscard]] static QByteArray startFolder();

   signals:
    void nodeChosen(const QModelIndex& node);

   protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

   private:
    void settleCurrentChange(const QModelIndex& current, const QModelIndex& previous);

    FolderTreeModel* mModel;
    // Set while the model rearranges its rows; a change of the current node then is settled afterwards.
    int mModelChanging = 0;
    bool mSettlePending = false;
    QPersistentModelIndex mUnsettledPrevious;
};

}  // namespace tessaly::browse::ui
