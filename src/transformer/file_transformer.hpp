#pragma once
// Stored files to the records the API answers with.
#include <vector>

#include "contract/file_contract.hpp"

namespace pos::transformer {

std::vector<contract::FileResponse> FileEntitiesToResponses(const std::vector<entities::File>& files);

// All of them on one page: page 1, the limit their number, one page even when there are none.
contract::ListFilesResponse ListOfAll(std::vector<contract::FileResponse> files);

}  // namespace pos::transformer
