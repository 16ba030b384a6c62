#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tessaly::cli {

// tessaly-cli history [--json]
// Lists the order history ($XDG_DATA_HOME/tessaly/orders, by default ~/.local/share/tessaly/orders), newest first:
// a line per order with tab-separated columns: the entry's name, when it was ordered (UTC), the user id, the
// quantity, the layout ("N장 분할"'s N) and the cart page address. --json writes a JSON array instead (listingJson).
// An entry that cannot be read is skipped and named on stderr. Exit 0 listed (an empty or missing history
// included), 2 bad arguments, 1 the history folder cannot be listed.
int runHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly::cli
