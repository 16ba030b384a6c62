// Saved compositions, with 8 slots of 12 MP photos each turned, brightened and cropped:
// - the autosave after a change: what the event loop does (the document's text, handed to the writer) and what
//   the writer's thread does (the atomic, synced write);
// - reopening the composition (decoding the unchanged photos and replaying their edits) against placing the same
//   8 photos by hand, one decode and place after another, and all at once as the window places dropped files;
// - remaking one slot's photo from its kept bytes and edits, as opening the trimming dialog does;
// - the history: undoing a trimming result and a layout switch that discarded the eight photos (the calls the window
//   makes: the work on a worker, then the change), the memory 200 steps hold, the autosave with 200 steps.
#include <malloc.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "composition/composition.h"
#include "document/autosave.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "edit/trim_session.h"
#include "files/file_bytes.h"
#include "imaging/brightness.h"
#include "imaging/photo_decoder.h"
#include "support/placed_photos.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace {

using namespace tessaly;

// The trimming each slot of the benchmarks' compositions gets: a quarter turn, a brightness step, a mirror and the
// frame moved.
void turnBrightenMirrorMove(edit::TrimSession& session) {
    (void)session.rotateClockwise();
    session.adjustBrightness(imaging::kBrighter);
    session.flipHorizontal();
    session.beginDrag(edit::DragKind::Move);
    session.dragBy(40.0f, 30.0f);
}

// Eight 12 MP photos written once for the whole run, and the composition made of them with edits in every slot.
struct EightPhotos {
    testing::TempDir dir;
    std::vector<std::string> paths;
    composition::Composition composition;
    std::string text;
    std::string untouchedText;  // the same photos placed, no edits

    EightPhotos() {
        for (int i = 0; i < 8; ++i) {
            const std::filesystem::path path = dir / ("photo" + std::to_string(i) + ".jpg");
            testing::writeTestJpeg(path, testing::makePatternBitmap(4000 + 8 * i, 3000));
            paths.push_back(path.string());
        }
        composition.chooseLayout(*compose::layoutForPhotoCount(8));
        std::vector<std::pair<int, std::string>> targets;
        for (const std::string& p : paths) {
            targets.emplace_back(static_cast<int>(targets.size()), p);
        }
        (void)composition.place(targets, compose::decodePhotoFiles(paths, composition.slotBoundsOf(targets)));
        untouchedText = composition.documentText();
        for (int index = 0; index < 8; ++index) {
            testing::trimSlot(composition, index, turnBrightenMirrorMove);
        }
        text = composition.documentText();
    }
};

EightPhotos& eightPhotos() {
    static EightPhotos photos;
    return photos;
}

// On the event loop after a change, as the window's keeper does it: the composition's document handed to the writer,
// which makes its text and writes it on its own thread.
void autosaveAfterChanges(benchmark::State& state, composition::Composition& composition) {
    const testing::TempDir dir;
    document::AutosaveWriter writer(dir / "autosave.tessaly");
    int selected = 0;
    for (auto _ : state) {
        // A change: the selection moves, so every document differs from the last.
        state.PauseTiming();
        composition.selectSlot(selected++ % 8);
        state.ResumeTiming();
        writer.save(*composition.document());
    }
    writer.flush();
}

void BM_AutosaveOnTheEventLoop(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    autosaveAfterChanges(state, photos.composition);
    state.counters["bytes"] = static_cast<double>(photos.text.size());
}
BENCHMARK(BM_AutosaveOnTheEventLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// On the writer's thread: the whole document written beside the old one, synced, renamed over it.
void BM_AutosaveWrite(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    const testing::TempDir dir;
    for (auto _ : state) {
        document::writeDocumentFile(dir / "autosave.tessaly", photos.text);
    }
}
BENCHMARK(BM_AutosaveWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the window reopens a document: restored (the worker's part), then opened into the composition.
void reopenRepeatedly(benchmark::State& state, const std::string& text) {
    composition::Composition composition;
    for (auto _ : state) {
        state.PauseTiming();
        composition.chooseLayout(*compose::layoutForPhotoCount(2));  // frees the last photos
        state.ResumeTiming();
        const std::vector<std::string> missing =
            composition.open(document::restoreComposition(document::readDocument(text)));
        benchmark::DoNotOptimize(missing);
    }
}

void BM_ReopenEightPhotosWithEdits(benchmark::State& state) {
    reopenRepeatedly(state, eightPhotos().text);
}
BENCHMARK(BM_ReopenEightPhotosWithEdits)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same photos without edits: what the document and the file checks add to the decoding alone.
void BM_ReopenEightPhotosUntouched(benchmark::State& state) {
    reopenRepeatedly(state, eightPhotos().untouchedText);
}
BENCHMARK(BM_ReopenEightPhotosUntouched)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The parts of reopening one slot: its photo decoded whole from memory, and its slot picture made from the bytes
// with its edits replayed (what reopening does: decoded as small as the slot allows).
void BM_DecodeOnePhoto(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    const std::vector<std::uint8_t> bytes = files::readFileBytes(photos.paths[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(imaging::decodePhoto(bytes).pixels);
    }
}
BENCHMARK(BM_DecodeOnePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayOneSlotsEdits(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    const std::vector<std::uint8_t> bytes = files::readFileBytes(photos.paths[0]);
    const compose::PhotoSlot& slot = photos.composition.slot(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compose::keptSlotPicture(bytes, slot.history.edits, slot.bounds()));
    }
}
BENCHMARK(BM_ReplayOneSlotsEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The eight photos chosen one after another, as clicks on their thumbnails place them.
void BM_PlaceEightPhotosByHand(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    composition::Composition composition;
    for (auto _ : state) {
        state.PauseTiming();
        composition.chooseLayout(*compose::layoutForPhotoCount(8));
        state.ResumeTiming();
        for (int i = 0; i < 8; ++i) {
            const std::vector<std::pair<int, std::string>> targets = {{i, photos.paths[static_cast<std::size_t>(i)]}};
            benchmark::DoNotOptimize(composition.place(
                targets, compose::decodePhotoFiles({targets[0].second}, composition.slotBoundsOf(targets))));
        }
    }
}
BENCHMARK(BM_PlaceEightPhotosByHand)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The eight photos dropped on the canvas at once, as the window places them: each file read once and decoded on
// all cores straight into its slot picture, then placed; the slot pictures are then all there for the first paint
// and the print.
void BM_PlaceEightPhotosAsTheWindowDoes(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    composition::Composition composition;
    for (auto _ : state) {
        state.PauseTiming();
        composition.chooseLayout(*compose::layoutForPhotoCount(8));
        std::vector<std::pair<int, std::string>> targets;
        for (int i = 0; i < 8; ++i) {
            targets.emplace_back(i, photos.paths[static_cast<std::size_t>(i)]);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            composition.place(targets, compose::decodePhotoFiles(photos.paths, composition.slotBoundsOf(targets))));
    }
}
BENCHMARK(BM_PlaceEightPhotosAsTheWindowDoes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// What opening the trimming dialog on a slot costs before the dialog shows: the slot keeps its file's bytes and
// edits (turned, brightened, mirrored, cropped), and its photo is decoded and the edits replayed.
void BM_RemakeOneSlotsPhotoForTrimming(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    composition::Composition composition;
    (void)composition.open(document::restoreComposition(document::readDocument(photos.text)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(composition.canvas().slotPhoto(0));
    }
}
BENCHMARK(BM_RemakeOneSlotsPhotoForTrimming)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the window undoes a step: the slots it brings back made (on the worker), then the step taken back.
void undoAsTheWindowDoes(composition::Composition& composition) {
    const std::vector<std::string> missing = composition.undo(composition::makeSlots(composition.undoWork()));
    benchmark::DoNotOptimize(missing);
}

void redoAsTheWindowDoes(composition::Composition& composition) {
    const std::vector<std::string> missing = composition.redo(composition::makeSlots(composition.redoWork()));
    benchmark::DoNotOptimize(missing);
}

// A trimming result on a 12 MP photo (turned, brightened, mirrored, cropped) undone: the slot's photo decoded as
// small as the slot allows, its earlier edits replayed.
void BM_UndoTrimmingResult(benchmark::State& state) {
    composition::Composition composition;
    (void)composition.open(document::restoreComposition(document::readDocument(eightPhotos().untouchedText)));
    testing::trimSlot(composition, 0, turnBrightenMirrorMove);
    for (auto _ : state) {
        undoAsTheWindowDoes(composition);
        state.PauseTiming();
        redoAsTheWindowDoes(composition);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoTrimmingResult)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same result redone: the trimmed slot made again from the bytes and all its edits.
void BM_RedoTrimmingResult(benchmark::State& state) {
    composition::Composition composition;
    (void)composition.open(document::restoreComposition(document::readDocument(eightPhotos().text)));
    composition.chooseLayout(*compose::layoutForPhotoCount(8));  // a step whose undo brings back all eight
    undoAsTheWindowDoes(composition);
    composition.selectSlot(1);
    // Slot 0's last trimming result is in the reopened document's slots, not in its history: give it one.
    testing::trimSlot(composition, 0, [](edit::TrimSession& session) { session.adjustBrightness(imaging::kBrighter); });
    for (auto _ : state) {
        state.PauseTiming();
        undoAsTheWindowDoes(composition);
        state.ResumeTiming();
        redoAsTheWindowDoes(composition);
    }
}
BENCHMARK(BM_RedoTrimmingResult)->Unit(benchmark::kMillisecond)->UseRealTime();

// A layout switch that discarded eight 12 MP photos undone: all eight made again from their files, on all cores.
// Beside BM_PlaceEightPhotosByHand and BM_PlaceEightPhotosAsTheWindowDoes (the same photos, no edits), and with the
// edits each slot had (turned, brightened, mirrored, cropped) beside BM_ReopenEightPhotosWithEdits.
void undoLayoutSwitch(benchmark::State& state, const std::string& text) {
    composition::Composition composition;
    (void)composition.open(document::restoreComposition(document::readDocument(text)));
    composition.chooseLayout(*compose::layoutForPhotoCount(2));
    for (auto _ : state) {
        undoAsTheWindowDoes(composition);
        state.PauseTiming();
        redoAsTheWindowDoes(composition);  // the eight discarded again
        state.ResumeTiming();
    }
}

void BM_UndoLayoutSwitchOfEightPhotos(benchmark::State& state) {
    undoLayoutSwitch(state, eightPhotos().untouchedText);
}
BENCHMARK(BM_UndoLayoutSwitchOfEightPhotos)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_UndoLayoutSwitchOfEightPhotosWithEdits(benchmark::State& state) {
    undoLayoutSwitch(state, eightPhotos().text);
}
BENCHMARK(BM_UndoLayoutSwitchOfEightPhotosWithEdits)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The eight photos with 200 steps behind them: 25 trimming results on each slot (a brightness step, a turn, a
// mirror or a move of the frame in turn), as a long session leaves them.
struct LongSession {
    composition::Composition composition;
    std::size_t heapBefore = 0;
    std::size_t heapAfter = 0;

    LongSession() {
        (void)composition.open(document::restoreComposition(document::readDocument(eightPhotos().untouchedText)));
        std::vector<std::unique_ptr<edit::TrimSession>> sessions;
        for (int index = 0; index < 8; ++index) {
            const compose::PhotoSlot& slot = composition.slot(index);
            sessions.push_back(std::make_unique<edit::TrimSession>(composition.canvas().slotPhoto(index),
                                                                   slot.cropRect,
                                                                   static_cast<float>(slot.bounds().width() / 2),
                                                                   static_cast<float>(slot.bounds().height() / 2),
                                                                   slot.fileName));
        }
        malloc_trim(0);
        heapBefore = mallinfo2().uordblks;
        for (int step = 0; step < 200; ++step) {
            const int index = step % 8;
            edit::TrimSession& session = *sessions[static_cast<std::size_t>(index)];
            // Each OK hands over the edits of this round only, as a dialog opened afresh does.
            const std::size_t editsBefore = session.editsMade().size();
            switch ((step / 8) % 4) {
                case 0:
                    session.adjustBrightness(imaging::kBrighter);
                    break;
                case 1:
                    session.flipHorizontal();
                    break;
                case 2:
                    session.adjustBrightness(imaging::kDarker);
                    break;
                default:
                    session.beginDrag(edit::DragKind::Move);
                    session.dragBy(4.0f, 3.0f);
                    session.endDrag();
                    break;
            }
            const std::vector<imaging::PhotoEdit> made(session.editsMade().begin() + static_cast<long>(editsBefore),
                                                       session.editsMade().end());
            composition.applyTrim(index, session.cropRect(), session.photo(), made);
        }
        malloc_trim(0);
        heapAfter = mallinfo2().uordblks;  // the sessions' photos still held, as before the steps
    }
};

LongSession& longSession() {
    static LongSession session;
    return session;
}

// What 200 steps hold above the composition: the heap in use after them less before them (the slots' pictures are
// the same size at both ends), and the size of the autosave's text they make.
void BM_HistoryOf200Steps(benchmark::State& state) {
    LongSession& session = longSession();
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.composition.undoCount());
    }
    state.counters["steps"] = static_cast<double>(session.composition.undoCount());
    state.counters["heap_above_kb"] =
        (static_cast<double>(session.heapAfter) - static_cast<double>(session.heapBefore)) / 1024.0;
    state.counters["document_kb"] = static_cast<double>(session.composition.documentText().size()) / 1024.0;
}
BENCHMARK(BM_HistoryOf200Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with those 200 steps behind the change: the document, history and all, handed to the writer.
void BM_AutosaveOnTheEventLoopWith200Steps(benchmark::State& state) {
    autosaveAfterChanges(state, longSession().composition);
}
BENCHMARK(BM_AutosaveOnTheEventLoopWith200Steps)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
