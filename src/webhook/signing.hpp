#pragma once
// Webhook secrets and signatures as Standard Webhooks defines them, and the
// sealing of stored secrets under the configured key.
#include <optional>
#include <string>
#include <string_view>

namespace pos::webhook {

std::string Base64Encode(std::string_view data);
std::optional<std::string> Base64Decode(std::string_view text);

// "whsec_" and the base64 of 32 random bytes.
std::string NewSecret();
// The signing key: the secret's bytes after "whsec_"; nullopt when it is not such a secret.
std::optional<std::string> SecretKey(std::string_view secret);
// "v1," and the base64 HMAC-SHA256 of "<id>.<timestamp>.<body>" under the secret's key.
std::string Sign(std::string_view key, std::string_view id, std::string_view timestamp,
                 std::string_view body);

// AES-256-GCM with a key derived from the configured text, so a database dump alone reveals no
// secret. Sealed text is base64 of nonce, ciphertext and tag.
class SecretBox {
public:
    explicit SecretBox(std::string_view configured_key);
    bool Usable() const { return usable_; }
    std::string Seal(std::string_view plain) const;
    std::optional<std::string> Open(std::string_view sealed) const;

private:
    unsigned char key_[32] = {};
    bool usable_ = false;
};

}  // namespace pos::webhook
