#pragma once

#include <functional>

namespace tessaly::order {

// Called repeatedly while a network call waits, so a user interface can handle its pending events.
// The front end connects it to one pass of event processing; command-line use leaves it empty.
using PumpHook = std::function<void()>;

}  // namespace tessaly::order
