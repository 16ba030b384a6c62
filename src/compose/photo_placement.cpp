#include "compose/photo_placement.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "compose/composition_canvas.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"

namespace tessaly::compose {

std::vector<DecodedPhotoFile> decodePhotoFiles(const std::vector<std::string>& paths) {
    std::vector<DecodedPhotoFile> decoded(paths.size());
    imaging::forEachItemOnAllCores(paths.size(), [&](std::size_t i) {
        try {
            decoded[i].stamp = imaging::stampFile(paths[i]);
            decoded[i].photo = imaging::decodePhotoFile(paths[i]).pixels;
        } catch (const std::bad_alloc& e) {
            decoded[i].failed = true;
            decoded[i].outOfMemory = true;
            decoded[i].error = e.what();
        } catch (const std::exception& e) {
            decoded[i].failed = true;
            decoded[i].error = e.what();
        }
    });
    return decoded;
}

std::optional<std::size_t> firstFailedPhoto(const std::vector<DecodedPhotoFile>& decoded) {
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i].failed) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> placePhotos(CompositionCanvas& canvas,
                                       const std::vector<std::pair<int, std::string>>& targets,
                                       std::vector<DecodedPhotoFile>& decoded) {
    if (decoded.size() != targets.size()) {
        throw std::invalid_argument("placePhotos: one decoded photo per target");
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!canvas.fitsSlot(decoded[i].photo, targets[i].first)) {
            return i;
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        canvas.selectSlot(targets[i].first);
        (void)canvas.placePhoto(std::move(decoded[i].photo), targets[i].second, decoded[i].stamp);
    }
    return std::nullopt;
}

}  // namespace tessaly::compose
