#pragma once
// The S3-compatible object store: one signed PUT per upload (AWS Signature V4 through libcurl),
// path-style addressing, static credentials, region us-east-1. Errors name neither the bucket nor
// the key (they may reach a client); the details (method, path, the transfer's own words) go to the
// log of the ctx given.
#include <memory>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "processor/file_storage.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::client {

class S3FileClient {
public:
    // Use NewFileClient, which checks the configuration.
    S3FileClient(const config::FileConfig& config, std::string endpoint);

    // Stores `content` as one object under `key`; the object's public URL, or the store's error.
    // The transfer is abandoned at `until` (processor::kStoreUnavailable). Waits park the calling
    // fiber, never its I/O thread.
    Result<std::string> UploadFile(const Ctx& ctx, const std::string& key, std::string_view content,
                                   processor::ObjectAccess access, Deadline until);
    // Removes the object under `key`; a key with no object is no error.
    Status DeleteObject(const Ctx& ctx, const std::string& key, Deadline until);
    // host_url, bucket and the percent-encoded key, joined with nothing in between ("" for an
    // empty key).
    std::string GetPublicURL(const std::string& key) const;

private:
    // One signed request for the key: its status code, or the transfer's failure.
    Result<long> Send(const Ctx& ctx, const char* method, const std::string& key, std::string_view body,
                      const char* acl, Deadline until, std::string& reply);

    std::string access_key_id_;
    std::string access_key_secret_;
    std::string bucket_;
    std::string endpoint_;  // scheme://host[:port], no trailing slash
    std::string host_url_;
};

// Null, after printing "Failed to create AWS session: <reason>" on standard output, when the
// configuration gives no usable endpoint.
std::unique_ptr<S3FileClient> NewFileClient(const config::FileConfig& config);

// Percent-encodes a key as S3 signs it: every byte but A-Z a-z 0-9 - _ . ~ and '/'.
std::string EncodeKey(std::string_view key);

}  // namespace pos::client
