#include "edit/trim_session.h"

#include <stdexcept>
#include <utility>

#include "imaging/brightness.h"
#include "imaging/photo_decoder.h"
#include "imaging/quarter_turns.h"

namespace tessaly::edit {

using imaging::FloatRect;
using imaging::Rect;

TrimSession::TrimSession(imaging::Bitmap photo, const Rect& crop, float minWidth, float minHeight, std::string fileName)
    : mPhoto(std::move(photo)),
      mFrame(imaging::toFloatRect(crop)),
      mMinWidth(minWidth),
      mMinHeight(minHeight),
      mFileName(std::move(fileName)) {}

void TrimSession::setMinCropSize(float minWidth, float minHeight) {
    mMinWidth = minWidth;
    mMinHeight = minHeight;
}

bool TrimSession::rotationRefused() const {
    // The turned photo is height x width.
    return static_cast<float>(mPhoto.width()) < mMinHeight || static_cast<float>(mPhoto.height()) < mMinWidth;
}

bool TrimSession::rotateClockwise() {
    if (rotationRefused()) {
        return false;
    }
    mPhoto = imaging::rotatedClockwise(mPhoto);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::TurnClockwise, {}});
    return true;
}

bool TrimSession::rotateCounterClockwise() {
    if (rotationRefused()) {
        return false;
    }
    mPhoto = imaging::rotatedCounterClockwise(mPhoto);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::TurnCounterClockwise, {}});
    return true;
}

void TrimSession::flipHorizontal() {
    imaging::mirrorHorizontallyInPlace(mPhoto);
    mEditsMade.push_back({imaging::PhotoEditKind::MirrorHorizontal, {}});
}

void TrimSession::flipVertical() {
    imaging::mirrorVerticallyInPlace(mPhoto);
    mEditsMade.push_back({imaging::PhotoEditKind::MirrorVertical, {}});
}

void TrimSession::adjustBrightness(int step) {
    imaging::adjustBrightnessInPlace(mPhoto, step);
    mEditsMade.push_back(
        {step == imaging::kBrighter ? imaging::PhotoEditKind::Brighter : imaging::PhotoEditKind::Darker, {}});
}

void TrimSession::revert() {
    imaging::Bitmap reloaded = mSourceBytes ? imaging::decodePhoto(*mSourceBytes).pixels
                                            : imaging::decodePhotoFile(std::filesystem::path(mFileName)).pixels;
    mPhoto = std::move(reloaded);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::Revert, {}});
}

void TrimSession::refit() {
    mFrame = refitFrame(mFrame, mPhoto.width(), mPhoto.height());
}

void TrimSession::beginDrag(DragKind kind) {
    mDrag = kind;
    mDragStart = mFrame;
}

bool TrimSession::dragBy(float dx, float dy) {
    FloatRect proposed;
    switch (mDrag) {
        case DragKind::Move:
            proposed = proposeMove(mDragStart, dx, dy);
            break;
        case DragKind::Resize:
            proposed = proposeResize(mDragStart, dx, dy, mMinWidth, mMinHeight);
            break;
        case DragKind::None:
            return false;
    }
    const FloatRect result = frameFromProposal(mDragStart, proposed, mDrag, mPhoto.width(), mPhoto.height());
    if (result == mFrame || !(result.width() > 0) || !(result.height() > 0)) {
        return false;
    }
    mFrame = result;
    return true;
}

bool TrimSession::proposeFrame(const FloatRect& proposed, DragKind kind) {
    const FloatRect result = frameFromProposal(mFrame, proposed, kind, mPhoto.width(), mPhoto.height());
    if (result == mFrame || !(result.width() > 0) || !(result.height() > 0)) {
        return false;
    }
    mFrame = result;
    return true;
}

}  // namespace tessaly::edit
