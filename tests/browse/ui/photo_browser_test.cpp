/*
 * Qt Test cases for the photo browser panel: the thumbnail list (PhotoList), the folder tree
 * (FolderTree) and the PhotoBrowser that joins them and emits photoChosen. Most cases fill a
 * temporary folder with generated JPEGs, pass its path to the panel as raw file-system bytes, list
 * it with listFolder, setFolder or startBrowsing, and then drive keys, clicks or disk changes
 * while QSignalSpy counts photoActivated, photoChosen, nodeChosen or thumbnailsDone. Thumbnails
 * are made in the background, so checks on pictures wait with QTRY_* until thumbnailsToCome
 * reaches zero. Cells are taken as 130 pixels square on a 134-pixel pitch with a 4-pixel margin,
 * and many sizes below are built from those numbers.
 */
#include "browse/ui/photo_browser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include "browse/thumbnail_cache.h"
#include "browse/ui/folder_tree.h"
#include "browse/ui/photo_list.h"
#include "browse/ui/thumbnail_delegate.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using tessaly::browse::ui::FolderTree;
using tessaly::browse::ui::PhotoBrowser;
using tessaly::browse::ui::PhotoList;
using tessaly::imaging::Bitmap;
namespace fs = std::filesystem;

namespace {

// Thumbnails go to a cache of this test run's own, never the user's.
std::shared_ptr<const tessaly::browse::ThumbnailCache> testCache() {
    // Function-local statics: the folder and the cache inside it are made on the first call and
    // shared by every test that calls this for the rest of the run. The folder is constructed
    // first, so it is destroyed after the cache.
    static tessaly::testing::TempDir folder;
    static const auto cache = std::make_shared<const tessaly::browse::ThumbnailCache>(folder / "thumbnails");
    return cache;
}

// Names as Windows media and old cameras write them: not UTF-8.
const std::string kCp949Photo = "\xbb\xe7\xc1\xf8.jpg";  // 사진.jpg in CP949
const std::string kLatin1Photo = "caf\xe9.jpg";          // café.jpg in Latin-1
const std::string kCp949Folder = "\xbb\xe7\xc1\xf8";     // 사진

// A path as the file system holds it, whatever its names' encoding.
QByteArray bytesOf(const fs::path& path) {
    // fromStdString copies the path's bytes without decoding them, so names that are not valid
    // UTF-8 reach the panel unchanged. Comparisons against filePath and photoChosen below rely on
    // this.
    return QByteArray::fromStdString(path.string());
}

// The centre of the row's cell in viewport coordinates, which is the space the mouse helpers use
// when they are given the viewport widget.
QPoint centreOf(PhotoList& view, int row) {
    return view.visualRect(view.model()->index(row, 0)).center();
}

// A list of count placeholder items whose viewport is 3 columns wide and 2 whole rows high.
std::unique_ptr<PhotoList> makeList(int count) {
    auto view = std::make_unique<PhotoList>();
    // With the scroll bar's width added back, the client width is 4 + 3 * 134 + 20 = 426. That is
    // past the 406 needed for three columns and short of the 540 needed for four. The height 4 + 2
    // * 134 + 30 = 302 holds two whole rows, which gives the six-item page the key table relies
    // on.
    view->resize(4 + 3 * 134 + 20 + view->verticalScrollBar()->sizeHint().width(), 4 + 2 * 134 + 30);
    for (int i = 0; i < count; ++i) {
        // Each item has a unique path and caption and an empty QImage, so every cell is a
        // placeholder and no thumbnail work is involved.
        view->appendItem("/p/" + QByteArray::number(i) + ".jpg", QStringLiteral("%1.jpg").arg(i), QImage());
    }
    // Shown so the cells are laid out before tests read visualRect or send keys.
    view->show();
    return view;
}

void select(PhotoList& view, int row) {
    // ClearAndSelect makes the row both the current index and the only selected item. Callers
    // build their spies after this, so any signal it raises is not counted.
    view.selectionModel()->setCurrentIndex(view.model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

}  // namespace

// Each private slot is one test case, run by QTest in declaration order. Each case builds its own
// widgets and temporary folders.
class PhotoBrowserTest : public QObject {
    Q_OBJECT
   private slots:
    // QtTest calls a slot named X_data before X, then runs X once for each row added there,
    // reading the columns with QFETCH.
    void keysReportOnlyWhenTheSelectionMoves_data();
    void keysReportOnlyWhenTheSelectionMoves();
    void clickReportsAlsoOnTheSelectedItem();
    void pressAndMoveDragsThePhotoOutWithoutChoosing();
    void appendingSelectsWithoutReporting();
    void columnsFollowTheClientWidth_data();
    void columnsFollowTheClientWidth();
    void longCaptionIsCutAtItsFront();
    void mouseEnteringTheListTakesTheFocus();
    void listingShowsEveryItemAtOnceAndFillsInThePictures();
    void listingOpensAtTheTopWithTheFirstPhotoCurrent_data();
    void listingOpensAtTheTopWithTheFirstPhotoCurrent();
    void emptyOrMissingFolderEmptiesTheList();
    void choosingAThumbnailEmitsItsPath();
    void treeSelectionListsAndFoldsTheBranchLeft();
    void paneLayout();
    void startsAtTheStartFolder();
    void cellsShowPictureOrQuestionMarkInTheirFrames();
    void folderDeletedWhileShownLosesNothing();
    void folderChosenDuringAListingTakesOverAtOnce();
    void picturesFarOffScreenAreLetGoAndComeBack();
    void choosingBeforeThePictureCameWorks();
    void startFolderIsTheDesktopOrElseHome();
    void namesThatAreNotUtf8AreListedAndChosenByTheirBytes();
    void treeShowsFoldersWhoseNamesAreNotUtf8();
    void photosAndFoldersAreInNameOrder();
    void treeFollowsFoldersMadeAndRenamedOnDisk();
    void doubleClickIsOneChoice();
    void doubleClickThroughTheWindowSystemIsOneChoice();
};

void PhotoBrowserTest::keysReportOnlyWhenTheSelectionMoves_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("reported");  // -1: nothing reported
    QTest::addColumn<int>("selectedAfter");
    // 10 items in 3 columns, 2 whole rows visible: a page is 6 items.
    QTest::newRow("Left on first") << 0 << int(Qt::Key_Left) << -1 << 0;
    QTest::newRow("Right from first") << 0 << int(Qt::Key_Right) << 1 << 1;
    QTest::newRow("Left") << 4 << int(Qt::Key_Left) << 3 << 3;
    QTest::newRow("Right on last") << 9 << int(Qt::Key_Right) << -1 << 9;
    QTest::newRow("Up a row") << 7 << int(Qt::Key_Up) << 4 << 4;
    QTest::newRow("Up in first row") << 1 << int(Qt::Key_Up) << -1 << 1;
    QTest::newRow("Down a row") << 2 << int(Qt::Key_Down) << 5 << 5;
    QTest::newRow("Down past the end") << 8 << int(Qt::Key_Down) << -1 << 8;
    QTest::newRow("Home") << 5 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("Home on first") << 0 << int(Qt::Key_Home) << -1 << 0;
    QTest::newRow("End") << 5 << int(Qt::Key_End) << 9 << 9;
    QTest::newRow("End on last") << 9 << int(Qt::Key_End) << -1 << 9;
    // A page is 6 items, so 1 + 6 = 7. From 5 the page lands on 11 and is clamped to row 9, unlike
    // Down past the end, which stays put.
    QTest::newRow("PageDown") << 1 << int(Qt::Key_PageDown) << 7 << 7;
    QTest::newRow("PageDown clamps") << 5 << int(Qt::Key_PageDown) << 9 << 9;
    // 8 - 6 = 2. From 3 the page would reach -3 and is clamped to row 0.
    QTest::newRow("PageUp") << 8 << int(Qt::Key_PageUp) << 2 << 2;
    QTest::newRow("PageUp clamps") << 3 << int(Qt::Key_PageUp) << 0 << 0;
    QTest::newRow("PageUp on first") << 0 << int(Qt::Key_PageUp) << -1 << 0;
    // Return leaves the selection where it is yet reports the selected row: the one row where a
    // report comes without a move.
    QTest::newRow("Enter chooses the selected") << 4 << int(Qt::Key_Return) << 4 << 4;
    QTest::newRow("typing does not move") << 4 << int(Qt::Key_1) << -1 << 4;
}

void PhotoBrowserTest::keysReportOnlyWhenTheSelectionMoves() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, reported);
    QFETCH(int, selectedAfter);
    auto view = makeList(10);
    // These guard the geometry from makeList. If either value changed, the expected rows in the
    // table would no longer hold.
    QCOMPARE(view->columns(), 3);
    QCOMPARE(view->visibleRows(), 2);
    select(*view, start);
    // Attached after select, so only the key's report is counted.
    QSignalSpy spy(view.get(), &PhotoList::photoActivated);

    QTest::keyClick(view.get(), static_cast<Qt::Key>(key));

    if (reported < 0) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), reported);
    }
    QCOMPARE(view->selectedIndex(), selectedAfter);
    // The selection is scrolled into view.
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(selectedAfter, 0))));
}

void PhotoBrowserTest::clickReportsAlsoOnTheSelectedItem() {
    auto view = makeList(5);
    QSignalSpy spy(view.get(), &PhotoList::photoActivated);

    // Clicking the already selected row 1 a second time still reports it, so these two clicks give
    // two reports.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(*view, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(*view, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(*view, 3));
    // Beside the items (the gap between cells) nothing is chosen.
    const QRect first = view->visualRect(view->model()->index(0, 0));
    // cell.right() is left + 129, so right + 2 falls in the 4-pixel gap between cells 0 and 1, and
    // no item is hit.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(first.right() + 2, first.center().y()));
    // A right click on an item is no choice either, so the three reports all come from the three
    // left clicks on items.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centreOf(*view, 0));

    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(1).at(0).toInt(), 1);
    QCOMPARE(spy.at(2).at(0).toInt(), 3);
    QCOMPARE(view->selectedIndex(), 3);
}

// Pressing on a thumbnail and moving takes its photo out as a file (no choice); the drag carries the file's URI
// made from the path's bytes.
void PhotoBrowserTest::pressAndMoveDragsThePhotoOutWithoutChoosing() {
    // Records the row instead of starting a drag, so the press-and-move path can be checked
    // without a drag session.
    class RecordingSelector : public PhotoList {
       public:
        std::vector<int> dragged;

       protected:
        void startPhotoDrag(int row) override { dragged.push_back(row); }
    };
    RecordingSelector view;
    // Same size as makeList: three columns and two whole rows.
    view.resize(4 + 3 * 134 + 20 + view.verticalScrollBar()->sizeHint().width(), 4 + 2 * 134 + 30);
    view.appendItem("/photos/a b.jpg", "a b.jpg", QImage());
    // This item's path ends in kCp949Photo's raw bytes while its caption is Unicode, so the URI
    // checked below must come from the path bytes.
    view.appendItem(QByteArray("/photos/") + kCp949Photo.c_str(), "사진.jpg", QImage());
    view.show();
    QSignalSpy chosen(&view, &PhotoList::photoActivated);

    const QPoint second = centreOf(view, 1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, second);
    // The move of 30 pixels stays inside cell 1 (its centre is 65 from its left edge) and counts
    // as a drag gesture. The release that follows is not taken as a click.
    QTest::mouseMove(view.viewport(), second + QPoint(30, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, second + QPoint(30, 0));
    QCOMPARE(view.dragged, std::vector<int>{1});
    QCOMPARE(chosen.count(), 0);

    // mimeData hands back a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(view.model()->mimeData({view.model()->index(1, 0)}));
    // Each non-ASCII byte of the path is percent-escaped exactly as stored, and the entry ends
    // with CRLF, the text/uri-list line ending.
    QCOMPARE(mime->data(QStringLiteral("text/uri-list")), QByteArray("file:///photos/%BB%E7%C1%F8.jpg\r\n"));
    mime.reset(view.model()->mimeData({view.model()->index(0, 0)}));
    // The space in the path is escaped as %20.
    QCOMPARE(mime->data(QStringLiteral("text/uri-list")), QByteArray("file:///photos/a%20b.jpg\r\n"));
}

void PhotoBrowserTest::appendingSelectsWithoutReporting() {
    PhotoList view;
    QSignalSpy spy(&view, &PhotoList::photoActivated);
    // An empty list reports no selection as -1.
    QCOMPARE(view.selectedIndex(), -1);
    // appendItem returns the row the new item took. Both an empty image and a real one are
    // accepted.
    QCOMPARE(view.appendItem("/a/x.jpg", "x.jpg", QImage()), 0);
    QCOMPARE(view.appendItem("/a/y.jpg", "y.jpg", QImage(10, 10, QImage::Format_RGB32)), 1);
    // After two appends the newest item is selected, and none of this emits photoActivated.
    QCOMPARE(view.selectedIndex(), 1);
    view.clear();
    QCOMPARE(view.count(), 0);
    QCOMPARE(spy.count(), 0);
}

void PhotoBrowserTest::columnsFollowTheClientWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The expected columns equal (width - 4) / 134 rounded down, with at least one. 271 gives
    // 1.99, so 1; 272 = 4 + 2 * 134 gives 2; 406 = 4 + 3 * 134 gives 3; 700 gives 5.19, so 5.
    QTest::newRow("pane at minimum") << 166 << 1;
    QTest::newRow("just under two") << 271 << 1;
    QTest::newRow("two") << 272 << 2;
    QTest::newRow("just under three") << 405 << 2;
    QTest::newRow("three") << 406 << 3;
    QTest::newRow("five") << 700 << 5;
}

void PhotoBrowserTest::columnsFollowTheClientWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    PhotoList view;
    // Seven rows in one column overflow 600 pixels, so the scroll bar's width is added to leave
    // exactly width for the cells.
    view.resize(width + view.verticalScrollBar()->sizeHint().width(), 600);
    for (int i = 0; i < 7; ++i) {
        view.appendItem("/p/" + QByteArray::number(i) + ".jpg", QStringLiteral("%1.jpg").arg(i), QImage());
    }
    view.show();
    // Scrolled to the top so visualRect matches content positions, and processEvents lets the
    // layout settle after show.
    view.scrollToTop();
    QApplication::processEvents();
    QCOMPARE(view.clientWidth(), width);
    QCOMPARE(view.columns(), columns);
    // Qt's own layout puts the cells where the arithmetic says: 130 wide, 4 apart.
    for (int i = 0; i < 7; ++i) {
        const QRect cell = view.visualRect(view.model()->index(i, 0));
        QCOMPARE(cell.size(), QSize(130, 130));
        // Item i sits in column i % columns and row i / columns, each step 134 pixels on from the
        // 4-pixel margin. With 3 columns, item 4 sits at (138, 138).
        QCOMPARE(cell.left(), 4 + 134 * (i % columns));
        QCOMPARE(cell.top(), 4 + 134 * (i / columns));
    }
}

void PhotoBrowserTest::longCaptionIsCutAtItsFront() {
    const QFontMetrics metrics(QApplication::font());
    const QString name = QStringLiteral("아주 긴 사진 이름이 들어가는 파일 2026-12-11 여행 사진 마지막.jpg");
    const int width = 126;
    const QString shown = tessaly::browse::ui::elideCaptionFront(name, metrics, width);
    // The cut keeps the end of the name, with its extension, and puts the dots in front.
    QVERIFY(shown.startsWith(QStringLiteral("...")));
    // More than four characters of the name must remain after the three dots.
    QVERIFY(shown.size() > 3 + 4);
    QVERIFY(name.endsWith(shown.mid(3)));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // One more character would no longer fit.
    QVERIFY(metrics.horizontalAdvance("..." + name.right(shown.size() - 2)) > width);
    // A name that fits comes back unchanged, without dots.
    QCOMPARE(tessaly::browse::ui::elideCaptionFront(QStringLiteral("a.jpg"), metrics, width), QStringLiteral("a.jpg"));
}

void PhotoBrowserTest::mouseEnteringTheListTakesTheFocus() {
    tessaly::testing::TempDir dir;
    QWidget window;
    // The layout parents the panel and the line edit to window, which deletes them.
    auto* layout = new QHBoxLayout(&window);
    auto* panel = new PhotoBrowser(&window, bytesOf(dir.path()), testCache());
    auto* edit = new QLineEdit;
    layout->addWidget(panel);
    layout->addWidget(edit);
    window.show();
    // Focus only moves within an active window, so the test waits for activation before putting
    // focus on the line edit.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    // An enter event sent straight to the list, as if the pointer had crossed into it. All three
    // positions are the same point.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers synchronously, so the focus can be checked right after.
    QApplication::sendEvent(panel->photoList(), &enter);

    QVERIFY(panel->photoList()->hasFocus());
}

void PhotoBrowserTest::listingShowsEveryItemAtOnceAndFillsInThePictures() {
    tessaly::testing::TempDir dir;
    tessaly::testing::writeTestJpeg(dir / "one.jpg", tessaly::testing::makePatternBitmap(400, 300));
    // One landscape and one portrait picture; the upper-case extension must still count as a
    // photo.
    tessaly::testing::writeTestJpeg(dir / "TWO.JPG", tessaly::testing::makePatternBitmap(300, 400));
    // Two bytes that are no JPEG: the file is still listed, but its picture fails later.
    tessaly::testing::writeBytes(dir / "broken.jpg", {'n', 'o'});
    // Neither the hidden file nor the folder named like a photo is listed, which leaves the count
    // of 3 below.
    tessaly::testing::writeTestJpeg(dir / ".hidden.jpg", tessaly::testing::makePatternBitmap(50, 50));
    fs::create_directory(dir / "folder.jpg");
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    // The leftover item shows that a listing replaces what was there rather than adding to it.
    panel.photoList()->appendItem("/old/stale.jpg", "stale.jpg", QImage());
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);

    // The trailing slash must not be doubled: filePath below expects folder + "/" + caption.
    panel.listFolder(bytesOf(dir.path()) + "/");

    // Every item is there at once, the old ones gone; the pictures come later.
    PhotoList& list = *panel.photoList();
    // Checked without waiting, so the placeholders must all exist when listFolder returns.
    QCOMPARE(list.count(), 3);
    QStringList captions;
    for (int i = 0; i < list.count(); ++i) {
        captions << list.caption(i);
        // These captions are ASCII, so their UTF-8 bytes equal the name bytes on disk.
        QCOMPARE(list.filePath(i), bytesOf(dir.path()) + "/" + list.caption(i).toUtf8());
    }
    // In name order, letter case ignored.
    QCOMPARE(captions, QStringList({"broken.jpg", "one.jpg", "TWO.JPG"}));
    QCOMPARE(list.selectedIndex(), 0);  // the first item is framed

    // Pictures arrive from background work; QTRY_COMPARE keeps processing events until nothing is
    // pending.
    QTRY_COMPARE(panel.thumbnailsToCome(), 0);
    for (int i = 0; i < list.count(); ++i) {
        QCOMPARE(list.hasPicture(i), list.caption(i) != "broken.jpg");
    }
    // Sorting puts broken.jpg at row 0, and its state ends as Failed, not Pending.
    QCOMPARE(list.pictureState(0), tessaly::browse::ui::ThumbnailListModel::PictureState::Failed);
    // The progress label is hidden once no thumbnails are left to come.
    QVERIFY(!panel.findChild<QLabel*>(QStringLiteral("thumbnailProgress"))->isVisible());
    QCOMPARE(chosen.count(), 0);
}

// A folder opens at its beginning: the list at its top, the first photo the current one, where the keyboard goes
// on from; also after an earlier listing was scrolled to its end.
void PhotoBrowserTest::listingOpensAtTheTopWithTheFirstPhotoCurrent_data() {
    // scrolledBefore first lists folder a and presses End; sameFolder then lists a again instead
    // of b.
    QTest::addColumn<bool>("scrolledBefore");
    QTest::addColumn<bool>("sameFolder");
    QTest::newRow("first listing") << false << false;
    QTest::newRow("after another folder at its end") << true << false;
    QTest::newRow("the same folder again") << true << true;
}

void PhotoBrowserTest::listingOpensAtTheTopWithTheFirstPhotoCurrent() {
    QFETCH(bool, scrolledBefore);
    QFETCH(bool, sameFolder);
    tessaly::testing::TempDir dir;
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(dir / folder);
        for (int i = 0; i < 40; ++i) {
            char name[16];
            // Zero-padded names, so name order equals number order, p00 to p39.
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            tessaly::testing::writeTestJpeg(dir / folder / name, tessaly::testing::makePatternBitmap(16, 12));
        }
    }
    PhotoBrowser panel(nullptr, bytesOf(dir / "a"), testCache());
    // 300 by 600 shows far fewer than 40 cells, so End really scrolls.
    panel.resize(300, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    PhotoList& list = *panel.photoList();
    if (scrolledBefore) {
        panel.setFolder(bytesOf(dir / "a"));
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.selectedIndex(), 39);
        QVERIFY(list.verticalScrollBar()->value() > 0);
    }

    // Listing the same folder again must reset scroll and selection just as a new folder does.
    panel.setFolder(bytesOf(dir / (sameFolder ? "a" : "b")));

    QCOMPARE(list.count(), 40);
    // The scroll position is reset to the top, not kept from the End press.
    QCOMPARE(list.verticalScrollBar()->value(), 0);
    QCOMPARE(list.currentIndex().row(), 0);
    QCOMPARE(list.selectedIndex(), 0);
    QCOMPARE(list.visibleRange().first, 0);
    QVERIFY(list.viewport()->rect().contains(list.visualRect(list.model()->index(0, 0))));
    QSignalSpy chosen(&list, &PhotoList::photoActivated);
    // Right from row 0 reports row 1. That proves the keyboard continues from row 0, not from the
    // 39 left by End.
    QTest::keyClick(&list, Qt::Key_Right);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);
}

void PhotoBrowserTest::emptyOrMissingFolderEmptiesTheList() {
    tessaly::testing::TempDir dir;
    tessaly::testing::writeBytes(dir / "file.jpg", {'x'});
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    // Three targets: a folder holding a one-byte file, a path that is a plain file, and a path
    // that does not exist.
    for (const std::string& path : {dir.path().string(), (dir / "file.jpg").string(), (dir / "gone").string()}) {
        // A stale item before each call, so every setFolder must clear the list.
        panel.photoList()->appendItem("/old/stale.jpg", "stale.jpg", QImage());
        panel.setFolder(QByteArray::fromStdString(path));
        if (path == dir.path().string()) {
            QCOMPARE(panel.photoList()->count(), 1);  // file.jpg, as a placeholder
            QTRY_COMPARE(panel.thumbnailsToCome(), 0);
            // The one-byte file cannot be decoded, so it stays a placeholder once the work is
            // done.
            QVERIFY(!panel.photoList()->hasPicture(0));
        } else {
            // A plain file and a missing path both give an empty list with nothing queued, checked
            // without waiting.
            QCOMPARE(panel.photoList()->count(), 0);
            QCOMPARE(panel.thumbnailsToCome(), 0);
        }
    }
}

void PhotoBrowserTest::choosingAThumbnailEmitsItsPath() {
    tessaly::testing::TempDir dir;
    // A UTF-8 name with a space and Hangul letters.
    tessaly::testing::writeTestJpeg(dir / "사진 한장.jpg", tessaly::testing::makePatternBitmap(200, 150));
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    panel.resize(300, 500);
    panel.show();
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);
    panel.listFolder(bytesOf(dir.path()));
    PhotoList& list = *panel.photoList();
    QCOMPARE(list.count(), 1);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));

    QCOMPARE(chosen.count(), 1);
    // The value emitted is the full path in file-system bytes, not the caption.
    QCOMPARE(chosen.at(0).at(0).toByteArray(), bytesOf(dir / "사진 한장.jpg"));
}

void PhotoBrowserTest::treeSelectionListsAndFoldsTheBranchLeft() {
    tessaly::testing::TempDir dir;
    fs::create_directories(dir / "a" / "b" / "c");
    fs::create_directories(dir / "d");
    tessaly::testing::writeTestJpeg(dir / "d" / "x.jpg", tessaly::testing::makePatternBitmap(64, 48));
    const auto path = [&](const std::string& sub) { return bytesOf(dir / sub); };
    // The panel is built at a, but nothing is listed until setFolder.
    PhotoBrowser panel(nullptr, path("a"), testCache());
    FolderTree& tree = *panel.folderTree();
    QSignalSpy changes(&tree, &FolderTree::nodeChosen);

    panel.setFolder(path("a/b"));
    // setFolder selects the node in the tree, and that selection raises nodeChosen once.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(tree.folderPath(tree.currentIndex()), path("a/b"));
    // The chosen node and each of its ancestors are expanded.
    QVERIFY(tree.isExpanded(tree.nodeOf(path("a/b"))));
    QVERIFY(tree.isExpanded(tree.nodeOf(path("a"))));
    // a/b holds only a folder, so no photos are listed.
    QCOMPARE(panel.photoList()->count(), 0);

    // Chosen the way the user does: the tree's own selection.
    tree.setCurrentIndex(tree.nodeOf(path("d")));
    QCOMPARE(changes.count(), 2);
    // Moving to d folds the a and a/b branch that was open and opens d.
    QVERIFY(!tree.isExpanded(tree.nodeOf(path("a/b"))));
    QVERIFY(!tree.isExpanded(tree.nodeOf(path("a"))));
    QVERIFY(tree.isExpanded(tree.nodeOf(path("d"))));
    QCOMPARE(panel.photoList()->count(), 1);
    QCOMPARE(panel.photoList()->caption(0), QStringLiteral("x.jpg"));

    // Selecting the node that already is selected lists the folder again.
    QSignalSpy done(&panel, &PhotoBrowser::thumbnailsDone);
    panel.setFolder(path("d"));
    QCOMPARE(panel.photoList()->count(), 1);
    // thumbnailsDone fires once for the new listing, which shows the same path really is listed
    // again.
    QTRY_COMPARE(done.count(), 1);
}

void PhotoBrowserTest::paneLayout() {
    tessaly::testing::TempDir dir;
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    panel.resize(170, 600);
    panel.show();
    // The panel does not shrink below 170 pixels, and at that width the photo list fits a single
    // column.
    QCOMPARE(panel.minimumWidth(), 170);
    const auto* splitter = panel.findChild<QSplitter*>(QStringLiteral("folderSplitter"));
    QVERIFY(splitter != nullptr);
    QCOMPARE(splitter->handleWidth(), 6);
    QCOMPARE(splitter->sizes().at(0), 142);
    QCOMPARE(panel.folderTree()->indentation(), 19);
    QCOMPARE(panel.folderTree()->palette().color(QPalette::Base), QColor(234, 242, 251));
    QCOMPARE(panel.photoList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(panel.photoList()->columns(), 1);
    // Each of the three widgets must carry an accessible name; the object name tells which one
    // failed.
    for (QWidget* w : std::initializer_list<QWidget*>{&panel, panel.folderTree(), panel.photoList()}) {
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
}

void PhotoBrowserTest::startsAtTheStartFolder() {
    tessaly::testing::TempDir dir;
    tessaly::testing::writeTestJpeg(dir / "desk.jpg", tessaly::testing::makePatternBitmap(64, 48));
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    // qWait runs the event loop for 20 ms, so any queued listing would get to run. The empty list
    // shows that construction alone lists nothing.
    QTest::qWait(20);
    QCOMPARE(panel.photoList()->count(), 0);  // nothing is listed before the window starts browsing
    panel.startBrowsing();
    // startBrowsing may list later, so the count is awaited with QTRY.
    QTRY_COMPARE(panel.photoList()->count(), 1);
    // The tree's current node is the start folder passed to the constructor.
    QCOMPARE(panel.folderTree()->folderPath(panel.folderTree()->currentIndex()), bytesOf(dir.path()));
}

void PhotoBrowserTest::startFolderIsTheDesktopOrElseHome() {
    tessaly::testing::TempDir home;
    // The real values are saved so they can be put back before any check.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedDesktop = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    // XDG_CONFIG_HOME points at a folder that is never created, which keeps the real user's
    // settings out of the result.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
    const QByteArray withoutDesktop = FolderTree::startFolder();
    fs::create_directory(home / "Desktop");
    // Asked again once a Desktop folder exists in the fake home.
    const QByteArray withDesktop = FolderTree::startFolder();
    // Restored before any QCOMPARE, because a failing QCOMPARE returns from the test at once and
    // would leave the changed variables for later cases.
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedDesktop);
    QCOMPARE(withoutDesktop, bytesOf(home.path()));
    QCOMPARE(withDesktop, bytesOf(home / "Desktop"));
}

void PhotoBrowserTest::cellsShowPictureOrQuestionMarkInTheirFrames() {
    PhotoList view;
    view.resize(4 + 2 * 134 + 40, 300);
    // Each palette role gets a distinct colour, so every part of a cell can be told apart by its
    // pixels.
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::Mid, QColor(0, 200, 0));
    colours.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 255));
    colours.setColor(QPalette::Disabled, QPalette::Text, QColor(90, 90, 90));
    view.setPalette(colours);
    // As wide as a cell. With the 5-pixel gap it covers top + 5 to top + 102, so the pixel at top
    // + 30 lands on it.
    QImage red(130, 98, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    view.appendItem("/p/red.jpg", "red.jpg", red);
    // No image, so this cell shows the placeholder. Being appended last, it is also the selected
    // item.
    view.appendItem("/p/bad.jpg", "bad.jpg", QImage());
    view.show();
    // grab renders the viewport into a pixmap, which is then read pixel by pixel.
    const QImage shot = view.viewport()->grab().toImage();
    const QRect first = view.visualRect(view.model()->index(0, 0));
    const QRect second = view.visualRect(view.model()->index(1, 0));

    QCOMPARE(QColor(shot.pixel(first.center().x(), first.top() + 30)), QColor(255, 0, 0));
    QCOMPARE(QColor(shot.pixel(first.left() + 2, first.top() + 2)), QColor(Qt::white));   // 5-pixel gap above
    // The unselected cell's frame is drawn on its left edge in the Inactive Mid colour.
    QCOMPARE(QColor(shot.pixel(first.left(), first.center().y())), QColor(0, 200, 0));    // unselected frame
    QCOMPARE(QColor(shot.pixel(second.left(), second.center().y())), QColor(0, 0, 255));  // selected frame
    int markPixels = 0;
    // Scans inside the placeholder's frame, from 5 below its top to 100, and 4 in from each side.
    // It counts pixels in the Disabled Text colour used for the mark.
    for (int y = second.top() + 5; y < second.top() + 100; ++y) {
        for (int x = second.left() + 4; x < second.right() - 4; ++x) {
            markPixels += QColor(shot.pixel(x, y)) == QColor(90, 90, 90) ? 1 : 0;
        }
    }
    QVERIFY2(markPixels > 100, "the placeholder shows a large question mark");
}

void PhotoBrowserTest::folderDeletedWhileShownLosesNothing() {
    tessaly::testing::TempDir dir;
    fs::create_directories(dir / "shown");
    tessaly::testing::writeTestJpeg(dir / "shown" / "x.jpg", tessaly::testing::makePatternBitmap(64, 48));
    const QByteArray shown = bytesOf(dir / "shown");
    PhotoBrowser panel(nullptr, shown, testCache());
    panel.startBrowsing();
    QTRY_COMPARE(panel.photoList()->count(), 1);
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);

    // Removed from outside the panel, as another program would do it.
    fs::remove_all(dir / "shown");
    // The tree notices by itself and moves off the folder; whatever it lists then, nothing breaks.
    FolderTree& tree = *panel.folderTree();
    // The tree has up to 10 seconds to notice on its own.
    QTRY_VERIFY_WITH_TIMEOUT(tree.folderPath(tree.currentIndex()) != shown, 10000);
    // Choosing the vanished path again lists nothing and emits no choice.
    panel.setFolder(shown);
    QCOMPARE(panel.photoList()->count(), 0);
    QCOMPARE(chosen.count(), 0);
}

// Another folder chosen while the first is still being filled in: the first one's pending work is dropped at
// once, and none of its pictures reach the new list.
void PhotoBrowserTest::folderChosenDuringAListingTakesOverAtOnce() {
    tessaly::testing::TempDir dir;
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    for (int i = 0; i < 60; ++i) {
        // Sixty photos, so the first listing cannot finish before the switch below.
        tessaly::testing::writeTestJpeg(dir / "first" / ("red" + std::to_string(i) + ".jpg"),
                                        Bitmap(400, 300, 0xFFFF0000u));
    }
    for (const char* name : {"b.jpg", "c.jpg"}) {
        tessaly::testing::writeTestJpeg(dir / "second" / name, Bitmap(400, 300, 0xFF0000FFu));
    }
    // A cache of its own, so the file count below covers only this case's thumbnails.
    tessaly::testing::TempDir cacheFolder;
    const auto cache = std::make_shared<const tessaly::browse::ThumbnailCache>(cacheFolder / "thumbnails");
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), cache);
    panel.resize(300, 500);
    panel.show();

    panel.listFolder(bytesOf(dir / "first"));
    // listFolder returns with all 60 placeholders already in place.
    QCOMPARE(panel.photoList()->count(), 60);
    // Switched before the event loop runs, so most of the first folder's pictures are still to be
    // made.
    panel.listFolder(bytesOf(dir / "second"));

    PhotoList& list = *panel.photoList();
    QCOMPARE(list.count(), 2);
    QTRY_COMPARE(panel.thumbnailsToCome(), 0);
    QTest::qWait(50);  // anything of the first folder still in flight would arrive now
    for (int i = 0; i < 2; ++i) {
        QVERIFY(list.hasPicture(i));
        const QImage picture = list.model()->index(i, 0).data(Qt::DecorationRole).value<QImage>();
        // The second folder's fill has a blue channel above 240 at the centre. A picture from the
        // first folder landing in one of these rows would fail this.
        QVERIFY(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)).blue() > 240);
    }
    // Only what was in flight when the first folder was left got made: far from all 60.
    int firstFolderEntries = 0;
    // Counts the files the cache wrote; two of them belong to the second folder.
    for (const auto& entry : fs::directory_iterator(cacheFolder / "thumbnails" / "normal")) {
        (void)entry;
        ++firstFolderEntries;
    }
    // Without the second folder's two, fewer than 20 of the first folder's 60 pictures may have
    // been made.
    QVERIFY2(firstFolderEntries - 2 < 20, qPrintable(QString::number(firstFolderEntries)));
}

// The list holds the pictures on and around the screen only; a picture let go comes back (from the cache)
// when its item is scrolled into view again.
void PhotoBrowserTest::picturesFarOffScreenAreLetGoAndComeBack() {
    tessaly::testing::TempDir dir;
    for (int i = 0; i < 400; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        // Small pictures keep the making of 400 thumbnails quick.
        tessaly::testing::writeTestJpeg(dir / name, tessaly::testing::makePatternBitmap(40, 30));
    }
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    // 170 wide gives one column, so the 400 rows reach far below the view.
    panel.resize(170, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy done(&panel, &PhotoBrowser::thumbnailsDone);
    panel.listFolder(bytesOf(dir.path()));
    PhotoList& list = *panel.photoList();
    // thumbnailsDone fires once per listing; 400 pictures get up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);

    // The first items are on screen (the first one is selected); the last ones are far away.
    const auto [first, last] = list.visibleRange();
    QVERIFY(first == 0);
    QVERIFY(list.hasPicture(0));
    QVERIFY(!list.hasPicture(399));
    int held = 0;
    for (int i = 0; i < list.count(); ++i) {
        held += list.hasPicture(i) ? 1 : 0;
    }
    // At most the visible rows plus 150 items on each side may hold a picture, and fewer than 400
    // proves some were let go.
    QVERIFY2(held < 400 && held <= (last - first + 1) + 2 * 150, qPrintable(QString::number(held)));

    list.scrollToBottom();
    // Scrolling to the bottom brings back the last picture and releases the first one.
    QTRY_VERIFY(list.hasPicture(399));
    QTRY_VERIFY(!list.hasPicture(0));
    // Pictures fetched again after scrolling do not raise thumbnailsDone a second time.
    QCOMPARE(done.count(), 1);  // made again is not made anew
}

// A thumbnail can be chosen before its picture is there: the photo is placed all the same.
void PhotoBrowserTest::choosingBeforeThePictureCameWorks() {
    tessaly::testing::TempDir dir;
    for (int i = 0; i < 30; ++i) {
        // Larger pictures, so making them takes long enough to choose one first.
        tessaly::testing::writeTestJpeg(dir / ("p" + std::to_string(i) + ".jpg"),
                                        tessaly::testing::makePatternBitmap(800, 600));
    }
    tessaly::testing::TempDir cacheFolder;
    // A fresh cache holds nothing, so work is still pending right after listFolder.
    PhotoBrowser panel(
        nullptr, bytesOf(dir.path()), std::make_shared<const tessaly::browse::ThumbnailCache>(cacheFolder / "c"));
    panel.resize(300, 600);
    panel.show();
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);
    panel.listFolder(bytesOf(dir.path()));
    PhotoList& list = *panel.photoList();
    QVERIFY(panel.thumbnailsToCome() > 0);
    QVERIFY(panel.findChild<QLabel*>(QStringLiteral("thumbnailProgress"))->isVisibleTo(&panel));
    // The progress label's text ends in the total, " / 30".
    QVERIFY(panel.findChild<QLabel*>(QStringLiteral("thumbnailProgress"))->text().endsWith(QStringLiteral(" / 30")));
    const int last = list.count() - 1;
    QCOMPARE(list.pictureState(0), tessaly::browse::ui::ThumbnailListModel::PictureState::Pending);

    list.scrollToBottom();  // as the user scrolls down to it
    // The last row has no picture yet when it is clicked.
    QCOMPARE(list.pictureState(last), tessaly::browse::ui::ThumbnailListModel::PictureState::Pending);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, last));
    // The choice is reported at once, without waiting for the picture.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toByteArray(), list.filePath(last));
    // The pending pictures still finish after the choice.
    QTRY_COMPARE(panel.thumbnailsToCome(), 0);
}

// The display texts of a node's rows, as the tree shows and reads them out.
QStringList childTexts(const QAbstractItemModel& model, const QModelIndex& node, int role = Qt::DisplayRole) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(node); ++row) {
        texts << model.index(row, 0, node).data(role).toString();
    }
    return texts;
}

void PhotoBrowserTest::namesThatAreNotUtf8AreListedAndChosenByTheirBytes() {
    tessaly::testing::TempDir dir;
    // Two photos whose names use two different legacy encodings, in one folder.
    tessaly::testing::writeTestJpeg(dir / kCp949Photo, tessaly::testing::makePatternBitmap(200, 150));
    tessaly::testing::writeTestJpeg(dir / kLatin1Photo, tessaly::testing::makePatternBitmap(150, 200));
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    panel.resize(300, 500);
    panel.show();
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);

    panel.listFolder(bytesOf(dir.path()));

    PhotoList& list = *panel.photoList();
    QCOMPARE(list.count(), 2);
    // café (or caf? where the locale does not say Latin-1) sorts before 사진.
    QVERIFY2(list.caption(0) == QStringLiteral("café.jpg") || list.caption(0) == QStringLiteral("caf\uFFFD.jpg"),
             qPrintable(list.caption(0)));
    // kCp949Photo's bytes are shown as their Hangul text.
    QCOMPARE(list.caption(1), QStringLiteral("사진.jpg"));
    // The accessible text matches the caption.
    QCOMPARE(list.model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("사진.jpg"));
    // The tooltip shows the path, ending in the decoded name.
    QVERIFY(list.model()->index(1, 0).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("/사진.jpg")));
    // The thumbnails were decoded from the bytes: a path through QString would have opened nothing.
    QTRY_COMPARE(panel.thumbnailsToCome(), 0);
    QVERIFY(list.hasPicture(0));
    QVERIFY(list.hasPicture(1));

    // Clicked in reverse order, so each signal can be tied to its row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    QCOMPARE(chosen.count(), 2);
    // The emitted path keeps the raw bytes, not the decoded caption.
    QCOMPARE(chosen.at(0).at(0).toByteArray(), bytesOf(dir / kCp949Photo));
    QCOMPARE(chosen.at(1).at(0).toByteArray(), bytesOf(dir / kLatin1Photo));
}

void PhotoBrowserTest::treeShowsFoldersWhoseNamesAreNotUtf8() {
    tessaly::testing::TempDir dir;
    // A folder whose name uses non-UTF-8 bytes, next to a plain ASCII folder.
    fs::create_directories(dir / kCp949Folder);
    fs::create_directories(dir / "plain");
    tessaly::testing::writeTestJpeg(dir / kCp949Folder / kCp949Photo, tessaly::testing::makePatternBitmap(64, 48));
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    FolderTree& tree = *panel.folderTree();
    // Listing the top folder expands its node, so its children are in the model.
    panel.setFolder(bytesOf(dir.path()));
    const QModelIndex top = tree.nodeOf(bytesOf(dir.path()));
    QVERIFY(tree.isExpanded(top));

    // The plain name sorts before the Hangul one.
    QCOMPARE(childTexts(*tree.model(), top), QStringList({"plain", "사진"}));
    QCOMPARE(childTexts(*tree.model(), top, Qt::AccessibleTextRole), QStringList({"plain", "사진"}));
    const QModelIndex korean = tree.model()->index(1, 0, top);
    // The node maps back to the raw bytes, and the raw bytes map back to the same node.
    QCOMPARE(tree.folderPath(korean), bytesOf(dir / kCp949Folder));
    QCOMPARE(tree.nodeOf(bytesOf(dir / kCp949Folder)), korean);

    tree.setCurrentIndex(korean);  // as the user selects it
    QCOMPARE(panel.photoList()->count(), 1);
    QCOMPARE(panel.photoList()->caption(0), QStringLiteral("사진.jpg"));
    // The file path joins both legacy names as raw bytes.
    QCOMPARE(panel.photoList()->filePath(0), bytesOf(dir / kCp949Folder / kCp949Photo));
    QTRY_VERIFY(panel.photoList()->hasPicture(0));

    // The keyboard walks the tree as in any tree view: up to the sibling, which lists its (empty) folder.
    tree.setFocus();
    // Up moves from the second child to the first, plain.
    QTest::keyClick(&tree, Qt::Key_Up);
    QCOMPARE(tree.folderPath(tree.currentIndex()), bytesOf(dir / "plain"));
    // plain holds no photos, so the list is empty.
    QCOMPARE(panel.photoList()->count(), 0);
}

void PhotoBrowserTest::photosAndFoldersAreInNameOrder() {
    tessaly::testing::TempDir dir;
    // Each name is both a folder and a photo, so one expected order serves the list and the tree.
    for (const char* name : {"p4", "p3", "p2", "UPPER", "p1", "p10"}) {
        fs::create_directory(dir / name);
        tessaly::testing::writeTestJpeg(dir / (std::string(name) + ".jpg"), tessaly::testing::makePatternBitmap(8, 8));
    }
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());

    panel.setFolder(bytesOf(dir.path()));

    PhotoList& list = *panel.photoList();
    QStringList captions;
    for (int i = 0; i < list.count(); ++i) {
        captions << list.caption(i);
    }
    // Digits compare by value, so p10 follows p4. Case is ignored, so UPPER sorts after the p
    // names.
    QCOMPARE(captions, QStringList({"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p10.jpg", "UPPER.jpg"}));
    QCOMPARE(list.selectedIndex(), 0);  // a listing frames its first item
    FolderTree& tree = *panel.folderTree();
    // The tree's rows under the current node keep the same order.
    QCOMPARE(childTexts(*tree.model(), tree.currentIndex()), QStringList({"p1", "p2", "p3", "p4", "p10", "UPPER"}));
}

void PhotoBrowserTest::treeFollowsFoldersMadeAndRenamedOnDisk() {
    tessaly::testing::TempDir dir;
    fs::create_directories(dir / "b");
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    FolderTree& tree = *panel.folderTree();
    panel.setFolder(bytesOf(dir.path()));
    // A persistent index stays valid while rows are inserted or removed around it.
    const QPersistentModelIndex top = tree.currentIndex();
    QCOMPARE(childTexts(*tree.model(), top), QStringList({"b"}));
    QSignalSpy changes(&tree, &FolderTree::nodeChosen);

    // Read from the model's rows only: looking a path up would list the folder again itself.
    fs::create_directory(dir / "a");
    fs::create_directory(dir / kCp949Folder);
    // The tree has up to 10 seconds to show both new folders.
    QTRY_COMPARE_WITH_TIMEOUT(childTexts(*tree.model(), top), QStringList({"a", "b", "사진"}), 10000);
    // The rename replaces a with c, with no a left in the rows.
    fs::rename(dir / "a", dir / "c");
    fs::remove(dir / kCp949Folder);
    QTRY_COMPARE_WITH_TIMEOUT(childTexts(*tree.model(), top), QStringList({"b", "c"}), 10000);
    // Rows elsewhere in the tree changed; the selection stayed where it was, and nothing was reported.
    QCOMPARE(tree.currentIndex(), QModelIndex(top));
    QCOMPARE(changes.count(), 0);
}

void PhotoBrowserTest::doubleClickIsOneChoice() {
    tessaly::testing::TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        tessaly::testing::writeTestJpeg(dir / name, tessaly::testing::makePatternBitmap(64, 48));
    }
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    panel.resize(300, 600);
    panel.show();
    panel.listFolder(bytesOf(dir.path()));
    PhotoList& list = *panel.photoList();
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);

    // A double click as the widget receives it: press, release, the double click's press, release.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    // The pair of clicks yields a single choice, the first row's path.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toByteArray(), bytesOf(dir / "a.jpg"));
    // The selection stays on row 0.
    QCOMPARE(list.selectedIndex(), 0);

    // A single click on the item already selected is a choice of its own.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    QCOMPARE(chosen.count(), 2);
}

void PhotoBrowserTest::doubleClickThroughTheWindowSystemIsOneChoice() {
    tessaly::testing::TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        tessaly::testing::writeTestJpeg(dir / name, tessaly::testing::makePatternBitmap(64, 48));
    }
    PhotoBrowser panel(nullptr, bytesOf(dir.path()), testCache());
    panel.resize(300, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.listFolder(bytesOf(dir.path()));
    PhotoList& list = *panel.photoList();
    QSignalSpy chosen(&panel, &PhotoBrowser::photoChosen);
    // The point is mapped to panel coordinates, because events sent to the window handle are
    // placed in the top-level window's space.
    const QPoint second = list.viewport()->mapTo(&panel, centreOf(list, 1));

    // Two presses close together, delivered as the window system delivers them: Qt makes the double click.
    QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, {}, second);

    QCOMPARE(chosen.count(), 1);
    // One choice, and it is the second row's photo.
    QCOMPARE(chosen.at(0).at(0).toByteArray(), bytesOf(dir / "b.jpg"));
}

// QTEST_MAIN provides main, which creates the QApplication the widget tests need and runs
// PhotoBrowserTest's slots.
QTEST_MAIN(PhotoBrowserTest)
#include "photo_browser_test.moc"
