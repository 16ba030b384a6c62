/*
 * Connects a composition to its autosave file and to the save and open dialogs. The constructor
 * subscribes keepNow to every change, but nothing is written until offerRecoveryThenKeep or
 * startKeeping sets mKeeping, so the recovery question can read the last run's file before it is
 * overwritten. Opening from a chosen file, a given path or a document text restores on a worker
 * while the wait indicator shows. It then replaces the composition, and that change is in turn
 * autosaved. All user interaction goes through KeeperDialogs, whose members the caller can
 * replace.
 */
#include "composition/ui/composition_keeper.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "composition/ui/missing_photos_text.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "widgets/blocking_work.h"
#include "widgets/message_boxes.h"

namespace tessaly::composition::ui {

namespace {

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

KeeperDialogs KeeperDialogs::platform() {
    KeeperDialogs dialogs;
    dialogs.askYesNo = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent,
                                     fromUtf8(widgets::kApplicationTitle),
                                     question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    dialogs.chooseSavePath = [](QWidget* parent) {
        QString path =
            QFileDialog::getSaveFileName(parent, fromUtf8(kSaveCaption), QString(), fromUtf8(kDocumentFilter));
        // An empty path means cancelled and is returned as it is. Otherwise the extension is
        // appended unless the path already ends with it, compared without regard to case.
        if (!path.isEmpty() && !path.endsWith(QString::fromLatin1(document::kDocumentExtension), Qt::CaseInsensitive)) {
            path += QString::fromLatin1(document::kDocumentExtension);
        }
        return path;
    };
    dialogs.chooseOpenPath = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, fromUtf8(kOpenCaption), QString(), fromUtf8(kDocumentFilter));
    };
    dialogs.showMessage = [](QWidget* parent, const QString& text) {
        widgets::showPlainMessage(parent, text, fromUtf8(widgets::kApplicationTitle));
    };
    dialogs.showError = [](QWidget* parent, const char* lead, const QString& reason) {
        widgets::showErrorBox(parent, lead, reason);
    };
    return dialogs;
}

CompositionKeeper::CompositionKeeper(QWidget* window,
                                     composition::Composition& composition,
                                     widgets::WaitIndicator& wait,
                                     std::filesystem::path autosave,
                                     KeeperDialogs dialogs)
    : QObject(window),
      mWindow(window),
      mComposition(composition),
      mWait(wait),
      mDialogs(std::move(dialogs)),
      mWriter(std::move(autosave)) {
    // Each change of the user's, whatever number of slots it touched, is one change of the composition: its
    // document is handed to the writer at once, which writes it on its own thread.
    mListener = mComposition.addListener([this](composition::Change) { keepNow(); });
}

// The listener is removed first, so the composition no longer calls into this keeper. The final
// keepNow still hands over the current state.
CompositionKeeper::~CompositionKeeper() {
    mComposition.removeListener(mListener);
    keepNow();
}

void CompositionKeeper::keepNow() {
    if (!mKeeping) {
        return;
    }
    // A composition without photos and without steps to undo has nothing to continue: ordered (the slots are
    // emptied and the history ends), or not begun. Photos discarded by a new layout can still be brought back.
    if (!mComposition.hasPhotos() && !mComposition.canUndo() && !mComposition.canRedo()) {
        // Empties the autosave, so the next start asks nothing.
        mWriter.clear();
        return;
    }
    // Before a layout exists there is no document, and nothing is handed over.
    if (std::optional<document::CompositionDocument> document = mComposition.document()) {
        mWriter.save(std::move(*document));  // its text made on the writer's thread
    }
}

void CompositionKeeper::offerRecoveryThenKeep() {
    // Read before mKeeping is set, so no change made so far can have overwritten the last run's
    // file.
    const std::optional<std::string> left = document::readDocumentFile(mWriter.path());
    bool restore = false;
    if (left) {
        try {
            const document::CompositionDocument document = document::readDocument(*left);
            // Only a document with a filled slot or a history step leads to the question. An empty
            // one is cleared without asking.
            bool worthContinuing = !document.undoSteps.empty() || !document.redoSteps.empty();
            for (const std::optional<document::SlotRecord>& slot : document.slotRecords) {
                worthContinuing = worthContinuing || slot.has_value();
            }
            restore = worthContinuing && mDialogs.askYesNo(mWindow, fromUtf8(document::kRecoveryQuestion));
        } catch (const document::DocumentError&) {
            // An autosave this program cannot read is nothing the user can continue; it is forgotten.
        }
    }
    // Set before opening, so the restored composition's Opened change is autosaved at once.
    mKeeping = true;
    // restore can only be true when left holds text. Declining, having nothing worth continuing,
    // or a failed open all clear the file.
    if (!restore || !openDocumentText(*left)) {
        mWriter.clear();
    }
}

bool CompositionKeeper::openDocumentText(const std::string& text) {
    const char* lead = kCannotOpenLead;
    std::optional<document::RestoredComposition> restored;
    try {
        // The text is captured by value for the worker.
        restored = widgets::runWhileWaiting(
            mWait, [text] { return document::restoreComposition(document::readDocument(text)); });
    } catch (const document::DocumentError& error) {
        mDialogs.showError(mWindow, lead, QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        mDialogs.showError(mWindow, lead, QString::fromUtf8(error.what()));
        return false;
    }
    // restored holds a value here, because the call above returned without throwing.
    const std::vector<std::string> missing = mComposition.open(std::move(*restored));
    if (!missing.empty()) {
        mDialogs.showMessage(mWindow, missingPhotosText(missing));
    }
    return true;
}

bool CompositionKeeper::saveToFile() {
    const std::optional<document::CompositionDocument> document = mComposition.document();
    // No document exists before a layout is chosen, so the user is told and no dialog opens.
    if (!document) {
        mDialogs.showMessage(mWindow, fromUtf8(kNothingToSaveMessage));
        return false;
    }
    const QString path = mDialogs.chooseSavePath(mWindow);
    if (path.isEmpty()) {
        return false;
    }
    try {
        // QFile::encodeName converts the chosen path to the file system's encoding.
        document::writeDocumentFile(QFile::encodeName(path).toStdString(), document::writeDocument(*document));
    } catch (const std::exception& error) {
        mDialogs.showError(mWindow, kCannotSaveLead, QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

bool CompositionKeeper::openFromFile() {
    // The question is asked only when photos would be discarded. Declining it, or cancelling the
    // file dialog, leaves the composition as it is.
    if (mComposition.hasPhotos() && !mDialogs.askYesNo(mWindow, fromUtf8(kOpenDiscardsQuestion))) {
        return false;
    }
    const QString path = mDialogs.chooseOpenPath(mWindow);
    return !path.isEmpty() && openFile(path);
}

bool CompositionKeeper::openFile(const QString& path) {
    const std::optional<std::string> text = document::readDocumentFile(QFile::encodeName(path).toStdString());
    if (!text) {
        // When the file cannot be read, the error box names the path in place of a reason.
        mDialogs.showError(mWindow, kCannotOpenLead, path);
        return false;
    }
    return openDocumentText(*text);
}

}  // namespace tessaly::composition::ui
