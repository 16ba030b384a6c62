#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tessaly::imaging {

// The error handling of every libjpeg object we make. libjpeg reports errors through a callback that must not
// return; it jumps back to the frame that set `jump`, with libjpeg's own text in `message`. No C++ object with a
// destructor may live between that frame and libjpeg's.
struct JpegErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};

    // The manager for a compress or decompress object (its `err`); onMessage sees libjpeg's warnings and traces,
    // which are dropped by default.
    jpeg_error_mgr* attach(void (*onMessage)(j_common_ptr, int) = nullptr);
};

// The error exit: formats the message into the object's JpegErrorManager and jumps back.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo);

}  // namespace tessaly::imaging
