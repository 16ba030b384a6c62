#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "imaging/rect.h"

namespace tessaly::faces {

// findFacesInPhoto on a thread of the process's own, beside the caller's work: a photo placed by a click has its
// faces looked for while its slot picture is made on the other cores. The thread lives as long as the process, so
// its detector is loaded once; requests are taken in turn. The future holds what findFacesInPhoto returns.
[[nodiscard]] std::future<std::vector<imaging::Rect>> findFacesInPhotoBeside(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes);

}  // namespace tessaly::faces
