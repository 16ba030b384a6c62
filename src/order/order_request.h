#pragma once

#include <memory>
#include <string>

#include "imaging/bitmap.h"

namespace tessaly::order {

// What an order is made of: who orders, the print (the flattened composition), the codes this client orders
// with, and the quantity as typed. The codes' defaults are this client's; nothing else sets them.
struct OrderRequest {
    std::string userId;
    std::shared_ptr<const imaging::Bitmap> image;
    std::string cartTemplateCode = "6";
    std::string fileNameKind = "Collect";
    std::string appCode = "4";
    std::string quantityText;  // the quantity box's text, unchanged (leading zeros included)
    // What the print was composed from, kept with the order in the order history: the "N장 분할" layout by its
    // photo count (0 when not known), and the composition's document (empty when there is none).
    int layout = 0;
    std::string compositionDocument;
};

}  // namespace tessaly::order
