#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QTimer>

#include "browse/folder_watcher.h"

class QSocketNotifier;

namespace tessaly::browse::ui {

// The folders under one top folder ("/" for the whole file system) as a tree whose one top node is that folder.
// Each node keeps its path as the file
// system's bytes, so folders whose names are not UTF-8 show (by their display text) and open like any other.
// A node's subfolders are listed when it is first expanded (hidden ones left out, links to folders followed),
// in the order names are shown (sortByShownName). Listed folders are watched: folders made, moved or removed on
// disk show up by themselves, a node's rows being inserted and removed, never reset. Where the system gives no
// watcher, the tree still works and takes in a folder made since when it is looked up (indexOf).
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
   public:
    enum Role {
        FolderPathRole = Qt::UserRole + 1,  // QByteArray
    };

    explicit FolderTreeModel(const QByteArray& topFolder = QByteArrayLiteral("/"), QObject* parent = nullptr);
    ~FolderTreeModel() override;

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The path of a node; empty for none.
    [[nodiscard]] QByteArray folderPath(const QModelIndex& node) const;
    // The node of an absolute or relative folder path, listing the folders on the way down as needed. Invalid
    // when the tree has no such folder: not a folder, hidden, or not below the top folder.
    [[nodiscard]] QModelIndex indexOf(const QByteArray& path);

   private:
    struct Node;

    [[nodiscard]] Node* nodeOf(const QModelIndex& index) const;
    [[nodiscard]] QModelIndex indexOfNode(const Node* node) const;
    // The components of path below the top folder; none when path is not there.
    [[nodiscard]] std::optional<std::vector<std::string>> componentsBelowTop(const std::string& path) const;
    [[nodiscard]] Node* findListedNode(const std::string& path) const;
    void list(Node& node);
    void refreshNode(Node& node);
    void forgetSubtree(const Node& node);
    void takeWatcherChanges();
    void refreshChangedFolders();

    std::vector<std::string> mTopComponents;
    std::unique_ptr<Node> mRoot;  // invisible; its one child is the top folder
    std::optional<FolderWatcher> mWatcher;
    QSocketNotifier* mNotifier = nullptr;
    std::vector<std::string> mChangedFolders;
    QTimer mRefreshTimer;
    int mChanging = 0;  // rows going in or out, notifications included
    QIcon mFolderIcon;
};

}  // namespace tessaly::browse::ui
