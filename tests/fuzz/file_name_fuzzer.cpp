// File names are whatever bytes another system wrote: showing and ordering them must never fail, the shown
// text is always UTF-8 for Qt, and the order stays a strict total order, which sorting relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browse/file_names.h"
#include "files/utf8.h"

namespace {

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three names, split at the first two NUL bytes (which no name holds).
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view names[3];
    std::string_view rest = input;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? rest.find('\0') : std::string_view::npos;
        names[i] = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    for (const std::string_view name : names) {
        for (const char* charset : {"UTF-8", "ISO-8859-1", "EUC-KR", "ANSI_X3.4-1968"}) {
            const std::string shown = tessaly::browse::displayFileName(name, charset);
            check(tessaly::files::isUtf8(shown));
            if (tessaly::files::isUtf8(name)) {
                check(shown == name);
            }
        }
    }

    const auto& [a, b, c] = names;
    const auto ab = tessaly::browse::compareFileNames(a, b);
    check((ab == 0) == (a == b));
    check((tessaly::browse::compareFileNames(b, a) < 0) == (ab > 0));
    if (ab < 0 && tessaly::browse::compareFileNames(b, c) < 0) {
        check(tessaly::browse::compareFileNames(a, c) < 0);
    }
    return 0;
}
