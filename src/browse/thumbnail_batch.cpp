#include "thumbnail_batch.h"

#include "imaging/parallel_items.h"
#include "thumbnail.h"

namespace tessaly::browse {

std::vector<std::optional<imaging::Bitmap>> makeThumbnails(const std::vector<std::string>& paths,
                                                           unsigned threadCount) {
    std::vector<std::optional<imaging::Bitmap>> results(paths.size());
    // Item by item, so one slow photo does not hold up a whole share.
    imaging::forEachItemOnAllCores(
        paths.size(), [&](std::size_t i) { results[i] = makeThumbnail(paths[i]); }, threadCount);
    return results;
}

}  // namespace tessaly::browse
