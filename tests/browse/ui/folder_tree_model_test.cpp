#include "browse/ui/folder_tree_model.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QAbstractItemModelTester>
#include <QtTest>

#include "support/temp_dir.h"

using tessaly::browse::ui::FolderTreeModel;
namespace fs = std::filesystem;

namespace {

const std::string kCp949Photos = "\xbb\xe7\xc1\xf8";  // 사진
const std::string kCp949Trip = "\xbf\xa9\xc7\xe0";    // 여행

QByteArray bytesOf(const fs::path& path) {
    return QByteArray::fromStdString(path.string());
}

QStringList childTexts(const QAbstractItemModel& model, const QModelIndex& node) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(node); ++row) {
        texts << model.index(row, 0, node).data().toString();
    }
    return texts;
}

}  // namespace

// The model under Qt's own model tester, which checks every row insertion and removal against what the model
// reports before and after, and walks the whole tree (listing every folder) for parent and index consistency.
class FolderTreeModelTest : public QObject {
    Q_OBJECT
   private slots:
    void init() {
        mDir = std::make_unique<tessaly::testing::TempDir>();
        fs::create_directories(*mDir / "a" / "x");
        fs::create_directories(*mDir / "a" / "y");
        fs::create_directories(*mDir / "b");
        fs::create_directories(*mDir / kCp949Photos / kCp949Trip);
        fs::create_directories(*mDir / ".hidden" / "inside");
        fs::create_directory_symlink(*mDir / "a", *mDir / "link");
        std::ofstream(*mDir / "file.jpg") << "x";
    }
    void cleanup() { mDir.reset(); }

    void listsFoldersByTheirBytesInShownOrder() {
        FolderTreeModel model(bytesOf(mDir->path()));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex top = model.index(0, 0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.folderPath(top), bytesOf(mDir->path()));

        QCOMPARE(childTexts(model, top), QStringList({"a", "b", "link", "사진"}));
        const QModelIndex korean = model.index(3, 0, top);
        QCOMPARE(korean.data(FolderTreeModel::FolderPathRole).toByteArray(), bytesOf(*mDir / kCp949Photos));
        QCOMPARE(korean.data(Qt::AccessibleTextRole).toString(), QStringLiteral("사진"));
        QCOMPARE(childTexts(model, korean), QStringList({"여행"}));
        QCOMPARE(childTexts(model, model.index(2, 0, top)), QStringList({"x", "y"}));  // a link is followed
        QVERIFY2(!model.hasChildren(model.index(1, 0, top)), "b, once listed, has no subfolders");
    }

    void findsNodesByPath_data() {
        // "@" stands for the test's folder, which is made for each row.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("found");  // empty: no node
        const QByteArray deep = QByteArray::fromStdString("@/" + kCp949Photos + "/" + kCp949Trip);
        QTest::newRow("top") << QByteArray("@") << QByteArray("@");
        QTest::newRow("deep, not yet listed") << deep << deep;
        QTest::newRow("doubled and trailing slashes") << QByteArray("@//a//x/") << QByteArray("@/a/x");
        QTest::newRow("dot and dot-dot") << QByteArray("@/a/./x/../y") << QByteArray("@/a/y");
        QTest::newRow("through a link") << QByteArray("@/link/x") << QByteArray("@/link/x");
        QTest::newRow("hidden") << QByteArray("@/.hidden/inside") << QByteArray();
        QTest::newRow("a file") << QByteArray("@/file.jpg") << QByteArray();
        QTest::newRow("missing") << QByteArray("@/missing") << QByteArray();
        QTest::newRow("above the top") << QByteArray("@/..") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void findsNodesByPath() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, found);
        const QByteArray dir = bytesOf(mDir->path());
        FolderTreeModel model(dir);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex node = model.indexOf(path.replace('@', dir));
        QCOMPARE(model.folderPath(node), found.replace('@', dir));
    }

    // Made, removed and renamed on disk, at several levels at once: the rows follow, each change checked by the
    // tester, and a branch removed with listed folders below it goes whole.
    void followsChangesOnDisk() {
        FolderTreeModel model(bytesOf(mDir->path()));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QPersistentModelIndex top = model.index(0, 0);
        const QPersistentModelIndex a = model.indexOf(bytesOf(*mDir / "a"));
        QCOMPARE(childTexts(model, a), QStringList({"x", "y"}));

        fs::create_directory(*mDir / "a" / "w");
        fs::create_directory(*mDir / "a" / "z");
        fs::remove(*mDir / "a" / "x");
        fs::rename(*mDir / "b", *mDir / "c");
        fs::create_directory(*mDir / "0");
        fs::create_directory(*mDir / "d");
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(model, top), QStringList({"0", "a", "c", "d", "link", "사진"}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(model, a), QStringList({"w", "y", "z"}), 10000);

        fs::remove_all(*mDir / kCp949Photos);
        fs::remove_all(*mDir / "a");
        // The link to a, dangling now, is no folder any more.
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(model, top), QStringList({"0", "c", "d"}), 10000);
        QVERIFY(!a.isValid());
        // Made anew under the same name: listed again from disk, not from what was there before.
        fs::create_directories(*mDir / "a" / "new");
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(model, top), QStringList({"0", "a", "c", "d", "link"}), 10000);
        const QModelIndex madeAnew = model.indexOf(bytesOf(*mDir / "a"));
        QVERIFY(model.canFetchMore(madeAnew));
        model.fetchMore(madeAnew);  // as a view does on expanding it
        QCOMPARE(childTexts(model, madeAnew), QStringList({"new"}));
    }

   private:
    std::unique_ptr<tessaly::testing::TempDir> mDir;
};

QTEST_MAIN(FolderTreeModelTest)
#include "folder_tree_model_test.moc"
