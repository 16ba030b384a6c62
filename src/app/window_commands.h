#pragma once

#include <functional>
#include <vector>

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include "composition/composition.h"

class QAction;
class QWidget;

namespace tessaly::app {

// Something a command's state depends on, read from the composition as it stands.
using CompositionRule = std::function<bool(const composition::Composition&)>;

// One command of the main window as the user meets it: its caption (also the name assistive technology reads out
// and, unless told otherwise, the tool tip), its picture, its shortcut, and when it can be used.
struct Command {
    QString caption;
    QIcon icon;
    std::function<void()> run;
    // Its keys, the first the one menus and tool tips show.
    QList<QKeySequence> shortcuts = {};
    QString toolTip = {};
    // When the command can be used; none: always. A command that needs something of the composition says what here
    // (an undo: that there is a step to undo) and is greyed out otherwise, without a handler of its own.
    CompositionRule enabledWhen = {};
    // When it shows as pressed (the chosen layout's button); none: it is no toggle.
    CompositionRule checkedWhen = {};
};

// The window's commands, each a QAction of the window made from its Command, so a toolbar button, a menu entry and
// the shortcut are one and the same command. An action runs its command guarded (a failure goes to the error box);
// afterwards, and whenever follow() is called (after every change of the composition), every action is enabled and
// pressed as its rules say.
class WindowCommands {
   public:
    WindowCommands(QWidget& window, const composition::Composition& composition);
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    // The command's action, already in step with the composition. Its shortcut works wherever the focus is in the
    // window.
    QAction* add(Command command);
    // Every action enabled and pressed as the composition now stands.
    void follow() const;

   private:
    struct Rules {
        QAction* action;
        CompositionRule enabledWhen;
        CompositionRule checkedWhen;
    };
    void follow(const Rules& rules) const;

    QWidget& mWindow;
    const composition::Composition& mComposition;
    std::vector<Rules> mRules;
};

}  // namespace tessaly::app
