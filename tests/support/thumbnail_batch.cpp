#include "support/thumbnail_batch.h"

#include "browse/thumbnail.h"
#include "imaging/parallel_items.h"

namespace tessaly::testing {

std::vector<std::optional<imaging::Bitmap>> makeThumbnails(const std::vector<std::string>& paths,
                                                           unsigned threadCount) {
    std::vector<std::optional<imaging::Bitmap>> results(paths.size());
    // Item by item, so one slow photo does not hold up a whole share.
    imaging::forEachItemOnAllCores(
        paths.size(), [&](std::size_t i) { results[i] = browse::makeThumbnail(paths[i]); }, threadCount);
    return results;
}

}  // namespace tessaly::testing
