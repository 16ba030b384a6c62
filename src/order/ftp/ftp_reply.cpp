/*
 * Turns the control connection's bytes into FTP replies. feed() cuts lines, carrying an unfinished
 * one across calls; takeLine() groups them into single- or multi-line replies and queues each
 * finished one for takeReply().
 */
#include "order/ftp/ftp_reply.h"

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code that starts a reply line, or 0 when the line does not start with one. The first digit is 1..5.
int leadingCode(std::string_view line) {
    // "226 Done" gives 226; "099" and "22x" give 0, which no real reply uses.
    if (line.size() < 3 || line[0] < '1' || line[0] > '5' || !isDigit(line[1]) || !isDigit(line[2])) {
        return 0;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

std::string FtpReply::text() const {
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Only lines starting with this reply's own code lose a prefix: "250-Hello" loses four
        // characters, a bare "250" three.
        if (leadingCode(line) == code) {
            line.remove_prefix(line.size() > 3 && (line[3] == ' ' || line[3] == '-') ? 4 : 3);
        }
        if (i > 0) {
            result += '\n';
        }
        result.append(line);
    }
    return result;
}

void FtpReplyReader::feed(std::string_view bytes) {
    if (!mFailure.empty()) {
        throw FtpError(mFailure);
    }
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        // Refuse an over-long line as soon as it is known, without buffering the rest of it (+1 for a CR).
        if (mPartial.size() + piece.size() > kMaxLineLength + 1) {
            fail("FTP 서버의 응답 줄이 너무 깁니다 (8 KB 초과)");
        }
        mPartial.append(piece);
        if (end == std::string_view::npos) {
            return;
        }
        bytes.remove_prefix(end + 1);
        std::string line = std::move(mPartial);
        mPartial.clear();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Checked again without the CR: 8192 characters plus CR pass, while 8193 characters
        // without a CR pass the first check and fail here.
        if (line.size() > kMaxLineLength) {
            fail("FTP 서버의 응답 줄이 너무 깁니다 (8 KB 초과)");
        }
        takeLine(std::move(line));
    }
}

void FtpReplyReader::takeLine(std::string line) {
    const int code = leadingCode(line);
    if (!mInMultiLine) {
        if (code == 0 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            fail("FTP 서버의 응답을 해석할 수 없습니다");
        }
        mCurrent.code = code;
        mCurrent.lines.clear();
        mInMultiLine = line.size() > 3 && line[3] == '-';
        mCurrent.lines.push_back(std::move(line));
    } else {
        // Only the same code followed by a blank or nothing ends the reply; "150 text" inside a
        // 250 reply is just a line.
        const bool last = code == mCurrent.code && (line.size() == 3 || line[3] == ' ');
        if (mCurrent.lines.size() >= kMaxReplyLines) {
            fail("FTP 서버의 응답이 너무 깁니다");
        }
        mCurrent.lines.push_back(std::move(line));
        mInMultiLine = !last;
    }
    if (!mInMultiLine) {
        mReplies.push_back(std::move(mCurrent));
        mCurrent = FtpReply{};
    }
}

FtpReply FtpReplyReader::takeReply() {
    FtpReply reply = std::move(mReplies.front());
    mReplies.pop_front();
    return reply;
}

void FtpReplyReader::fail(const std::string& text) {
    // Kept so every later feed() throws this same text at once.
    mFailure = text;
    mPartial.clear();
    throw FtpError(text);
}

}  // namespace tessaly::order::ftp
