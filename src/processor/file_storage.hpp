#pragma once
// The object store's words the file processor and its client share.
#include <string_view>

namespace pos::processor {

// The canned ACL an object is stored with.
enum class ObjectAccess { PublicRead, Private };

// The store could not be reached, failed, or did not answer by the caller's time: a fault of the
// store's, not of the request.
inline constexpr std::string_view kStoreUnavailable = "object_store_unavailable";

}  // namespace pos::processor
