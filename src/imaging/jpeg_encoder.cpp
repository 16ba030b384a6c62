#include "jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/jpeg_error_manager.h"

namespace tessaly::imaging {

namespace {

// Compressed bytes go straight into the caller's vector; it grows by doubling.
struct VectorDestination {
    jpeg_destination_mgr base{};
    std::vector<std::uint8_t>* out = nullptr;
};

bool growBuffer(std::vector<std::uint8_t>& out, std::size_t newSize) {
    try {
        out.resize(newSize);
        return true;
    } catch (...) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->base.next_output_byte = dest->out->data();
    dest->base.free_in_buffer = dest->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    // libjpeg calls this only with the whole buffer full.
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    std::vector<std::uint8_t>& out = *dest->out;
    const std::size_t used = out.size();
    if (!growBuffer(out, used * 2)) {
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->base.next_output_byte = out.data() + used;
    dest->base.free_in_buffer = out.size() - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

struct CompressGuard {
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors{};
    VectorDestination destination{};
    bool created = false;
    ~CompressGuard() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }
};

bool compress(CompressGuard& g, const Bitmap& image) {
    if (setjmp(g.errors.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&g.cinfo);
    g.created = true;
    g.cinfo.dest = &g.destination.base;

    g.cinfo.image_width = static_cast<JDIMENSION>(image.width());
    g.cinfo.image_height = static_cast<JDIMENSION>(image.height());
    // 0xAARRGGBB in a little-endian uint32_t is the byte order B, G, R, X: libjpeg-turbo reads the rows as
    // they are and ignores the fourth byte, which drops alpha without a copy.
    g.cinfo.input_components = 4;
    g.cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&g.cinfo);  // YCbCr, 2x2/1x1/1x1 sampling, standard Huffman tables
    jpeg_set_quality(&g.cinfo, 100, TRUE);
    g.cinfo.dct_method = JDCT_FLOAT;
    g.cinfo.optimize_coding = FALSE;
    g.cinfo.restart_interval = 0;
    g.cinfo.restart_in_rows = 0;
    g.cinfo.smoothing_factor = 0;
    g.cinfo.write_JFIF_header = TRUE;
    g.cinfo.JFIF_major_version = 1;
    g.cinfo.JFIF_minor_version = 1;
    g.cinfo.density_unit = 0;
    g.cinfo.X_density = 1;
    g.cinfo.Y_density = 1;
    g.cinfo.write_Adobe_marker = FALSE;

    jpeg_start_compress(&g.cinfo, TRUE);
    while (g.cinfo.next_scanline < g.cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(image.row(static_cast<int>(g.cinfo.next_scanline))));
        jpeg_write_scanlines(&g.cinfo, &row, 1);
    }
    jpeg_finish_compress(&g.cinfo);
    return true;
}

}  // namespace

void encodeJpeg(const Bitmap& image, std::vector<std::uint8_t>& out) {
    out.clear();
    if (image.isEmpty()) {
        throw ImageEncodeError("cannot encode an empty image as JPEG");
    }
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) {
        throw ImageEncodeError("image too large for JPEG (" + std::to_string(image.width()) + " x " +
                               std::to_string(image.height()) + ")");
    }
    // A quality-100 photo takes about one byte per pixel; start there so a typical order grows at most once.
    out.resize(std::max<std::size_t>(4096, image.pixelCount()));

    CompressGuard g;
    g.cinfo.err = g.errors.attach();
    g.destination.out = &out;
    g.destination.base.init_destination = initDestination;
    g.destination.base.empty_output_buffer = emptyOutputBuffer;
    g.destination.base.term_destination = termDestination;
    if (!compress(g, image)) {
        out.clear();
        throw ImageEncodeError(g.errors.message);
    }
}

std::vector<std::uint8_t> encodeJpeg(const Bitmap& image) {
    std::vector<std::uint8_t> out;
    encodeJpeg(image, out);
    return out;
}

}  // namespace tessaly::imaging
