#include "browse/thumbnail_queue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "browse/list_thumbnail.h"
#include "browse/thumbnail_cache.h"
#include "files/file_bytes.h"
#include "imaging/png_codec.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::browse {
namespace {

// Records what was made and delivered, and can hold the worker inside an item until released.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> made;
    std::vector<std::pair<std::uint64_t, std::size_t>> delivered;
    bool holdFirst = false;
    bool released = false;
    bool holding = false;

    ThumbnailQueue::Work work() {
        return [this](const std::string& path) -> std::optional<imaging::Bitmap> {
            std::unique_lock lock(mutex);
            made.push_back(path);
            if (holdFirst && made.size() == 1) {
                holding = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
            return imaging::Bitmap(1, 1, 0xFFFFFFFFu);
        };
    }
    ThumbnailQueue::Deliver deliver() {
        return [this](std::uint64_t generation, std::size_t index, std::optional<imaging::Bitmap>) {
            std::lock_guard lock(mutex);
            delivered.emplace_back(generation, index);
            changed.notify_all();
        };
    }
    void waitHolding() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return holding; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void waitDelivered(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return delivered.size() >= count; }));
    }
};

std::vector<std::string> names(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back("p" + std::to_string(i));
    }
    return out;
}

TEST(ThumbnailQueue, MakesItemsInOrderAndTheAskedForOnesFirst) {
    Recorder recorder;
    recorder.holdFirst = true;
    ThumbnailQueue queue(recorder.deliver(), 1);
    const std::uint64_t generation = queue.start(names(6), recorder.work());
    recorder.waitHolding();  // p0 is being made
    queue.prioritize(generation, {4, 2});
    recorder.release();
    recorder.waitDelivered(6);
    EXPECT_EQ(recorder.made, (std::vector<std::string>{"p0", "p4", "p2", "p1", "p3", "p5"}));
    for (const auto& [delivered, index] : recorder.delivered) {
        EXPECT_EQ(delivered, generation);
    }
}

// An item on screen is asked for again at every scroll while it is made; it is made once, and again only after
// its picture was let go.
TEST(ThumbnailQueue, AnItemIsMadeAgainOnlyAfterItsPictureWasLetGo) {
    Recorder recorder;
    recorder.holdFirst = true;
    ThumbnailQueue queue(recorder.deliver(), 1);
    const std::uint64_t generation = queue.start(names(3), recorder.work());
    recorder.waitHolding();                // p0 is in flight
    queue.prioritize(generation, {0, 2});  // the screen, taken again meanwhile
    recorder.release();
    recorder.waitDelivered(3);
    queue.prioritize(generation, {1});  // made already, its picture still shown
    queue.letGo(generation, 2);
    queue.letGo(generation + 1, 1);  // another folder's: nothing happens
    queue.prioritize(generation, {1, 2});
    recorder.waitDelivered(4);
    queue.prioritize(generation + 1, {0});  // another folder's request: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.made, (std::vector<std::string>{"p0", "p2", "p1", "p2"}));
}

// A new folder drops the old one's pending items at once; the one in flight finishes, undelivered.
TEST(ThumbnailQueue, ANewFolderDropsThePendingItemsOfTheOld) {
    Recorder recorder;
    recorder.holdFirst = true;
    ThumbnailQueue queue(recorder.deliver(), 1);
    const std::uint64_t old = queue.start(names(100), recorder.work());
    recorder.waitHolding();
    const std::uint64_t current = queue.start({"q0", "q1"}, recorder.work());
    recorder.release();
    recorder.waitDelivered(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(old, current);
    EXPECT_EQ(recorder.made, (std::vector<std::string>{"p0", "q0", "q1"}));
    EXPECT_EQ(recorder.delivered, (std::vector<std::pair<std::uint64_t, std::size_t>>{{current, 0}, {current, 1}}));
}

TEST(ThumbnailQueue, StopsWithWorkPendingAndRunsOnAllThreads) {
    Recorder recorder;
    {
        ThumbnailQueue queue(recorder.deliver(), 3);
        EXPECT_EQ(queue.threadCount(), 3u);
        (void)queue.start(names(100000), recorder.work());
    }  // joins after the items in flight; the rest is dropped
    EXPECT_LT(recorder.made.size(), 100000u);
}

// The list's picture by way of the shared cache: made once, then found; a photo that gives none is recorded
// and not tried again until it changes.
TEST(ListThumbnail, IsMadeOnceAndThenTakenFromTheCache) {
    testing::TempDir dir;
    const ThumbnailCache cache(dir / "thumbnails");
    // A red and a blue photo of one byte size (data after the end marker is not read), so that a cache entry
    // made from the one is valid for the other when its time is the same.
    std::vector<std::uint8_t> red = testing::encodeTestJpeg(imaging::Bitmap(800, 600, 0xFFFF0000u));
    std::vector<std::uint8_t> blue = testing::encodeTestJpeg(imaging::Bitmap(800, 600, 0xFF0000FFu));
    const std::size_t size = std::max(red.size(), blue.size());
    red.resize(size, 0);
    blue.resize(size, 0);
    const std::string photo = (dir / "photo.jpg").string();
    testing::writeBytes(photo, red);
    const std::optional<imaging::Bitmap> made = makeListThumbnail(photo, 130, &cache);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->width(), 130);
    EXPECT_EQ(made->height(), 98);
    EXPECT_TRUE(std::filesystem::exists(dir / "thumbnails" / "normal"));  // the list's own box: normal/

    // Other pixels, the same stamp: a second listing shows the cached picture, so no decode happened.
    const std::optional<FileStamp> stamp = readFileStamp(photo);
    testing::writeBytes(photo, blue);
    const timespec times[2] = {{static_cast<time_t>(stamp->mtime), 0}, {static_cast<time_t>(stamp->mtime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    ASSERT_EQ(readFileStamp(photo)->mtime, stamp->mtime);
    const std::optional<imaging::Bitmap> cached = makeListThumbnail(photo, 130, &cache);
    ASSERT_TRUE(cached);
    EXPECT_GT((cached->pixel(65, 49) >> 16) & 0xFF, 200u);  // still red

    const std::string broken = (dir / "broken.jpg").string();
    testing::writeBytes(broken, {'n', 'o'});
    EXPECT_FALSE(makeListThumbnail(broken, 130, &cache));
    EXPECT_TRUE(cache.find(broken, *readFileStamp(broken)).failedBefore);
    EXPECT_FALSE(makeListThumbnail(broken, 130, nullptr));
    EXPECT_TRUE(makeListThumbnail(photo, 130, nullptr));
}

// The entry records the type the photo's bytes show, which is what other programs sharing the cache read.
TEST(ListThumbnail, RecordsThePhotosTypeFromItsBytes) {
    testing::TempDir dir;
    const ThumbnailCache cache(dir / "thumbnails");
    const std::string photo = (dir / "saved-as.jpg").string();  // a PNG whatever its name says
    testing::writeBytes(photo, testing::encodeTestPngOf(imaging::Bitmap(200, 100, 0xFF336699u)));
    ASSERT_TRUE(makeListThumbnail(photo, 130, &cache));
    std::vector<std::filesystem::path> entries;
    for (const auto& file : std::filesystem::directory_iterator(dir / "thumbnails" / "normal")) {
        entries.push_back(file.path());
    }
    ASSERT_EQ(entries.size(), 1u);
    const imaging::DecodedPng entry = imaging::decodePngWithText(files::readFileBytes(entries.front()), {});
    EXPECT_NE(std::find(entry.text.begin(), entry.text.end(), imaging::PngTextEntry{"Thumb::Mime", "image/png"}),
              entry.text.end());
}

}  // namespace
}  // namespace tessaly::browse
