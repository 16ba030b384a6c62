#include "jpeg_decoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/embedded_colour.h"
#include "imaging/jpeg_error_manager.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_file.h"

namespace tessaly::imaging {

namespace {

void onMessage(j_common_ptr cinfo, int level) {
    // A file cut short is an error for us, not a photo with a grey bottom.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        jpegErrorExit(cinfo);
    }
}

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxProgressiveScans) {
        auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        std::snprintf(
            manager->message, sizeof manager->message, "JPEG 파일의 스캔이 %d개를 넘습니다", kMaxProgressiveScans);
        std::longjmp(manager->jump, 1);
    }
}

struct DecompressGuard {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool created = false;
    ~DecompressGuard() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

void convertCmykRow(const JSAMPLE* in, std::uint32_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        unsigned c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Stored inverted (Adobe): the channel value already is 255 - ink.
        std::uint32_t r = c * k / 255, g = m * k / 255, b = y * k / 255;
        out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

// A libjpeg source reading an open file in large pieces (libjpeg's own stdio source asks for 4 KB at a time,
// which costs the decoder's fast path at every seam). It ends as libjpeg's sources do: an empty file is an
// error, a file that stops early gets an end marker and the end-of-file warning (which onMessage makes an error).
struct FileSource {
    jpeg_source_mgr base{};
    int fd = -1;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(256 * 1024);
    bool readAny = false;
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

boolean fillFromFile(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got = 0;
    do {
        got = ::read(source->fd, source->buffer.data(), source->buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (got == 0) {
        if (!source->readAny) {
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->base.next_input_byte = kEndMarker;
        source->base.bytes_in_buffer = sizeof kEndMarker;
        return TRUE;
    }
    source->readAny = true;
    source->base.next_input_byte = source->buffer.data();
    source->base.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void skipInFile(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) {
        return;
    }
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > source->bytes_in_buffer) {
        remaining -= source->bytes_in_buffer;
        (void)fillFromFile(cinfo);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}

void noSourceWork(j_decompress_ptr) {}

// Where the compressed bytes come from: memory, or an open file read a piece at a time.
struct Source {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    FileSource* file = nullptr;
    std::uint64_t fileBytes = 0;  // of the file from where it is read, when it is one
};

// Phase 1: header and size check. Returns false when libjpeg failed (message in the guard).
bool readHeader(DecompressGuard& g, const Source& source, bool keepApp1 = false, bool keepApp2 = false) {
    if (setjmp(g.errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&g.cinfo);
    g.created = true;
    // libjpeg refuses (JERR_NO_BACKING_STORE) rather than allocates past this.
    g.cinfo.mem->max_memory_to_use = kMaxJpegWorkingBytes;
    if (source.file != nullptr) {
        source.file->base.init_source = noSourceWork;
        source.file->base.fill_input_buffer = fillFromFile;
        source.file->base.skip_input_data = skipInFile;
        source.file->base.resync_to_restart = jpeg_resync_to_restart;
        source.file->base.term_source = noSourceWork;
        g.cinfo.src = &source.file->base;
    } else {
        jpeg_mem_src(&g.cinfo, source.data, static_cast<unsigned long>(source.size));
    }
    if (keepApp1) {
        // Whole segments (at most 64 KB each), held in libjpeg's own memory until the decompressor is destroyed.
        jpeg_save_markers(&g.cinfo, JPEG_APP0 + 1, 0xFFFF);
    }
    if (keepApp2) {
        // The ICC profile's parts: at most 255 segments of 64 KB.
        jpeg_save_markers(&g.cinfo, JPEG_APP0 + 2, 0xFFFF);
    }
    jpeg_read_header(&g.cinfo, TRUE);
    return true;
}

// Phase 2: decompression into an already sized bitmap. CMYK goes through the formula when cmykRow is given, else
// straight into the bitmap as stored. The pipeline, when there is one, hears of every row made.
bool decompress(DecompressGuard& g, Bitmap& out, JSAMPLE* cmykRow, RowBandPipeline* pipeline) {
    if (setjmp(g.errors.jump) != 0) {
        return false;
    }
    jpeg_start_decompress(&g.cinfo);
    const bool cmyk = g.cinfo.out_color_space == JCS_CMYK && cmykRow != nullptr;
    const bool inverted = g.cinfo.saw_Adobe_marker;
    while (g.cinfo.output_scanline < g.cinfo.output_height) {
        JDIMENSION y = g.cinfo.output_scanline;
        if (cmyk) {
            JSAMPROW row = cmykRow;
            jpeg_read_scanlines(&g.cinfo, &row, 1);
            convertCmykRow(cmykRow, out.row(static_cast<int>(y)), g.cinfo.output_width, inverted);
        } else {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(out.row(static_cast<int>(y)));
            jpeg_read_scanlines(&g.cinfo, &row, 1);
        }
        if (pipeline != nullptr) {
            pipeline->rowsMade(static_cast<int>(g.cinfo.output_scanline));
        }
    }
    jpeg_finish_decompress(&g.cinfo);
    return true;
}

void prepare(DecompressGuard& g) {
    g.cinfo.err = g.errors.attach(onMessage);
    g.progress.progress_monitor = onProgress;
}

[[noreturn]] void fail(const DecompressGuard& g) {
    const int code = g.errors.base.msg_code;
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
        throw ImageDecodeError("JPEG 사진을 읽는 데 메모리가 너무 많이 듭니다 (" + std::to_string(g.cinfo.image_width) +
                               " x " + std::to_string(g.cinfo.image_height) + " 화소, 최대 " +
                               std::to_string(kMaxJpegWorkingBytes >> 20) + " MB까지 씁니다)");
    }
    throw ImageDecodeError(g.errors.message);
}

// Every 8 x 8 block of a Huffman-coded JPEG takes at least one bit in the file (its DC code, in a sequential scan or
// in the first DC scan of a progressive one), so a file shorter than an eighth of a byte per block of its first
// component cannot hold the picture its header declares: it ends, or runs into a marker, long before. Refused at
// once, it costs neither the memory nor the passes of a picture it does not hold. Arithmetic coding can pack a
// flat block into less.
void checkHoldsTheDeclaredBlocks(const jpeg_decompress_struct& cinfo, std::uint64_t bytes) {
    if (cinfo.arith_code || cinfo.num_components < 1) {
        return;
    }
    const jpeg_component_info& first = cinfo.comp_info[0];
    const std::uint64_t blocks =
        static_cast<std::uint64_t>(first.width_in_blocks) * static_cast<std::uint64_t>(first.height_in_blocks);
    if (bytes * 8 < blocks) {
        throw ImageDecodeError("JPEG 파일이 " + std::to_string(cinfo.image_width) + " x " +
                               std::to_string(cinfo.image_height) + " 화소를 담기에는 너무 짧습니다 (" +
                               std::to_string(bytes) + " 바이트)");
    }
}

// The first kept APP1 segment that starts with the Exif header, as libjpeg read it with the header.
void reportExifSegment(const jpeg_decompress_struct& cinfo, const JpegDecodeOptions& options) {
    static constexpr JOCTET kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof kExifHeader &&
            std::memcmp(marker->data, kExifHeader, sizeof kExifHeader) == 0) {
            options.onExifSegment(std::span<const std::uint8_t>(marker->data, marker->data_length));
            return;
        }
    }
}

// How the samples will lie, and the profile the APP2 segments libjpeg kept carry.
bool reportColour(const jpeg_decompress_struct& cinfo, const JpegDecodeOptions& options) {
    SampleLayout layout = SampleLayout::Rgb;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        layout = SampleLayout::Grey;
    } else if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        // Adobe's writers store CMYK inverted, and say so by their APP14 marker alone.
        layout = cinfo.saw_Adobe_marker ? SampleLayout::CmykInverted : SampleLayout::Cmyk;
    }
    std::vector<std::span<const std::uint8_t>> app2;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 2) {
            app2.emplace_back(marker->data, marker->data_length);
        }
    }
    const std::vector<std::uint8_t> profile = assembleJpegIccProfile(app2, kMaxColourProfileBytes);
    return options.onColour(layout, profile);
}

// Rows of a band the conversion takes at once: about 64 K pixels, a quarter of a megabyte that is still in the
// cache when the other core converts it.
int rowsPerBand(JDIMENSION width) {
    return static_cast<int>(std::max<JDIMENSION>(1, (JDIMENSION{1} << 16) / std::max<JDIMENSION>(width, 1)));
}

Bitmap decodeFrom(const Source& source, const JpegDecodeOptions& options) {
    DecompressGuard g;
    prepare(g);
    if (!readHeader(g, source, static_cast<bool>(options.onExifSegment), static_cast<bool>(options.onColour))) {
        fail(g);
    }
    g.cinfo.progress = &g.progress;
    if (options.onExifSegment) {
        reportExifSegment(g.cinfo, options);
    }
    const bool converting = options.onColour && reportColour(g.cinfo, options);

    const std::uint64_t announced =
        static_cast<std::uint64_t>(g.cinfo.image_width) * static_cast<std::uint64_t>(g.cinfo.image_height);
    if (announced > options.maxPixels) {
        throw ImageDecodeError(tooManyPixelsText("JPEG", g.cinfo.image_width, g.cinfo.image_height, options.maxPixels));
    }
    checkHoldsTheDeclaredBlocks(g.cinfo, source.file != nullptr ? source.fileBytes : source.size);

    switch (g.cinfo.jpeg_color_space) {
        case JCS_CMYK:
        case JCS_YCCK:
            g.cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            // Byte order B, G, R, A is 0xAARRGGBB in a little-endian uint32_t; libjpeg-turbo fills A with 0xFF.
            g.cinfo.out_color_space = JCS_EXT_BGRA;
            break;
    }
    if (options.chooseScaleDenominator) {
        g.cinfo.scale_num = 1;
        g.cinfo.scale_denom = static_cast<unsigned>(options.chooseScaleDenominator(
            static_cast<int>(g.cinfo.image_width), static_cast<int>(g.cinfo.image_height)));
    }
    if (options.fast) {
        g.cinfo.dct_method = JDCT_IFAST;
        g.cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&g.cinfo);

    Bitmap out(static_cast<int>(g.cinfo.output_width), static_cast<int>(g.cinfo.output_height));
    std::vector<JSAMPLE> cmykRow;
    if (g.cinfo.out_color_space == JCS_CMYK && !converting) {
        cmykRow.resize(static_cast<std::size_t>(g.cinfo.output_width) * 4);
    }
    // Made after the bitmap, so that a decode that fails stops the conversion before the bitmap goes.
    std::optional<RowBandPipeline> pipeline;
    if (converting && options.convertRows) {
        pipeline.emplace(out.height(), rowsPerBand(g.cinfo.output_width), [&out, &options](int first, int end) {
            options.convertRows(out, first, end);
        });
    }
    if (!decompress(g, out, cmykRow.empty() ? nullptr : cmykRow.data(), pipeline ? &*pipeline : nullptr)) {
        fail(g);
    }
    if (pipeline) {
        pipeline->finish();
    }
    return out;
}

}  // namespace

Bitmap decodeJpeg(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options) {
    return decodeFrom(Source{bytes.data(), bytes.size(), nullptr}, options);
}

Bitmap decodeJpegFile(const std::filesystem::path& path, const JpegDecodeOptions& options) {
    const PhotoFile file(path, options.maxFileBytes);
    return decodeJpegDescriptor(file.descriptor(), options);
}

Bitmap decodeJpegDescriptor(int fd, const JpegDecodeOptions& options) {
    // Streamed rather than read whole, so that memory follows the image and not the file: a file of endless
    // scans is refused after its thousandth scan, not after all of it was read in.
    FileSource file;
    file.fd = fd;
    struct stat status {};
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const std::uint64_t left = ::fstat(fd, &status) == 0 && at >= 0 && status.st_size > at
                                   ? static_cast<std::uint64_t>(status.st_size - at)
                                   : 0;
    return decodeFrom(Source{nullptr, 0, &file, left}, options);
}

}  // namespace tessaly::imaging
