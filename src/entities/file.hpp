#pragma once
// An uploaded file: the object's key and public URL, and what the client told about it. The
// record is also its wire shape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/binding.hpp"
#include "util/json.hpp"
#include "util/uuid.hpp"

namespace pos::entities {

using FileType = std::string;

inline constexpr binding::ValueList kFileTypes{"image", "document", "video", "audio", "archive", "other"};

// The largest upload; exactly this many bytes are accepted.
inline constexpr uint64_t kMaxFileSize = 10 * 1024 * 1024;

struct File {
    Uuid id;
    Uuid organization_id;
    Uuid user_id;           // the uploader
    std::string file_name;  // the object key
    std::string original_name;
    std::string file_url;
    int64_t file_size = 0;
    std::string mime_type;
    FileType file_type;
    std::string upload_path;  // the object key too
    bool is_public = true;
    std::optional<Json> metadata;  // null until an update sets it
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace pos::entities

namespace pos::binding {

template <>
struct Contract<entities::File> {
    using T = entities::File;
    static constexpr std::string_view kName = "File";
    static constexpr auto kFields = std::make_tuple(
        F("id", "ID", &T::id), F("organization_id", "OrganizationID", &T::organization_id),
        F("user_id", "UserID", &T::user_id), F("file_name", "FileName", &T::file_name).Chars(255),
        F("original_name", "OriginalName", &T::original_name).Chars(255),
        F("file_url", "FileURL", &T::file_url).Chars(500), F("file_size", "FileSize", &T::file_size),
        F("mime_type", "MimeType", &T::mime_type).Chars(100),
        F("file_type", "FileType", &T::file_type).Chars(50),
        F("upload_path", "UploadPath", &T::upload_path).Chars(500), F("is_public", "IsPublic", &T::is_public),
        F("metadata", "Metadata", &T::metadata).OmitEmpty(), F("created_at", "CreatedAt", &T::created_at),
        F("updated_at", "UpdatedAt", &T::updated_at));
};

}  // namespace pos::binding
