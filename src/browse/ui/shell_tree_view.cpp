/*
 * Shows the file system's folders as a one-column tree over a QFileSystemModel watched from the
 * root, and turns the tree's current node into the Change signal. Moving the current node folds
 * away the branch the old node sat in, up to the nearest ancestor it shares with the new node, and
 * opens the new node, so only the path to the chosen folder stays expanded. folderPath and nodeOf
 * convert between nodes and paths, and selectNode opens every ancestor before making a node
 * current. startFolder picks the desktop, or the home folder when there is none.
 */
#include "shell_tree_view.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStandardPaths>

namespace tessaly::browse::ui {

namespace {

// True when candidate is node itself or one of its ancestors; walks up node's parents until the
// invalid index above the top level.
bool isSelfOrAncestorOf(const QModelIndex& candidate, QModelIndex node) {
    for (; node.isValid(); node = node.parent()) {
        if (node == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

ShellTreeView::ShellTreeView(QWidget* parent) : QTreeView(parent), mModel(new QFileSystemModel(this)) {
    setObjectName(QStringLiteral("ShellTreeView"));
    setAccessibleName(QStringLiteral("폴더"));

    // Folders and drives only, without the . and .. entries, so files never appear as nodes.
    mModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    mModel->setReadOnly(true);
    // Watching from the root keeps the whole tree current: new, moved and removed folders show up by themselves.
    mModel->setRootPath(QDir::rootPath());
    setModel(mModel);
    // Only the name column stays; with the header hidden too, the tree reads as a plain folder
    // list.
    for (int column = 1; column < mModel->columnCount(); ++column) {
        hideColumn(column);
    }
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setIndentation(19);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Column 0 takes its contents' width rather than stretching, so long folder names bring up the
    // horizontal scroll bar instead of being cut.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(234, 242, 251));
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    QFont treeFont(QStringLiteral("MS Sans Serif"));
    treeFont.setPointSize(8);
    setFont(treeFont);
}

QString ShellTreeView::folderPath(const QModelIndex& node) const {
    return node.isValid() ? mModel->filePath(node) : QString();
}

// An empty path, or one that is not an existing folder, gives the invalid index; otherwise the
// absolute path is looked up, so a relative path resolves against the current directory.
QModelIndex ShellTreeView::nodeOf(const QString& folderPath) const {
    const QFileInfo info(folderPath);
    if (folderPath.isEmpty() || !info.isDir()) {
        return {};
    }
    return mModel->index(info.absoluteFilePath());
}

void ShellTreeView::selectNode(const QModelIndex& node) {
    if (!node.isValid()) {
        return;
    }
    // Every ancestor is expanded first, so the node lies in an open branch before it becomes
    // current and is scrolled to.
    for (QModelIndex parent = node.parent(); parent.isValid(); parent = parent.parent()) {
        expand(parent);
    }
    setCurrentIndex(node);
    scrollTo(node);
}

// Falls back to the home folder when there is no desktop location or it is not an existing folder.
QString ShellTreeView::startFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) {
        return desktop;
    }
    return QDir::homePath();
}

void ShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Automatic expansion: the branch left is folded away, the node chosen is opened.
    for (QModelIndex node = previous; node.isValid() && !isSelfOrAncestorOf(node, current); node = node.parent()) {
        collapse(node);
    }
    if (current.isValid()) {
        expand(current);
    }
    // Emitted after the expansion changes, also when current is invalid.
    emit Change(current);
}

}  // namespace tessaly::browse::ui
