#include "folder_tree.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QTimer>

#include "browse/ui/folder_tree_model.h"
#include "browse/user_folders.h"

namespace tessaly::browse::ui {

namespace {

bool isSelfOrAncestorOf(const QModelIndex& candidate, QModelIndex node) {
    for (; node.isValid(); node = node.parent()) {
        if (node == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), mModel(new FolderTreeModel(QByteArrayLiteral("/"), this)) {
    setObjectName(QStringLiteral("folderTree"));
    setAccessibleName(QStringLiteral("폴더"));

    // connected() before the view and its selection model connect theirs, so the flag is up before the current
    // node moves off rows that are going away (the model only ever inserts and removes rows).
    connect(mModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++mModelChanging; });
    connect(mModel, &QAbstractItemModel::rowsRemoved, this, [this] { --mModelChanging; });
    setModel(mModel);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setIndentation(19);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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

QByteArray FolderTree::folderPath(const QModelIndex& node) const {
    return mModel->folderPath(node);
}

QModelIndex FolderTree::nodeOf(const QByteArray& folderPath) const {
    return mModel->indexOf(folderPath);
}

void FolderTree::selectNode(const QModelIndex& node) {
    if (!node.isValid()) {
        return;
    }
    for (QModelIndex parent = node.parent(); parent.isValid(); parent = parent.parent()) {
        expand(parent);
    }
    setCurrentIndex(node);
    scrollTo(node);
}

QByteArray FolderTree::startFolder() {
    return QByteArray::fromStdString(browse::startFolder());
}

void FolderTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (mModelChanging > 0 || mSettlePending) {
        // The current node moved because its folder went away. Folding branches or listing photos (whose wait
        // runs the event loop) in the middle of the model's change would work on rows that are half removed.
        if (!mSettlePending) {
            mSettlePending = true;
            mUnsettledPrevious = previous;
            QTimer::singleShot(0, this, [this] {
                mSettlePending = false;
                settleCurrentChange(currentIndex(), mUnsettledPrevious);
            });
        }
        return;
    }
    settleCurrentChange(current, previous);
}

void FolderTree::settleCurrentChange(const QModelIndex& current, const QModelIndex& previous) {
    // Automatic expansion: the branch left is folded away, the node chosen is opened.
    for (QModelIndex node = previous; node.isValid() && !isSelfOrAncestorOf(node, current); node = node.parent()) {
        collapse(node);
    }
    if (current.isValid()) {
        expand(current);
    }
    emit nodeChosen(current);
}

void FolderTree::focusInEvent(QFocusEvent* event) {
    if (!currentIndex().isValid()) {
        // An item view given the focus without a current node makes its first row current, which here would
        // list the first drive's photos over the folder being shown. The arrow keys still reach the first row.
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
        return;
    }
    QTreeView::focusInEvent(event);
}

}  // namespace tessaly::browse::ui
