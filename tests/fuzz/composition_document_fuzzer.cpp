// A composition document comes from anywhere a file can: whatever it holds, reading it either gives a document
// or throws DocumentError, and a document it gives writes back to a text that reads as the same document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/composition_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tessaly::document::CompositionDocument document;
    try {
        document = tessaly::document::readDocument(text);
    } catch (const tessaly::document::DocumentError&) {
        return 0;
    }
    const std::string written = tessaly::document::writeDocument(document);
    if (tessaly::document::readDocument(written) != document) {
        __builtin_trap();
    }
    return 0;
}
