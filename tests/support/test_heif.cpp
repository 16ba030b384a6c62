/*
 * Builds HEIF and AVIF test files with libheif's own encoder, edits their bytes afterwards, and
 * reads files back with libheif's decoder, all independently of the code under test. Each libheif
 * object is held by a unique_ptr whose deleter calls that object's release function, and every
 * libheif call goes through check, which turns a failure into std::runtime_error. An encoder
 * allocates a context, fills an image's planes, encodes it and serialises the context through
 * writeToVector. The finished bytes may then be patched in place (colr prof to nclx, ispe sizes)
 * or rewritten by an external Python script. libheifPicture reports read and decode failures in
 * its result rather than throwing.
 */
#include "test_heif.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <libheif/heif.h>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::testing {

namespace {

// unique_ptr calls a deleter only when it holds a non-null pointer, so a handle or image left null
// by a failed call is never released.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

// error.message is libheif's text, appended after what so that a failing test names the step that
// failed.
void check(const heif_error& error, const char* what) {
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(std::string("test HEIF: ") + what + ": " + error.message);
    }
}

// userdata is the vector that writeContext passes in; appending rather than assigning keeps the
// chunks in the order libheif hands them over.
heif_error writeToVector(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Every colr box of type prof (the photo's and its thumbnail's) rewritten as one of type nclx of the same size:
// "nclx", primaries, transfer, matrix, range. Readers skip what a box holds past its fields.
void rewriteColrAsNclx(std::vector<std::uint8_t>& bytes, int primaries, int transfer, int matrix, bool fullRange) {
    // Matches the box type "colr" followed directly by the colour type "prof", so at + 4 is the
    // colour type's first byte, and the 11 bytes written there replace it. With the 16-byte
    // placeholder the box holds 20 bytes from that point, so nothing outside the box is touched
    // and its size field stays true. Primaries 1, transfer 13, matrix 6 and full range give "nclx"
    // 00 01 00 0D 00 06 80. The search resumes 8 bytes on, past the pattern just rewritten.
    static constexpr char kColr[] = {'c', 'o', 'l', 'r', 'p', 'r', 'o', 'f'};
    for (auto at = std::search(bytes.begin(), bytes.end(), std::begin(kColr), std::end(kColr)); at != bytes.end();
         at = std::search(at + 8, bytes.end(), std::begin(kColr), std::end(kColr))) {
        const std::uint8_t box[] = {'n',
                                    'c',
                                    'l',
                                    'x',
                                    static_cast<std::uint8_t>(primaries >> 8),
                                    static_cast<std::uint8_t>(primaries),
                                    static_cast<std::uint8_t>(transfer >> 8),
                                    static_cast<std::uint8_t>(transfer),
                                    static_cast<std::uint8_t>(matrix >> 8),
                                    static_cast<std::uint8_t>(matrix),
                                    static_cast<std::uint8_t>(fullRange ? 0x80 : 0)};
        std::copy(std::begin(box), std::end(box), at + 4);
    }
}

// writer_api_version 1 selects the writer layout that has only the write callback; &bytes reaches
// writeToVector as its userdata.
std::vector<std::uint8_t> writeContext(heif_context* context) {
    std::vector<std::uint8_t> bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = writeToVector;
    check(heif_context_write(context, &writer, &bytes), "writing");
    return bytes;
}

// heif (written to a temporary file) edited by one of the box editing scripts, run as SCRIPT IN OUT ARGS...
std::vector<std::uint8_t> editedByScript(const char* script,
                                         const std::vector<std::uint8_t>& heif,
                                         const std::vector<std::string>& arguments) {
    // The std::ofstream temporary is destroyed at the end of its statement, so the input file is
    // flushed and closed before the script reads it.
    const TempDir dir;
    const std::filesystem::path in = dir / "in.heic";
    const std::filesystem::path out = dir / "out.heic";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(heif.data()), static_cast<std::streamsize>(heif.size()));
    // The command is the configured Python, the script, the input and output paths, then the
    // caller's arguments, run with the temporary directory as working directory.
    std::vector<std::string> args{TESSALY_PILLOW_PYTHON, script, in.string(), out.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const ProgramRun run = runProgram(args, std::nullopt, dir.path());
    // A non-zero exit throws with the script's file name and its standard error, so no
    // half-written output is ever returned.
    if (run.exitCode != 0) {
        throw std::runtime_error(std::filesystem::path(script).filename().string() + " failed: " + run.err);
    }
    const std::string bytes = readText(out);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// Planes go to the encoder as given, so the file stores exactly these samples, up to lossy coding.
// The same seed always yields the same picture, because noise is drawn in one fixed order: every Y
// sample, then Cb, Cr and alpha.
std::vector<std::uint8_t> encodeTestHeifYCbCr(int width,
                                              int height,
                                              const TestYCbCrOptions& options,
                                              std::uint32_t seed) {
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), "no encoder");
    const std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    check(heif_encoder_set_lossy_quality(encoder.get(), options.quality), "quality");
    const bool grey = options.chroma == 400;
    // The "chroma" parameter is passed only for colour pictures. Any chroma value other than 400,
    // 444 or 422 is treated as 420 below.
    if (!grey) {
        check(heif_encoder_set_parameter_string(encoder.get(), "chroma", std::to_string(options.chroma).c_str()),
              "chroma");
    }
    const heif_chroma chroma = grey                    ? heif_chroma_monochrome
                               : options.chroma == 444 ? heif_chroma_444
                               : options.chroma == 422 ? heif_chroma_422
                                                       : heif_chroma_420;
    heif_image* rawImage = nullptr;
    check(
        heif_image_create(width, height, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &rawImage),
        "image");
    const std::unique_ptr<heif_image, ImageDeleter> picture(rawImage);
    // The subsampled plane sizes round up: a 5 x 3 picture at 420 gets 3 x 2 chroma planes,
    // because (5 + 1) >> 1 = 3 and (3 + 1) >> 1 = 2.
    const int shiftX = options.chroma == 420 || options.chroma == 422 ? 1 : 0;
    const int shiftY = options.chroma == 420 ? 1 : 0;
    const int maximum = (1 << options.bitDepth) - 1;
    // The seed is scrambled once with wrapping 32-bit arithmetic. Each noise call advances a
    // linear congruential generator and uses its higher bits to give a value in [-spread, spread];
    // for 8 bits, spread 255 / 8 = 31 gives -31..31.
    std::uint32_t state = seed * 2654435761u + 12345u;
    const auto noise = [&state](int spread) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
    };
    const auto fill = [&](heif_channel channel, int planeWidth, int planeHeight, int phase) {
        check(heif_image_add_plane(picture.get(), channel, planeWidth, planeHeight, options.bitDepth), "plane");
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture.get(), channel, &stride);
        // span is the length of one diagonal gradient period. Adding phase * span / 4 offsets each
        // plane by a quarter period, so Cb, Cr and alpha peak at different places from Y.
        const int span = std::max(1, 3 * planeWidth + 2 * planeHeight);
        for (int y = 0; y < planeHeight; ++y) {
            for (int x = 0; x < planeWidth; ++x) {
                // A gradient across the whole range, shifted by phase, with noise on top.
                const int base = ((x * 3 + y * 2 + phase * span / 4) % span) * maximum / span;
                const int value = std::clamp(base + noise(maximum / 8), 0, maximum);
                // Above 8 bits each sample takes a 16-bit word. stride counts bytes, so the row
                // offset is applied before the cast to uint16_t.
                if (options.bitDepth > 8) {
                    reinterpret_cast<std::uint16_t*>(plane + static_cast<std::ptrdiff_t>(y) * stride)[x] =
                        static_cast<std::uint16_t>(value);
                } else {
                    plane[static_cast<std::ptrdiff_t>(y) * stride + x] = static_cast<std::uint8_t>(value);
                }
            }
        }
    };
    fill(heif_channel_Y, width, height, 0);
    if (!grey) {
        fill(heif_channel_Cb, (width + shiftX) >> shiftX, (height + shiftY) >> shiftY, 1);
        fill(heif_channel_Cr, (width + shiftX) >> shiftX, (height + shiftY) >> shiftY, 2);
    }
    if (options.alpha) {
        fill(heif_channel_Alpha, width, height, 3);
    }
    // The 16 zero bytes are never read as a profile. They only make libheif write a colr prof box
    // of a known size, which rewriteColrAsNclx converts after writing, with codes 1 and 13 for
    // primaries and transfer.
    const std::vector<std::uint8_t> placeholder(16, 0);
    if (options.nclxMatrix > 0) {
        check(heif_image_set_raw_color_profile(picture.get(), "prof", placeholder.data(), placeholder.size()),
              "colour profile");
    }
    const std::unique_ptr<heif_encoding_options, OptionsDeleter> encoding(heif_encoding_options_alloc());
    encoding->save_alpha_channel = options.alpha ? 1 : 0;
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), encoding.get(), &rawHandle),
          "encoding");
    // The handle is kept only so that it is released; writing the context does not need it.
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    std::vector<std::uint8_t> bytes = writeContext(context.get());
    // The rewrite works on the serialised bytes, so it has to come after writeContext.
    if (options.nclxMatrix > 0) {
        rewriteColrAsNclx(bytes, 1, 13, options.nclxMatrix, options.fullRange);
    }
    return bytes;
}

std::vector<std::uint8_t> encodeTestHeif(const imaging::Bitmap& image, const TestHeifOptions& options) {
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(
              context.get(), options.avif ? heif_compression_AV1 : heif_compression_HEVC, &rawEncoder),
          "no encoder");
    const std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    check(heif_encoder_set_lossy_quality(encoder.get(), options.quality), "quality");

    heif_image* rawImage = nullptr;
    // channels is the byte step between pixels in the interleaved plane: 3 for RGB, 4 for RGBA.
    const int channels = options.alpha ? 4 : 3;
    check(heif_image_create(image.width(),
                            image.height(),
                            heif_colorspace_RGB,
                            options.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            &rawImage),
          "image");
    const std::unique_ptr<heif_image, ImageDeleter> picture(rawImage);
    check(heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width(), image.height(), 8), "plane");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* out = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < image.width(); ++x, out += channels) {
            // Pixels are 0xAARRGGBB. Without alpha the top byte is dropped, and the file stores
            // the colour as opaque.
            const std::uint32_t p = image.pixel(x, y);
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            if (options.alpha) {
                out[3] = static_cast<std::uint8_t>(p >> 24);
            }
        }
    }

    // libheif's HEVC encoder writes no nclx box of its own: the HEIC gets a placeholder profile's box, which is
    // rewritten into an nclx box of the same size below (readers skip what a box holds past its fields).
    const bool nclxByHand = options.nclxPrimaries > 0 && !options.avif;
    const std::vector<std::uint8_t> placeholder(16, 0);
    // When nclx is written by hand, the placeholder takes the place of options.iccProfile, so an
    // ICC profile given together with nclxPrimaries on HEIC never reaches the file. When both are
    // empty, no colr prof box is written.
    const std::vector<std::uint8_t>& profile = nclxByHand ? placeholder : options.iccProfile;
    if (!profile.empty()) {
        check(heif_image_set_raw_color_profile(picture.get(), "prof", profile.data(), profile.size()),
              "colour profile");
    }
    // For AVIF, libheif writes the nclx box itself from this profile. It is declared before
    // encoding, so it is destroyed after it, and output_nclx_profile's raw pointer stays valid
    // through encoding.
    const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(heif_nclx_color_profile_alloc());
    if (options.nclxPrimaries > 0 && options.avif) {
        check(
            heif_nclx_color_profile_set_color_primaries(nclx.get(), static_cast<std::uint16_t>(options.nclxPrimaries)),
            "primaries");
        check(heif_nclx_color_profile_set_transfer_characteristics(nclx.get(),
                                                                   static_cast<std::uint16_t>(options.nclxTransfer)),
              "transfer");
        check(heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), heif_matrix_coefficients_ITU_R_BT_601_6),
              "matrix");
        nclx->full_range_flag = 1;
        check(heif_image_set_nclx_color_profile(picture.get(), nclx.get()), "nclx");
    }

    const std::unique_ptr<heif_encoding_options, OptionsDeleter> encoding(heif_encoding_options_alloc());
    // The option's 1..8 are passed straight through as libheif's orientation enum.
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    if (options.nclxPrimaries > 0 && options.avif) {
        encoding->output_nclx_profile = nclx.get();
    }
    encoding->save_alpha_channel = options.alpha ? 1 : 0;
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), encoding.get(), &rawHandle),
          "encoding");
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    // The thumbnail reuses the encoder and options, so it is coded the same way and carries the
    // same orientation; its handle is not kept.
    if (options.thumbnailBound > 0) {
        check(heif_context_encode_thumbnail(context.get(),
                                            picture.get(),
                                            handle.get(),
                                            encoder.get(),
                                            encoding.get(),
                                            options.thumbnailBound,
                                            nullptr),
              "thumbnail");
    }
    if (options.exifOrientation != 0) {
        // libheif wants the Exif block without JPEG's "Exif\0\0" header.
        const std::vector<std::uint8_t> exif = exifOrientationPayload(options.exifOrientation, ExifByteOrder::Motorola);
        check(heif_context_add_exif_metadata(context.get(),
                                             handle.get(),
                                             exif.data() + kExifTiffStart,
                                             static_cast<int>(exif.size() - kExifTiffStart)),
              "exif");
    }
    std::vector<std::uint8_t> bytes = writeContext(context.get());
    // Matrix 6 (BT.601) and full range match what the AVIF branch sets through libheif.
    if (nclxByHand) {
        rewriteColrAsNclx(bytes, options.nclxPrimaries, options.nclxTransfer, 6, true);
    }
    return bytes;
}

// The buffer is taken by value and patched in place, so its length and every box offset stay the
// same.
std::vector<std::uint8_t> withHeifStoredSize(std::vector<std::uint8_t> heif,
                                             std::uint32_t width,
                                             std::uint32_t height) {
    static constexpr char kIspe[] = {'i', 's', 'p', 'e'};
    bool found = false;
    // The loop only writes when at least 16 bytes remain from a match: type, version and flags,
    // and two 32-bit fields. A match nearer the end, like the end iterator itself (distance 0),
    // ends the loop. For example, width 640 becomes 00 00 02 80.
    for (auto at = std::search(heif.begin(), heif.end(), std::begin(kIspe), std::end(kIspe)); heif.end() - at >= 16;
         at = std::search(at + 4, heif.end(), std::begin(kIspe), std::end(kIspe))) {
        // The type, then version and flags (4 bytes), then the width and height as 32-bit big-endian numbers.
        auto field = at + 8;
        for (const std::uint32_t value : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                *field++ = static_cast<std::uint8_t>(value >> shift);
            }
        }
        found = true;
    }
    // The throw keeps a test from passing on a file that was never altered.
    if (!found) {
        throw std::runtime_error("test HEIF has no ispe property");
    }
    return heif;
}

std::vector<std::uint8_t> withHeifTransforms(const std::vector<std::uint8_t>& heif,
                                             const std::vector<std::string>& properties) {
    // Both wrappers differ only in which script, given by a build-time path, receives the
    // arguments.
    return editedByScript(TESSALY_HEIF_PROPERTIES, heif, properties);
}

std::vector<std::uint8_t> withHeifItemEdits(const std::vector<std::uint8_t>& heif,
                                            const std::vector<std::string>& edits) {
    return editedByScript(TESSALY_HEIF_META, heif, edits);
}

LibheifPicture libheifPicture(const std::vector<std::uint8_t>& heif) {
    LibheifPicture picture;
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    // Reading without a copy means the context points into heif. This is sound here because heif
    // outlives the context, which is destroyed on return.
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), heif.data(), heif.size(), nullptr);
    heif_image_handle* rawHandle = nullptr;
    // Each later step runs only if the earlier ones succeeded, so error holds the first failure.
    // The unique_ptrs may hold null and are then left alone.
    if (error.code == heif_error_Ok) {
        error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    }
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    heif_image* rawImage = nullptr;
    if (error.code == heif_error_Ok) {
        error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    }
    const std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    // Read and decode failures are returned as text with decoded still false; the caller decides
    // whether a failure was expected.
    if (error.code != heif_error_Ok) {
        picture.error = error.message;
        return picture;
    }
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    picture.pixels = imaging::Bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, in += 3) {
            // The decode asked for interleaved RGB, so any alpha is gone and every pixel is
            // written opaque. Rows advance by stride bytes and pixels by 3.
            picture.pixels.setPixel(x, y, 0xFF000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2]);
        }
    }
    // A size of 0 means the image has no raw profile, so the vector stays empty and the profile is
    // not fetched. A failure while fetching it throws, unlike the errors above.
    picture.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
    if (!picture.iccProfile.empty()) {
        check(heif_image_handle_get_raw_color_profile(handle.get(), picture.iccProfile.data()), "colour profile");
    }
    picture.decoded = true;
    return picture;
}

}  // namespace tessaly::testing
