/*
 * Turns a finished order into a history entry. keptOrderOf copies the request's and the receipt's
 * fields into a KeptOrder only for a Done start that has both a receipt and a cart page address,
 * leaving orderedAt for add to set. keepOrderInHistory stores that entry and returns a failure as
 * text instead of throwing.
 */
#include "order/order_keeping.h"

#include <exception>

#include "order/order_naming.h"

namespace tessaly::order {

std::optional<history::KeptOrder> keptOrderOf(const OrderRequest& request, const StartResult& result) {
    if (result.outcome != StartOutcome::Done || !result.receipt || !result.cartPageAddress) {
        return std::nullopt;
    }
    history::KeptOrder kept;
    kept.record.serverTime = result.receipt->serverTime;
    kept.record.userId = request.userId;
    kept.record.quantity = parseQuantity(request.quantityText);
    kept.record.layout = request.layout;
    kept.record.cartPageAddress = *result.cartPageAddress;
    kept.record.cartRecordFile = result.receipt->cartRecordFile;
    kept.record.cartRecord = result.receipt->cartRecord;
    kept.record.imageFileName = result.receipt->imageFileName;
    kept.thumbnailJpeg = result.receipt->thumbnailJpeg;
    kept.compositionDocument = request.compositionDocument;
    return kept;
}

std::optional<std::string> keepOrderInHistory(const history::OrderHistory& history,
                                              const OrderRequest& request,
                                              const StartResult& result,
                                              std::chrono::system_clock::time_point now) {
    const std::optional<history::KeptOrder> kept = keptOrderOf(request, result);
    if (!kept) {
        return std::nullopt;
    }
    try {
        (void)history.add(*kept, now);
    } catch (const std::exception& error) {
        // Only the message is returned; nullopt stands both for nothing to keep and for a
        // successful save.
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace tessaly::order
