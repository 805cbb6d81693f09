#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos {

// 128-bit identifier; text is canonical lower case.
class Uuid {
public:
    constexpr Uuid() = default;
    static Uuid NewV4();
    // Accepts canonical form, urn:uuid: prefix, braces, or 32 hex digits.
    static std::optional<Uuid> Parse(std::string_view text);
    // Like Parse, the nil UUID on failure.
    static Uuid ParseOrNil(std::string_view text);

    bool IsNil() const noexcept;
    std::string String() const;
    // The canonical text (36 characters) written into `out`.
    void Format(char* out) const;
    const std::array<uint8_t, 16>& Bytes() const noexcept { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

struct UuidHash {
    size_t operator()(const Uuid& u) const noexcept;
};

}  // namespace pos
