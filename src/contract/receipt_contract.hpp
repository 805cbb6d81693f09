#pragma once
// A printed order: the formats a receipt is written in and the answer that carries one.
#include <optional>
#include <string>
#include <string_view>

namespace pos::contract {

enum class ReceiptFormat { Text, Html, EscPos };

// "text" (also when absent or empty), "html" or "escpos"; nullopt for anything else.
inline std::optional<ReceiptFormat> ParseReceiptFormat(std::string_view s) {
    if (s.empty() || s == "text") return ReceiptFormat::Text;
    if (s == "html") return ReceiptFormat::Html;
    if (s == "escpos") return ReceiptFormat::EscPos;
    return std::nullopt;
}

struct ReceiptResponse {
    std::string content_type;
    std::string body;
    std::string content_security_policy;  // the html page's; empty for the others
};

}  // namespace pos::contract
