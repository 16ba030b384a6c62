/*
 * Checks the autosave. autosavePath picks the file's place from XDG_STATE_HOME or HOME.
 * AutosaveWriter keeps only the newest saved state, writes it on flush or before it is destroyed,
 * removes it on clear, and records a failed write instead of throwing. A client killed part-way
 * through its work leaves a whole document that reopens to the same print. The crash test forks a
 * child that builds and edits a composition, saving each state. After a flush and writing the
 * expected print, the child signals over a pipe and keeps saving until the parent kills it.
 */
#include "document/autosave.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "edit/trim_session.h"
#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/photo_decoder.h"
#include "support/document_text.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::document {
namespace {

using testing::compositionText;
using testing::openCompositionText;

namespace fs = std::filesystem;

TEST(StateFolder, FollowsXdgStateHomeWhenAbsoluteElseHome) {
    struct Case {
        const char* state;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // An absolute XDG_STATE_HOME is used as it is; when it is unset, relative or empty, the path
    // falls back to HOME followed by .local/state.
    const Case cases[] = {
        {"/var/state", "/u/kim", "/var/state/tessaly/autosave.tessaly"},
        {nullptr, "/u/kim", "/u/kim/.local/state/tessaly/autosave.tessaly"},
        {"relative/state", "/u/kim", "/u/kim/.local/state/tessaly/autosave.tessaly"},
        {"", "/u/kim", "/u/kim/.local/state/tessaly/autosave.tessaly"},
    };
    // The saved texts are copied into strings because setenv may invalidate the pointers getenv
    // returned.
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string oldState = savedState != nullptr ? savedState : "";
    const std::string oldHome = savedHome != nullptr ? savedHome : "";
    for (const Case& c : cases) {
        if (c.state != nullptr) {
            ::setenv("XDG_STATE_HOME", c.state, 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(autosavePath(), fs::path(c.expected)) << (c.state != nullptr ? c.state : "(unset)");
    }
    // Puts back both variables, unsetting whichever was unset before the test.
    savedState != nullptr ? ::setenv("XDG_STATE_HOME", oldState.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    savedHome != nullptr ? ::setenv("HOME", oldHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(AutosaveWriter, WritesTheNewestStateAndClearsIt) {
    testing::TempDir dir;
    const fs::path path = dir / "state/tessaly/autosave.tessaly";
    {
        AutosaveWriter writer(path);
        // Fifty states in quick succession: after the flush only the last one may be on disk.
        for (int i = 0; i < 50; ++i) {
            writer.save("state " + std::to_string(i));
        }
        writer.flush();
        EXPECT_EQ(readDocumentFile(path), "state 49");
        // The folders are created on the way, and the last one allows only its owner (0700).
        EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
        // After clear and a flush the document is gone from disk.
        writer.clear();
        writer.flush();
        EXPECT_FALSE(fs::exists(path));
        // No flush follows: the destructor at the end of this scope has to write this state.
        writer.save("state 50");
    }
    // The writer finishes its last request before it goes.
    EXPECT_EQ(readDocumentFile(path), "state 50");
    // Nothing but the document is left in the folder: no temporary files.
    std::vector<fs::path> left;
    // Only the document may remain, which shows that no temporary file from the atomic writes is
    // left behind.
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        left.push_back(entry.path());
    }
    EXPECT_EQ(left, std::vector<fs::path>{path});
}

TEST(AutosaveWriter, AFailedWriteIsKeptNotThrown) {
    testing::TempDir dir;
    testing::writeBytes(dir / "file", {'x'});
    // A regular file stands where a folder must be created, so the write fails every time.
    AutosaveWriter writer(dir / "file/below/autosave.tessaly");  // a folder that cannot be made
    writer.save("state");
    writer.flush();
    // The failure is kept for the caller to ask about; save and flush did not throw.
    EXPECT_TRUE(writer.lastError().has_value());
}

// A client killed with SIGKILL in the middle of its work: the next start finds the last state it reached, whole,
// and reopens it to the same print.
TEST(CrashRecovery, AKilledClientsCompositionComesBackExactly) {
    testing::TempDir dir;
    std::vector<std::string> photos;
    for (int i = 0; i < 4; ++i) {
        const fs::path path = dir / ("p" + std::to_string(i) + ".jpg");
        testing::writeTestJpeg(path, testing::makePatternBitmap(1000 + 30 * i, 1300 - 10 * i));
        photos.push_back(path.string());
    }
    const fs::path autosave = dir / "state/tessaly/autosave.tessaly";
    const fs::path expectedPrint = dir / "expected.jpg";
    int ready[2];
    // The child writes one byte on this pipe once the expected print is on disk and the autosave
    // holds the matching state.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this branch; it ends only by the SIGKILL below.
    if (child == 0) {
        ::close(ready[0]);
        // The client: places, trims, brightens and swaps, each change handed to the autosave.
        AutosaveWriter writer(autosave);
        compose::CompositionCanvas canvas;
        canvas.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(4)));
        writer.save(compositionText(canvas));
        for (const std::string& p : photos) {
            (void)canvas.placePhoto(imaging::decodePhotoFile(p).pixels, p, imaging::stampFile(p));
            writer.save(compositionText(canvas));
        }
        // Trims slots 0 and 2, brightening one and darkening the other, so the two edited slots
        // differ.
        for (int index : {0, 2}) {
            const compose::PhotoSlot& slot = canvas.slot(index);
            edit::TrimSession session(slot.photo,
                                      slot.cropRect,
                                      static_cast<float>(slot.bounds().width() / 2),
                                      static_cast<float>(slot.bounds().height() / 2),
                                      slot.fileName);
            (void)session.rotateClockwise();
            session.adjustBrightness(index == 0 ? imaging::kBrighter : imaging::kDarker);
            session.beginDrag(edit::DragKind::Move);
            session.dragBy(15.0f, 9.0f);
            canvas.setSlotCropAndPhoto(index, session.cropRect(), session.photo(), session.editsMade());
            writer.save(compositionText(canvas));
        }
        (void)canvas.swapSlotPhotos(1, 3);
        writer.save(compositionText(canvas));
        // The flush comes before the expected print is written, so the autosave already holds a
        // state that prints as expectedPrint.
        writer.flush();
        const std::vector<std::uint8_t> print = imaging::encodeJpeg(canvas.flattenCanvas());
        files::writeFileAtomically(expectedPrint, print.data(), print.size());
        (void)::write(ready[1], "r", 1);
        // Still at work when the kill comes: the selection moves and every state goes to the autosave.
        for (int i = 0;; ++i) {
            canvas.selectSlot(i % 4);
            writer.save(compositionText(canvas));
        }
    }
    ::close(ready[1]);
    char signal = 0;
    // Blocks until the child reports it is ready, so the kill cannot come before the expected
    // print exists.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::usleep(20000);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have died from the signal; an ordinary exit would mean the kill was never
    // tested.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next start.
    const std::optional<std::string> text = readDocumentFile(autosave);
    ASSERT_TRUE(text.has_value());
    compose::CompositionCanvas canvas;
    // An empty list of missing photos means every slot's photo was found and restored.
    EXPECT_TRUE(openCompositionText(*text, canvas).empty());
    EXPECT_TRUE(canvas.allSlotsFilled());
    // The print must match the saved one byte for byte.
    EXPECT_EQ(imaging::encodeJpeg(canvas.flattenCanvas()), files::readFileBytes(expectedPrint));
}

}  // namespace
}  // namespace tessaly::document
