#include "widgets/blocking_work.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QWidget>

namespace tessaly::widgets {

namespace {

bool gWaiting = false;

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Drops the user's input to every window of the application while the work runs: it is not queued for later,
// so a click made during the wait does nothing afterwards either.
class InputBlocker : public QObject {
   public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (isUserInput(event->type())) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool isWaitingForWork() {
    return gWaiting;
}

void CursorWait::beginWait() {
    if (mDisabled != nullptr) {
        mDisabled->setEnabled(false);
    }
    if (!mShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        mShown = true;
    }
}

void CursorWait::endWait() {
    if (mShown) {
        QApplication::restoreOverrideCursor();
        mShown = false;
    }
    if (mDisabled != nullptr) {
        mDisabled->setEnabled(true);
    }
}

void detail::waitForWork(WaitIndicator& indication, QFuture<void> work) {
    if (gWaiting) {
        // Only the user starts waits, and the user's input is ignored during one; should a timer start one all
        // the same, it is simply waited for: a second event loop inside the first is what must never happen.
        work.waitForFinished();
        return;
    }
    gWaiting = true;
    InputBlocker blocker;
    QCoreApplication::instance()->installEventFilter(&blocker);
    indication.beginWait();
    {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(work);
        if (!work.isFinished()) {
            loop.exec();
        }
    }
    // The loop also ends when the application quits; the work is bounded and is waited for either way, since
    // it may refer to what the caller owns.
    work.waitForFinished();
    indication.endWait();
    QCoreApplication::instance()->removeEventFilter(&blocker);
    gWaiting = false;
}

}  // namespace tessaly::widgets
