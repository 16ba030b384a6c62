#include "document/composition_restore.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "compose/layout_catalogue.h"
#include "document/edit_replay.h"
#include "files/readable_file.h"
#include "imaging/bitmap.h"
#include "imaging/decode_limits.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"

namespace tessaly::document {

namespace {

// The file still holds the bytes the slot was filled from. The bytes decide: a copy or a touch changes the time
// but not the photo, and the print from it is the same.
bool sameFile(const imaging::FileStamp& recorded, const imaging::FileStamp& now) {
    return !recorded.isKnown() || (recorded.size == now.size && recorded.hash == now.hash);
}

}  // namespace

RestoredComposition restoreComposition(const CompositionDocument& document) {
    const compose::Layout* layout = compose::layoutForPhotoCount(document.layoutPhotoCount);
    if (layout == nullptr || document.slotRecords.size() != layout->slotRects.size() ||
        (document.selectedSlot && (*document.selectedSlot < 0 ||
                                   static_cast<std::size_t>(*document.selectedSlot) >= document.slotRecords.size()))) {
        throw DocumentError(kDocumentDamagedMessage);
    }
    // Each slot decodes a photo and usually turns it into a new bitmap: the freed photos' memory serves the next.
    const imaging::BitmapMemoryReuse memoryReuse;
    RestoredComposition restored;
    restored.layoutPhotoCount = document.layoutPhotoCount;
    restored.selectedSlot = document.selectedSlot;
    restored.restoredSlots.resize(document.slotRecords.size());

    enum class Outcome { Empty, Restored, Missing, Damaged, OutOfMemory };
    std::vector<Outcome> outcomes(document.slotRecords.size(), Outcome::Empty);
    imaging::forEachItemOnAllCores(document.slotRecords.size(), [&](std::size_t i) {
        const std::optional<SlotRecord>& record = document.slotRecords[i];
        if (!record) {
            return;
        }
        try {
            const std::filesystem::path path(record->path);
            // Only a regular file of the recorded size is read: a document may name a FIFO, a device or a huge
            // file, and none of them can be the photo it recorded. Anything else is refused by a FileError.
            const files::ReadableFile file(
                path, files::ReadRules{.maxBytes = imaging::kMaxWholePhotoFileBytes, .regularFileOnly = true});
            if (record->history.source.isKnown() && file.size() != record->history.source.size) {
                outcomes[i] = Outcome::Missing;
                return;
            }
            const std::int64_t modified = imaging::modificationTimeNs(path);
            auto bytes =
                std::make_shared<const std::vector<std::uint8_t>>(file.readAll(imaging::kMaxWholePhotoFileBytes));
            if (!sameFile(record->history.source, imaging::stampOfBytes(*bytes, modified))) {
                outcomes[i] = Outcome::Missing;
                return;
            }
            std::optional<ReplayedSlot> replayed = replayEdits(*bytes, record->history.edits, layout->slotRects[i]);
            if (!replayed) {
                outcomes[i] = Outcome::Missing;
                return;
            }
            compose::KeptPhoto kept{replayed->photoSize, std::move(bytes), std::move(replayed->picture)};
            restored.restoredSlots[i] = RestoredSlot{std::move(kept), replayed->crop, record->path, record->history};
            outcomes[i] = Outcome::Restored;
        } catch (const DocumentError&) {
            outcomes[i] = Outcome::Damaged;
        } catch (const std::bad_alloc&) {
            outcomes[i] = Outcome::OutOfMemory;
        } catch (const std::exception&) {
            outcomes[i] = Outcome::Missing;
        }
    });
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        switch (outcomes[i]) {
            case Outcome::Damaged:
                throw DocumentError(kDocumentDamagedMessage);
            case Outcome::OutOfMemory:
                throw std::bad_alloc();
            case Outcome::Missing:
                restored.missingPhotos.push_back(document.slotRecords[i]->path);
                break;
            case Outcome::Empty:
            case Outcome::Restored:
                break;
        }
    }
    return restored;
}

void applyRestored(compose::CompositionCanvas& canvas, RestoredComposition restored) {
    const compose::Layout* layout = compose::layoutForPhotoCount(restored.layoutPhotoCount);
    if (layout == nullptr) {
        throw DocumentError(kDocumentDamagedMessage);
    }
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
    if (restored.selectedSlot && static_cast<std::size_t>(*restored.selectedSlot) < canvas.slotList().size()) {
        canvas.selectSlot(*restored.selectedSlot);
    }
}

std::string missingPhotosMessage(const std::vector<std::string>& missingPhotos) {
    if (missingPhotos.empty()) {
        return {};
    }
    std::string message = kPhotosNotRestoredMessage;
    for (const std::string& path : missingPhotos) {
        message += "\n" + path;
    }
    return message;
}

std::string compositionText(const compose::CompositionCanvas& canvas) {
    const std::optional<CompositionDocument> document = documentOf(canvas);
    return document ? writeDocument(*document) : std::string();
}

std::vector<std::string> openCompositionText(std::string_view text, compose::CompositionCanvas& canvas) {
    RestoredComposition restored = restoreComposition(readDocument(text));
    std::vector<std::string> missing = restored.missingPhotos;
    applyRestored(canvas, std::move(restored));
    return missing;
}

}  // namespace tessaly::document
