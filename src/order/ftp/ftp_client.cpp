#include "order/ftp/ftp_client.h"

#include <optional>

#include "order/ftp/ftp_command.h"
#include "order/ftp/ftp_control_connection.h"
#include "order/ftp/ftp_data_connection.h"
#include "order/ftp/ftp_io_loop.h"
#include "order/ftp/ftp_reply.h"

namespace tessaly::order::ftp {

namespace {

// A listing larger than this is not a folder listing any more; refusing it bounds the memory used.
constexpr std::size_t kMaxListingBytes = 64u * 1024 * 1024;

[[noreturn]] void refuse(const FtpReply& reply) {
    throw FtpError(reply.text(), reply.code);
}

// Marks a call as running; a second call from inside a progress handler is refused before it sends anything.
class BusyGuard {
   public:
    explicit BusyGuard(bool& busy) : mBusy(busy) {
        if (mBusy) {
            throw FtpError("FTP 명령이 이미 진행 중입니다");
        }
        mBusy = true;
    }
    ~BusyGuard() { mBusy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

   private:
    bool& mBusy;
};

}  // namespace

class FtpClient::Impl {
   public:
    explicit Impl(FtpClientOptions options) : mProgress(std::move(options.progress)) {
        mLoop.setInactivityTimeout(options.inactivityTimeout);
    }

    // Runs one exchange. A refused reply leaves the conversation in step; any other failure (connection lost,
    // time-out, malformed reply, an exception from a hook) leaves it out of step, so the connection is closed.
    template <class Step>
    auto exchange(Step&& step) {
        BusyGuard guard(mBusy);
        try {
            return step();
        } catch (const FtpUnsafeArgument&) {
            throw;
        } catch (const FtpError& e) {
            if (e.code() == 0 || e.code() == 421) {
                mControl.close();
            }
            throw;
        } catch (...) {
            mControl.close();
            throw;
        }
    }

    void requireOpen() const {
        if (!mControl.isOpen()) {
            throw FtpError("FTP 서버에 연결되어 있지 않습니다");
        }
    }

    FtpReply command(const std::string& line) {
        requireOpen();
        mControl.send(line);
        return mControl.readReply();
    }

    void expect(const std::string& line, std::initializer_list<int> accepted) {
        const FtpReply reply = command(line);
        if (!isOneOf(reply.code, accepted)) {
            refuse(reply);
        }
    }

    // The reply after a listing: 225/226/250, or 426/450 followed by 226/225. True for the latter, where the
    // server itself says the transfer was cut short.
    bool finishListing() {
        FtpReply reply = mControl.readReply();
        if (isOneOf(reply.code, {426, 450})) {
            reply = mControl.readReply();
            if (!isOneOf(reply.code, {226, 225})) {
                refuse(reply);
            }
            return true;
        }
        if (!isOneOf(reply.code, {225, 226, 250})) {
            refuse(reply);
        }
        return false;
    }

    // The reply after a stored file: only 225/226/250 say the file is there whole. Any other, 426, 450, 451, 452,
    // 552 and the rest, is a failed upload, also when a 226 follows it. Some servers follow 426 or 450 with a
    // second reply and some do not, so after those the conversation cannot be known to be in step: the
    // connection is closed rather than waited on.
    void finishStore() {
        const FtpReply reply = mControl.readReply();
        if (isOneOf(reply.code, {225, 226, 250})) {
            return;
        }
        if (isOneOf(reply.code, {426, 450})) {
            mControl.close();
        }
        refuse(reply);
    }

    // PORT, the transfer command and its preliminary reply, then the server's data connection.
    FtpDataConnection openTransfer(const std::string& commandLine, std::initializer_list<int> preliminary) {
        requireOpen();
        FtpDataListener listener(mLoop, mControl.localEndpoint(), mControl.remoteEndpoint().address());
        expect(formatFtpCommand("PORT", listener.portArgument()), {200});
        const FtpReply reply = command(commandLine);
        if (!isOneOf(reply.code, preliminary)) {
            refuse(reply);
        }
        // A refusal (425 and the like) may come instead of the connection; a completion reply, or a 426 that says
        // the connection was closed again, may overtake it.
        mLoop.waitUntil(
            [&] {
                const bool overtaken =
                    mControl.hasReply() && (mControl.peekCode() / 100 == 2 || mControl.peekCode() == 426);
                return listener.accepted() || (mControl.replyReady() && !overtaken);
            },
            "데이터 연결 기다리기");
        if (!listener.accepted()) {
            refuse(mControl.readReply());  // throws the failure itself when the connection broke
        }
        return FtpDataConnection(mLoop, listener.takeSocket());
    }

    FtpIoLoop mLoop;  // first: destroyed last, after every socket that uses it
    FtpControlConnection mControl{mLoop};
    FtpProgress mProgress;
    bool mBusy = false;
};

FtpClient::FtpClient(FtpClientOptions options) : mImpl(std::make_unique<Impl>(std::move(options))) {}

FtpClient::~FtpClient() = default;

void FtpClient::connect(const std::string& host, std::uint16_t port) {
    if (hasUnsafeFtpCharacter(host)) {
        throw FtpUnsafeArgument("FTP 서버 이름에 줄바꿈(CR, LF)이나 NUL 문자가 있습니다");
    }
    mImpl->exchange([&] {
        mImpl->mControl.connect(host, port);
        const FtpReply greeting = mImpl->mControl.readReply();
        if (greeting.code != 220) {
            mImpl->mControl.close();
            refuse(greeting);
        }
    });
}

void FtpClient::login(const std::string& user, const std::string& password) {
    const std::string userLine = formatFtpCommand("USER", user);
    const std::string passLine = formatFtpCommand("PASS", password);
    mImpl->exchange([&] {
        const FtpReply reply = mImpl->command(userLine);
        if (reply.code == 230) {
            return;
        }
        if (reply.code != 331) {
            refuse(reply);
        }
        mImpl->expect(passLine, {230});
    });
}

void FtpClient::setBinaryType() {
    mImpl->exchange([&] { mImpl->expect(formatFtpCommand("TYPE", "I"), {200}); });
}

void FtpClient::sendSyst() {
    mImpl->exchange([&] { mImpl->expect(formatFtpCommand("SYST"), {200, 215, 500}); });
}

void FtpClient::connectAndLogin(const std::string& host,
                                std::uint16_t port,
                                const std::string& user,
                                const std::string& password) {
    // Refuse unusable credentials before connecting at all.
    (void)formatFtpCommand("USER", user);
    (void)formatFtpCommand("PASS", password);
    try {
        connect(host, port);
        login(user, password);
        setBinaryType();
        sendSyst();
    } catch (...) {
        disconnect();
        throw;
    }
}

void FtpClient::changeDirectory(std::string_view name) {
    const std::string line = formatFtpCommand("CWD", name);
    mImpl->exchange([&] { mImpl->expect(line, {200, 250}); });
}

void FtpClient::makeDirectory(std::string_view name) {
    const std::string line = formatFtpCommand("MKD", name);
    mImpl->exchange([&] { mImpl->expect(line, {257}); });
}

std::string FtpClient::list() {
    return mImpl->exchange([&] {
        FtpDataConnection data = mImpl->openTransfer(formatFtpCommand("LIST"), {125, 150, 154});
        if (mImpl->mProgress.workBegin) {
            mImpl->mProgress.workBegin(0);
        }
        std::string listing;
        const std::string broken = data.receiveAll(listing, kMaxListingBytes, mImpl->mProgress);
        // After 426/450 then 226 what arrived is used; a broken connection the server calls complete is not.
        const bool cutShort = mImpl->finishListing();
        if (!broken.empty() && !cutShort) {
            throw FtpError("목록을 받는 중 데이터 연결이 끊어졌습니다: " + broken);
        }
        return listing;
    });
}

void FtpClient::store(std::string_view name, std::span<const std::uint8_t> bytes) {
    const std::string line = formatFtpCommand("STOR", name);
    mImpl->exchange([&] {
        FtpDataConnection data = mImpl->openTransfer(line, {125, 150});
        if (mImpl->mProgress.workBegin) {
            mImpl->mProgress.workBegin(bytes.size());
        }
        const std::string broken = data.sendAll(bytes, mImpl->mProgress);
        mImpl->finishStore();
        if (!broken.empty()) {
            // The server may well report success for what it got; the file on it is still incomplete.
            throw FtpError("파일을 보내는 중 데이터 연결이 끊어졌습니다: " + broken);
        }
    });
}

bool FtpClient::connected() const {
    return mImpl->mControl.isOpen();
}

void FtpClient::disconnect() {
    mImpl->mControl.close();
}

}  // namespace tessaly::order::ftp
