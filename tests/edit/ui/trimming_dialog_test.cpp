/*
 * Drives the trimming dialog through real Qt mouse and key events, checking how it crops, rotates,
 * mirrors, brightens, reverts and undoes a slot's photo, and what it writes back to the
 * composition. Most tests arm onModal first and then call trimSelectedSlot. That call blocks in
 * the dialog's modal loop until the armed callback presses OK or Cancel, so the callback checks
 * the open dialog's session and the test checks the composition afterwards. Other tests build a
 * TrimmingDialog directly, show it, and check mouse handling, drawing and focus order. Message
 * boxes raised from inside the dialog are answered by answerMessage, which is armed before the
 * click that opens them.
 */
#include "edit/ui/trimming_dialog.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "composition/composition.h"
#include "edit/crop_frame.h"
#include "edit/ui/trim_selected_slot.h"
#include "edit/ui/trim_view.h"
#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/photo_decoder.h"
#include "imaging/quarter_turns.h"
#include "imaging/rect_fitting.h"
#include "support/placed_photos.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "widgets/blocking_work.h"

using tessaly::edit::ui::TrimmingDialog;
using tessaly::edit::ui::TrimView;
using tessaly::imaging::Bitmap;
using tessaly::imaging::Rect;

namespace {

// Two slots; the first is 925 x 1300, so its minimum crop is 462 x 650.
const tessaly::compose::Layout& twoSlots() {
    // Dereferences the result without a check, so every test relies on the catalogue having a
    // layout for two photos.
    return *tessaly::compose::layoutForPhotoCount(2);
}

// Runs act on the next modal widget of type W other than notThis, polling while a modal loop runs. Closes a
// stray modal widget and fails when nothing arrives within five seconds, so a test cannot hang.
template <typename W>
void onModal(std::function<void(W*)> act, QWidget* notThis = nullptr) {
    // The timer is parented to the application rather than to a widget, so it lives on across the
    // modal loop it is waiting for and is freed by deleteLater once it has acted or given up.
    auto* timer = new QTimer(qApp);
    // Shared so that each copy of the by-value lambda counts the same ticks; 500 ticks of 10 ms
    // make the five-second limit.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        // Skipping notThis lets a message box be awaited while the dialog that raises it is itself
        // the active modal widget.
        if (auto* widget = qobject_cast<W*>(modal); widget && widget != notThis) {
            timer->stop();
            timer->deleteLater();
            // The timer is stopped before act runs, because act may itself open a nested modal
            // loop, such as clicking a button that shows a message box, during which further ticks
            // must not fire.
            act(widget);
        } else if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            // Closing the stray window after recording the failure ends its modal loop, so the
            // blocking call in the test returns and the run goes on.
            QTest::qFail("the expected modal window did not appear", __FILE__, __LINE__);
            if (modal) {
                modal->close();
            }
        }
    });
    // Polling starts only when control returns to the event loop, so the caller must arm this
    // before the call that blocks in exec.
    timer->start(10);
}

// Answers the next message box, remembering its text and title.
void answerMessage(QString* text, QString* title, QWidget* notThis = nullptr) {
    onModal<QMessageBox>(
        [=](QMessageBox* box) {
            *text = box->text();
            *title = box->windowTitle();
            // Accepting ends the message box's loop, and the click that raised it returns to the
            // caller.
            box->accept();
        },
        notThis);
}

// Looks a child up by its objectName and records a failure naming the missing control.
template <typename B>
B* button(QWidget* form, const char* name) {
    auto* b = form->findChild<B*>(QString::fromLatin1(name));
    if (!b) {
        QTest::qFail(name, __FILE__, __LINE__);
    }
    return b;
}

void click(QWidget* form, const char* name) {
    QTest::mouseClick(button<QAbstractButton>(form, name), Qt::LeftButton);
}

}  // namespace

// QtTest runs each private slot below as one test case, in the order they are declared.
class TrimmingDialogTest : public QObject {
    Q_OBJECT

   private slots:
    void okWritesCropThenPhotoBack();
    void mouseMoveAndResize();
    void cancelAndCloseBoxChangeNothing();
    void rotateRefusedWithMessage();
    void rotateThenOkReturnsTheTurnedPhoto();
    void brightnessPressesCompound();
    void revertAfterEdits();
    void slotKeepingBytesTrimsAfterItsFileChanged();
    void revertFailureKeepsPhotoAndFrame();
    void refusalsBeforeOpening();
    void keysUndoAndRedoTheDialogsStepsAndCancelKeepsTheSlot();
    void viewDrawsCheckerboardPhotoAndFrame();
    void controlsAreNamedAndReachableByTab();
};

void TrimmingDialogTest::okWritesCropThenPhotoBack() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    const Bitmap photo = tessaly::testing::makePatternBitmap(3000, 2000);
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/a.jpg"));
    canvas.selectSlot(0);
    // The expected placement is a centred, full-height fit of the slot's shape: 1422 wide inside
    // 3000 leaves (3000 - 1422) / 2 = 789 on each side.
    QCOMPARE(canvas.slot(0).cropRect, (Rect{789, 0, 2211, 2000}));

    tessaly::imaging::FloatRect frameAtOk;
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        QCOMPARE(form->windowTitle(), QStringLiteral("트리밍"));
        // The session's minimum size is the slot's 462 x 650; the dialog takes it from the slot
        // the composition has selected.
        QCOMPARE(form->size(), QSize(614, 467));
        QCOMPARE(form->session().minWidth(), 462.0f);
        QCOMPARE(form->session().minHeight(), 650.0f);
        QCOMPARE(form->fileName(), std::string("/photos/a.jpg"));
        // The arrow keys move the frame only while the view has focus.
        form->view()->setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(form->view(), Qt::Key_Right);
        }
        QTest::keyClick(form->view(), Qt::Key_Up);  // already at the top: stays there
        frameAtOk = form->session().frame();
        click(form, "okButton");
    });
    // Returns true only when the dialog closed with OK and its result was written into the
    // selected slot; nullptr is the parent window.
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));

    const auto& slot = canvas.slot(0);
    // Three screen pixels right at the fitted scale.
    QVERIFY(frameAtOk.left > 789.0f + 14.0f && frameAtOk.left < 789.0f + 17.0f);
    QCOMPARE(frameAtOk.top, 0.0f);
    // The slot's integer crop must be what cropInsidePhoto makes of the float frame as it stood
    // when OK was pressed.
    QCOMPARE(slot.cropRect, tessaly::edit::cropInsidePhoto(frameAtOk, 3000, 2000));
    QVERIFY(slot.photo == photo);
    QCOMPARE(slot.fileName, std::string("/photos/a.jpg"));
    QCOMPARE(canvas.selectedSlot(), std::optional<int>(0));
}

void TrimmingDialogTest::mouseMoveAndResize() {
    TrimmingDialog form;
    // Built directly, without a composition, so the photo, crop and minimum size are set by hand;
    // show makes the view lay itself out and gain its scale.
    form.setPhoto(tessaly::testing::makePatternBitmap(3000, 2000));
    form.setCrop({789, 0, 2211, 2000});
    form.setMinimumCropSize(462, 650);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TrimView* view = form.view();
    const double scale = view->viewScale();

    // Grab inside the frame and drag it 40 screen pixels left: it stops at the photo's left edge.
    Rect f = view->frameOnScreen();
    const QPoint inside((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    QTest::mousePress(view, Qt::LeftButton, {}, inside);
    QTest::mouseMove(view, inside + QPoint(-10, 0));
    // A 10-pixel move shifts the frame by 10 / scale photo pixels, so the drag follows the mouse
    // before any limit applies.
    QVERIFY(std::abs(form.session().frame().left - (789.0f - static_cast<float>(10 / scale))) < 0.01f);
    QTest::mouseMove(view, inside + QPoint(-400, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, inside + QPoint(-400, 0));
    // Dragging 400 pixels left would pass the photo's edge, so left clamps to 0 and the 1422 x
    // 2000 size is kept.
    QCOMPARE(form.session().frame(), (tessaly::imaging::FloatRect{0, 0, 1422, 2000}));

    // Grab the handle and drag far inwards: the frame stops at the minimum width (462 x 650 is relatively
    // taller than 1422 x 2000), so the height follows the width's aspect ratio.
    f = view->frameOnScreen();
    // Two pixels inside the bottom-right corner falls on the resize handle, not the move area.
    const QPoint corner(f.right - 2, f.bottom - 2);
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    QTest::mouseMove(view, corner + QPoint(-300, -300));
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(-300, -300));
    const auto frame = form.session().frame();
    QCOMPARE(frame.left, 0.0f);
    QCOMPARE(frame.top, 0.0f);
    QCOMPARE(frame.right, 462.0f);
    // 462 × 2000 / 1422 ≈ 649.8, so the kept aspect ratio puts the height just under the 650
    // minimum height once the width limit is hit first.
    QVERIFY(std::abs(frame.bottom - 462.0f * 2000 / 1422) < 0.01f);

    // A press outside the frame starts nothing.
    const QPoint outside(view->width() - 3, view->height() / 2);
    QTest::mousePress(view, Qt::LeftButton, {}, outside);
    QTest::mouseMove(view, outside + QPoint(-50, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, outside + QPoint(-50, 0));
    QCOMPARE(form.session().frame(), frame);
    // The dialog was shown without exec, so reject just closes it.
    form.reject();
}

void TrimmingDialogTest::cancelAndCloseBoxChangeNothing() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    const Bitmap photo = tessaly::testing::makePatternBitmap(1000, 800);
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/b.jpg"));
    canvas.selectSlot(0);
    const Rect crop = canvas.slot(0).cropRect;

    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        // Each kind of edit is made before cancelling, so all of them are shown to be thrown away.
        click(form, "rotateClockwiseButton");
        click(form, "brighterButton");
        click(form, "mirrorHorizontallyButton");
        QTest::keyClick(form->view(), Qt::Key_Down);
        // The dialog edits its own copy of the photo; the slot's photo stays unchanged until OK.
        QVERIFY(!(form->session().photo() == photo));
        click(form, "cancelButton");
    });
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY(canvas.slot(0).photo == photo);
    QCOMPARE(canvas.slot(0).cropRect, crop);

    // The border has no title-bar buttons; Escape is Cancel, and so is a close the window system still sends.
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        // Without these buttons the user can leave only by OK, Cancel or Escape.
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));
        click(form, "darkerButton");
        click(form, "mirrorVerticallyButton");
        QTest::keyClick(form->view(), Qt::Key_Escape);
    });
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY(canvas.slot(0).photo == photo);
    QCOMPARE(canvas.slot(0).cropRect, crop);

    // A programmatic close stands in for the window system's close request, which must also
    // cancel.
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "darkerButton");
        form->close();
    });
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY(canvas.slot(0).photo == photo);
}

void TrimmingDialogTest::rotateRefusedWithMessage() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    // 600 wide: turned it would be 600 high, under the minimum height 650.
    const Bitmap photo = tessaly::testing::makePatternBitmap(600, 900);
    // Placed in the two-slot layout, whose first slot needs at least 462 x 650.
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/narrow.jpg"));
    canvas.selectSlot(0);
    const Rect crop = canvas.slot(0).cropRect;

    QString text;
    QString title;
    int answered = 0;
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        for (const char* name : {"rotateClockwiseButton", "rotateCounterClockwiseButton"}) {
            text.clear();
            // Armed before each click, since the click blocks until the message box that it opens
            // is answered.
            answerMessage(&text, &title, form);
            click(form, name);
            QCOMPARE(text, QStringLiteral("회전하면 최소사이즈보다 작아집니다"));
            // The refusal's message box has an empty title, unlike the application-titled boxes
            // elsewhere.
            QCOMPARE(title, QString());
            ++answered;
            QVERIFY(form->session().photo() == photo);
            // A refused turn leaves both the photo and the frame exactly as they were.
            QCOMPARE(form->session().frame(), tessaly::imaging::toFloatRect(crop));
        }
        click(form, "mirrorHorizontallyButton");  // mirrors still work
        click(form, "okButton");
    });
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QCOMPARE(answered, 2);
    Bitmap mirrored = photo;
    tessaly::imaging::mirrorHorizontallyInPlace(mirrored);
    QVERIFY(canvas.slot(0).photo == mirrored);
    // Mirroring keeps the photo's size, so the crop written back is the one the slot already had.
    QCOMPARE(canvas.slot(0).cropRect, crop);
}

void TrimmingDialogTest::rotateThenOkReturnsTheTurnedPhoto() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    const Bitmap photo = tessaly::testing::makePatternBitmap(3000, 2000);
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/a.jpg"));
    canvas.selectSlot(0);
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "rotateClockwiseButton");
        click(form, "okButton");
    });
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    // The turned photo is 2000 x 3000, and the frame is refitted inside it with 93 rows above and
    // 3000 - 2907 = 93 below.
    QCOMPARE(canvas.slot(0).cropRect, (Rect{0, 93, 2000, 2907}));
    QVERIFY(canvas.slot(0).photo == tessaly::imaging::rotatedClockwise(photo));
}

void TrimmingDialogTest::brightnessPressesCompound() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    const Bitmap photo = tessaly::testing::makePatternBitmap(1000, 800);
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/b.jpg"));
    canvas.selectSlot(0);
    const Rect crop = canvas.slot(0).cropRect;
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "brighterButton");
        click(form, "brighterButton");
        click(form, "darkerButton");
        // Each press runs its work to completion before the click returns, so no work is pending
        // and the wait cursor has been restored.
        QVERIFY(!tessaly::widgets::isWaitingForWork());
        QVERIFY(QApplication::overrideCursor() == nullptr);  // the wait cursor is gone after each step
        click(form, "okButton");
    });
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    tessaly::imaging::Bitmap expected = photo;
    // Three separate steps applied in turn, not one net step of +1; the photo must match this
    // compounded result.
    tessaly::imaging::adjustBrightnessStepsInPlace(expected, std::array{1, 1, -1});
    QVERIFY(canvas.slot(0).photo == expected);
    QCOMPARE(canvas.slot(0).cropRect, crop);
}

void TrimmingDialogTest::revertAfterEdits() {
    tessaly::testing::TempDir dir;
    const auto path = dir / "photo.jpg";
    // The photo is written as a JPEG and decoded back, so the file's pixels, not the pattern, are
    // what Revert must restore.
    tessaly::testing::writeTestJpeg(path, tessaly::testing::makePatternBitmap(1000, 800));
    const Bitmap file = tessaly::imaging::decodeJpegFile(path);

    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, tessaly::imaging::decodePhotoFile(path).pixels, path.string()));
    canvas.selectSlot(0);
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "brighterButton");
        click(form, "rotateClockwiseButton");
        click(form, "mirrorVerticallyButton");
        // The turned 1000 x 800 photo is 800 wide.
        QCOMPARE(form->session().photo().width(), 800);
        // Revert drops the brightness, turn and mirror together and reloads the photo from the
        // slot's file path.
        click(form, "revertButton");
        click(form, "okButton");
    });
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY(canvas.slot(0).photo == file);
    // The full centred fit of the slot's aspect ratio.
    const Rect crop = canvas.slot(0).cropRect;
    QCOMPARE(crop.top, 0);
    QCOMPARE(crop.bottom, 800);
    // A centred fit 800 high is about 800 × 925 / 1300 ≈ 569 wide, with its middle at 500, so left
    // + right is about 1000.
    QVERIFY(std::abs((crop.left + crop.right) - 1000) <= 1);
    QVERIFY(std::abs(crop.width() - 800.0 * 925 / 1300) <= 2);
}

// A slot that keeps its file's bytes remakes its photo for the dialog, and Revert decodes those bytes: the file
// rewritten or removed since changes nothing. The same presses on a slot keeping its whole photo are the reference.
void TrimmingDialogTest::slotKeepingBytesTrimsAfterItsFileChanged() {
    // One change removes the file; the other rewrites it with a photo of a different size.
    const std::function<void(const std::filesystem::path&)> changes[] = {
        [](const std::filesystem::path& p) { std::filesystem::remove(p); },
        [](const std::filesystem::path& p) {
            tessaly::testing::writeTestJpeg(p, tessaly::testing::makePatternBitmap(1400, 1700));
        },
    };
    for (const auto& change : changes) {
        tessaly::testing::TempDir dir;
        const auto path = dir / "photo.jpg";
        // A fresh directory and file each round, since the first change deletes the file.
        tessaly::testing::writeTestJpeg(path, tessaly::testing::makePatternBitmap(1000, 800));
        const Bitmap file = tessaly::imaging::decodePhotoFile(path).pixels;
        tessaly::composition::Composition whole;
        tessaly::composition::Composition kept;
        whole.chooseLayout(twoSlots());
        kept.chooseLayout(twoSlots());
        // whole holds the decoded pixels in memory, while kept is placed from the file and keeps
        // its bytes instead.
        QVERIFY(tessaly::testing::placeInMemory(whole, 0, file, path.string()));
        const std::vector<std::pair<int, std::string>> targets = {{0, path.string()}};
        QVERIFY(kept.place(targets, tessaly::compose::decodePhotoFiles({path.string()}, kept.slotBoundsOf(targets)))
                    .placed());
        for (auto* composition : {&whole, &kept}) {
            composition->selectSlot(0);
        }
        QVERIFY(kept.slot(0).remadeFromBytes());
        QVERIFY(kept.slot(0).photo.isEmpty());
        // The same presses run against whole first as the reference, and then against kept after
        // its file has changed.
        for (auto* canvas : {&whole, &kept}) {
            if (canvas == &kept) {
                change(path);
            }
            onModal<TrimmingDialog>([&](TrimmingDialog* form) {
                // Even after the file changed, kept's dialog opens on the pixels from when it was
                // placed, as does Revert.
                QVERIFY(form->session().photo() == file);
                click(form, "brighterButton");
                click(form, "mirrorVerticallyButton");
                click(form, "revertButton");
                QVERIFY(form->session().photo() == file);
                click(form, "darkerButton");
                click(form, "rotateClockwiseButton");
                click(form, "okButton");
            });
            QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, *canvas));
        }
        // After OK the kept slot still holds no pixels, so its result must come from replaying its
        // edit history over the kept bytes.
        QVERIFY(kept.slot(0).photo.isEmpty());
        QCOMPARE(kept.slot(0).cropRect, whole.slot(0).cropRect);
        QVERIFY(kept.slot(0).history.edits == whole.slot(0).history.edits);
        QVERIFY(kept.canvas().slotPhoto(0) == whole.slot(0).photo);
        QVERIFY(kept.canvas().slotPrint(0) == whole.canvas().renderSlot(0));
        // Edit history, slot photo, slot render and full print must all agree with the reference.
        QVERIFY(kept.print() == whole.print());
    }
}

void TrimmingDialogTest::revertFailureKeepsPhotoAndFrame() {
    tessaly::testing::TempDir dir;
    const auto path = dir / "photo.jpg";
    tessaly::testing::writeTestJpeg(path, tessaly::testing::makePatternBitmap(1000, 800));
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, tessaly::imaging::decodePhotoFile(path).pixels, path.string()));
    canvas.selectSlot(0);
    // Removed after placing, so the in-memory slot still works but Revert has no file to read.
    std::filesystem::remove(path);

    QString text;
    QString title;
    Bitmap edited;
    tessaly::imaging::FloatRect frame;
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "rotateCounterClockwiseButton");
        click(form, "darkerButton");
        edited = form->session().photo();
        frame = form->session().frame();
        // Armed before Revert, whose failure message is shown from inside the dialog.
        answerMessage(&text, &title, form);
        click(form, "revertButton");
        // A failed Revert changes neither the photo nor the frame, and the session stays usable.
        QVERIFY(form->session().photo() == edited);
        QCOMPARE(form->session().frame(), frame);
        click(form, "okButton");
    });
    QVERIFY(tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY2(text.startsWith(QStringLiteral("사진을 불러올 수 없습니다.\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("photo.jpg")), qPrintable(text));
    QCOMPARE(title, QStringLiteral("테살리 분할사진"));
    QVERIFY(canvas.slot(0).photo == edited);
    // OK still writes the edited, turned photo and the frame that was kept.
    QCOMPARE(canvas.slot(0).cropRect, tessaly::edit::cropInsidePhoto(frame, edited.width(), edited.height()));
}

// Ctrl+Z takes the dialog's last step back and Ctrl+Shift+Z or Ctrl+Y makes it again, as the keys reach the dialog;
// after all that, Cancel leaves the slot as it was.
void TrimmingDialogTest::keysUndoAndRedoTheDialogsStepsAndCancelKeepsTheSlot() {
    tessaly::composition::Composition canvas;
    canvas.chooseLayout(twoSlots());
    const Bitmap photo = tessaly::testing::makePatternBitmap(1500, 2000);
    QVERIFY(tessaly::testing::placeInMemory(canvas, 0, photo, "/photos/a.jpg"));
    canvas.selectSlot(0);
    const Rect crop = canvas.slot(0).cropRect;
    onModal<TrimmingDialog>([&](TrimmingDialog* form) {
        click(form, "brighterButton");
        const Bitmap brighter = form->session().photo();
        click(form, "mirrorVerticallyButton");
        const Bitmap mirrored = form->session().photo();
        // The shortcuts go to the dialog itself rather than to a child widget.
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(form->session().photo() == brighter);
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(form->session().photo() == photo);
        // Two undos go back past both steps to the photo the dialog opened with; there is nothing
        // left to undo.
        QVERIFY(!form->session().canUndo());
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(form->session().photo() == brighter);
        // Ctrl+Y redoes just as Ctrl+Shift+Z does, bringing back the mirror.
        QTest::keyClick(form, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(form->session().photo() == mirrored);
        click(form, "cancelButton");
    });
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QVERIFY(canvas.slot(0).photo == photo);
    QCOMPARE(canvas.slot(0).cropRect, crop);
    // The dialog's own steps never enter the composition's undo history.
    QCOMPARE(canvas.undoCount(), std::size_t{1});  // the placing alone: Cancel made no step
}

void TrimmingDialogTest::refusalsBeforeOpening() {
    tessaly::composition::Composition canvas;
    QString text;
    QString title;
    // No dialog is open here, so nothing is excluded; the refusal message box is the only modal
    // window.
    answerMessage(&text, &title);
    // With no layout chosen, the call refuses before opening the dialog.
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QCOMPARE(text, QStringLiteral("편집할 이미지를 선택해주세요"));
    QCOMPARE(title, QStringLiteral("테살리 분할사진"));

    canvas.chooseLayout(twoSlots());
    // A layout now exists but no slot is selected or filled, so a second, different refusal is
    // expected.
    answerMessage(&text, &title);
    QVERIFY(!tessaly::edit::ui::trimSelectedSlot(nullptr, canvas));
    QCOMPARE(text, QStringLiteral("이미지를 적용하신 후 다시 시도하세요"));
    QCOMPARE(title, QStringLiteral("테살리 분할사진"));
}

void TrimmingDialogTest::viewDrawsCheckerboardPhotoAndFrame() {
    TrimmingDialog form;
    // A single, uniform colour makes each photo pixel easy to tell from the background and the
    // frame.
    const Bitmap photo(100, 80, 0xFF102030);
    form.setPhoto(photo);
    form.setCrop({10, 10, 60, 50});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TrimView* view = form.view();
    // A 100 x 80 photo fits inside the view, and the view does not scale it up.
    QCOMPARE(view->viewScale(), 1.0);  // fits: not enlarged
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(583, 394));
    // Tiles of 13, (0, 0) light.
    QCOMPARE(image.pixel(0, 0), 0xFFEEEEEEu);
    QCOMPARE(image.pixel(12, 12), 0xFFEEEEEEu);
    QCOMPARE(image.pixel(13, 0), 0xFFAAAAAAu);
    QCOMPARE(image.pixel(0, 13), 0xFFAAAAAAu);
    // Squares alternate every 13 pixels in both directions, starting light at the top-left.
    QCOMPARE(image.pixel(13, 13), 0xFFEEEEEEu);
    // Centred: (583 - 100) / 2 = 241.5 rounds to 242, (394 - 80) / 2 = 157.
    const Rect p = view->photoOnScreen();
    QCOMPARE(p, (Rect{242, 157, 342, 237}));
    QCOMPARE(image.pixel(p.left + 2, p.top + 2), 0xFF102030u);
    // The pixel just left of the photo shows the background, so the photo starts exactly at
    // p.left.
    QCOMPARE(image.pixel(p.left - 1, p.top + 2) == 0xFF102030u, false);
    // The red line just inside the frame, the yellow handle around its bottom-right corner.
    const Rect f = view->frameOnScreen();
    // Photo offsets plus crop: 242 + 10 = 252, 157 + 10 = 167, 242 + 60 = 302, 157 + 50 = 207.
    QCOMPARE(f, (Rect{252, 167, 302, 207}));
    QCOMPARE(image.pixel(f.left, f.top + 5), 0xFFFF0000u);
    QCOMPARE(image.pixel(f.left + 5, f.bottom - 1), 0xFFFF0000u);
    QCOMPARE(image.pixel(f.right - 1, f.top + 5), 0xFFFF0000u);
    // The red outline is 1 pixel wide; the next pixel in already shows the photo.
    QCOMPARE(image.pixel(f.left + 1, f.top + 5), 0xFF102030u);
    // The handle's outline runs from f.right - 5 to f.right + 4, so the square is centred on the
    // frame's corner.
    QCOMPARE(image.pixel(f.right - 5, f.bottom - 5), 0xFFFF0000u);  // handle outline
    QCOMPARE(image.pixel(f.right + 4, f.bottom + 4), 0xFFFF0000u);
    QCOMPARE(image.pixel(f.right, f.bottom), 0xFFFFFF00u);  // handle fill
    // f.right + 5 lies just outside the handle.
    QCOMPARE(image.pixel(f.right + 5, f.bottom + 5) == 0xFFFFFF00u, false);
    form.reject();
}

void TrimmingDialogTest::controlsAreNamedAndReachableByTab() {
    TrimmingDialog form;
    form.setPhoto(Bitmap(100, 80, 0xFF102030));
    form.setCrop({10, 10, 60, 50});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList captions{QStringLiteral("밝게"),
                               QStringLiteral("어둡게"),
                               QStringLiteral("원래대로"),
                               QStringLiteral("확인"),
                               QStringLiteral("취소")};
    for (const QString& caption : captions) {
        bool found = false;
        for (auto* b : form.findChildren<QPushButton*>()) {
            // Each caption must belong to a button whose accessible name equals its visible text.
            if (b->text() == caption) {
                found = true;
                QCOMPARE(b->accessibleName(), caption);
            }
        }
        QVERIFY2(found, qPrintable(caption));
    }
    // The expected Tab order runs through the tool buttons, then the push buttons, and ends at the
    // view.
    const char* order[] = {"rotateClockwiseButton",
                           "rotateCounterClockwiseButton",
                           "mirrorHorizontallyButton",
                           "mirrorVerticallyButton",
                           "brighterButton",
                           "darkerButton",
                           "revertButton",
                           "okButton",
                           "cancelButton",
                           "trimView"};
    button<QAbstractButton>(&form, "rotateClockwiseButton")->setFocus();
    for (const char* name : order) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && focused->objectName() == QString::fromLatin1(name), name);
        QVERIFY(!focused->accessibleName().isEmpty());
        // Each Tab is sent to whatever has focus, so a wrong order fails at the first control that
        // is out of place.
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Space on a focused button presses it.
    button<QAbstractButton>(&form, "mirrorHorizontallyButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // A uniform photo looks the same when mirrored, so this checks only that the press ran and
    // left the photo intact.
    QCOMPARE(form.session().photo().pixel(0, 0), 0xFF102030u);  // uniform photo: same after the mirror
    form.reject();
}

// Creates the QApplication that the widgets need and runs the slots; the .moc include is needed
// because Q_OBJECT is declared in this file.
QTEST_MAIN(TrimmingDialogTest)
#include "trimming_dialog_test.moc"
