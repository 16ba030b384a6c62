// LIST replies are free text from the server; parsing must yield names or nothing, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order/ftp/ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    (void)tessaly::order::ftp::detectListingLayout(listing);
    for (const auto& name : tessaly::order::ftp::parseListingNames(listing)) {
        if (name.size() > listing.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
