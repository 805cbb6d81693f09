#pragma once
// Wire records of the file endpoints. A file is answered as the stored record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/page.hpp"
#include "entities/file.hpp"
#include "util/binding.hpp"
#include "util/json.hpp"

namespace pos::contract {

using entities::FileType;
using FileResponse = entities::File;

// From the multipart form: `file_type` and `is_public`; metadata is never read from it.
struct UploadFileRequest {
    FileType file_type;
    std::optional<bool> is_public;
    std::optional<Json> metadata;
};

struct UpdateFileRequest {
    std::optional<bool> is_public;
    std::optional<Json> metadata;
};

// The uploaded part: its client-side name, the Content-Type it came with, and its bytes, which
// view into the request body.
struct FilePart {
    std::string filename;
    std::string content_type;
    uint64_t size = 0;
    std::string_view content;  // all `size` bytes, unless size is over the upload limit
};

// Every file on one page, so one page even when there are none.
using ListFilesResponse = Page<FileResponse, "files", EmptyPages::One>;

}  // namespace pos::contract

namespace pos::binding {

template <>
struct Contract<contract::UploadFileRequest> {
    using T = contract::UploadFileRequest;
    static constexpr std::string_view kName = "UploadFileRequest";
    static constexpr auto kFields =
        std::make_tuple(F("file_type", "FileType", &T::file_type, "required"),
                        F("is_public", "IsPublic", &T::is_public), F("metadata", "Metadata", &T::metadata));
};

template <>
struct Contract<contract::UpdateFileRequest> {
    using T = contract::UpdateFileRequest;
    static constexpr std::string_view kName = "UpdateFileRequest";
    static constexpr auto kFields =
        std::make_tuple(F("is_public", "IsPublic", &T::is_public), F("metadata", "Metadata", &T::metadata));
};

}  // namespace pos::binding
