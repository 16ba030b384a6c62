#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "order/history/order_history.h"
#include "order/order_request.h"
#include "order/upload_order.h"

namespace tessaly::order {

// The order history's entry for a start: an order that went through (its cart record stored, so the service has
// it) and nothing else: a refusal, a failure, or a run whose connection closed before the record.
[[nodiscard]] std::optional<history::KeptOrder> keptOrderOf(const OrderRequest& request, const StartResult& result);

// Keeps an order that went through in the history, stamped now. The order is done whatever becomes of its entry:
// a failure to write it (a full disk) is returned as its text, never thrown. Nothing is kept, and nothing returned,
// for a start that did not go through.
[[nodiscard]] std::optional<std::string> keepOrderInHistory(
    const history::OrderHistory& history,
    const OrderRequest& request,
    const StartResult& result,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tessaly::order
