#pragma once
// What the file processor needs from the object store.
#include <string>
#include <string_view>

#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The canned ACL an object is stored with.
enum class ObjectAccess { PublicRead, Private };

class FileClient {
public:
    virtual ~FileClient() = default;
    // Stores `content` as one object under `key`; the object's public URL, or the store's error.
    // Waits park the calling fiber, never its I/O thread.
    virtual Result<std::string> UploadFile(const Ctx& ctx, const std::string& key, std::string_view content,
                                           ObjectAccess access) = 0;
    // "" for an empty key.
    virtual std::string GetPublicURL(const std::string& key) const = 0;
};

}  // namespace pos::processor
