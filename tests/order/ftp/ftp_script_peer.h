#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::order::testing {

// One exchange of a scripted FTP server: the command it waits for and what it answers.
struct FtpScriptStep {
    enum class Data {
        None,               // no data connection
        Send,               // connect to the PORT address, send dataBytes, close
        SendAfterIntruder,  // first connect from 127.0.0.2 and send "intruder", then as Send
        Receive,            // connect, read until the client closes; the bytes go to received()
        ReceiveThenDrop,    // connect, read dropAfter bytes, then close data and control connections
    };
    enum class Then { Continue, Close, Stall };

    std::string expect{};  // the command line without CRLF; "PORT" matches any PORT; empty: expect nothing
    std::string reply{};   // sent after the command was read (may hold several replies, or nothing)
    Data data = Data::None;
    std::string dataBytes{};
    std::string replyAfter{};  // sent after the data connection has ended
    std::size_t dropAfter = 0;
    Then then = Then::Continue;  // Close: close the control connection; Stall: never answer again
};

// A scripted FTP server on 127.0.0.1 for one client connection. It plays its steps in order, records every
// command line it read, and notes each departure from the script. It connects back to the address a PORT
// command names, and refuses (as a problem) a PORT that names anything but 127.0.0.1.
class FtpScriptPeer {
   public:
    struct Options {
        bool tinyPackets = false;  // every reply byte in its own TCP segment
    };
    explicit FtpScriptPeer(std::vector<FtpScriptStep> script);
    FtpScriptPeer(std::vector<FtpScriptStep> script, Options options);
    ~FtpScriptPeer();
    FtpScriptPeer(const FtpScriptPeer&) = delete;
    FtpScriptPeer& operator=(const FtpScriptPeer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return mPort; }
    // Waits until the client has closed the connection (or the script gave up), then the results are final.
    void finish();

    // Command lines as read; a PORT command is recorded as "PORT".
    [[nodiscard]] std::vector<std::string> commands();
    // Departures from the script: unexpected or missing commands, bad PORT arguments.
    [[nodiscard]] std::vector<std::string> problems();
    // Bytes of each Receive step, in order.
    [[nodiscard]] std::vector<std::string> received();

   private:
    void run();
    void play(int control);
    void problem(std::string text);

    std::vector<FtpScriptStep> mScript;
    Options mOptions;
    int mListener = -1;
    std::uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::vector<std::string> mCommands;
    std::vector<std::string> mProblems;
    std::vector<std::string> mReceived;
    std::thread mThread;
};

// Script pieces that recur.
[[nodiscard]] FtpScriptStep greeting(std::string reply = "220 Scripted FTP ready\r\n");
[[nodiscard]] FtpScriptStep exchange(std::string command, std::string reply);
// PORT answered by 200, then LIST with 150, the listing over the data connection, and 226.
[[nodiscard]] std::vector<FtpScriptStep> listing(std::string bytes);
// Joins script pieces: `std::vector{greeting(), cwd} + listing(...) + step`.
[[nodiscard]] std::vector<FtpScriptStep> operator+(std::vector<FtpScriptStep> a, const std::vector<FtpScriptStep>& b);
[[nodiscard]] std::vector<FtpScriptStep> operator+(std::vector<FtpScriptStep> a, const FtpScriptStep& b);

}  // namespace tessaly::order::testing
