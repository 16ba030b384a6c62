#pragma once

class QWidget;

namespace tessaly::widgets {

// What a window shows while work the user waits for runs: the main window its wait panel and the wait cursor,
// a dialog the wait cursor. No nesting count: one endWait ends it.
class WaitIndicator {
   public:
    virtual ~WaitIndicator() = default;
    virtual void beginWait() = 0;
    virtual void endWait() = 0;
};

// The wait cursor over the whole application, and optionally a widget (a dialog's controls) disabled meanwhile.
class CursorWait : public WaitIndicator {
   public:
    explicit CursorWait(QWidget* disabledMeanwhile = nullptr) : mDisabled(disabledMeanwhile) {}
    void beginWait() override;
    void endWait() override;

   private:
    QWidget* mDisabled;
    bool mShown = false;
};

}  // namespace tessaly::widgets
