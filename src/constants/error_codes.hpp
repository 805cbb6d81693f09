#pragma once
#include <optional>
#include <string_view>

namespace pos::constants {

inline constexpr std::string_view kCodeMissingInput = "303";
inline constexpr std::string_view kCodeStructRule = "304";
inline constexpr std::string_view kCodeOutOfSet = "305";
inline constexpr std::string_view kCodeMalformed = "310";
inline constexpr std::string_view kCodeInternal = "900";
// Answered by the server itself with a status of their own, outside the table below.
inline constexpr std::string_view kCodeBodyTooLarge = "413";
inline constexpr std::string_view kCodeDatabaseUnavailable = "503";
// The Idempotency-Key header's answers (400, 422, 409), also outside the table.
inline constexpr std::string_view kCodeInvalidIdempotencyKey = "invalid_idempotency_key";
inline constexpr std::string_view kCodeIdempotencyKeyReused = "idempotency_key_reused";
inline constexpr std::string_view kCodeIdempotencyKeyInUse = "idempotency_key_in_use";

// The code-to-status table: exactly these five codes have a status of their own.
std::optional<int> HttpErrorMap(std::string_view code);

}  // namespace pos::constants
