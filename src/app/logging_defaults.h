#pragma once

namespace tessaly::app {

// The web engine reports its graphics set-up at every start (category qt.webenginecontext, some twenty lines at
// info level), which a user who starts the client from a terminal has no use for: the client turns that report off.
// A user who configures Qt's logging through the environment (QT_LOGGING_RULES, QT_LOGGING_CONF) gets exactly that
// configuration instead. Warnings of the category always show. Called before the application object is made.
void quietenWebEngineReport();

}  // namespace tessaly::app
