/*
 * Turns a canvas into document text and text back into a canvas with the document layer's own
 * calls: documentOf then writeDocument one way, and readDocument, restoreComposition and
 * applyRestored the other way.
 */
#include "support/document_text.h"

#include <optional>
#include <utility>

#include "document/composition_document.h"
#include "document/composition_restore.h"

namespace tessaly::testing {

std::string compositionText(const compose::CompositionCanvas& canvas) {
    const std::optional<document::CompositionDocument> document = document::documentOf(canvas);
    // A canvas with no document gives an empty string.
    return document ? document::writeDocument(*document) : std::string();
}

std::vector<std::string> openCompositionText(std::string_view text, compose::CompositionCanvas& canvas) {
    document::RestoredComposition restored = document::restoreComposition(document::readDocument(text));
    // Copied before the move below, which hands restored over to applyRestored.
    std::vector<std::string> missing = restored.missingPhotos;
    document::applyRestored(canvas, std::move(restored));
    return missing;
}

}  // namespace tessaly::testing
