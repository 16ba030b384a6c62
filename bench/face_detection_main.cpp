// Which face detector finds the faces a crop should keep: each candidate that Debian ships with its model (OpenCV's
// cascades of opencv-data, dlib's HOG frontal face detector) run on the same photos, each decoded and reduced as the
// client reduces a photo to look for faces in it (its longer side to a given length, by the box filter), at several
// lengths. The cascades look for faces from a kSmallestFaceDivisor-th of the picture's width up, as the client does;
// dlib's finds faces from its 80-pixel window up. Per candidate and length:
//   group        true faces found (IoU >= 0.4 with a box found, each box matching one face) in the group photos, and
//                by the face's width as a part of the photo's width: 1/10 or more, 1/15 to 1/10, under 1/15
//   LFW          the hundred real faces of scikit-image's LFW sample found
//   g.fal        boxes in the group photos that match no face
//   none w/      photos without people with any box, of all such photos; boxes: their boxes (and those on the LFW
//                sample's hundred non-faces); the files with boxes are listed under the row
//   ms 12MP      one search in the reduced picture of a 12 MP photo on one core (this process held to one CPU,
//                OpenCV to one thread): the median over those photos of the least processor time of five runs
// The row "client findFaces" is findFaces itself at kFaceSearchLongSide.
//
// Usage: bench_face_detection [EVALUATION [PHOTOS]]
//   EVALUATION  the set of tests/support/make_face_photos.py evaluation (default build/bench-photos/faces, made by
//               bash bench/photos/make-face-set.sh): group photos and photos without people with their true faces
//   PHOTOS      the benchmark photos (default build/bench-photos, by bench/photos/make-photos.sh): folder/ adds 60
//               real photos without people, one/photo12.jpg a real 12 MP photo to time
//   FACE_SIDES=480,960 and FACE_CANDIDATES="lbp 1.1/3,dlib HOG" in the environment narrow the run.
// dlib's detector is measured when the build found dlib (apt-get install libdlib-dev); the client uses none of it.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#ifdef TESSALY_BENCH_DLIB
#include <dlib/image_processing/frontal_face_detector.h>
#endif

#include "faces/face_finder.h"
#include "imaging/photo_decoder.h"
#include "imaging/resample.h"

namespace {

using namespace tessaly;
using imaging::Bitmap;
using imaging::Rect;

struct Photo {
    std::filesystem::path file;
    bool group = false;  // a group photo made with known faces (else: the LFW sheet or a photo without people)
    bool lfw = false;
    std::vector<Rect> faces;  // in the photo's pixels
    int width = 0;
    int height = 0;
};

using Finder = std::function<std::vector<Rect>(const Bitmap& picture)>;

struct Candidate {
    std::string name;
    std::function<Finder()> make;  // a finder of its own for each use (detectors keep scratch state)
    bool client = false;
};

std::vector<Photo> readEvaluation(const std::filesystem::path& folder) {
    std::ifstream in(folder / "faces.json");
    if (!in) return {};
    const nlohmann::json entries = nlohmann::json::parse(in);
    std::vector<Photo> photos;
    for (const auto& [name, entry] : entries.items()) {
        Photo photo;
        photo.file = folder / name;
        photo.width = entry.at("width").get<int>();
        photo.height = entry.at("height").get<int>();
        photo.group = name.rfind("group-", 0) == 0;
        photo.lfw = name == "lfw-faces.jpg";
        for (const auto& box : entry.at("faces")) {
            photo.faces.push_back(
                {box.at(0).get<int>(), box.at(1).get<int>(), box.at(2).get<int>(), box.at(3).get<int>()});
        }
        photos.push_back(std::move(photo));
    }
    return photos;
}

double iou(const Rect& a, const Rect& b) {
    const double w = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const double h = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    const double both = w * h;
    const double area = double(a.width()) * a.height() + double(b.width()) * b.height() - both;
    return area > 0 ? both / area : 0;
}

// Boxes of the reduced picture in the photo's pixels.
Rect toPhoto(const Rect& box, double scale) {
    return {int(box.left * scale), int(box.top * scale), int(box.right * scale), int(box.bottom * scale)};
}

// The photo as the client looks for faces in it: decoded as shown, its longer side reduced to longSide.
Bitmap reducedPicture(const std::filesystem::path& file, int longSide) {
    imaging::PhotoDecodeOptions options;
    options.fitBound = longSide;
    const imaging::DecodedPhoto decoded = imaging::decodePhotoFile(file, options);
    const imaging::PhotoSize fit = imaging::fitWithin(decoded.fullSize.width, decoded.fullSize.height, longSide);
    if (fit.width == decoded.pixels.width() && fit.height == decoded.pixels.height()) return decoded.pixels;
    return imaging::boxReduced(decoded.pixels, fit.width, fit.height, imaging::BlockRounding::Nearest);
}

unsigned char luma(std::uint32_t p) {
    return static_cast<unsigned char>((((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
}

// The usual recipe's input: grey, histogram equalised.
cv::Mat equalisedGrey(const Bitmap& picture) {
    cv::Mat grey(picture.height(), picture.width(), CV_8UC1);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) grey.at<unsigned char>(y, x) = luma(picture.pixel(x, y));
    }
    cv::equalizeHist(grey, grey);
    return grey;
}

cv::CascadeClassifier loadCascade(const std::string& file) {
    cv::CascadeClassifier cascade(file);
    if (cascade.empty()) {
        std::fprintf(stderr, "cannot load %s (apt-get install opencv-data)\n", file.c_str());
        std::exit(1);
    }
    return cascade;
}

std::vector<Rect> toRects(const std::vector<cv::Rect>& boxes) {
    std::vector<Rect> out;
    for (const cv::Rect& b : boxes) out.push_back({b.x, b.y, b.x + b.width, b.y + b.height});
    return out;
}

// A cascade of opencv-data, each scale scaleStep times the last from the smallest face the client looks for
// (faces::kSmallestFaceDivisor of the picture's width, the cascade's window at least); a face needs `neighbours`
// neighbouring hits.
Finder cascadeFinder(const std::string& file, double scaleStep, int neighbours) {
    auto cascade = std::make_shared<cv::CascadeClassifier>(loadCascade(file));
    return [=](const Bitmap& picture) {
        const cv::Mat grey = equalisedGrey(picture);
        const int smallest = std::max(grey.cols / faces::kSmallestFaceDivisor, cascade->getOriginalWindowSize().width);
        std::vector<cv::Rect> boxes;
        cascade->detectMultiScale(grey, boxes, scaleStep, neighbours, 0, cv::Size(smallest, smallest));
        return toRects(boxes);
    };
}

// A fast cascade proposes (one neighbour), a slower one confirms: a proposed box stays when the second finds a face
// of 0.7 to 1.4 times its size around it.
Finder confirmedFinder(const std::string& proposer, const std::string& confirmer, double scaleStep) {
    const Finder propose = cascadeFinder(proposer, scaleStep, 1);
    auto check = std::make_shared<cv::CascadeClassifier>(loadCascade(confirmer));
    return [=](const Bitmap& picture) {
        const cv::Mat grey = equalisedGrey(picture);
        std::vector<Rect> kept;
        for (const Rect& box : propose(picture)) {
            const int side = box.width();
            const cv::Rect around = cv::Rect(box.left - side / 2, box.top - side / 2, 2 * side, 2 * side) &
                                    cv::Rect(0, 0, grey.cols, grey.rows);
            std::vector<cv::Rect> found;
            check->detectMultiScale(grey(around),
                                    found,
                                    1.1,
                                    1,
                                    0,
                                    cv::Size(side * 7 / 10, side * 7 / 10),
                                    cv::Size(side * 14 / 10, side * 14 / 10));
            if (!found.empty()) kept.push_back(box);
        }
        return kept;
    };
}

#ifdef TESSALY_BENCH_DLIB
Finder dlibFinder(int upsample) {
    auto detector = std::make_shared<dlib::frontal_face_detector>(dlib::get_frontal_face_detector());
    return [=](const Bitmap& picture) {
        dlib::array2d<unsigned char> image(picture.height(), picture.width());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) image[y][x] = luma(picture.pixel(x, y));
        }
        for (int i = 0; i < upsample; ++i) dlib::pyramid_up(image);
        const int factor = 1 << upsample;
        std::vector<Rect> found;
        for (const dlib::rectangle& r : (*detector)(image)) {
            found.push_back({int(r.left()) / factor,
                             int(r.top()) / factor,
                             int(r.right() + 1) / factor,
                             int(r.bottom() + 1) / factor});
        }
        return found;
    };
}
#endif

struct Tally {
    int groupFaces = 0, groupFound = 0;
    int bandFaces[3] = {}, bandFound[3] = {};  // face width of the photo's: >= 1/10, 1/15..1/10, < 1/15
    int lfwFaces = 0, lfwFound = 0;
    int groupFalse = 0;
    int nonePhotos = 0, noneWithFalse = 0, noneFalse = 0;
    std::vector<std::string> noneFired;
};

// Matches each true face to the best unmatched box (IoU >= 0.4); counts what is found and what matches nothing.
void tallyPhoto(Tally& tally, const Photo& photo, const std::vector<Rect>& found) {
    std::vector<bool> used(found.size(), false);
    int matched = 0;
    for (const Rect& face : photo.faces) {
        int best = -1;
        double bestIou = 0.4;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const double overlap = iou(face, found[i]);
            if (!used[i] && overlap >= bestIou) best = int(i), bestIou = overlap;
        }
        const bool hit = best >= 0;
        if (hit) used[std::size_t(best)] = true, ++matched;
        if (photo.group) {
            const double part = double(face.width()) / photo.width;
            const int band = part >= 1.0 / 10 ? 0 : part >= 1.0 / 15 ? 1 : 2;
            ++tally.bandFaces[band];
            tally.bandFound[band] += hit;
        }
    }
    const int extra = int(found.size()) - matched;
    if (photo.group) {
        tally.groupFaces += int(photo.faces.size());
        tally.groupFound += matched;
        tally.groupFalse += extra;
    } else if (photo.lfw) {
        tally.lfwFaces += int(photo.faces.size());
        tally.lfwFound += matched;
    } else if (photo.faces.empty() && photo.file.filename() != "lfw-none.jpg") {
        ++tally.nonePhotos;
        tally.noneFalse += extra;
        if (extra > 0) ++tally.noneWithFalse, tally.noneFired.push_back(photo.file.filename().string());
    } else {
        tally.noneFalse += extra;  // the LFW sheet of non-faces: every box is false
        if (extra > 0) tally.noneFired.push_back(photo.file.filename().string());
    }
}

// The thread's processor time, which other programs on the machine disturb less than the clock.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double fastestMs(const Finder& find, const Bitmap& picture) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const double start = threadMs();
        const std::vector<Rect> found = find(picture);
        best = std::min(best, threadMs() - start);
        benchmark::DoNotOptimize(found.data());
    }
    return best;
}

void holdToCpus(std::initializer_list<int> cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path photosFolder = argc > 2 ? argv[2] : TESSALY_BENCH_PHOTOS_DEFAULT;
    const std::filesystem::path evaluation = argc > 1 ? std::filesystem::path(argv[1]) : photosFolder / "faces";
    std::vector<Photo> photos = readEvaluation(evaluation);
    if (photos.empty()) {
        std::fprintf(stderr, "no evaluation set in %s: run bash bench/photos/make-face-set.sh\n", evaluation.c_str());
        return 1;
    }
    const std::filesystem::path folder = photosFolder / "folder";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".jpg") photos.push_back({entry.path(), false, false, {}, 0, 0});
        }
    } else {
        std::fprintf(
            stderr, "(no %s: bash bench/photos/make-photos.sh adds 60 photos without people)\n", folder.c_str());
    }
    std::sort(photos.begin(), photos.end(), [](const Photo& a, const Photo& b) { return a.file < b.file; });
    // The 12 MP photos the time is taken on: the group photos of 4000 x 3000 and 3000 x 4000, and a real one.
    std::vector<std::filesystem::path> timed;
    for (const Photo& photo : photos) {
        if (photo.group && photo.width * photo.height == 12000000) timed.push_back(photo.file);
    }
    if (std::filesystem::exists(photosFolder / "one/photo12.jpg")) timed.push_back(photosFolder / "one/photo12.jpg");
    cv::setNumThreads(1);

    const std::string haar = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_";
    const std::string lbp = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface";
    std::vector<Candidate> candidates = {
        {"client findFaces", [] { return Finder(faces::findFaces); }, true},
        {"lbp 1.1/3", [=] { return cascadeFinder(lbp + ".xml", 1.1, 3); }},
        {"lbp 1.15/3", [=] { return cascadeFinder(lbp + ".xml", 1.15, 3); }},
        {"lbp-improved 1.1/3", [=] { return cascadeFinder(lbp + "_improved.xml", 1.1, 3); }},
        {"haar-default 1.1/3", [=] { return cascadeFinder(haar + "default.xml", 1.1, 3); }},
        {"haar-alt 1.1/3", [=] { return cascadeFinder(haar + "alt.xml", 1.1, 3); }},
        {"haar-alt2 1.1/3", [=] { return cascadeFinder(haar + "alt2.xml", 1.1, 3); }},
        {"haar-alt2 1.2/3", [=] { return cascadeFinder(haar + "alt2.xml", 1.2, 3); }},
        {"haar-alt2 1.25/2", [=] { return cascadeFinder(haar + "alt2.xml", 1.25, 2); }},
        {"lbp 1.15/1+alt2", [=] { return confirmedFinder(lbp + ".xml", haar + "alt2.xml", 1.15); }},
        {"lbp 1.2/1+alt2", [=] { return confirmedFinder(lbp + ".xml", haar + "alt2.xml", 1.2); }},
        {"lbp 1.25/1+alt2", [=] { return confirmedFinder(lbp + ".xml", haar + "alt2.xml", 1.25); }},
#ifdef TESSALY_BENCH_DLIB
        {"dlib HOG", [] { return dlibFinder(0); }},
#endif
    };
    std::vector<int> lengths = {480, 960, 1280};
    if (const char* only = std::getenv("FACE_SIDES")) {
        lengths.clear();
        for (const char* p = only; *p;) {
            lengths.push_back(std::atoi(p));
            while (*p && *p != ',') ++p;
            if (*p) ++p;
        }
    }
    const char* onlyCandidates = std::getenv("FACE_CANDIDATES");

    int groupPhotos = 0, groupFaces = 0, without = 0;
    for (const Photo& p : photos) {
        groupPhotos += p.group;
        groupFaces += p.group ? int(p.faces.size()) : 0;
        without += !p.group && !p.lfw && p.file.filename() != "lfw-none.jpg";
    }
    std::printf(
        "%d group photos with %d faces; the LFW sample's 100 faces and 100 non-faces; %d photos without "
        "people; time on %zu photos of 12 MP\n\n",
        groupPhotos,
        groupFaces,
        without,
        timed.size());
    std::printf("%-20s %5s | %9s %6s %6s %6s | %6s | %5s | %7s %5s | %7s\n",
                "detector",
                "side",
                "group",
                ">=1/10",
                "1/15+",
                "<1/15",
                "LFW",
                "g.fal",
                "none w/",
                "boxes",
                "ms 12MP");
    for (const int side : lengths) {
        // Every photo reduced once for this length, on both cores.
        std::vector<Bitmap> pictures(photos.size());
        std::vector<Bitmap> timedPictures(timed.size());
        {
            std::vector<std::thread> workers;
            for (int w = 0; w < 2; ++w) {
                workers.emplace_back([&, w] {
                    for (std::size_t i = std::size_t(w); i < photos.size(); i += 2) {
                        pictures[i] = reducedPicture(photos[i].file, side);
                    }
                    for (std::size_t i = std::size_t(w); i < timed.size(); i += 2) {
                        timedPictures[i] = reducedPicture(timed[i], side);
                    }
                });
            }
            for (std::thread& worker : workers) worker.join();
        }
        for (const Candidate& candidate : candidates) {
            if (candidate.client && side != faces::kFaceSearchLongSide) continue;
            if (onlyCandidates && std::string(onlyCandidates).find(candidate.name) == std::string::npos) {
                continue;
            }
            // The boxes, on both cores (a finder each); then the time, on one.
            std::vector<std::vector<Rect>> found(photos.size());
            {
                std::vector<std::thread> workers;
                for (int w = 0; w < 2; ++w) {
                    workers.emplace_back([&, w] {
                        const Finder find = candidate.make();
                        for (std::size_t i = std::size_t(w); i < photos.size(); i += 2) found[i] = find(pictures[i]);
                    });
                }
                for (std::thread& worker : workers) worker.join();
            }
            Tally tally;
            for (std::size_t i = 0; i < photos.size(); ++i) {
                const Photo& photo = photos[i];
                const double scale = photo.width ? double(photo.width) / pictures[i].width() : 1.0;
                std::vector<Rect> inPhoto;
                for (const Rect& box : found[i]) inPhoto.push_back(toPhoto(box, scale));
                tallyPhoto(tally, photo, inPhoto);
            }
            holdToCpus({0});
            const Finder find = candidate.make();
            std::vector<double> ms;
            for (const Bitmap& picture : timedPictures) ms.push_back(fastestMs(find, picture));
            holdToCpus({0, 1});
            std::sort(ms.begin(), ms.end());
            const auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
            std::printf("%-20s %5d | %3d/%3d %5.1f%% %5.1f%% %5.1f%% | %5.1f%% | %5d | %3d/%3d %5d | %7.1f\n",
                        candidate.name.c_str(),
                        side,
                        tally.groupFound,
                        tally.groupFaces,
                        pct(tally.bandFound[0], tally.bandFaces[0]),
                        pct(tally.bandFound[1], tally.bandFaces[1]),
                        pct(tally.bandFound[2], tally.bandFaces[2]),
                        pct(tally.lfwFound, tally.lfwFaces),
                        tally.groupFalse,
                        tally.noneWithFalse,
                        tally.nonePhotos,
                        tally.noneFalse,
                        ms.empty() ? 0.0 : ms[ms.size() / 2]);
            if (!tally.noneFired.empty()) {
                std::printf("%28s boxes on:", "");
                for (const std::string& name : tally.noneFired) std::printf(" %s", name.c_str());
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
