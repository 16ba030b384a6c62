#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaly::order::ftp {

// "VERB\r\n". Throws FtpUnsafeArgument when the verb holds CR, LF or NUL.
[[nodiscard]] std::string formatFtpCommand(std::string_view verb);
// "VERB argument\r\n", the argument exactly as given (nothing escaped). Throws FtpUnsafeArgument when the verb
// or the argument holds CR, LF or NUL, since those would end the command early or inject another one.
[[nodiscard]] std::string formatFtpCommand(std::string_view verb, std::string_view argument);

// True when the text holds CR, LF or NUL.
[[nodiscard]] bool hasUnsafeFtpCharacter(std::string_view text);

// The argument of PORT: the four address bytes and the port's high and low byte, "a,b,c,d,p1,p2".
[[nodiscard]] std::string formatPortArgument(const std::array<std::uint8_t, 4>& address, std::uint16_t port);

[[nodiscard]] constexpr bool isOneOf(int code, std::initializer_list<int> accepted) {
    for (int c : accepted) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaly::order::ftp
