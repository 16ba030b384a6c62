/*
 * Brings a document's slots back from their files. restoreComposition checks the layout and
 * selection, pairs each filled slot's index with its record and hands them to restoreSlots.
 * restoreSlots takes each photo's bytes from memory or from its file, checks them against the
 * recorded stamp and replays the edits into a slot picture, one slot per worker. Each slot's
 * result is first noted as an outcome and only acted on after all workers finish. applyRestored
 * then lays the result on a canvas, and missingPhotosMessage turns the missing paths into text.
 */
#include "document/composition_restore.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "compose/layout_catalogue.h"
#include "files/readable_file.h"
#include "imaging/bitmap.h"
#include "imaging/decode_limits.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/slot_picture.h"

namespace tessaly::document {

namespace {

// The file still holds the bytes the slot was filled from. The bytes decide: a copy or a touch changes the time
// but not the photo, and the print from it is the same.
bool sameFile(const imaging::FileStamp& recorded, const imaging::FileStamp& now) {
    // A record whose stamp is not known accepts whatever the file holds now; otherwise size and
    // hash must both match, and the modification time is never compared.
    return !recorded.isKnown() || (recorded.size == now.size && recorded.hash == now.hash);
}

}  // namespace

std::vector<std::optional<RestoredSlot>> restoreSlots(int layoutPhotoCount,
                                                      const std::vector<int>& indices,
                                                      const std::vector<SlotRecord>& records,
                                                      const std::vector<KnownPhoto>& known,
                                                      std::vector<std::string>& missing) {
    const compose::Layout* layout = compose::layoutForPhotoCount(layoutPhotoCount);
    // Records must pair one to one with indices. A mismatch or a layout outside the catalogue is
    // damage, thrown before any file is read.
    if (layout == nullptr || indices.size() != records.size()) {
        throw DocumentError(compose::kDocumentDamagedMessage);
    }
    // Each slot decodes a photo and usually turns it into a new bitmap: the freed photos' memory serves the next.
    const imaging::BitmapMemoryReuse memoryReuse;
    std::vector<std::optional<RestoredSlot>> restored(records.size());
    enum class Outcome { Restored, Missing, Damaged, OutOfMemory };
    // Every outcome starts as Missing, so a slot that returns early (wrong size, other bytes, a
    // photo that does not fit) counts as missing without setting it.
    std::vector<Outcome> outcomes(records.size(), Outcome::Missing);
    // Exceptions are caught inside the lambda and kept per slot instead of escaping a worker; each
    // call writes only index i of restored and outcomes.
    imaging::forEachItemOnAllCores(records.size(), [&](std::size_t i) {
        const SlotRecord& record = records[i];
        try {
            // An index outside the layout's slots is thrown here and caught below as Damaged.
            if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= layout->slotRects.size()) {
                throw DocumentError(compose::kDocumentDamagedMessage);
            }
            compose::SourceBytes bytes;
            for (const KnownPhoto& photo : known) {
                // A known photo is reused only when its path matches and the recorded stamp is
                // known with the same size and hash; a record without a known stamp always reads
                // its file.
                if (photo.bytes && photo.path == record.path && record.history.source.isKnown() &&
                    photo.stamp.size == record.history.source.size && photo.stamp.hash == record.history.source.hash) {
                    bytes = photo.bytes;
                    break;
                }
            }
            if (!bytes) {
                const std::filesystem::path path(record.path);
                // Only a regular file of the recorded size is read: a document may name a FIFO, a device or a huge
                // file, and none of them can be the photo it recorded. Anything else is refused by a FileError.
                const files::ReadableFile file(
                    path, files::ReadRules{.maxBytes = imaging::kMaxWholePhotoFileBytes, .regularFileOnly = true});
                // Comparing the size before reading skips a file that cannot match: a 2 MB
                // recorded photo whose file is now 3 MB ends as Missing without a read.
                if (record.history.source.isKnown() && file.size() != record.history.source.size) {
                    return;
                }
                // The time only goes into the stamp built from the bytes; sameFile ignores it.
                const std::int64_t modified = imaging::modificationTimeNs(path);
                bytes =
                    std::make_shared<const std::vector<std::uint8_t>>(file.readAll(imaging::kMaxWholePhotoFileBytes));
                if (!sameFile(record.history.source, imaging::stampOfBytes(*bytes, modified))) {
                    return;
                }
            }
            const imaging::Rect bounds = layout->slotRects[static_cast<std::size_t>(indices[i])];
            imaging::SlotPicture made;
            // std::invalid_argument derives from std::exception, so without this conversion a bad
            // crop would be counted as Missing instead of Damaged.
            try {
                made = compose::keptSlotPicture(*bytes, record.history.edits, bounds);
            } catch (const std::invalid_argument&) {
                throw DocumentError(compose::kDocumentDamagedMessage);  // a crop no trimming of this photo made
            }
            // The photo was placed, so as decoded it covered at least half of its slot each way.
            const imaging::PhotoEditPlan plan = imaging::planPhotoEdits(record.history.edits);
            // photoFitsSlot is given the size before orientation: a 3000x4000 edited photo with a
            // side-swapping orientation is tested as 4000x3000.
            const imaging::PhotoSize decoded = imaging::orientationSwapsSides(plan.orientation)
                                                   ? imaging::PhotoSize{made.photoSize.height, made.photoSize.width}
                                                   : made.photoSize;
            // A photo too small for its slot is treated as missing, not as damage.
            if (!compose::photoFitsSlot(decoded, bounds)) {
                return;
            }
            compose::KeptPhoto kept{made.photoSize, std::move(bytes), std::move(made.picture)};
            restored[i] = RestoredSlot{std::move(kept), made.crop, record.path, record.history};
            outcomes[i] = Outcome::Restored;
        } catch (const DocumentError&) {
            outcomes[i] = Outcome::Damaged;
        } catch (const std::bad_alloc&) {
            outcomes[i] = Outcome::OutOfMemory;
        } catch (const std::exception&) {
            outcomes[i] = Outcome::Missing;
        }
    });
    // Outcomes are resolved in slot order. The first Damaged or OutOfMemory slot throws, and by
    // then paths of earlier missing slots are already in missing.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        switch (outcomes[i]) {
            case Outcome::Damaged:
                throw DocumentError(compose::kDocumentDamagedMessage);
            case Outcome::OutOfMemory:
                throw std::bad_alloc();
            case Outcome::Missing:
                missing.push_back(records[i].path);
                break;
            case Outcome::Restored:
                break;
        }
    }
    return restored;
}

RestoredComposition restoreComposition(const CompositionDocument& document) {
    const compose::Layout* layout = compose::layoutForPhotoCount(document.layoutPhotoCount);
    // The slot count must equal the layout's, and a selection must fall within the slots. The
    // history steps are copied below without being checked.
    if (layout == nullptr || document.slotRecords.size() != layout->slotRects.size() ||
        (document.selectedSlot && (*document.selectedSlot < 0 ||
                                   static_cast<std::size_t>(*document.selectedSlot) >= document.slotRecords.size()))) {
        throw DocumentError(compose::kDocumentDamagedMessage);
    }
    RestoredComposition restored;
    restored.layoutPhotoCount = document.layoutPhotoCount;
    restored.selectedSlot = document.selectedSlot;
    restored.restoredSlots.resize(document.slotRecords.size());
    restored.undoSteps = document.undoSteps;
    restored.redoSteps = document.redoSteps;
    std::vector<int> indices;
    std::vector<SlotRecord> records;
    // Only filled slots are sent; indices keeps each one's position so its result returns to the
    // same slot.
    for (std::size_t i = 0; i < document.slotRecords.size(); ++i) {
        if (document.slotRecords[i]) {
            indices.push_back(static_cast<int>(i));
            records.push_back(*document.slotRecords[i]);
        }
    }
    std::vector<std::optional<RestoredSlot>> made =
        restoreSlots(document.layoutPhotoCount, indices, records, {}, restored.missingPhotos);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        restored.restoredSlots[static_cast<std::size_t>(indices[k])] = std::move(made[k]);
    }
    return restored;
}

void applyRestored(compose::CompositionCanvas& canvas, RestoredComposition restored) {
    const compose::Layout* layout = compose::layoutForPhotoCount(restored.layoutPhotoCount);
    if (layout == nullptr) {
        throw DocumentError(compose::kDocumentDamagedMessage);
    }
    // The layout is applied first, so the slots restored next exist. The loop stops at the shorter
    // of the two slot lists.
    canvas.applyLayout(compose::paddedSlotRects(*layout));
    for (std::size_t i = 0; i < restored.restoredSlots.size() && i < canvas.slotList().size(); ++i) {
        if (std::optional<RestoredSlot>& slot = restored.restoredSlots[i]) {
            canvas.restoreSlot(static_cast<int>(i),
                               std::move(slot->kept),
                               slot->crop,
                               std::move(slot->path),
                               std::move(slot->history));
        }
    }
    // A selection past the canvas's slots is skipped; a negative one becomes huge when cast to
    // std::size_t and is skipped too.
    if (restored.selectedSlot && static_cast<std::size_t>(*restored.selectedSlot) < canvas.slotList().size()) {
        canvas.selectSlot(*restored.selectedSlot);
    }
}

std::string missingPhotosMessage(const std::vector<std::string>& missingPhotos) {
    // An empty result lets the caller tell that nothing is missing.
    if (missingPhotos.empty()) {
        return {};
    }
    std::string message = compose::kPhotosNotRestoredMessage;
    for (const std::string& path : missingPhotos) {
        message += "\n" + path;
    }
    return message;
}

}  // namespace tessaly::document
