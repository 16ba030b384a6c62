// The desktop's default browser is named by a desktop entry file, which is text anyone may have written: reading
// its Exec line either refuses the entry or gives a command that holds the address whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/browser_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const std::string address = "http://shop.example/cart?a=%5B1%5D&b=\"'$(x)` ;|";
    const std::optional<std::vector<std::string>> argv =
        tessaly::desktop::desktopEntryCommand(text, "/usr/share/applications/web.desktop", address);
    if (!argv) {
        return 0;
    }
    if (argv->empty() || argv->front().empty()) {
        __builtin_trap();
    }
    bool carried = false;
    for (const std::string& argument : *argv) {
        carried = carried || argument.find(address) != std::string::npos;
    }
    if (!carried) {
        __builtin_trap();
    }
    return 0;
}
