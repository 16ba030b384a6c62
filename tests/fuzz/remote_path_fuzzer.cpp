// Folder paths are built from server and user text; their components go into CWD and MKD commands.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order/ftp/remote_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    for (const auto& component : tessaly::order::ftp::splitRemotePath(path)) {
        if (component.size() > path.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
