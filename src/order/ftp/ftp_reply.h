#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order::ftp {

// One complete server reply: its three-digit code and its lines as received (without line ends).
struct FtpReply {
    int code = 0;
    std::vector<std::string> lines;

    // The reply's text: every line without its "NNN " / "NNN-" prefix, joined by "\n". This is the failure
    // text shown to the user when the reply refuses a command.
    [[nodiscard]] std::string text() const;
};

// Reassembles replies from the bytes of the control connection, however they are split into packets.
//
// A reply is one line "NNN text" or a multi-line reply that starts with "NNN-" and ends with a line starting
// with the same code and a blank. A line longer than kMaxLineLength, a line where a reply should start but no
// code stands, or a multi-line reply beyond kMaxReplyLines is malformed: feed() throws FtpError and every later
// feed() throws again, because the conversation can no longer be read in step.
class FtpReplyReader {
   public:
    static constexpr std::size_t kMaxLineLength = 8192;
    static constexpr std::size_t kMaxReplyLines = 1000;

    void feed(std::string_view bytes);

    [[nodiscard]] bool hasReply() const { return !mReplies.empty(); }
    // The oldest complete reply; call only when hasReply().
    [[nodiscard]] FtpReply takeReply();

   private:
    void takeLine(std::string line);
    [[noreturn]] void fail(const std::string& text);

    std::string mPartial;
    FtpReply mCurrent;
    bool mInMultiLine = false;
    std::deque<FtpReply> mReplies;
    std::string mFailure;
};

}  // namespace tessaly::order::ftp
