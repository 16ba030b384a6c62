#pragma once

#include <stdexcept>
#include <string>

namespace tessaly::order::ftp {

// A failed FTP step. For a refused command what() is the server's reply text (without the reply code) and
// code() the reply code; for a failure of our own (connection lost, time-out, malformed reply, refused
// argument) code() is 0 and what() a readable text.
class FtpError : public std::runtime_error {
   public:
    explicit FtpError(const std::string& text, int code = 0) : std::runtime_error(text), mCode(code) {}

    [[nodiscard]] int code() const noexcept { return mCode; }

   private:
    int mCode;
};

// An argument that would break the command line (CR, LF or NUL in it); raised before anything is sent, so
// the connection stays usable. Callers that sort failures into "bad input" and "server trouble" catch it first.
class FtpUnsafeArgument : public FtpError {
   public:
    using FtpError::FtpError;
};

}  // namespace tessaly::order::ftp
