/*
 * Builds the CRLF-ended command lines for the control connection, and the PORT argument, after
 * refusing any piece that holds CR, LF or NUL.
 */
#include "order/ftp/ftp_command.h"

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {
namespace {

void checkPiece(std::string_view text) {
    if (hasUnsafeFtpCharacter(text)) {
        throw FtpUnsafeArgument("줄바꿈(CR, LF)이나 NUL 문자가 든 값은 FTP 명령으로 보낼 수 없습니다");
    }
}

}  // namespace

bool hasUnsafeFtpCharacter(std::string_view text) {
    // The explicit length of 3 keeps the NUL in the set of characters; a plain literal would end
    // before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string formatFtpCommand(std::string_view verb) {
    checkPiece(verb);
    std::string line(verb);
    line += "\r\n";
    return line;
}

std::string formatFtpCommand(std::string_view verb, std::string_view argument) {
    checkPiece(verb);
    checkPiece(argument);
    std::string line(verb);
    line += ' ';
    line.append(argument);
    line += "\r\n";
    return line;
}

std::string formatPortArgument(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    std::string text;
    for (auto byte : address) {
        text += std::to_string(byte);
        text += ',';
    }
    // For example, port 2121 gives 8 and 73, since 8 × 256 + 73 = 2121.
    text += std::to_string(port >> 8);
    text += ',';
    text += std::to_string(port & 0xFF);
    return text;
}

}  // namespace tessaly::order::ftp
