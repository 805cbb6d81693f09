/*
 * Hashes passwords with bcrypt through libcrypt and checks them against existing hashes. Both
 * functions run crypt_rn inside RunBlocking and read the pointer it sets right afterwards, so the
 * work must be finished when RunBlocking returns. That pointer refers to memory in the crypt_data
 * block, which has to outlive its last use.
 */
#include "util/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "util/fiber.hpp"

namespace pos::util {

Result<std::string> HashPassword(std::string_view password, int cost) {
    if (password.size() > 72) return Fail("bcrypt: password length exceeds 72 bytes");
    // crypt_rn takes a C string, so bytes after a NUL would be ignored.
    if (password.find('\0') != std::string_view::npos) return Fail("bcrypt: password contains a NUL byte");
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws its own for the salt.
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, salt, sizeof salt))
        return Fail("bcrypt: cannot generate salt");
    // crypt_data is large; keep it off the stack.
    auto data = std::make_unique<crypt_data>();
    std::string pw(password);
    const char* out = nullptr;
    // Tens of milliseconds of CPU: off the I/O thread, which has other requests to serve.
    fiber::RunBlocking([&] { out = crypt_rn(pw.c_str(), salt, data.get(), sizeof(crypt_data)); });
    if (!out || out[0] == '*') return Fail("bcrypt: hashing failed");
    return std::string(out);
}

bool ComparePassword(std::string_view hash, std::string_view password) {
    if (hash.size() < 7 || hash[0] != '$' || hash[1] != '2') return false;
    if (password.size() > 72 || password.find('\0') != std::string_view::npos) return false;
    auto data = std::make_unique<crypt_data>();
    std::string pw(password), setting(hash);
    const char* out = nullptr;
    // The existing hash is the setting: its cost and salt are reused, so a matching password
    // reproduces the same text.
    fiber::RunBlocking([&] { out = crypt_rn(pw.c_str(), setting.c_str(), data.get(), sizeof(crypt_data)); });
    if (!out || out[0] == '*') return false;
    size_t n = std::strlen(out);
    // The lengths must agree first, because the constant-time compare reads n bytes from both
    // sides.
    return n == hash.size() && CRYPTO_memcmp(out, hash.data(), n) == 0;
}

}  // namespace pos::util
