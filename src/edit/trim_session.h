#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/crop_frame.h"
#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::edit {

inline constexpr char kRotateRefusedMessage[] = "회전하면 최소사이즈보다 작아집니다";
inline constexpr float kDefaultMinCropSize = 10.0f;

// The trimming dialog without its window: the working photo, the crop frame, its minimum size and the file that
// Revert reloads, with every toolbar action. The dialog and the command-line tool both drive this, so the same
// presses give the same photo and crop.
class TrimSession {
   public:
    TrimSession() = default;
    TrimSession(
        imaging::Bitmap photo, const imaging::Rect& crop, float minWidth, float minHeight, std::string fileName);

    // The calling order of the trim button: photo, setCrop, setMinCropSize, setFileName.
    void setPhoto(imaging::Bitmap photo) { mPhoto = std::move(photo); }
    void setCrop(const imaging::Rect& crop);
    void setMinCropSize(float minWidth, float minHeight);
    void setFileName(std::string fileName) { mFileName = std::move(fileName); }
    // The photo file's bytes as the slot was filled from them: Revert decodes these instead of reading the file,
    // so a file changed or gone since still reverts to the photo the slot was made from.
    void setSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) { mSourceBytes = std::move(bytes); }

    [[nodiscard]] const imaging::Bitmap& photo() const { return mPhoto; }
    [[nodiscard]] const imaging::FloatRect& frame() const { return mFrame; }
    [[nodiscard]] float minWidth() const { return mMinWidth; }
    [[nodiscard]] float minHeight() const { return mMinHeight; }
    [[nodiscard]] const std::string& fileName() const { return mFileName; }
    // The crop handed back on OK: the frame on whole pixels, within the photo, never empty.
    [[nodiscard]] imaging::Rect cropRect() const { return cropInsidePhoto(mFrame, mPhoto.width(), mPhoto.height()); }
    // The turns, mirrors, brightness steps and reverts that changed the photo since the session began, in order:
    // what the slot's history records on OK (frame moves are kept as the crop alone).
    [[nodiscard]] const imaging::PhotoEdits& editsMade() const { return mEditsMade; }

    // A quarter turn would leave the photo narrower or lower than the minimum crop size.
    [[nodiscard]] bool rotationRefused() const;
    // False (nothing changed) when refused; the caller shows kRotateRefusedMessage.
    [[nodiscard]] bool rotateClockwise();
    [[nodiscard]] bool rotateCounterClockwise();
    // Mirrors keep the frame where it is.
    void flipHorizontal();
    void flipVertical();

    // One brightness step (imaging::kBrighter or imaging::kDarker) in place.
    void adjustBrightness(int step);

    // Reloads the source bytes (or else fileName()) and refits the frame. A file that cannot be read or decoded throws
    // (the decoder's text) and leaves photo and frame as they were.
    void revert();

    // Frame drags. beginDrag records the start location; dragBy proposes the frame moved or resized by
    // (dx, dy) photo pixels from that start, passes it through frameFromProposal and keeps it when any edge differs.
    // Returns whether the frame changed.
    void beginDrag(DragKind kind);
    bool dragBy(float dx, float dy);
    // The drag ends: one step of the session when it moved the frame.
    void endDrag();
    [[nodiscard]] DragKind dragKind() const { return mDrag; }

    // A whole frame proposed as a bottom-right drag from the current frame would propose it. Returns whether
    // the frame changed.
    bool proposeFrame(const imaging::FloatRect& proposed, DragKind kind);

    // The session's own steps taken back and made again, one at a time: a turn, a mirror, a brightness step, a
    // revert, a drag of the frame (from its press to its release) or a frame proposed. A new step drops what could be
    // redone. The photo is made again from the photo the session began with (or, past a revert, from the file's
    // bytes) with the edits up to that step, the same bytes as the presses made it; the frame is where that step
    // left it. Throws what a revert throws (its file unreadable) and leaves the session as it was.
    [[nodiscard]] bool canUndo() const { return mAt > 0; }
    [[nodiscard]] bool canRedo() const { return mAt + 1 < mSteps.size(); }
    void undo();
    void redo();

   private:
    void refit();
    // Before the photo first changes: the photo the session began with is kept, for undoing back to it.
    void keepStart();
    // After a step: the point it reached.
    void stepDone();
    // Goes to step `at`, making its photo when its edits differ from the photo's now.
    void goTo(std::size_t at);
    [[nodiscard]] imaging::Bitmap photoWithEdits(std::size_t count) const;

    imaging::Bitmap mPhoto;
    imaging::FloatRect mFrame;
    float mMinWidth = kDefaultMinCropSize;
    float mMinHeight = kDefaultMinCropSize;
    std::string mFileName;
    std::shared_ptr<const std::vector<std::uint8_t>> mSourceBytes;
    DragKind mDrag = DragKind::None;
    imaging::FloatRect mDragStart;
    imaging::PhotoEdits mEditsMade;

    // Where each step left the session: how many edits of mTrail it had made, and the frame.
    struct Step {
        std::size_t edits = 0;
        imaging::FloatRect frame;
    };
    std::shared_ptr<const imaging::Bitmap> mStart;  // the photo as the session began, once it has changed
    imaging::PhotoEdits mTrail;                     // the edits of every step kept, mEditsMade its first ones
    std::vector<Step> mSteps{Step{}};               // the session's beginning first
    std::size_t mAt = 0;                            // the step the session is at
};

}  // namespace tessaly::edit
