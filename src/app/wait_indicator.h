#pragma once

namespace tessaly::app {

// The main window's wait indication around long work: a panel, the wait cursor, one pass over pending
// events so both are drawn. No nesting count: one EndWait ends it.
class WaitIndicator {
public:
    virtual ~WaitIndicator() = default;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

}  // namespace tessaly::app
