// An order history entry's order.json is whatever lies in the user's data folder: reading it either refuses the
// text or gives a record that is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "order/history/order_history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly::order::history;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OrderRecord record;
    try {
        record = parseRecordJson(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (record.layout < 0 || record.layout == 1 || record.layout > 8 || record.quantity < 1) {
        __builtin_trap();
    }
    if (parseRecordJson(recordJson(record)) != record) {
        __builtin_trap();
    }
    return 0;
}
