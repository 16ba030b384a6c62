// Saved compositions, with 8 slots of 12 MP photos each turned, brightened and cropped:
// - the autosave after a change: what the event loop does (the document's text, handed to the writer) and what
//   the writer's thread does (the atomic, synced write);
// - reopening the composition (decoding the unchanged photos and replaying their edits) against placing the same
//   8 photos by hand, one decode and place after another, and all at once as the window places dropped files;
// - remaking one slot's photo from its kept bytes and edits, as opening the trimming dialog does.
#include <filesystem>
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
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace {

using namespace tessaly;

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
            const compose::PhotoSlot& slot = composition.slot(index);
            edit::TrimSession session(composition.canvas().slotPhoto(index),
                                      slot.cropRect,
                                      static_cast<float>(slot.bounds().width() / 2),
                                      static_cast<float>(slot.bounds().height() / 2),
                                      slot.fileName);
            (void)session.rotateClockwise();
            session.adjustBrightness(imaging::kBrighter);
            session.flipHorizontal();
            session.beginDrag(edit::DragKind::Move);
            session.dragBy(40.0f, 30.0f);
            composition.applyTrim(index, session.cropRect(), session.photo(), session.editsMade());
        }
        text = composition.documentText();
    }
};

EightPhotos& eightPhotos() {
    static EightPhotos photos;
    return photos;
}

// On the event loop after a change: the document of the canvas, handed to the writer (which returns at once).
void BM_AutosaveOnTheEventLoop(benchmark::State& state) {
    EightPhotos& photos = eightPhotos();
    const testing::TempDir dir;
    document::AutosaveWriter writer(dir / "autosave.tessaly");
    int selected = 0;
    for (auto _ : state) {
        // A change: the selection moves, so every document differs from the last.
        state.PauseTiming();
        photos.composition.selectSlot(selected++ % 8);
        state.ResumeTiming();
        writer.save(photos.composition.documentText());
    }
    writer.flush();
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

}  // namespace

BENCHMARK_MAIN();
