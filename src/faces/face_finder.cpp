#include "faces/face_finder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "faces/face_cascade.h"
#include "imaging/photo_decoder.h"
#include "imaging/resample.h"

namespace tessaly::faces {

namespace {

// The LBP cascade proposes, scanning scales 1.15 apart with one neighbouring hit enough; the Haar cascade looks
// again around each proposal, at 0.7 to 1.4 times its size in steps of 1.2, and a face it finds there makes the
// proposal a face. On bench_face_detection's photos: 107 of 108 faces found, boxes on 1 of 68 photos without
// people. The LBP cascade run alone as usual (three hits) finds 97 and marks 5 of those photos; the Haar cascade
// alone finds as many only at three times the work. Proposal steps of 1.2 cost a quarter less and lose a third of
// the faces under a fifteenth of the width.
constexpr double kProposalStep = 1.15;
constexpr int kProposalNeighbours = 1;
constexpr double kConfirmationStep = 1.2;
constexpr int kConfirmationNeighbours = 1;
// A picture this much larger than kFaceSearchLongSide is reduced first.
constexpr int kLargestSearchSide = kFaceSearchLongSide * 5 / 4;

struct Cascades {
    cv::CascadeClassifier proposing;
    cv::CascadeClassifier confirming;
};

bool readCascade(cv::CascadeClassifier& cascade, std::string_view text) {
    const cv::FileStorage storage(std::string(text), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    return cascade.read(storage.getFirstTopLevelNode());
}

// The cascades keep scratch state while they search, so each thread has its own, read once from the texts built
// into the program. None when a text cannot be read (a broken build): findFaces then finds nothing.
Cascades* threadCascades() {
    thread_local std::optional<Cascades> cascades;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        try {
            // Each search runs on the one thread that asked for it: the program shares its cores among photos
            // itself, and OpenCV's own pool of threads would compete with that and outlive every search.
            static const bool oneThread = [] {
                cv::setNumThreads(0);
                return true;
            }();
            (void)oneThread;
            cascades.emplace();
            if (!readCascade(cascades->proposing, proposingCascadeText()) ||
                !readCascade(cascades->confirming, confirmingCascadeText())) {
                cascades.reset();
            }
        } catch (const cv::Exception&) {
            cascades.reset();
        }
    }
    return cascades ? &*cascades : nullptr;
}

// The picture's luma (BT.601 weights in 1/256) as the cascade's 8-bit grey.
cv::Mat greyOf(const imaging::Bitmap& picture) {
    cv::Mat grey(picture.height(), picture.width(), CV_8UC1);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint32_t* in = picture.row(y);
        auto* out = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t p = in[x];
            out[x] = static_cast<std::uint8_t>(
                (((p >> 16) & 0xFFu) * 77 + ((p >> 8) & 0xFFu) * 150 + (p & 0xFFu) * 29) >> 8);
        }
    }
    return grey;
}

}  // namespace

std::vector<imaging::Rect> findFaces(const imaging::Bitmap& picture) {
    Cascades* cascades = threadCascades();
    if (cascades == nullptr) return {};
    const cv::Size window = cascades->proposing.getOriginalWindowSize();
    if (picture.width() < window.width || picture.height() < window.height) return {};

    // Boxes are found in `searched` and given back in picture's pixels.
    const imaging::Bitmap* searched = &picture;
    imaging::Bitmap reduced;
    if (std::max(picture.width(), picture.height()) > kLargestSearchSide) {
        const imaging::PhotoSize fit = imaging::fitWithin(picture.width(), picture.height(), kFaceSearchLongSide);
        reduced = imaging::boxReduced(picture, fit.width, fit.height, imaging::BlockRounding::Nearest);
        searched = &reduced;
    }
    const double backX = static_cast<double>(picture.width()) / searched->width();
    const double backY = static_cast<double>(picture.height()) / searched->height();

    std::vector<cv::Rect> found;
    try {
        cv::Mat grey = greyOf(*searched);
        cv::equalizeHist(grey, grey);
        const int smallest = std::max(window.width, searched->width() / kSmallestFaceDivisor);
        std::vector<cv::Rect> proposed;
        cascades->proposing.detectMultiScale(
            grey, proposed, kProposalStep, kProposalNeighbours, 0, cv::Size(smallest, smallest));
        const cv::Rect whole(0, 0, grey.cols, grey.rows);
        for (const cv::Rect& box : proposed) {
            const int side = box.width;
            const cv::Rect around = cv::Rect(box.x - side / 2, box.y - side / 2, 2 * side, 2 * side) & whole;
            std::vector<cv::Rect> confirmed;
            cascades->confirming.detectMultiScale(grey(around),
                                                  confirmed,
                                                  kConfirmationStep,
                                                  kConfirmationNeighbours,
                                                  0,
                                                  cv::Size(side * 7 / 10, side * 7 / 10),
                                                  cv::Size(side * 14 / 10, side * 14 / 10));
            if (!confirmed.empty()) found.push_back(box);
        }
    } catch (const cv::Exception&) {
        return {};
    }

    std::vector<imaging::Rect> faces;
    faces.reserve(found.size());
    for (const cv::Rect& box : found) {
        const auto edge = [](int at, double back, int limit) {
            return std::clamp(static_cast<int>(at * back + 0.5), 0, limit);
        };
        faces.push_back({edge(box.x, backX, picture.width()),
                         edge(box.y, backY, picture.height()),
                         edge(box.x + box.width, backX, picture.width()),
                         edge(box.y + box.height, backY, picture.height())});
    }
    // Largest first; equal sizes top to bottom, then left to right, so the order never depends on the search's.
    std::sort(faces.begin(), faces.end(), [](const imaging::Rect& a, const imaging::Rect& b) {
        const std::int64_t areaA = static_cast<std::int64_t>(a.width()) * a.height();
        const std::int64_t areaB = static_cast<std::int64_t>(b.width()) * b.height();
        if (areaA != areaB) return areaA > areaB;
        if (a.top != b.top) return a.top < b.top;
        return a.left < b.left;
    });
    return faces;
}

}  // namespace tessaly::faces
