#include "webp_photo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "imaging/colour_profile.h"
#include "imaging/exif_orientation.h"
#include "imaging/orientation.h"
#include "imaging/over_white.h"

namespace tessaly::imaging {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

const char* statusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "메모리가 부족합니다";
        case VP8_STATUS_INVALID_PARAM:
            return "잘못된 값입니다";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "데이터가 손상되었습니다";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "지원하지 않는 기능입니다";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "파일이 중간에 끝납니다";
        default:
            return "읽지 못했습니다";
    }
}

[[noreturn]] void fail(const std::string& what, VP8StatusCode status) {
    throw ImageDecodeError("WebP " + what + ": " + statusText(status));
}

// The EXIF chunk's orientation. Writers disagree on whether the chunk starts with JPEG's "Exif\0\0" header or
// right at the TIFF header; both are read.
int orientationOf(const WebPDemuxer* demux) {
    if (demux == nullptr) {
        return kOrientationAsStored;
    }
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk) == 0) {
        return kOrientationAsStored;
    }
    static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    const bool headed =
        chunk.chunk.size >= sizeof kExifHeader && std::memcmp(chunk.chunk.bytes, kExifHeader, sizeof kExifHeader) == 0;
    const std::size_t lead = headed ? 0 : sizeof kExifHeader;
    std::vector<std::uint8_t> payload(lead + chunk.chunk.size);
    std::memcpy(payload.data(), kExifHeader, lead);
    if (chunk.chunk.size > 0) {
        std::memcpy(payload.data() + lead, chunk.chunk.bytes, chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return readExifOrientation(payload);
}

// The ICCP chunk's profile, which only files with an extended header carry.
PhotoColour colourOf(const WebPDemuxer* demux) {
    PhotoColour colour;
    WebPChunkIterator chunk{};
    if (demux == nullptr || WebPDemuxGetChunk(demux, "ICCP", 1, &chunk) == 0) {
        return colour;
    }
    if (chunk.chunk.size <= kMaxColourProfileBytes) {
        colour.kind = PhotoColour::Kind::IccProfile;
        colour.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    } else {
        colour.kind = PhotoColour::Kind::Unusable;
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return colour;
}

// Decodes one WebP bitstream (a whole file or a frame's chunks) as B, G, R, A bytes, which is 0xAARRGGBB in a
// little-endian word, into width x height pixels of target from (left, top): libwebp writes straight into the
// bitmap, through its rescaler when width x height is not the stored size.
void decodeInto(std::span<const std::uint8_t> bitstream,
                Bitmap& target,
                int left,
                int top,
                int width,
                int height,
                bool scaled,
                bool fast) {
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        throw ImageDecodeError("WebP 디코더의 버전이 맞지 않습니다");
    }
    config.options.use_scaling = scaled ? 1 : 0;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    if (fast) {
        config.options.no_fancy_upsampling = 1;
        config.options.bypass_filtering = 1;
    }
    const auto stride = static_cast<std::size_t>(target.width()) * 4;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.width = width;
    config.output.height = height;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(target.row(top) + left);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width) * 4;
    const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        fail("사진을 읽을 수 없습니다", status);
    }
}

// The first frame of an animation as it is first shown: drawn at its place on a canvas that starts out
// transparent, so white where the frame does not reach.
Bitmap firstFrame(const WebPDemuxer* demux, int canvasWidth, int canvasHeight, bool fast) {
    if (demux == nullptr) {
        throw ImageDecodeError("WebP 애니메이션을 읽을 수 없습니다: 데이터가 손상되었습니다");
    }
    WebPIterator frame{};
    if (WebPDemuxGetFrame(demux, 1, &frame) == 0) {
        throw ImageDecodeError("WebP 애니메이션에 프레임이 없습니다");
    }
    const int left = frame.x_offset;
    const int top = frame.y_offset;
    const int width = frame.width;
    const int height = frame.height;
    const std::span<const std::uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
    const bool complete = frame.complete != 0;
    WebPDemuxReleaseIterator(&frame);
    if (!complete || width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > canvasWidth ||
        top + height > canvasHeight) {
        throw ImageDecodeError("WebP 애니메이션의 첫 프레임이 손상되었습니다");
    }
    Bitmap canvas(canvasWidth, canvasHeight, 0x00000000u);
    decodeInto(bitstream, canvas, left, top, width, height, false, fast);
    return canvas;
}

}  // namespace

DecodedPhoto decodeWebPPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) {
        fail("머리말을 읽을 수 없습니다", status);
    }
    // For an animation, the canvas.
    const int width = features.width;
    const int height = features.height;
    if (width <= 0 || height <= 0) {
        throw ImageDecodeError("WebP 사진에 크기가 없습니다");
    }
    const std::uint64_t maxPixels = std::min(options.maxPixels, options.maxWholePixels);
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > maxPixels) {
        throw ImageDecodeError(tooManyPixelsText("WebP", width, height, maxPixels));
    }
    const WebPData data{bytes.data(), bytes.size()};
    const DemuxPtr demux(WebPDemux(&data));

    Bitmap pixels;
    if (features.has_animation != 0) {
        pixels = firstFrame(demux.get(), width, height, options.fast);
    } else {
        // The fit of the turned photo is the turned fit, so the stored sides choose the scale.
        const PhotoSize size =
            options.fitBound > 0 ? fitWithin(width, height, options.fitBound) : PhotoSize{width, height};
        pixels = Bitmap(size.width, size.height);
        decodeInto(bytes, pixels, 0, 0, size.width, size.height, size != PhotoSize{width, height}, options.fast);
    }
    // Always: a lossless bitstream's alpha flag is only a hint, and its pixels may carry alpha without it.
    layOverWhiteInPlace(pixels);
    DecodedPhoto photo;
    photo.colour = bringToSrgb(pixels, colourOf(demux.get()), SampleLayout::Rgb, options.fitBound);
    photo.orientation = orientationOf(demux.get());
    photo.fullSize = orientationSwapsSides(photo.orientation) ? PhotoSize{height, width} : PhotoSize{width, height};
    photo.pixels = oriented(std::move(pixels), photo.orientation);
    return photo;
}

}  // namespace tessaly::imaging
