#include "compose/photo_placement.h"

#include <exception>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>

#include "faces/face_crop.h"
#include "faces/face_search_thread.h"
#include "faces/photo_faces.h"
#include "imaging/decode_limits.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_file.h"
#include "imaging/photo_format.h"
#include "imaging/rect_fitting.h"
#include "imaging/slot_picture.h"

namespace tessaly::compose {

namespace {

// The whole file once: photos of formats decoded whole are refused past their limit before any of it is read.
std::vector<std::uint8_t> readPhotoBytes(const std::string& path) {
    const imaging::PhotoFile file(path, 0);
    const bool streamed =
        imaging::sniffPhotoFormat(file.readHead(imaging::kPhotoFormatHeadBytes)) == imaging::PhotoFormat::Jpeg;
    return file.readAll(streamed ? 0 : imaging::kMaxWholePhotoFileBytes);
}

// Thrown from the crop choice, before any pixel is decoded, for a photo its slot refuses.
struct UnderMinimumSize {
    imaging::PhotoSize size;
};

}  // namespace

std::vector<DecodedPhotoFile> decodePhotoFiles(const std::vector<std::string>& paths,
                                               const std::vector<imaging::Rect>& slotBounds,
                                               FirstFraming framing) {
    if (!slotBounds.empty() && slotBounds.size() != paths.size()) {
        throw std::invalid_argument("decodePhotoFiles: one slot per path");
    }
    std::vector<DecodedPhotoFile> decoded(paths.size());
    imaging::forEachItemOnAllCores(paths.size(), [&](std::size_t i) {
        DecodedPhotoFile& d = decoded[i];
        try {
            // The time first: a file written while it is read then shows a later time than the stamp's.
            const std::int64_t modified = imaging::modificationTimeNs(paths[i]);
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(readPhotoBytes(paths[i]));
            d.stamp = imaging::stampOfBytes(*bytes, modified);
            if (slotBounds.empty()) {
                d.photo = imaging::decodePhoto(*bytes).pixels;
                d.size = {d.photo.width(), d.photo.height()};
            } else {
                // Straight to the slot picture for its cover crop, never the whole photo where the format allows.
                // A photo under the slot's minimum size gets no picture: placePhotos refuses it.
                const imaging::Rect& bounds = slotBounds[i];
                const auto pictureFor = [&](const std::vector<imaging::Rect>& found) {
                    return imaging::decodeSlotPicture(
                        *bytes,
                        {},
                        [&](imaging::PhotoSize size) {
                            if (!photoFitsSlot(size, bounds)) {
                                throw UnderMinimumSize{size};
                            }
                            const imaging::Rect photo{0, 0, size.width, size.height};
                            return found.empty() ? imaging::coverFitRect(bounds, photo)
                                                 : faces::faceKeepingCrop(bounds, photo, found);
                        },
                        bounds.width(),
                        bounds.height());
                };
                try {
                    imaging::SlotPicture made;
                    if (framing == FirstFraming::Centred) {
                        made = pictureFor({});
                    } else if (paths.size() == 1) {
                        // One photo (a click): its faces are looked for beside the centred picture, which most
                        // photos keep; one whose faces move the crop is made again for it.
                        std::future<std::vector<imaging::Rect>> search = faces::findFacesInPhotoBeside(bytes);
                        made = pictureFor({});
                        d.faces = search.get();
                        const imaging::Rect photo{0, 0, made.photoSize.width, made.photoSize.height};
                        if (!d.faces.empty() && faces::faceKeepingCrop(bounds, photo, d.faces) != made.crop) {
                            made = pictureFor(d.faces);
                        }
                    } else {
                        // Several photos share the cores already: each looks for its faces first.
                        d.faces = faces::findFacesInPhoto(*bytes);
                        made = pictureFor(d.faces);
                    }
                    d.size = made.photoSize;
                    d.crop = made.crop;
                    d.picture = std::move(made.picture);
                } catch (const UnderMinimumSize& small) {
                    // Decoded all the same, and small: a file that cannot be read says so before it is too small.
                    (void)imaging::decodePhoto(*bytes);
                    d.size = small.size;
                }
            }
            d.bytes = std::move(bytes);
        } catch (const std::bad_alloc& e) {
            d = DecodedPhotoFile{};
            d.failed = true;
            d.outOfMemory = true;
            d.error = e.what();
        } catch (const std::exception& e) {
            d = DecodedPhotoFile{};
            d.failed = true;
            d.error = e.what();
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
        const DecodedPhotoFile& d = decoded[i];
        const bool made = !d.picture.isEmpty() || !d.photo.isEmpty();
        if (!made || !canvas.fitsSlot(d.size, targets[i].first)) {
            return i;
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        DecodedPhotoFile& d = decoded[i];
        canvas.selectSlot(targets[i].first);
        if (!d.picture.isEmpty()) {
            (void)canvas.placeKeptPhoto(KeptPhoto{d.size, std::move(d.bytes), std::move(d.picture), d.crop},
                                        targets[i].second,
                                        d.stamp,
                                        std::move(d.faces));
        } else {
            (void)canvas.placePhoto(std::move(d.photo), targets[i].second, d.stamp, std::move(d.bytes));
        }
    }
    return std::nullopt;
}

}  // namespace tessaly::compose
