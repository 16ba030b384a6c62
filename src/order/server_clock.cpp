/*
 * Reads the server time from the clock page, removing only trailing CR and LF. Any CR, LF or NUL
 * left inside the text is refused.
 */
#include "order/server_clock.h"

#include "order/order_naming.h"
#include "order/upload_order.h"

namespace tessaly::order {

std::string serverTimeFromClockPage(std::string_view body) {
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) {
        body.remove_suffix(1);
    }
    refuseLineBreaks(kServerTimeName, body);
    return std::string(body);
}

// Any error from get or from the line-break check propagates to the caller unchanged.
std::string fetchServerTime(OrderWebClient& web) {
    return serverTimeFromClockPage(web.get(kClockPath));
}

}  // namespace tessaly::order
