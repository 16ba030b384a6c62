#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QButtonGroup>
#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "compose/composition_canvas.h"
#include "widgets/wait_indicator.h"

class QWebEngineView;

namespace tessaly::compose::ui {
class CanvasView;
}
namespace tessaly::browse::ui {
class ImageSelectPanel;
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
    // Opens the upload dialog for the composition (the order button's work once the checks passed).
    std::function<void(QWidget* parent, compose::CompositionCanvas& canvas, const QString& userId)> runUpload;
    // The banner page; an empty URL leaves the strip blank (tests run without a web engine).
    QUrl bannerUrl;
    // The folder the photo browser starts at, as the file system's bytes; empty for the user's desktop.
    QByteArray startFolder;
    // The order history the "주문내역" window lists; empty: it lists none.
    std::filesystem::path orderHistoryFolder;
    // Opens a composition document into the canvas (an order of the history ordered again); true when it was
    // opened, false (after its own message) when not. Empty: a composition cannot be reopened.
    std::function<bool(QWidget* parent, compose::CompositionCanvas& canvas, const std::string& document)>
        openComposition;
};

// The main window: banner strip, photo browser, toolbar, title, canvas view and wait panel. It wires the
// panels together and holds the user identity; the work itself is done by the subsystems.
class TTessaly_Collect : public QMainWindow, public widgets::WaitIndicator {
    Q_OBJECT
   public:
    explicit TTessaly_Collect(MainWindowSettings settings, QWidget* parent = nullptr);
    ~TTessaly_Collect() override;

    void BeginWait() override;
    void EndWait() override;

    [[nodiscard]] const QString& userId() const { return UserID; }
    [[nodiscard]] compose::CompositionCanvas& canvas() { return mCanvas; }
    [[nodiscard]] bool isWaiting() const { return mWaiting; }
    [[nodiscard]] QWidget* waitPanel() const { return WaitPanel; }
    [[nodiscard]] QToolButton* layoutButton(int tag) const;
    [[nodiscard]] QString titleText() const { return lblTitle->text(); }
    [[nodiscard]] browse::ui::ImageSelectPanel* photoBrowser() const { return ImageSelectPanel; }

   public slots:
    void FormActivate();
    void TypeSelected(QAbstractButton* sender);
    void btnTrimClick();
    void btnUploadClick();
    // Shows the order history window, a fresh one when none is open.
    void btnHistoryClick();
    // An order of the history ordered again: its composition is opened into the canvas (asking first when that
    // discards photos), then the order button's work.
    void orderAgain(const std::string& document);
    // Places the photo at path (the file system's bytes) into the selected slot.
    void ImageSelectorImageSelect(const QByteArray& path);
    // Files dropped onto the canvas: onto a slot (the first file goes there) or beside the slots (-1: the files
    // fill the empty slots in order). The usual checks and messages; the slot dropped onto becomes selected.
    void ImgViewFilesDropped(int slot, const QByteArray& uriList);
    // A slot's photo dragged onto another slot: the two photos change places.
    void ImgViewSlotDropped(int from, int to);
    void WebBannerProgressChange(int progress, int progressMax);

   protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

   private:
    // The photo file into the selected slot: decoded on a worker, checked against the minimum size, given the
    // centred cover crop; the selection moves on. Errors and refusals are shown; nothing changes then.
    void LoadPhotoIntoSlot(const std::string& path);
    // Decodes each file for its slot and places them all, or none when a file cannot be read (the error box) or
    // a photo is too small for its slot (the message). True when placed. A close of the window asked for during
    // the decode is carried out afterwards.
    bool placePhotoFiles(const std::vector<std::pair<int, std::string>>& targets);
    bool decodeAndPlacePhotoFiles(const std::vector<std::pair<int, std::string>>& targets);
    // The layout button and the title follow the canvas's layout (after a composition was opened into it).
    void showCanvasLayout();
    void FormCreate();
    QWidget* createBanner();
    QWidget* createToolBar();
    QWidget* createWaitPanel(QWidget* parent);

    MainWindowSettings mSettings;
    compose::CompositionCanvas mCanvas;
    QString UserID;
    QAbstractButton* CurrentLayoutButton = nullptr;
    bool mActivated = false;
    bool mWaiting = false;
    bool mCloseRequested = false;  // during a wait, which the close then follows

    QWebEngineView* WebBanner = nullptr;
    browse::ui::ImageSelectPanel* ImageSelectPanel = nullptr;
    QSplitter* sSplitter1 = nullptr;
    QWidget* MainPanel = nullptr;
    QToolBar* ToolBar = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Shape = nullptr;
    QLabel* lblTitle = nullptr;
    compose::ui::CanvasView* ImgView = nullptr;
    QWidget* WaitPanel = nullptr;
    QButtonGroup* mLayoutButtons = nullptr;
    QToolButton* btnTrim = nullptr;
    QToolButton* btnUpload = nullptr;
    QToolButton* btnHistory = nullptr;
    QPointer<order::ui::OrderHistoryWindow> mHistoryWindow;
};

}  // namespace tessaly::app
