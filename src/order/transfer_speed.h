#pragma once

#include <cstdint>

namespace tessaly::order {

// The speed shown during a transfer: bytes so far / 1024 / whole seconds since its start, in single precision;
// 0 during the first second.
[[nodiscard]] inline float transferSpeedKbps(std::uint64_t bytesSoFar, std::int64_t wholeSeconds) {
    if (wholeSeconds <= 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<long double>(bytesSoFar) / 1024.0L / static_cast<long double>(wholeSeconds));
}

}  // namespace tessaly::order
