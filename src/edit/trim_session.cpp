/*
 * Holds the trimming state: the working photo, a crop frame in float photo pixels with its minimum
 * size, and an undo history. Each photo change calls keepStart before touching the photo, which
 * saves the starting photo once. It then appends a PhotoEdit to mEditsMade and calls stepDone,
 * which records a Step of edit count and frame. Finished drags and proposed frames record
 * frame-only steps. Undo and redo rebuild the photo by replaying the first edits of mTrail, on the
 * saved start or on a fresh decode after a revert.
 */
#include "edit/trim_session.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "imaging/brightness.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/quarter_turns.h"

namespace tessaly::edit {

using imaging::FloatRect;
using imaging::Rect;

TrimSession::TrimSession(imaging::Bitmap photo, const Rect& crop, float minWidth, float minHeight, std::string fileName)
    : mPhoto(std::move(photo)),
      mFrame(imaging::toFloatRect(crop)),
      mMinWidth(minWidth),
      mMinHeight(minHeight),
      mFileName(std::move(fileName)),
      mSteps{Step{0, mFrame}} {}

void TrimSession::setCrop(const Rect& crop) {
    mFrame = imaging::toFloatRect(crop);
    // At step 0 the crop also becomes the frame that undoing returns to; later calls move only the
    // current frame.
    if (mAt == 0) {
        mSteps[0].frame = mFrame;  // the frame the session begins with
    }
}

void TrimSession::setMinCropSize(float minWidth, float minHeight) {
    mMinWidth = minWidth;
    mMinHeight = minHeight;
}

// Example: for a 300 x 200 photo and a minimum of 250 x 100, the turned photo would be 200 wide,
// under 250, so the turn is refused.
bool TrimSession::rotationRefused() const {
    // The turned photo is height x width.
    return static_cast<float>(mPhoto.width()) < mMinHeight || static_cast<float>(mPhoto.height()) < mMinWidth;
}

bool TrimSession::rotateClockwise() {
    if (rotationRefused()) {
        return false;
    }
    keepStart();
    mPhoto = imaging::rotatedClockwise(mPhoto);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::TurnClockwise, {}});
    stepDone();
    return true;
}

bool TrimSession::rotateCounterClockwise() {
    if (rotationRefused()) {
        return false;
    }
    keepStart();
    mPhoto = imaging::rotatedCounterClockwise(mPhoto);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::TurnCounterClockwise, {}});
    stepDone();
    return true;
}

void TrimSession::flipHorizontal() {
    keepStart();
    imaging::mirrorHorizontallyInPlace(mPhoto);
    mEditsMade.push_back({imaging::PhotoEditKind::MirrorHorizontal, {}});
    stepDone();
}

void TrimSession::flipVertical() {
    keepStart();
    imaging::mirrorVerticallyInPlace(mPhoto);
    mEditsMade.push_back({imaging::PhotoEditKind::MirrorVertical, {}});
    stepDone();
}

void TrimSession::adjustBrightness(int step) {
    keepStart();
    imaging::adjustBrightnessInPlace(mPhoto, step);
    mEditsMade.push_back(
        {step == imaging::kBrighter ? imaging::PhotoEditKind::Brighter : imaging::PhotoEditKind::Darker, {}});
    stepDone();
}

void TrimSession::revert() {
    // Decoded before keepStart and before any assignment, so a decode that throws leaves photo,
    // frame and history as they were.
    imaging::Bitmap reloaded = mSourceBytes ? imaging::decodePhoto(*mSourceBytes).pixels
                                            : imaging::decodePhotoFile(std::filesystem::path(mFileName)).pixels;
    keepStart();
    mPhoto = std::move(reloaded);
    refit();
    mEditsMade.push_back({imaging::PhotoEditKind::Revert, {}});
    stepDone();
}

void TrimSession::keepStart() {
    if (!mStart) {
        mStart = std::make_shared<const imaging::Bitmap>(mPhoto);
    }
}

void TrimSession::stepDone() {
    // Drops the steps after the current one, so a new step taken after an undo discards what could
    // be redone; mTrail is replaced for the same reason.
    mSteps.resize(mAt + 1);
    mTrail = mEditsMade;
    mSteps.push_back({mEditsMade.size(), mFrame});
    ++mAt;
}

void TrimSession::undo() {
    if (canUndo()) {
        goTo(mAt - 1);
    }
}

void TrimSession::redo() {
    if (canRedo()) {
        goTo(mAt + 1);
    }
}

void TrimSession::goTo(std::size_t at) {
    const Step& step = mSteps.at(at);
    // A frame-only step has the same edit count as the step before it, so undoing a drag keeps the
    // photo and moves only the frame.
    if (step.edits != mEditsMade.size()) {
        mPhoto = photoWithEdits(step.edits);  // made first: a revert's file may fail, and nothing has changed then
        mEditsMade.assign(mTrail.begin(), mTrail.begin() + static_cast<std::ptrdiff_t>(step.edits));
    }
    mFrame = step.frame;
    mAt = at;
}

imaging::Bitmap TrimSession::photoWithEdits(std::size_t count) const {
    const std::span<const imaging::PhotoEdit> edits(mTrail.data(), count);
    const bool reverted = std::any_of(edits.begin(), edits.end(), [](const imaging::PhotoEdit& e) {
        return e.kind == imaging::PhotoEditKind::Revert;
    });
    // The plan starts at the last revert, which is the file decoded; before any revert, at the photo the session
    // began with.
    imaging::Bitmap base;
    if (reverted) {
        base = mSourceBytes ? imaging::decodePhoto(*mSourceBytes).pixels
                            : imaging::decodePhotoFile(std::filesystem::path(mFileName)).pixels;
    } else {
        // mStart stays null until the first photo edit, and until then mPhoto is still the photo
        // the session began with.
        base = mStart ? *mStart : mPhoto;
    }
    return imaging::editedPhoto(std::move(base), imaging::planPhotoEdits(edits));
}

void TrimSession::refit() {
    mFrame = refitFrame(mFrame, mPhoto.width(), mPhoto.height());
}

void TrimSession::beginDrag(DragKind kind) {
    mDrag = kind;
    mDragStart = mFrame;
}

void TrimSession::endDrag() {
    // A drag that ends where it started adds no step; mDrag is cleared either way.
    if (mDrag != DragKind::None && !(mFrame == mDragStart)) {
        stepDone();
    }
    mDrag = DragKind::None;
}

bool TrimSession::dragBy(float dx, float dy) {
    FloatRect proposed;
    switch (mDrag) {
        case DragKind::Move:
            // Offsets count from mDragStart, not from the last frame, so each move replaces the
            // previous proposal instead of adding to it.
            proposed = proposeMove(mDragStart, dx, dy);
            break;
        case DragKind::Resize:
            proposed = proposeResize(mDragStart, dx, dy, mMinWidth, mMinHeight);
            break;
        case DragKind::None:
            return false;
    }
    const FloatRect result = frameFromProposal(mDragStart, proposed, mDrag, mPhoto.width(), mPhoto.height());
    // A frame that is unchanged, or whose width or height is zero, negative or NaN, is refused;
    // the negated comparisons are what catch NaN.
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
    stepDone();
    return true;
}

}  // namespace tessaly::edit
