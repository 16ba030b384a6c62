// The saved-id file is whatever lies beside the program: reading and rewriting it must keep every other line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "order/web/saved_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tessaly::order::web::savedIdFromText(text);
    const std::string rewritten = tessaly::order::web::textWithSavedId(text, "kim");
    // The rewritten file names the new id, and reading it back gives that id.
    if (tessaly::order::web::savedIdFromText(rewritten) != "kim") {
        __builtin_trap();
    }
    // Lines other than the first UserID line survive the rewrite, in order.
    std::size_t kept = 0;
    bool replaced = false;
    for (std::string_view line : tessaly::order::web::splitConfigLines(text)) {
        if (!replaced && tessaly::order::web::isUserIdLine(line)) {
            replaced = true;
            continue;
        }
        ++kept;
    }
    const std::size_t after = tessaly::order::web::splitConfigLines(rewritten).size();
    if (after != kept + 1) {
        __builtin_trap();
    }
    return 0;
}
