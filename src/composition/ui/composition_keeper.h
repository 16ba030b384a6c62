#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "composition/composition.h"
#include "document/autosave.h"
#include "widgets/wait_indicator.h"

class QWidget;

namespace tessaly::composition::ui {

inline constexpr char kSaveCaption[] = "저장";
inline constexpr char kOpenCaption[] = "열기";
inline constexpr char kNothingToSaveMessage[] = "저장할 작업이 없습니다. 분할 방식을 먼저 고르세요.";
inline constexpr char kOpenDiscardsQuestion[] = "지금 작업 중인 사진은 모두 지워집니다. 작업 파일을 여시겠습니까?";
inline constexpr char kCannotSaveLead[] = "작업 파일을 저장할 수 없습니다.";
inline constexpr char kCannotOpenLead[] = "작업 파일을 열 수 없습니다.";
// The file dialogs' filter.
inline constexpr char kDocumentFilter[] = "테살리 분할사진 작업 (*.tessaly)";

// What the keeper asks the user, through the platform's dialogs unless a test says otherwise.
struct KeeperDialogs {
    std::function<bool(QWidget* parent, const QString& question)> askYesNo;  // 예 / 아니요
    std::function<QString(QWidget* parent)> chooseSavePath;                  // empty: cancelled
    std::function<QString(QWidget* parent)> chooseOpenPath;                  // empty: cancelled
    std::function<void(QWidget* parent, const QString& text)> showMessage;   // a plain message
    std::function<void(QWidget* parent, const char* lead, const QString& reason)> showError;

    // The platform's file dialogs and the application's message boxes.
    [[nodiscard]] static KeeperDialogs platform();
};

// Keeps the window's composition: the autosave after every change (off the event loop, silent on failure), the
// question at start when a composition was left unfinished, saving to and opening from .tessaly files.
class CompositionKeeper : public QObject {
    Q_OBJECT
   public:
    CompositionKeeper(QWidget* window,
                      composition::Composition& composition,
                      widgets::WaitIndicator& wait,
                      std::filesystem::path autosave,
                      KeeperDialogs dialogs = KeeperDialogs::platform());
    ~CompositionKeeper() override;

    // Once at start: when the last run left a composition with photos (a crash, a kill, a logout), asks whether to
    // continue it; 예 restores it, 아니요 forgets it. From then on every change is autosaved.
    void offerRecoveryThenKeep();
    // From now on every change is autosaved, without the question (a file given to open comes instead).
    void startKeeping() { mKeeping = true; }
    // Ctrl+S: writes the composition to a file the user chooses. True when written.
    bool saveToFile();
    // Ctrl+O: opens a file the user chooses, after asking when photos would be discarded. True when opened.
    bool openFromFile();
    // Opens the document at path in place of the composition (no question: the user asked for that file).
    bool openFile(const QString& path);
    // Opens a document text in place of the composition (the order history's "order again"): restored on a worker
    // with the wait shown, the missing photos named. An unusable text is an error box and changes nothing. True when
    // opened.
    bool openDocumentText(const std::string& text);
    // Writes any change not yet handed to the autosave now (the window is closing).
    void keepNow();
    // Waits until the autosave holds what was handed to it (tests; the writer finishes on its own otherwise).
    void waitForAutosave() { mWriter.flush(); }

   private:
    QWidget* mWindow;
    composition::Composition& mComposition;
    int mListener = 0;
    widgets::WaitIndicator& mWait;
    KeeperDialogs mDialogs;
    document::AutosaveWriter mWriter;
    bool mKeeping = false;
};

}  // namespace tessaly::composition::ui
