/*
 * Puts the faces recorded when a slot's photo was placed into the edited photo's pixels, using
 * only the net orientation of the slot's edits. It then counts the faces the crop cuts and writes
 * that count into the mark's message.
 */
#include "compose/slot_faces.h"

#include "faces/face_crop.h"
#include "imaging/orientation.h"
#include "imaging/photo_edit_replay.h"

namespace tessaly::compose {

std::vector<imaging::Rect> facesInSlotPhoto(const PhotoSlot& slot) {
    if (!slot.hasPhoto() || slot.history.faces.empty()) {
        return {};
    }
    // Only the orientation that results from all the edits matters here; other edits do not move
    // the recorded faces.
    const int orientation = imaging::planPhotoEdits(slot.history.edits).orientation;
    // The photo as decoded is the edited one with a quarter turn undone.
    const bool swapped = imaging::orientationSwapsSides(orientation);
    // orientedRect is given the decoded photo's sides, so a side-swapping orientation swaps the
    // stored size back. For example, 3000 × 2000 becomes 2000 × 3000.
    const int width = swapped ? slot.photoSize.height : slot.photoSize.width;
    const int height = swapped ? slot.photoSize.width : slot.photoSize.height;
    std::vector<imaging::Rect> faces;
    faces.reserve(slot.history.faces.size());
    for (const imaging::Rect& face : slot.history.faces) {
        faces.push_back(imaging::orientedRect(face, width, height, orientation));
    }
    return faces;
}

int facesCutInSlot(const PhotoSlot& slot) {
    const std::vector<imaging::Rect> faces = facesInSlotPhoto(slot);
    // A slot with no known faces counts zero without calling faces::facesCutBy; an empty slot also
    // counts zero.
    return faces.empty() ? 0 : faces::facesCutBy(slot.cropRect, faces);
}

std::string facesCutText(int cut) {
    return "사진의 얼굴 " + std::to_string(cut) + "개가 잘립니다. 사진편집에서 위치를 옮겨 주세요.";
}

}  // namespace tessaly::compose
