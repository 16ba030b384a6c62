#include "imaging/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "imaging/draft_stretch.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"

namespace tessaly::imaging {

namespace {

std::atomic<std::uint64_t> gConversionIds{0};

}  // namespace

class ColourConversion {
   public:
    ColourConversion(cmsHTRANSFORM transform, SampleLayout layout)
        : mTransform(transform), mLayout(layout), mId(gConversionIds.fetch_add(1, std::memory_order_relaxed) + 1) {}
    ~ColourConversion() { cmsDeleteTransform(mTransform); }
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    [[nodiscard]] cmsHTRANSFORM transform() const { return mTransform; }
    [[nodiscard]] SampleLayout layout() const { return mLayout; }
    // Never the same for two conversions of one run, unlike an address, which a later conversion may reuse.
    [[nodiscard]] std::uint64_t id() const { return mId; }

   private:
    cmsHTRANSFORM mTransform;
    SampleLayout mLayout;
    std::uint64_t mId;
};

namespace {

// The profiles of distinct descriptions kept at once. Phones and cameras use one or two; a folder mixing more
// rebuilds a conversion now and then, which costs a millisecond.
constexpr std::size_t kCachedConversions = 8;

std::atomic<std::uint64_t> gConversionsBuilt{0};
std::atomic<std::uint64_t> gPicturesConverted{0};

// A profile's faults are the file's, and each is answered by using the photo as sRGB: nothing is printed.
void ignoreLcmsError(cmsContext, cmsUInt32Number, const char*) {}

cmsContext lcmsContext() {
    static const cmsContext context = [] {
        const cmsContext made = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(made, ignoreLcmsError);
        return made;
    }();
    return context;
}

struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using CurvePtr = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// Bytes B, G, R, A of a little-endian 0xAARRGGBB word; grey reads the first of them and skips three.
constexpr cmsUInt32Number kBgra = TYPE_BGRA_8;
constexpr cmsUInt32Number kGreyInBgra = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

cmsUInt32Number inputFormat(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey:
            return kGreyInBgra;
        case SampleLayout::Cmyk:
            return TYPE_CMYK_8;
        case SampleLayout::CmykInverted:
            return TYPE_CMYK_8_REV;
        case SampleLayout::Rgb:
            break;
    }
    return kBgra;
}

cmsColorSpaceSignature profileSpaceFor(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey:
            return cmsSigGrayData;
        case SampleLayout::Cmyk:
        case SampleLayout::CmykInverted:
            return cmsSigCmykData;
        case SampleLayout::Rgb:
            break;
    }
    return cmsSigRgbData;
}

const cmsHPROFILE& srgbProfile() {
    static const cmsHPROFILE profile = cmsCreate_sRGBProfileTHR(lcmsContext());
    return profile;
}

CurvePtr parametricCurve(int type, std::initializer_list<double> parameters) {
    std::array<cmsFloat64Number, 10> values{};
    std::copy(parameters.begin(), parameters.end(), values.begin());
    return CurvePtr(cmsBuildParametricToneCurve(lcmsContext(), type, values.data()));
}

// Light relative to SDR white for an HDR signal: what a print can show of it, brighter light clipped.
double hdrLight(TransferCurve transfer, double signal) {
    if (transfer == TransferCurve::Pq) {
        // SMPTE ST 2084's EOTF in cd/m2, over the 203 cd/m2 of ITU-R BT.2408's reference white.
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                         c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(signal, 1 / m2);
        return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
    }
    // ARIB STD-B67's inverse OETF, scene light over that of the 0.75 signal of reference white.
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const auto light = [](double v) { return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12; };
    return light(signal) / light(0.75);
}

CurvePtr transferCurve(TransferCurve transfer, double gamma) {
    switch (transfer) {
        case TransferCurve::Srgb:
            return parametricCurve(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});
        case TransferCurve::Gamma:
            return CurvePtr(cmsBuildGamma(lcmsContext(), gamma));
        case TransferCurve::Bt709:
            return parametricCurve(4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081});
        case TransferCurve::Pq:
        case TransferCurve::Hlg:
            break;
    }
    constexpr int kSamples = 4096;
    std::vector<cmsFloat32Number> table(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<cmsFloat32Number>(std::min(1.0, hdrLight(transfer, static_cast<double>(i) / (kSamples - 1))));
    }
    return CurvePtr(cmsBuildTabulatedToneCurveFloat(lcmsContext(), kSamples, table.data()));
}

bool sane(const CieXy& xy) {
    return std::isfinite(xy.x) && std::isfinite(xy.y) && xy.x > 0 && xy.x < 1 && xy.y > 0 && xy.y < 1;
}

ProfilePtr profileOfChromaticities(const PhotoColour& colour) {
    if (!sane(colour.white) || !sane(colour.red) || !sane(colour.green) || !sane(colour.blue)) {
        return nullptr;
    }
    if (colour.transfer == TransferCurve::Gamma && !(colour.gamma > 0.1 && colour.gamma < 10)) {
        return nullptr;
    }
    const CurvePtr curve = transferCurve(colour.transfer, colour.gamma);
    if (!curve) {
        return nullptr;
    }
    const cmsCIExyY white{colour.white.x, colour.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {colour.red.x, colour.red.y, 1.0}, {colour.green.x, colour.green.y, 1.0}, {colour.blue.x, colour.blue.y, 1.0}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return ProfilePtr(cmsCreateRGBProfileTHR(lcmsContext(), &white, &primaries, curves));
}

PhotoColour adobeRgb() {
    PhotoColour colour;
    colour.kind = PhotoColour::Kind::Chromaticities;
    colour.white = {0.3127, 0.3290};
    colour.red = {0.64, 0.33};
    colour.green = {0.21, 0.71};
    colour.blue = {0.15, 0.06};
    colour.transfer = TransferCurve::Gamma;
    colour.gamma = 563.0 / 256;
    return colour;
}

// Within what 8-bit samples can show: a colorant within 0.002 in XYZ, a curve within half a step of 255.
bool colorantsMatch(cmsHPROFILE profile, cmsTagSignature tag) {
    const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* srgb = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgbProfile(), tag));
    return mine != nullptr && srgb != nullptr && std::abs(mine->X - srgb->X) <= 0.002 &&
           std::abs(mine->Y - srgb->Y) <= 0.002 && std::abs(mine->Z - srgb->Z) <= 0.002;
}

bool curveMatches(cmsHPROFILE profile, cmsTagSignature tag) {
    const auto* mine = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const auto* srgb = static_cast<const cmsToneCurve*>(cmsReadTag(srgbProfile(), cmsSigRedTRCTag));
    if (mine == nullptr || srgb == nullptr) {
        return false;
    }
    for (int i = 0; i <= 64; ++i) {
        const float at = static_cast<float>(i) / 64;
        if (std::abs(cmsEvalToneCurveFloat(mine, at) - cmsEvalToneCurveFloat(srgb, at)) > 0.5f / 255) {
            return false;
        }
    }
    return true;
}

bool profileIsSrgb(cmsHPROFILE profile) {
    // A lookup table, where there is one, is what a conversion would use instead of the colorants and curves.
    for (cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag}) {
        if (cmsIsTag(profile, table)) {
            return false;
        }
    }
    if (cmsGetColorSpace(profile) == cmsSigGrayData) {
        return curveMatches(profile, cmsSigGrayTRCTag);
    }
    return cmsGetColorSpace(profile) == cmsSigRgbData && colorantsMatch(profile, cmsSigRedColorantTag) &&
           colorantsMatch(profile, cmsSigGreenColorantTag) && colorantsMatch(profile, cmsSigBlueColorantTag) &&
           curveMatches(profile, cmsSigRedTRCTag) && curveMatches(profile, cmsSigGreenTRCTag) &&
           curveMatches(profile, cmsSigBlueTRCTag);
}

ProfilePtr openProfile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 128 || bytes.size() > kMaxColourProfileBytes) {
        return nullptr;
    }
    return ProfilePtr(
        cmsOpenProfileFromMemTHR(lcmsContext(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// Builds the conversion; nothing here throws for what a file said.
PreparedColour build(const PhotoColour& colour, SampleLayout layout) {
    const PreparedColour unusable{ColourHandling::Unusable, nullptr};
    ProfilePtr profile;
    switch (colour.kind) {
        case PhotoColour::Kind::Unstated:
        case PhotoColour::Kind::Srgb:
            return {};
        case PhotoColour::Kind::Unusable:
            return unusable;
        case PhotoColour::Kind::IccProfile:
            profile = openProfile(colour.iccProfile);
            if (profile && cmsGetColorSpace(profile.get()) == profileSpaceFor(layout) && profileIsSrgb(profile.get())) {
                return {};
            }
            break;
        case PhotoColour::Kind::AdobeRgb:
            profile = profileOfChromaticities(adobeRgb());
            break;
        case PhotoColour::Kind::Chromaticities:
            profile = profileOfChromaticities(colour);
            break;
    }
    if (!profile || cmsGetColorSpace(profile.get()) != profileSpaceFor(layout)) {
        return unusable;
    }
    switch (cmsGetDeviceClass(profile.get())) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            break;
        default:
            return unusable;
    }
    const cmsHTRANSFORM transform = cmsCreateTransformTHR(lcmsContext(),
                                                          profile.get(),
                                                          inputFormat(layout),
                                                          srgbProfile(),
                                                          kBgra,
                                                          INTENT_RELATIVE_COLORIMETRIC,
                                                          cmsFLAGS_NOCACHE);
    if (transform == nullptr) {
        return unusable;
    }
    try {
        auto conversion = std::make_shared<const ColourConversion>(transform, layout);
        gConversionsBuilt.fetch_add(1, std::memory_order_relaxed);
        return {ColourHandling::Converted, std::move(conversion)};
    } catch (...) {
        cmsDeleteTransform(transform);
        return unusable;
    }
}

// The bytes that tell one description from another: its kind, the layout and what it holds.
std::vector<std::uint8_t> keyOf(const PhotoColour& colour, SampleLayout layout) {
    std::vector<std::uint8_t> key = {static_cast<std::uint8_t>(colour.kind), static_cast<std::uint8_t>(layout)};
    if (colour.kind == PhotoColour::Kind::IccProfile) {
        key.insert(key.end(), colour.iccProfile.begin(), colour.iccProfile.end());
    } else if (colour.kind == PhotoColour::Kind::Chromaticities) {
        const double values[] = {colour.white.x,
                                 colour.white.y,
                                 colour.red.x,
                                 colour.red.y,
                                 colour.green.x,
                                 colour.green.y,
                                 colour.blue.x,
                                 colour.blue.y,
                                 static_cast<double>(colour.transfer),
                                 colour.gamma};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
        key.insert(key.end(), bytes, bytes + sizeof values);
    }
    return key;
}

std::uint64_t hashOf(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// The conversions of the last few distinct descriptions, most recently used first. The first thread to ask for a
// description builds its conversion; the others that ask meanwhile wait for it instead of building their own.
class ConversionCache {
   public:
    PreparedColour find(const PhotoColour& colour, SampleLayout layout) {
        std::vector<std::uint8_t> key = keyOf(colour, layout);
        const std::uint64_t hash = hashOf(key);
        std::promise<PreparedColour> building;
        std::shared_future<PreparedColour> known;
        {
            const std::lock_guard<std::mutex> hold(mLock);
            const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& entry) {
                return entry.hash == hash && entry.key == key;
            });
            if (found != mEntries.end()) {
                std::rotate(mEntries.begin(), found, found + 1);
                known = mEntries.front().result;
            } else {
                mEntries.insert(mEntries.begin(), Entry{hash, std::move(key), building.get_future().share()});
                if (mEntries.size() > kCachedConversions) {
                    mEntries.pop_back();
                }
            }
        }
        if (known.valid()) {
            // Built, or being built by another thread: waited for outside the lock.
            return known.get();
        }
        PreparedColour made{ColourHandling::Unusable, nullptr};
        try {
            made = build(colour, layout);
        } catch (...) {
            // Out of memory while building: this photo is used as sRGB, and so is the next of the kind.
        }
        building.set_value(made);
        return made;
    }

   private:
    struct Entry {
        std::uint64_t hash;
        std::vector<std::uint8_t> key;
        std::shared_future<PreparedColour> result;
    };
    std::mutex mLock;
    std::vector<Entry> mEntries;
};

}  // namespace

PreparedColour prepareColour(const PhotoColour& colour, SampleLayout layout) {
    if (colour.kind == PhotoColour::Kind::Unstated || colour.kind == PhotoColour::Kind::Srgb) {
        return {};
    }
    if (colour.kind == PhotoColour::Kind::Unusable) {
        return {ColourHandling::Unusable, nullptr};
    }
    static ConversionCache cache;
    return cache.find(colour, layout);
}

namespace {

// Little CMS's result for sample words: four bytes as the conversion reads them, as it writes them in place, made
// opaque (the fourth byte of RGB and grey samples is the opaque alpha already; that of CMYK held K).
void convertWords(const ColourConversion& conversion, std::uint32_t* words, std::size_t count) {
    // In place: every format read and written here takes four bytes a pixel, and Little CMS reads each pixel before
    // it writes it.
    cmsDoTransform(conversion.transform(), words, words, static_cast<cmsUInt32Number>(count));
    if (conversion.layout() == SampleLayout::Cmyk || conversion.layout() == SampleLayout::CmykInverted) {
        for (std::size_t i = 0; i < count; ++i) {
            words[i] |= 0xFF000000u;
        }
    }
}

// Little CMS's results for the sample words one thread met last, for one conversion: a photo of 12 million pixels
// holds a few hundred thousand distinct colours, most of them again and again near each other, and looking a word
// up here costs a fraction of what converting it costs (measured on a 12 MP Display P3 photo: 86% of the words are
// found with 2^18 entries, and the pass takes 45% of the time Little CMS alone takes). Every word found was converted
// by Little CMS, so the pixels are the very ones it gives. Each entry holds a word (high half) and its result (low
// half); a fresh table holds word 0 and its result in every entry, which only a lookup of word 0 (whose entry is entry
// 0) can match.
class ConvertedWords {
   public:
    static constexpr int kBits = 18;
    // Pictures smaller than this are converted without the table: filling it would cost more than it saves.
    static constexpr std::size_t kMinPixels = std::size_t{1} << 20;
    // Words looked up before the ones not found are converted together.
    static constexpr std::size_t kChunk = 16384;
    // How many words ahead an entry is asked for.
    static constexpr std::size_t kLookAhead = 32;

    void convert(const ColourConversion& conversion, std::uint32_t* words, std::size_t count) {
        prepareFor(conversion);
        for (std::size_t done = 0; done < count; done += kChunk) {
            convertChunk(conversion, words + done, std::min(kChunk, count - done));
        }
    }

   private:
    static std::size_t slotOf(std::uint32_t word) { return (word * 0x9E3779B1u) >> (32 - kBits); }

    void prepareFor(const ColourConversion& conversion) {
        if (mOwner == conversion.id()) {
            return;
        }
        std::uint32_t zero = 0;
        convertWords(conversion, &zero, 1);
        mEntries.assign(std::size_t{1} << kBits, zero);
        mMissedAt.resize(kChunk);
        mMissed.resize(kChunk);
        mOwner = conversion.id();
    }

    void convertChunk(const ColourConversion& conversion, std::uint32_t* words, std::size_t count) {
        // The table is larger than a core's cache: each entry is asked for well before it is read, and nothing
        // branches on what was found, so that many lookups are in flight at once. Together these halve the pass.
        std::size_t missed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kLookAhead < count) {
                __builtin_prefetch(&mEntries[slotOf(words[i + kLookAhead])]);
            }
            const std::uint32_t word = words[i];
            const std::uint64_t entry = mEntries[slotOf(word)];
            const bool found = static_cast<std::uint32_t>(entry >> 32) == word;
            words[i] = found ? static_cast<std::uint32_t>(entry) : word;
            mMissedAt[missed] = static_cast<std::uint32_t>(i);
            mMissed[missed] = word;
            missed += found ? 0 : 1;
        }
        if (missed == 0) {
            return;
        }
        convertWords(conversion, mMissed.data(), missed);
        for (std::size_t k = 0; k < missed; ++k) {
            std::uint32_t& word = words[mMissedAt[k]];
            mEntries[slotOf(word)] = static_cast<std::uint64_t>(word) << 32 | mMissed[k];
            word = mMissed[k];
        }
    }

    std::uint64_t mOwner = 0;
    std::vector<std::uint64_t> mEntries;
    std::vector<std::uint32_t> mMissedAt;
    std::vector<std::uint32_t> mMissed;
};

void convertRows(const ColourConversion& conversion, Bitmap& picture, int first, int end) {
    // A bitmap's rows follow each other without a gap.
    std::uint32_t* words = picture.row(first);
    const std::size_t count = static_cast<std::size_t>(end - first) * static_cast<std::size_t>(picture.width());
    if (picture.pixelCount() < ConvertedWords::kMinPixels) {
        convertWords(conversion, words, count);
        return;
    }
    thread_local ConvertedWords converted;
    converted.convert(conversion, words, count);
}

}  // namespace

void convertInPlace(const ColourConversion& conversion, Bitmap& picture, int fitBound) {
    if (picture.isEmpty()) {
        return;
    }
    if (fitBound > 0) {
        // The box filter takes each byte of a pixel as a channel of its own: CMYK samples are reduced as well.
        const PhotoSize fit = fitWithin(picture.width(), picture.height(), fitBound);
        if (fit.width < picture.width() || fit.height < picture.height()) {
            Bitmap reduced(fit.width, fit.height);
            draftStretch(reduced, {0, 0, fit.width, fit.height}, picture, {0, 0, picture.width(), picture.height()});
            picture = std::move(reduced);
        }
    }
    forEachRowBand(picture.height(), static_cast<std::size_t>(picture.width()), [&](int first, int end) {
        convertRows(conversion, picture, first, end);
    });
    gPicturesConverted.fetch_add(1, std::memory_order_relaxed);
}

void convertRowsInPlace(const ColourConversion& conversion, Bitmap& picture, int firstRow, int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, picture.height());
    if (firstRow >= endRow || picture.width() == 0) {
        return;
    }
    convertRows(conversion, picture, firstRow, endRow);
    if (endRow == picture.height()) {
        gPicturesConverted.fetch_add(1, std::memory_order_relaxed);
    }
}

void convertPixelsInPlace(const ColourConversion& conversion, std::uint32_t* pixels, std::size_t count) {
    // The table is kept by the thread across pieces: a grid's tiles share their colours as a photo's rows do.
    thread_local ConvertedWords converted;
    converted.convert(conversion, pixels, count);
}

void notePictureConverted() {
    gPicturesConverted.fetch_add(1, std::memory_order_relaxed);
}

ColourHandling bringToSrgb(Bitmap& picture, const PhotoColour& colour, SampleLayout layout, int fitBound) {
    const PreparedColour prepared = prepareColour(colour, layout);
    if (prepared.conversion) {
        convertInPlace(*prepared.conversion, picture, fitBound);
    }
    return prepared.handling;
}

ColourCounters colourCounters() {
    return {gConversionsBuilt.load(std::memory_order_relaxed), gPicturesConverted.load(std::memory_order_relaxed)};
}

}  // namespace tessaly::imaging
