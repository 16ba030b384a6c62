#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/window_commands.h"
#include "app/window_memory.h"
#include "compose/composition_canvas.h"
#include "composition/composition.h"
#include "composition/ui/composition_keeper.h"
#include "widgets/wait_indicator.h"

class QAction;
class QLabel;
class QSettings;
class QSplitter;
class QToolBar;
class QToolButton;
class QWebEngineView;

namespace tessaly::compose::ui {
class CanvasView;
}
namespace tessaly::browse::ui {
class PhotoBrowser;
}

namespace tessaly::order::ui {
class OrderHistoryWindow;
}

namespace tessaly::app {

// What the main window is given from outside.
struct MainWindowSettings {
    // The first command-line argument, or empty.
    QString firstArgument;
    // Shows the member login dialog modally; the user id after OK, nothing after Cancel.
    std::function<std::optional<QString>(QWidget* parent)> runLogin;
    // The order button's work: the checks, the upload dialog, the slots emptied after an order.
    std::function<void(QWidget* parent, composition::Composition& composition, const QString& userId)> runUpload;
    // The banner page; an empty URL leaves the strip blank (tests run without a web engine).
    QUrl bannerUrl;
    // The folder the photo browser starts at on a first run, as the file system's bytes; empty for the user's
    // desktop. After a run it starts where photos were last chosen from (see memory).
    QByteArray startFolder;
    // Where the window keeps its place and size, its two splits and the folder photos were last chosen from between
    // runs (applicationSettings()); null: nowhere, every run a first run.
    std::shared_ptr<QSettings> memory;
    // Where the composition in progress is kept after every change (document::autosavePath()); empty: nowhere,
    // and no question at start.
    std::filesystem::path autosavePath;
    // A saved composition to open once the user is known (a .tessaly file given as the first argument), or empty.
    QString documentPath;
    // The questions and file dialogs of saving, opening and continuing a composition.
    composition::ui::KeeperDialogs keeperDialogs = composition::ui::KeeperDialogs::platform();
    // The order history the "주문내역" window lists; empty: it lists none.
    std::filesystem::path orderHistoryFolder;
};

// The main window "테살리 분할사진 1.2": the banner strip across the top; below it the photo browser on the left
// and, on the right, the layout bar above the composition area (its title and the canvas view). A wait panel
// shows over it all while work the user waits for runs. The window wires the panels together and holds the user
// identity; the work itself is done by the subsystems.
//
// The toolbar's buttons are the window's commands (QActions, see WindowCommands): the layouts ("2장 분할" ...
// "8장 분할"), trimming ("사진편집"), ordering ("주문하기"), 저장 and 열기 (saving and opening a composition, also by
// Ctrl+S and Ctrl+O) and the order history ("주문내역"), each read out by its caption and reached by the keyboard.
// "실행 취소" and "다시 실행" sit on a small bar of their own at the right of the composition area's title.
class MainWindow : public QMainWindow, public widgets::WaitIndicator {
    Q_OBJECT
   public:
    explicit MainWindow(MainWindowSettings settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    void beginWait() override;
    void endWait() override;

    [[nodiscard]] const QString& userId() const { return mUserId; }
    [[nodiscard]] composition::Composition& composition() { return mComposition; }
    [[nodiscard]] const compose::CompositionCanvas& canvas() const { return mComposition.canvas(); }
    [[nodiscard]] bool isWaiting() const { return mWaiting; }
    [[nodiscard]] bool isWaitPanelShown() const;
    // The composition area's title: the chosen layout's, or the prompt to choose one.
    [[nodiscard]] QString titleText() const;
    // The buttons of 실행 취소 and 다시 실행.
    [[nodiscard]] QToolButton* undoButton() const { return mUndoButton; }
    [[nodiscard]] QToolButton* redoButton() const { return mRedoButton; }
    // "얼굴 맞춤": checked, photos placed are framed to keep the faces found in them.
    [[nodiscard]] QAction* keepFacesAction() const { return mKeepFacesAction; }
    // The toolbar's 저장 and 열기 buttons.
    [[nodiscard]] QToolButton* saveButton() const;
    [[nodiscard]] QToolButton* openButton() const;
    // Null without an autosave path.
    [[nodiscard]] composition::ui::CompositionKeeper* keeper() const { return mKeeper.get(); }

   public slots:
    // A layout's button was clicked: the canvas takes the layout, after asking when photos would be lost.
    void onLayoutChosen(const compose::Layout& layout);
    void onTrimClicked();
    void onOrderClicked();
    // 저장 and 열기 (Ctrl+S and Ctrl+O): the composition to a .tessaly file and back.
    void onSaveClicked();
    void onOpenClicked();
    // Shows the order history window, a fresh one when none is open.
    void onOrderHistoryClicked();
    // 실행 취소 and 다시 실행 (Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y): the composition one step back or forward, its slots
    // remade from their files on a worker. Photos that can no longer be read are named, their slots left empty.
    void onUndoClicked();
    void onRedoClicked();
    // An order of the history ordered again: its composition is opened into the canvas (asking first when that
    // discards photos), then the order button's work.
    void orderAgain(const std::string& document);
    // Places the photo at path (the file system's bytes) into the selected slot.
    void onPhotoChosen(const QByteArray& path);
    // Files dropped onto the canvas: onto a slot (the first file goes there) or beside the slots (-1: the files
    // fill the empty slots in order). The usual checks and messages; the slot dropped onto becomes selected.
    void onFilesDropped(int slot, const QByteArray& uriList);
    // A slot's photo dragged onto another slot: the two photos change places.
    void onSlotDropped(int from, int to);

   protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

   private:
    // Once, when the window first comes up: loads the banner and settles who orders (the argument or the login
    // dialog); without a user the program ends, with one the photo browser starts.
    void settleUser();
    // Puts the window and its splits where the last run left them.
    void placeAsRemembered(const WindowMemory& memory);
    // Keeps them for the next run (the window is closing).
    void keepMemory();
    // Hides the banner page's scroll bars once it has loaded.
    void onBannerLoaded();
    // Decodes each file for its slot and places them all, or none when a file cannot be read (the error box) or
    // a photo is too small for its slot (the message). True when placed. A close of the window asked for during
    // the decode is carried out afterwards.
    bool placePhotoFiles(const std::vector<std::pair<int, std::string>>& targets);
    bool decodeAndPlacePhotoFiles(const std::vector<std::pair<int, std::string>>& targets);
    // The layout button, the title and the buttons follow the composition: after every change of it.
    void showComposition();
    // Whether photos may be discarded (a layout chosen, another composition opened): at once when there are none,
    // else as the user answers "작성중인 분할사진이 취소됩니다".
    [[nodiscard]] bool confirmDiscardingPhotos();
    QWidget* createBanner();
    QToolBar* createLayoutBar(QWidget* parent);
    // The command's action, shown on the toolbar as a button named buttonName with its caption under its picture.
    QAction* addToolbarCommand(Command command, const QString& buttonName);
    // Undo, redo and the faces setting, beside the composition area's title: the layout bar is full at the
    // window's first size.
    QToolBar* createHistoryBar(QWidget* parent);
    // The command's action as a button named buttonName on bar, reached by the keyboard and read out by its caption.
    QToolButton* addCommandButton(QToolBar* bar, Command command, const QString& buttonName);
    // One step back (or forward) through the composition's history.
    void stepThroughHistory(bool back);
    QWidget* createCompositionArea(QWidget* parent);
    QWidget* createWaitPanel(QWidget* parent);

    MainWindowSettings mSettings;
    composition::Composition mComposition;
    WindowCommands mCommands;
    // After the composition, so it goes first: its last autosave reads the composition.
    std::unique_ptr<composition::ui::CompositionKeeper> mKeeper;
    QString mUserId;
    bool mActivated = false;
    bool mWaiting = false;
    bool mCloseRequested = false;  // during a wait, which the close then follows
    QByteArray mLastPhotoFolder;   // the folder photos were last chosen from, in this run or an earlier one

    QWebEngineView* mBanner = nullptr;
    browse::ui::PhotoBrowser* mPhotoBrowser = nullptr;
    QSplitter* mSplitter = nullptr;
    QToolBar* mLayoutBar = nullptr;
    QAction* mSaveAction = nullptr;
    QAction* mOpenAction = nullptr;
    QAction* mKeepFacesAction = nullptr;  // checked: placed photos are framed to keep their faces
    bool mKeepFacesFirst = true;          // as remembered, until the action exists
    QToolButton* mUndoButton = nullptr;
    QToolButton* mRedoButton = nullptr;
    QPointer<order::ui::OrderHistoryWindow> mOrderHistoryWindow;
    QLabel* mTitleLabel = nullptr;
    compose::ui::CanvasView* mCanvasView = nullptr;
    QWidget* mWaitPanel = nullptr;
};

}  // namespace tessaly::app
