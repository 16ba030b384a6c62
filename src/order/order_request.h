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
};

}  // namespace tessaly::order
