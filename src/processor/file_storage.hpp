#pragma once
// What the file processor needs from the object store.
#include <string>
#include <string_view>

#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::processor {

// The canned ACL an object is stored with.
enum class ObjectAccess { PublicRead, Private };

// The store could not be reached, failed, or did not answer by the caller's time: a fault of the
// store's, not of the request.
inline constexpr std::string_view kStoreUnavailable = "object_store_unavailable";

// Errors name neither the bucket nor the key (they may reach a client); the details (method, path,
// the transfer's own words) go to the log of the ctx given.
class FileClient {
public:
    virtual ~FileClient() = default;
    // Stores `content` as one object under `key`; the object's public URL, or the store's error.
    // The transfer is abandoned at `until` (kStoreUnavailable). Waits park the calling fiber, never
    // its I/O thread.
    virtual Result<std::string> UploadFile(const Ctx& ctx, const std::string& key, std::string_view content,
                                           ObjectAccess access, Deadline until) = 0;
    // Removes the object under `key`; a key with no object is no error.
    virtual Status DeleteObject(const Ctx& ctx, const std::string& key, Deadline until) = 0;
    // "" for an empty key.
    virtual std::string GetPublicURL(const std::string& key) const = 0;
};

}  // namespace pos::processor
