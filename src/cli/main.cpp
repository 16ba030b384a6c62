// tessaly-cli: the composition and ordering steps of the desktop client, for scripts and batch users.
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"
#include "cli/compose_command.h"
#include "cli/history_command.h"
#include "cli/order_command.h"

namespace {

using tessaly::cli::kExitBadInput;

// name is matched against the first argument. run receives the arguments after it, along with
// stdout and stderr.
struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
    std::string_view usage;
};

// One line per subcommand.
constexpr Command kCommands[] = {
    {"compose",
     tessaly::cli::runCompose,
     "compose (--layout N PHOTO... | --from FILE.tessaly) [--out FILE.png] [--save FILE.tessaly] [--json] "
     "[--edit K=OP ...] [--undo N] [--crop centre|faces]   compose a divided photo"},
    {"order",
     tessaly::cli::runOrder,
     "order --user ID --qty N [--template 6|7] [--no-browser] [--timeout S] (--layout N PHOTO... | --from "
     "FILE.tessaly) [--edit K=OP ...] [--undo N] [--crop centre|faces]   "
     "compose and order; exit 3 on a server or network failure"},
    {"history",
     tessaly::cli::runHistory,
     "history [--json]   the orders kept on this machine, newest first (tab-separated: entry, time (UTC), user, "
     "quantity, layout, cart page)"},
};

// This lists each command's usage line in the order of kCommands.
void printUsage(std::ostream& to) {
    to << "usage: tessaly-cli COMMAND [ARGUMENTS]\n       tessaly-cli --version\ncommands:\n";
    for (const Command& command : kCommands) {
        to << "  " << command.usage << "\n";
    }
    to << "exit codes: 0 done, 2 bad input, 1 anything else\n";
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is skipped when present. An argc of 0 gives an empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        printUsage(std::cerr);
        return kExitBadInput;
    }
    // Help that was asked for goes to stdout and exits 0. With no arguments at all, the usage goes
    // to stderr and exits 2.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        // The build's project version, so a packaged copy says which release it is.
        std::cout << "tessaly-cli " << TESSALY_VERSION << "\n";
        return 0;
    }
    // The first command whose name matches runs. An exception that escapes it exits 1, with the
    // command's name in front of the message.
    for (const Command& command : kCommands) {
        if (args[0] == command.name) {
            try {
                return command.run(std::span<const std::string>(args).subspan(1), std::cout, std::cerr);
            } catch (const std::exception& e) {
                std::cerr << "tessaly-cli " << command.name << ": " << e.what() << "\n";
                return tessaly::cli::kExitFailure;
            }
        }
    }
    // An unknown command gets the full usage on stderr and exits as bad input.
    std::cerr << "tessaly-cli: unknown command \"" << args[0] << "\"\n";
    printUsage(std::cerr);
    return kExitBadInput;
}
