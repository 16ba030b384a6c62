/*
 * Runs the history subcommand. --json is the only argument it accepts. It reads the order history
 * of this process's folder and reports each damaged entry on stderr without dropping the readable
 * ones. It then writes either listingJson's array or one tab-separated line per entry.
 */
#include "history_command.h"

#include <exception>

#include "cli/command_error.h"
#include "order/history/order_history.h"

namespace tessaly::cli {

namespace {

constexpr char kUsage[] = "usage: tessaly-cli history [--json]\n";

}  // namespace

int runHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    bool json = false;
    // --json may be given more than once. Any other argument is bad input.
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else {
            err << "tessaly-cli history: unknown argument " << arg << "\n" << kUsage;
            return kExitBadInput;
        }
    }
    const order::history::OrderHistory history(order::history::orderHistoryFolderOfProcess());
    order::history::HistoryListing listing;
    // Only a failure to read the listing as a whole ends the command with exit 1. Damaged entries
    // come back in listing.damaged.
    try {
        listing = order::history::readHistory(history);
    } catch (const std::exception& error) {
        err << "tessaly-cli history: " << error.what() << "\n";
        return kExitFailure;
    }
    for (const order::history::HistoryEntryError& damaged : listing.damaged) {
        err << "tessaly-cli history: skipped an entry that cannot be read: " << damaged.what() << "\n";
    }
    // The JSON form replaces the tab-separated lines entirely.
    if (json) {
        out << order::history::listingJson(history, listing);
        return kExitDone;
    }
    for (const order::history::HistoryListing::Entry& entry : listing.entries) {
        const order::history::OrderRecord& record = entry.record;
        // The columns follow a fixed order, with tabs between them and a newline after each entry.
        out << entry.name << '\t' << record.orderedAt << '\t' << record.userId << '\t' << record.quantity << '\t'
            << record.layout << '\t' << record.cartPageAddress << '\n';
    }
    return kExitDone;
}

}  // namespace tessaly::cli
