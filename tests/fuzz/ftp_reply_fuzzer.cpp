// The control connection's bytes come from the server: the reply reader must never read on out of step.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tessaly::order::ftp::FtpReplyReader reader;
    try {
        // Feed in uneven pieces, as packets arrive.
        std::size_t at = 0;
        std::size_t piece = 1;
        while (at < bytes.size()) {
            const std::size_t take = std::min(piece, bytes.size() - at);
            reader.feed(bytes.substr(at, take));
            at += take;
            piece = piece * 3 % 17 + 1;
            while (reader.hasReply()) {
                const tessaly::order::ftp::FtpReply reply = reader.takeReply();
                if (reply.code < 100 || reply.code > 999 || reply.lines.empty()) {
                    __builtin_trap();
                }
                (void)reply.text();
            }
        }
    } catch (const tessaly::order::ftp::FtpError&) {
    }
    return 0;
}
