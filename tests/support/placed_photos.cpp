#include "support/placed_photos.h"

#include <utility>
#include <vector>

namespace tessaly::testing {

bool placeInMemory(composition::Composition& composition, int slot, imaging::Bitmap photo, const std::string& name) {
    std::vector<compose::DecodedPhotoFile> decoded(1);
    decoded[0].size = {photo.width(), photo.height()};
    decoded[0].photo = std::move(photo);
    return composition.place({{slot, name}}, std::move(decoded)).placed();
}

}  // namespace tessaly::testing
