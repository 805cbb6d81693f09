/*
 * Converts stored files to response records and wraps a complete list as one page.
 */
#include "transformer/file_transformer.hpp"

namespace pos::transformer {

std::vector<contract::FileResponse> FileEntitiesToResponses(const std::vector<entities::File>& files) {
    return {files.begin(), files.end()};
}

contract::ListFilesResponse ListOfAll(std::vector<contract::FileResponse> files) {
    contract::ListFilesResponse out;
    // Counted before `files` is moved away below; three files give total and limit 3.
    out.total_count = static_cast<int64_t>(files.size());
    out.limit = out.total_count;
    out.page = 1;
    out.total_pages = 1;
    out.files = std::move(files);
    return out;
}

}  // namespace pos::transformer
