#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "widgets/message_boxes.h"

namespace tessaly::widgets {

// Runs an event handler's body; a failure it does not handle itself goes to the default error box and the
// event loop goes on, with the window as it was.
template <typename Body>
void runGuarded(QWidget* parent, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        showErrorBox(parent, QString::fromUtf8(error.what()));
    }
}

}  // namespace tessaly::widgets
