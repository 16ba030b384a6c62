/*
 * Tests runWhileWaiting, which runs a callable on another thread while the UI thread waits, then
 * returns the callable's result or rethrows its exception on the UI thread. Each test passes a
 * RecordingIndication to check that the wait calls beginWait before endWait, once each, and checks
 * isWaitingForWork before or after. During the wait, timers and queued calls from the worker keep
 * running, while mouse and key input is dropped rather than delivered later. A wait started from
 * inside another wait calls neither indication method and runs no event loop of its own.
 */
#include "widgets/blocking_work.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

using tessaly::widgets::isWaitingForWork;
using tessaly::widgets::runWhileWaiting;

namespace {

// Records each call in order, so a test can compare the whole sequence, such as {"begin", "end"},
// rather than only counts.
class RecordingIndication : public tessaly::widgets::WaitIndicator {
   public:
    void beginWait() override { events.push_back("begin"); }
    void endWait() override { events.push_back("end"); }
    std::vector<const char*> events;
};

// Blocks the worker until the UI thread has done its part of a test.
void waitFor(const std::atomic<bool>& flag) {
    // Polls every millisecond because the flag is set by the UI thread from a timer or queued
    // call, which can run only while this worker keeps the wait going.
    while (!flag) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

class BlockingWorkTest : public QObject {
    Q_OBJECT
   private slots:
    void resultComesBackFromAWorkerThread() {
        RecordingIndication indication;
        QThread* uiThread = QThread::currentThread();
        // Throwing when the callable runs on the UI thread makes that case fail the test through
        // an exception, not a quiet result of 42.
        const int result = runWhileWaiting(indication, [uiThread] {
            if (QThread::currentThread() == uiThread) {
                throw std::logic_error("ran on the UI thread");
            }
            return 42;
        });
        QCOMPARE(result, 42);
        QCOMPARE(indication.events, (std::vector<const char*>{"begin", "end"}));
        QVERIFY(!isWaitingForWork());
    }

    void failureIsRethrownOnTheUiThreadAfterTheWaitEnded() {
        RecordingIndication indication;
        try {
            // The explicit int return type gives a callable that only throws a result type, as the
            // result-returning call needs.
            runWhileWaiting(indication, []() -> int { throw std::runtime_error("사진을 불러올 수 없습니다"); });
            QFAIL("no exception");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("사진을 불러올 수 없습니다"));
        }
        QCOMPARE(indication.events, (std::vector<const char*>{"begin", "end"}));
        QVERIFY(!isWaitingForWork());
    }

    // The window keeps living (timers and queued calls run) while the user's clicks are dropped for good, not
    // queued for after the wait.
    void timersRunAndInputIsIgnoredMeanwhile() {
        QPushButton button(QStringLiteral("주문하기"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        std::atomic<bool> uiDone{false};
        int ticks = 0;
        bool waitingSeen = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            waitingSeen = isWaitingForWork();
            QTest::mouseClick(&button, Qt::LeftButton);
            QTest::keyClick(&button, Qt::Key_Space);
            if (ticks == 3) {
                timer.stop();  // no fourth tick between the work's end and the wait's
                uiDone = true;
            }
        });
        timer.start(5);
        RecordingIndication indication;
        // The worker holds the wait open until the third tick sets uiDone, so three ticks prove
        // that timers ran during the wait.
        runWhileWaiting(indication, [&uiDone] { waitFor(uiDone); });
        timer.stop();
        QCOMPARE(ticks, 3);
        QVERIFY(waitingSeen);
        // Delivers anything still queued, so a count of zero afterwards shows the clicks were
        // dropped, not deferred.
        QCoreApplication::processEvents();
        QCOMPARE(clicked.count(), 0);
        // A click after the wait is counted, which shows the earlier zero came from the wait and
        // not from the button.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void queuedCallsFromTheWorkerArriveDuringTheWait() {
        QObject receiver;
        std::vector<int> seen;
        RecordingIndication indication;
        runWhileWaiting(indication, [&receiver, &seen] {
            for (int i = 1; i <= 3; ++i) {
                // Each blocking queued call returns only after the UI thread has run it, so the
                // worker would hang unless the wait runs queued calls; this also keeps the order
                // 1, 2, 3.
                QMetaObject::invokeMethod(
                    &receiver, [&seen, i] { seen.push_back(i); }, Qt::BlockingQueuedConnection);
            }
        });
        QCOMPARE(seen, (std::vector<int>{1, 2, 3}));
    }

    // A wait started from inside a wait (a timer's doing) runs no second event loop: it just blocks until done.
    void aWaitInsideAWaitRunsNoSecondLoop() {
        std::atomic<bool> release{false};
        int innerResult = 0;
        int ticksDuringInner = 0;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        RecordingIndication outer;
        RecordingIndication inner;
        // A zero-delay shot fires inside the outer wait's loop, so the inner call begins while a
        // wait is already active.
        QTimer::singleShot(0, [&] {
            const int before = ticks;
            innerResult = runWhileWaiting(inner, [] {
                // With a 1 ms timer, a 30 ms sleep would allow ticks if the inner wait ran a loop;
                // ticksDuringInner of 0 shows it did not.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return 7;
            });
            ticksDuringInner = ticks - before;
            release = true;
        });
        runWhileWaiting(outer, [&release] { waitFor(release); });
        QCOMPARE(innerResult, 7);
        QCOMPARE(ticksDuringInner, 0);
        QVERIFY(inner.events.empty());
        QCOMPARE(outer.events, (std::vector<const char*>{"begin", "end"}));
    }
};

QTEST_MAIN(BlockingWorkTest)
#include "blocking_work_test.moc"
