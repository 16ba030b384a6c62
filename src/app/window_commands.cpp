#include "app/window_commands.h"

#include <utility>

#include <QAction>
#include <QWidget>

#include "widgets/guarded_call.h"

namespace tessaly::app {

WindowCommands::WindowCommands(QWidget& window, const composition::Composition& composition)
    : mWindow(window), mComposition(composition) {}

QAction* WindowCommands::add(Command command) {
    auto* action = new QAction(command.icon, command.caption, &mWindow);
    action->setShortcuts(command.shortcuts);
    if (!command.toolTip.isEmpty()) {
        action->setToolTip(command.toolTip);
    }
    action->setCheckable(static_cast<bool>(command.checkedWhen));
    // On the window itself, not only on a toolbar: the shortcut works while the toolbar's button is out of sight.
    mWindow.addAction(action);
    QObject::connect(action, &QAction::triggered, &mWindow, [this, run = std::move(command.run)] {
        widgets::runGuarded(&mWindow, run);
        // A toggle the click pressed or released shows the composition again when nothing changed (the pressed
        // layout clicked, a question answered No).
        follow();
    });
    mRules.push_back({action, std::move(command.enabledWhen), std::move(command.checkedWhen)});
    follow(mRules.back());
    return action;
}

void WindowCommands::follow() const {
    for (const Rules& rules : mRules) {
        follow(rules);
    }
}

void WindowCommands::follow(const Rules& rules) const {
    rules.action->setEnabled(!rules.enabledWhen || rules.enabledWhen(mComposition));
    if (rules.checkedWhen) {
        rules.action->setChecked(rules.checkedWhen(mComposition));
    }
}

}  // namespace tessaly::app
