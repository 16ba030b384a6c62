/*
 * Runs the order subcommand from its arguments to an exit code. parseOptions splits the arguments
 * into compose inputs and the user-given order fields, and composeCanvas builds the composition,
 * which must have every slot filled. The web and FTP server addresses then configure an
 * OrderSession, and the order library's runOrder uploads the request built from the composition.
 * The result is written to the order history before anything is reported, and a switch over the
 * outcome prints the cart page address or a message and picks the exit code. Each stage returns as
 * soon as it fails, so nothing is sent unless parsing, composing and both address lookups
 * succeeded.
 */
#include "order_command.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_error.h"
#include "cli/compose_command.h"
#include "document/composition_restore.h"
#include "order/net/service_address.h"
#include "order/order_keeping.h"
#include "order/order_naming.h"
#include "order/order_session.h"
#include "order/platform/x11_cart_page_browser.h"
#include "order/upload_order.h"

namespace tessaly::cli {

namespace {

// Printed only after a parsing error, below its message; failures in later stages print their
// message alone.
constexpr char kUsage[] =
    "usage: tessaly-cli order --user ID --qty N [--template 6|7] [--no-browser] [--timeout SECONDS]\n"
    "       (--layout N PHOTO... | --from FILE.tessaly) [--edit K=OP ...] [--undo N] [--crop centre|faces]\n";

// Returns the argument after the option at i and advances i onto it, so the caller's loop goes on
// past the value. An option given as the last argument, such as a trailing `--qty`, throws with
// kExitBadInput. The value is taken even when it starts with '-', so `--timeout -5` reaches the
// range check.
const std::string& optionValue(std::span<const std::string> args, std::size_t& i) {
    if (i + 1 >= args.size()) {
        throw CommandError(kExitBadInput, args[i] + " needs a value");
    }
    return args[++i];
}

// Everything parseOptions gathers: the compose inputs, which takeComposeOption also fills, the
// user-given order fields, and the two settings that only this command reads.
struct OrderOptions {
    ComposeInputs compose;
    order::OrderRequest request;  // all but the print, which comes from the composition
    bool browser = true;
    std::chrono::milliseconds timeout = order::kDefaultInactivityTimeout;
};

// Walks the arguments once. An empty argument, a lone "-", anything not starting with '-' and
// anything after "--" is taken as a photo. The order options are matched first and anything else
// is offered to takeComposeOption, which may also move i past a value. The first argument that is
// refused throws CommandError.
OrderOptions parseOptions(std::span<const std::string> args) {
    OrderOptions options;
    bool userGiven = false;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            options.compose.photos.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--user") {
            options.request.userId = optionValue(args, i);
            userGiven = true;
        } else if (arg == "--qty") {
            options.request.quantityText = optionValue(args, i);
        } else if (arg == "--template") {
            options.request.cartTemplateCode = optionValue(args, i);
            // Compared as text, so "06" or " 6" is refused as well.
            if (options.request.cartTemplateCode != "6" && options.request.cartTemplateCode != "7") {
                throw CommandError(kExitBadInput, "--template must be 6 or 7");
            }
        } else if (arg == "--no-browser") {
            options.browser = false;
        } else if (arg == "--timeout") {
            const std::string& value = optionValue(args, i);
            char* end = nullptr;
            // strtol with an end check: "30" gives 30 s, while "30s" leaves end on 's' and is
            // refused, as are an empty value, 0, a negative number and 3601. A value too large for
            // long comes back as LONG_MAX, which the upper bound refuses.
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds < 1 || seconds > 3600) {
                throw CommandError(kExitBadInput, "--timeout must be a number of seconds from 1 to 3600");
            }
            options.timeout = std::chrono::seconds(seconds);
        } else if (!takeComposeOption(args, i, options.compose)) {
            throw CommandError(kExitBadInput, "unknown option " + arg);
        }
    }
    // Only whether --user was given is checked, so `--user ""` gets past this point.
    if (!userGiven) {
        throw CommandError(kExitBadInput, "--user ID is required");
    }
    // A zero layoutPhotoCount with no --from document means neither source of the composition was
    // given.
    if (options.compose.layoutPhotoCount == 0 && options.compose.fromDocument.empty()) {
        throw CommandError(kExitBadInput, "--layout N (N from 2 to 8) or --from FILE.tessaly is required");
    }
    // The quantity and the user id are checked by the order itself, as in the dialog, before anything is sent.
    return options;
}

}  // namespace

// Parse, compose, address and order failures are all turned into exit codes, never thrown. An
// empty composition slot is refused before any address is read or any session is opened.
int runOrder(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    OrderOptions options;
    try {
        options = parseOptions(args);
    } catch (const CommandError& e) {
        err << "tessaly-cli order: " << e.what() << "\n" << kUsage;
        return e.exitCode();
    }

    // A failed composition brings its own exit code, which is returned as it is.
    ComposeResult composed = composeCanvas(options.compose);
    if (!composed.ok()) {
        err << "tessaly-cli order: " << composed.message << "\n";
        return composed.exitCode;
    }
    if (!composed.composition->isComplete()) {
        err << "tessaly-cli order: " << compose::kFinishEditingMessage << " (every slot of the layout needs a photo)\n";
        return kExitBadInput;
    }

    order::OrderSessionOptions sessionOptions;
    try {
        // Either lookup may throw; any std::exception is reported as bad input (kExitBadInput),
        // not as a server failure.
        sessionOptions.webServer = order::net::webServerAddress();
        sessionOptions.ftpServer = order::net::ftpServerAddress();
    } catch (const std::exception& e) {
        err << "tessaly-cli order: " << e.what() << "\n";
        return kExitBadInput;
    }
    sessionOptions.inactivityTimeout = options.timeout;
    // The session is built only after both addresses and the timeout are in its options.
    order::OrderSession session(sessionOptions);

    // The print, its layout and its document (kept with the order in the history, so "다시 주문하기" can reopen what
    // the CLI ordered), as the window orders them.
    const order::OrderRequest request = composed.composition->orderRequest(options.request);
    // An empty browser factory stands for --no-browser. Each status text goes to out with
    // std::endl, so it is flushed as it happens and comes before the final address line.
    const order::UploadServices services = order::makeUploadServices(
        session,
        options.browser ? order::platform::x11CartPageBrowserFactory() : order::CartPageBrowserFactory{},
        [&out](const std::string& text) { out << text << std::endl; });
    const order::StartResult result = order::runOrder(request, services);
    // Kept before anything is printed about it; an order that went through is done even when it cannot be kept.
    if (const std::optional<std::string> notKept = order::keepOrderInHistory(
            order::history::OrderHistory(order::history::orderHistoryFolderOfProcess()), request, result)) {
        err << "tessaly-cli order: the order is done, but it could not be kept in the order history: " << *notKept
            << "\n";
    }

    // Done gives 0 only when a cart address came back. NoQuantity and InvalidInput give
    // kExitBadInput. FTP, network and upload failures give kExitServerFailure, and FTP errors get
    // kFtpErrorPrefix before the message.
    switch (result.outcome) {
        case order::StartOutcome::Done:
            if (!result.cartPageAddress) {
                // Image and thumbnail are stored, the record is not: the service has no order to show.
                err << "tessaly-cli order: the FTP connection closed after the image upload; no cart record was "
                       "stored\n";
                return kExitServerFailure;
            }
            // The address goes to stdout after every status line, so it is the last line there.
            out << *result.cartPageAddress << std::endl;
            if (options.browser && !result.browserStarted) {
                // The order is on the server all the same; only the page is left for the user to open.
                err << "tessaly-cli order: no web browser could be started ($BROWSER, the desktop's default browser, "
                       "x-www-browser, xdg-open); open the cart page yourself: "
                    << *result.cartPageAddress << "\n";
            }
            return kExitDone;
        case order::StartOutcome::NoQuantity:
        case order::StartOutcome::InvalidInput:
            err << "tessaly-cli order: " << result.message << "\n";
            return kExitBadInput;
        case order::StartOutcome::FtpError:
            err << "tessaly-cli order: " << order::kFtpErrorPrefix << result.message << "\n";
            return kExitServerFailure;
        case order::StartOutcome::NetworkError:
        case order::StartOutcome::UploadFailed:
            err << "tessaly-cli order: " << result.message << "\n";
            return kExitServerFailure;
    }
    // Reached only for a value outside the listed enumerators, which is reported as a server
    // failure.
    return kExitServerFailure;
}

}  // namespace tessaly::cli
