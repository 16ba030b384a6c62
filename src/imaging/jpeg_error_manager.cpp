/*
 * Routes libjpeg's fatal errors into the manager's message and jump, and its warnings to a
 * callback or nowhere.
 */
#include "imaging/jpeg_error_manager.h"

namespace tessaly::imaging {

namespace {

void dropMessage(j_common_ptr, int) {}

}  // namespace

jpeg_error_mgr* JpegErrorManager::attach(void (*onMessage)(j_common_ptr, int)) {
    jpeg_std_error(&base);
    base.error_exit = jpegErrorExit;
    base.emit_message = onMessage != nullptr ? onMessage : dropMessage;
    return &base;
}

void jpegErrorExit(j_common_ptr cinfo) {
    // err points at base, the struct's first member, so it is the manager's address.
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

}  // namespace tessaly::imaging
