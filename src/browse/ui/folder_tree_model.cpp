/*
 * Builds a lazily listed tree of the folders below one top folder for Qt views, and keeps it in
 * step with the disk. Nodes hold their own path bytes, their row and their children; each Qt index
 * carries a Node pointer, and the invisible root maps to the invalid index. A node is listed on
 * its first fetchMore, or when indexOf walks through it, and listing also starts watching its
 * folder. Watcher reports reach takeWatcherChanges through a socket notifier and are gathered for
 * kRefreshDelayMs. refreshChangedFolders then updates each listed folder with row inserts and
 * removals, while mChanging counts those changes so that no listing starts inside one.
 */
#include "folder_tree_model.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>

#include <QFileIconProvider>
#include <QSocketNotifier>

#include "browse/file_names.h"
#include "browse/folder_listing.h"

namespace tessaly::browse::ui {

namespace {

// Changes on disk come in bursts (a copy makes many folders at once): they are gathered this long and each
// changed folder is listed again once.
constexpr int kRefreshDelayMs = 100;

// Asks again with a buffer twice as large each time getcwd reports ERANGE (buffer too small); any
// other failure gives "/".
std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// path made absolute (against the working folder) and split into its components, "." and ".." resolved as
// written, without following links.
std::vector<std::string> absoluteComponents(const std::string& path) {
    // A relative path is read after the working folder's components, so with working folder
    // "/home/u" the path "a/../b" gives home, u, b; a ".." at the top is dropped, so "/../x" gives
    // just x.
    std::string_view rest = path;
    std::string base;
    if (rest.empty() || rest.front() != '/') {
        base = currentFolder();
    }
    std::vector<std::string> components;
    for (const std::string_view part : {std::string_view(base), rest}) {
        std::string_view remaining = part;
        while (!remaining.empty()) {
            const std::size_t slash = remaining.find('/');
            const std::string_view component = remaining.substr(0, slash);
            remaining = slash == std::string_view::npos ? std::string_view() : remaining.substr(slash + 1);
            // Empty components come from doubled or trailing slashes, so "a//b/" gives a and b.
            if (component.empty() || component == ".") {
                continue;
            }
            if (component == "..") {
                if (!components.empty()) {
                    components.pop_back();
                }
                continue;
            }
            components.emplace_back(component);
        }
    }
    return components;
}

// Counts a change of rows in progress, from its begin to the end of its notifications.
class ChangeScope {
   public:
    // The count goes down on scope exit, so every way out of a change leaves it as it was.
    explicit ChangeScope(int& count) : mCount(count) { ++mCount; }
    ~ChangeScope() { --mCount; }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

   private:
    int& mCount;
};

}  // namespace

// A row of the tree. row is its place in parent->children and indexes are made from it; listed
// tells whether the children were read from disk, and an unlisted node has none yet.
struct FolderTreeModel::Node {
    std::string name;  // the file system's bytes; for the top node the last component of its path, or "/"
    std::string path;
    QString text;  // what the tree shows
    Node* parent = nullptr;
    int row = 0;
    bool listed = false;
    std::vector<std::unique_ptr<Node>> children;

    // A linear search by exact bytes; nullptr when no child has that name.
    [[nodiscard]] Node* child(std::string_view childName) const {
        for (const auto& c : children) {
            if (c->name == childName) {
                return c.get();
            }
        }
        return nullptr;
    }
    // After inserting or erasing at first, the children from there on have shifted: erasing rows 1
    // and 2 of five moves the last two to rows 1 and 2.
    void renumberFrom(std::size_t first) {
        for (std::size_t i = first; i < children.size(); ++i) {
            children[i]->row = static_cast<int>(i);
        }
    }
};

FolderTreeModel::FolderTreeModel(const QByteArray& topFolder, QObject* parent)
    : QAbstractItemModel(parent), mRoot(std::make_unique<Node>()) {
    // The root counts as listed, so hasChildren reports its one child and fetchMore never lists
    // it.
    mRoot->listed = true;
    auto top = std::make_unique<Node>();
    // An empty top folder stands for "/".
    mTopComponents = absoluteComponents(topFolder.isEmpty() ? std::string("/") : topFolder.toStdString());
    std::string path(1, '/');
    // The path is rebuilt from the resolved components, with a slash before each but the first
    // because it already starts as "/": home and u give "/home/u", and no components leave "/",
    // which then also becomes the top node's name.
    for (std::size_t i = 0; i < mTopComponents.size(); ++i) {
        path.append(i > 0 ? 1 : 0, '/').append(mTopComponents[i]);
    }
    top->name = mTopComponents.empty() ? path : mTopComponents.back();
    top->path = std::move(path);
    top->text = QString::fromStdString(displayFileName(top->path));
    top->parent = mRoot.get();
    mRoot->children.push_back(std::move(top));
    // One icon, shared by every row through DecorationRole.
    mFolderIcon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);

    try {
        mWatcher.emplace();
    } catch (const FolderWatchError& error) {
        // The tree still works; it only takes in changes on disk when a path is looked up.
        qWarning("%s", error.what());
    }
    if (mWatcher) {
        // Read readiness on the watcher's descriptor means it has changes to hand over.
        mNotifier = new QSocketNotifier(mWatcher->fd(), QSocketNotifier::Read, this);
        connect(mNotifier, &QSocketNotifier::activated, this, [this] { takeWatcherChanges(); });
    }
    // Single shot, started by the first change of a burst and not restarted, so the burst is
    // refreshed once, 100 ms after it began.
    mRefreshTimer.setSingleShot(true);
    mRefreshTimer.setInterval(kRefreshDelayMs);
    connect(&mRefreshTimer, &QTimer::timeout, this, [this] { refreshChangedFolders(); });
}

FolderTreeModel::~FolderTreeModel() {
    // The notifier goes before the watcher closes the descriptor it waits on.
    delete mNotifier;
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    // An invalid index, or one from another model, gives nullptr instead of a pointer cast from a
    // foreign internal pointer.
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOfNode(const Node* node) const {
    // The root is what Qt calls the invalid index, so both it and nullptr give {}.
    if (node == nullptr || node == mRoot.get()) {
        return {};
    }
    return createIndex(node->row, 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists; a row out of range gives the invalid index.
    const Node* node = parent.isValid() ? nodeOf(parent) : mRoot.get();
    if (node == nullptr || column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) {
        return {};
    }
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node != nullptr ? indexOfNode(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 items have rows.
    if (parent.column() > 0) {
        return 0;
    }
    const Node* node = parent.isValid() ? nodeOf(parent) : mRoot.get();
    return node != nullptr ? static_cast<int>(node->children.size()) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (node == nullptr) {
        return {};
    }
    switch (role) {
        // The view shows the listed caption; the tooltip and description give the full path in
        // display form, and FolderPathRole gives its raw bytes.
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return node->text;
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return QString::fromStdString(displayFileName(node->path));
        case Qt::DecorationRole:
            return mFolderIcon;
        case FolderPathRole:
            return QByteArray::fromStdString(node->path);
        default:
            return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    // Rows can be selected but never edited.
    return nodeOf(index) != nullptr ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = parent.isValid() ? nodeOf(parent) : mRoot.get();
    // Not listed yet: it may have subfolders, and expanding it finds out.
    return node != nullptr && (!node->listed || !node->children.empty());
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // Not while rows are going in or out: whoever reacts to that change would nest a second change inside it.
    return node != nullptr && !node->listed && mChanging == 0;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        // canFetchMore is checked again, since fetchMore can also be called directly.
        list(*nodeOf(parent));
    }
}

QByteArray FolderTreeModel::folderPath(const QModelIndex& node) const {
    const Node* n = nodeOf(node);
    return n != nullptr ? QByteArray::fromStdString(n->path) : QByteArray();
}

// Walks down one component at a time. With top "/", the path "/home/u" lists the top and home as
// needed, then finds u among home's children.
QModelIndex FolderTreeModel::indexOf(const QByteArray& path) {
    if (path.isEmpty()) {
        return {};
    }
    const std::optional<std::vector<std::string>> below = componentsBelowTop(path.toStdString());
    if (!below) {
        return {};
    }
    // The walk starts at the top folder, the root's only child.
    Node* node = mRoot->children.front().get();
    for (const std::string& component : *below) {
        const bool listedBefore = node->listed;
        if (!listedBefore) {
            // A child still missing right after a fresh listing is not on disk, so no refresh
            // follows.
            list(*node);
        }
        Node* child = node->child(component);
        if (child == nullptr && listedBefore) {
            // Made since the node was listed, and its change not yet taken in.
            refreshNode(*node);
            child = node->child(component);
        }
        if (child == nullptr) {
            return {};
        }
        node = child;
    }
    return indexOfNode(node);
}

void FolderTreeModel::list(Node& node) {
    // Watched before it is read, so nothing made in between goes unnoticed.
    if (mWatcher) {
        mWatcher->watch(node.path);
    }
    // The folders come in display order, so the push order below gives the rows.
    std::vector<ListedFolder> folders = listSubfolders(node.path);
    node.listed = true;
    // An empty folder still counts as listed, so hasChildren then reports no children and no rows
    // are announced.
    if (folders.empty()) {
        return;
    }
    // Raised through endInsertRows, because views react to rowsInserted.
    const ChangeScope changing(mChanging);
    beginInsertRows(indexOfNode(&node), 0, static_cast<int>(folders.size()) - 1);
    for (ListedFolder& folder : folders) {
        auto child = std::make_unique<Node>();
        child->name = std::move(folder.name);
        child->path = std::move(folder.path);
        child->text = QString::fromStdString(folder.caption);
        child->parent = &node;
        child->row = static_cast<int>(node.children.size());
        node.children.push_back(std::move(child));
    }
    endInsertRows();
}

// Brings a listed node's rows up to date with the folder in two passes, removals first and then
// inserts; an unlisted node is left until it is expanded.
void FolderTreeModel::refreshNode(Node& node) {
    if (!node.listed) {
        return;
    }
    if (mWatcher) {
        mWatcher->watch(node.path);  // again, where the folder was made anew
    }
    std::vector<ListedFolder> now = listSubfolders(node.path);
    const QModelIndex parent = indexOfNode(&node);

    std::unordered_set<std::string> present;
    for (const ListedFolder& folder : now) {
        present.insert(folder.name);
    }
    // Rows gone from disk leave in runs, from the last; whatever is selected in them moves off with the view.
    for (int last = static_cast<int>(node.children.size()) - 1; last >= 0; --last) {
        if (present.contains(node.children[static_cast<std::size_t>(last)]->name)) {
            continue;
        }
        int first = last;
        // Grows the run upward while the rows before it are gone too. With rows a, b, c, d and
        // only a and d present, c starts the run, first goes to 1, and rows 1 to 2 go in one
        // removal; last becomes 1, and the loop's decrement continues at row 0.
        while (first > 0 && !present.contains(node.children[static_cast<std::size_t>(first) - 1]->name)) {
            --first;
        }
        const ChangeScope changing(mChanging);
        beginRemoveRows(parent, first, last);
        for (int row = first; row <= last; ++row) {
            // The watches on the removed folders, and on every listed folder under them, end
            // before their nodes are freed.
            forgetSubtree(*node.children[static_cast<std::size_t>(row)]);
        }
        node.children.erase(node.children.begin() + first, node.children.begin() + last + 1);
        node.renumberFrom(static_cast<std::size_t>(first));
        endRemoveRows();
        last = first;
    }

    // The rows left are in the listing's order already: new folders go in between them, in runs.
    std::size_t row = 0;
    for (std::size_t i = 0; i < now.size();) {
        // A matching name means the row stays, and both positions move on.
        if (row < node.children.size() && node.children[row]->name == now[i].name) {
            ++row;
            ++i;
            continue;
        }
        std::size_t end = i;
        // A run of new names lasts until the next kept row's name, or to the end of the listing.
        // With rows a, d and listing a, b, c, d, e, b and c go in at rows 1 to 2, and e at row 4.
        while (end < now.size() && (row >= node.children.size() || node.children[row]->name != now[end].name)) {
            ++end;
        }
        const ChangeScope changing(mChanging);
        beginInsertRows(parent, static_cast<int>(row), static_cast<int>(row + (end - i)) - 1);
        std::vector<std::unique_ptr<Node>> added;
        for (std::size_t k = i; k < end; ++k) {
            auto child = std::make_unique<Node>();
            child->name = std::move(now[k].name);
            child->path = std::move(now[k].path);
            child->text = QString::fromStdString(now[k].caption);
            child->parent = &node;
            added.push_back(std::move(child));
        }
        node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(row),
                             std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
        // The rows after the run shift down by its length.
        node.renumberFrom(row);
        endInsertRows();
        row += end - i;
        i = end;
    }
}

// Unlisted nodes were never watched and have no children.
void FolderTreeModel::forgetSubtree(const Node& node) {
    if (mWatcher && node.listed) {
        mWatcher->unwatch(node.path);
    }
    for (const auto& child : node.children) {
        forgetSubtree(*child);
    }
}

// With top components home, u: "/home/u/p" gives p, "/home/u" gives an empty list (the top
// itself), and "/home" or "/home/v" gives nullopt.
std::optional<std::vector<std::string>> FolderTreeModel::componentsBelowTop(const std::string& path) const {
    std::vector<std::string> components = absoluteComponents(path);
    if (components.size() < mTopComponents.size() ||
        !std::equal(mTopComponents.begin(), mTopComponents.end(), components.begin())) {
        return std::nullopt;
    }
    components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(mTopComponents.size()));
    return components;
}

// Follows only the nodes already in the tree, with no listing or refresh. An unlisted folder gives
// nullptr, since its rows will be read fresh when it is expanded.
FolderTreeModel::Node* FolderTreeModel::findListedNode(const std::string& path) const {
    const std::optional<std::vector<std::string>> below = componentsBelowTop(path);
    if (!below) {
        return nullptr;
    }
    Node* node = mRoot->children.front().get();
    for (const std::string& component : *below) {
        node = node->child(component);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node->listed ? node : nullptr;
}

void FolderTreeModel::takeWatcherChanges() {
    // A folder already waiting is not added twice, so it is listed again only once per batch.
    for (std::string& path : mWatcher->takeChangedFolders()) {
        if (std::find(mChangedFolders.begin(), mChangedFolders.end(), path) == mChangedFolders.end()) {
            mChangedFolders.push_back(std::move(path));
        }
    }
    if (!mChangedFolders.empty() && !mRefreshTimer.isActive()) {
        mRefreshTimer.start();
    }
}

void FolderTreeModel::refreshChangedFolders() {
    // The batch is taken first, so changes noted while refreshing wait for the next timer run;
    // clear leaves the moved-from vector surely empty.
    std::vector<std::string> changed = std::move(mChangedFolders);
    mChangedFolders.clear();
    // Parents first: a folder removed with its parent is then no longer there to list.
    std::stable_sort(changed.begin(), changed.end(), [](const std::string& a, const std::string& b) {
        // Depth is the slash count, so "/a" (1) sorts before "/a/b" (2); stable_sort keeps arrival
        // order among equal depths.
        return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& path : changed) {
        // Folders no longer in the tree, or never listed, are skipped.
        if (Node* node = findListedNode(path)) {
            refreshNode(*node);
        }
    }
}

}  // namespace tessaly::browse::ui
